#pragma once
// Base names of a port's data block and of a client's command channel.

#include <string>

namespace qdx::devlink {

// "QDXSGRD%d" with the port number 1-8.
std::string DataBlockName(int port);
// "QDXSCMQ%d" with the port number, or the port number + 8 for a secondary client.
std::string CommandQueueName(int channel);

} // namespace qdx::devlink
