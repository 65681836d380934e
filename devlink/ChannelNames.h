#pragma once
// The names and shapes of the device link's named objects, which the server and every client
// must agree on byte for byte. The server creates the channels and the data blocks; a client
// takes its own liveness lock and creates its own sync event.

#include <cstdint>
#include <string>

namespace qdx::devlink {

// The system channel: created by the server with this size, one slot and these openers (the
// server's own window and up to seven clients).
inline constexpr const char* kSystemChannel = "QdxSystem";
inline constexpr std::int32_t kSystemChannelSize = 4096;
inline constexpr std::int32_t kSystemChannelOpeners = 8;

// The lock the server holds for its whole life: held means it lives.
inline constexpr const char* kServerInstanceLock = "OrvelServerInstance.mtx";

// The ports 1-8 of a chain; a secondary client numbers its own objects port + 8.
inline constexpr int kPorts = 8;
inline constexpr int kSecondaryChannelOffset = 8;

// The number of a client's own objects: the port, or the port + 8 for the secondary client.
int clientChannel(int port, bool secondary);

// "QDXSGRD%d" with the port number 1-8.
std::string DataBlockName(int port);
// "QDXSCMQ%d" with the port number, or the port number + 8 for a secondary client.
std::string CommandQueueName(int channel);
// "clntlive%d.mtx": the client's liveness lock, held while it lives.
std::string livenessLockName(int channel);
// "QdxEvSyn.%d": the client's sync event, set by the server after every bus cycle.
std::string syncEventName(int channel);

} // namespace qdx::devlink
