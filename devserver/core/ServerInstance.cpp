#include "devserver/core/ServerInstance.h"

#include "devlink/MessageQueue.h"
#include "devlink/ShmRead.h"
#include "devserver/core/ServerCore.h"

namespace qdx {

std::int32_t ServerInstance::Acquire() {
    lock_ = ipc::FileLock::acquire(kLockName);
    if (!lock_.isLocked())
        return lock_.error();
    RemoveStaleObjects();
    return 0;
}

void ServerInstance::RemoveStaleObjects() {
    devlink::MessageQueue::RemoveStale(ServerCore::kSystemChannel);
    for (int port = 1; port <= ServerCore::kPorts; ++port) {
        devlink::ShmRead::RemoveStale(port);
        devlink::CmdQueue::RemoveStale(port);
        devlink::CmdQueue::RemoveStale(port + ServerCore::kPorts);
    }
}

} // namespace qdx
