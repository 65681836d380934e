// The fake device server as a program of its own, for the tests in which the client starts
// its server: the chain comes from $QDX_FAKE_CHAIN ("0x90,0xA0"). It serves until a stop
// request or for a minute at most. With $QDX_FAKE_LOCK_ONLY it is a server that never comes to
// serve: it takes the instance lock alone and keeps it until the file that variable names
// exists, for a minute at most.

#include "devlink/ChannelNames.h"
#include "platform/ipc/FileLock.h"
#include "tests/support/FakeDeviceServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace {
int holdInstanceLock(const std::filesystem::path& release) {
    const qdx::ipc::FileLock lock = qdx::ipc::FileLock::acquire(qdx::devlink::kServerInstanceLock);
    if (!lock.isLocked())
        return 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(release) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
} // namespace

int main() {
    if (const char* release = std::getenv("QDX_FAKE_LOCK_ONLY"))
        return holdInstanceLock(release);
    std::vector<int> chain;
    const char* listed = std::getenv("QDX_FAKE_CHAIN");
    std::istringstream addresses(listed ? listed : "");
    for (std::string address; std::getline(addresses, address, ',');)
        chain.push_back(std::stoi(address, nullptr, 0));
    qdx::test::FakeDeviceServer server(chain);
    if (!server.isUp())
        return 1;
    server.run(std::chrono::minutes(1));
    return 0;
}
