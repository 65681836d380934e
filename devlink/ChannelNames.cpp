#include "devlink/ChannelNames.h"

namespace qdx::devlink {

std::string DataBlockName(int port) {
    return "QDXSGRD" + std::to_string(port);
}

std::string CommandQueueName(int channel) {
    return "QDXSCMQ" + std::to_string(channel);
}

} // namespace qdx::devlink
