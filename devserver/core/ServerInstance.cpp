#include "devserver/core/ServerInstance.h"

#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "devlink/ShmRead.h"

namespace qdx {

std::int32_t ServerInstance::Acquire() {
    lock_ = ipc::FileLock::acquire(devlink::kServerInstanceLock);
    if (!lock_.isLocked())
        return lock_.error();
    RemoveStaleObjects();
    return 0;
}

void ServerInstance::RemoveStaleObjects() {
    devlink::MessageQueue::RemoveStale(devlink::kSystemChannel);
    for (int port = 1; port <= devlink::kPorts; ++port) {
        devlink::ShmRead::RemoveStale(port);
        devlink::CmdQueue::RemoveStale(devlink::clientChannel(port, false));
        devlink::CmdQueue::RemoveStale(devlink::clientChannel(port, true));
    }
}

} // namespace qdx
