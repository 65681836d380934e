/*
 * Helpers and the Hadrix fixture for running the real hadrix server against the simulator. SetUp
 * makes a scratch folder the current directory, creates an empty bus log there, maps COM1 to the
 * simulator's bus line, lets a subclass map more ports in beforeStart, then starts the server and
 * waits until its system channel answers. Tests read what the server sent through loggedFrames and
 * stopsEveryDevice, and see who is attached through query and syncEventExists, which open the
 * server's channels by name without becoming its clients.
 */
#include "tests/devserver/HadrixFixture.h"

#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "devlink/Messages.h"
#include "devlink/client/QdxSystem.h"
#include "platform/ipc/Event.h"
#include "platform/serial/PortMap.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestEnvironment.h"

#include <fstream>
#include <sstream>

namespace qdx::test {

namespace fs = std::filesystem;
namespace dl = devlink;

std::vector<std::vector<std::string>> loggedFrames(const fs::path& log) {
    std::ifstream file(log);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    std::vector<std::vector<std::string>> frames;
    // Each run starts at a "\n-- Run:" marker; its frame is the text between the next "\nS:\n" and
    // "\nR:\n" (the +4 skips the S marker), split into non-empty lines. A run missing either
    // marker ends the scan, and a missing log yields no frames.
    for (std::size_t run = text.find("\n-- Run:"); run != std::string::npos;
         run = text.find("\n-- Run:", run + 1)) {
        const std::size_t begin = text.find("\nS:\n", run);
        const std::size_t end = text.find("\nR:\n", begin);
        if (begin == std::string::npos || end == std::string::npos)
            break;
        std::istringstream lines(text.substr(begin + 4, end - begin - 4));
        std::vector<std::string> parts;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                parts.push_back(line);
        frames.push_back(parts);
    }
    return frames;
}

bool stopsEveryDevice(const std::vector<std::string>& frame) {
    // Every part must be a MOVE to 0 (either form); an empty frame counts as no stop.
    for (const std::string& part : frame)
        if (part.find("CMD:MOVE") == std::string::npos ||
            (part.find(" 0,Pos:0,") == std::string::npos && part.find(" -,,") == std::string::npos))
            return false;
    return !frame.empty();
}

std::int32_t query(int port, std::uint32_t wait_ms) {
    dl::MessageQueue channel("QdxSystem");
    const dl::SystemRequest request{0, dl::scQuery, port};
    // A closed channel or a failed send gives 258, and the reply starts at 258, so a receive that
    // fills nothing also returns it.
    if (!channel.IsOpen() || channel.SendToServer(&request, sizeof request, wait_ms) != 0)
        return 258;
    dl::SystemReply reply{0, 258};
    std::int32_t length = 0;
    channel.ReceiveFromServer(&reply, sizeof reply, length, wait_ms);
    return reply.result;
}

int attachedClient(bool secondary, Beacon& beacon) {
    dl::QdxSystem client(1, secondary);
    beacon.send(client.HasDevices() ? 0 : client.LastError());
    if (!client.HasDevices())
        return 1;
    for (int i = 0; i < 600; ++i)
        client.WaitForData(100);
    return ForkedChild::kNeverKilled;
}

bool syncEventExists(bool secondary) {
    return ipc::Event::open(dl::syncEventName(dl::clientChannel(1, secondary))).isOpen();
}

void Hadrix::SetUp() {
    folder = scratchDir("hadrix");
    fs::current_path(folder);
    std::ofstream(folder / "0QDXLOG$.TXT").flush();
    // COM1 is mapped and beforeStart runs before startServer, so the server starts with every port
    // a subclass maps.
    ASSERT_TRUE(setSerialPortPath(1, QString::fromStdString(sim.busPath())));
    beforeStart();
    ASSERT_TRUE(startServer());
}

void Hadrix::TearDown() {
    // Ten seconds for a clean end, then a kill and a further wait of up to five seconds.
    server->terminate();
    if (!server->waitForExit(10000))
        server->kill();
    server->waitForExit(5000);
}

bool Hadrix::startServer() {
    server = std::make_unique<ChildProcess>(
        QString::fromStdString((programDir() / "hadrix").string()), QStringList{"-m"});
    // A live server answers; a channel left by a server before it would not.
    return server->error() == 0 && eventually([] { return query(9, 200) == -1; });
}

std::string Hadrix::drive(const std::string& address) {
    return replyField(sim.control("state " + address), "drive").value_or("");
}

} // namespace qdx::test
