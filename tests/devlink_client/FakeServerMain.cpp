// The fake device server as a program of its own, for the tests in which the client starts
// its server: the chain comes from $QDX_FAKE_CHAIN ("0x90,0xA0"). It serves until a stop
// request or for a minute at most.

#include "tests/support/FakeDeviceServer.h"

#include <cstdlib>
#include <sstream>
#include <string>

int main() {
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
