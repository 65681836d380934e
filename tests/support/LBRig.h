#pragma once
// What a test of an LB program (the control program, the trough monitor) sets up around it:
// the program's installation with the device link on port 1, a manual clock installed for the
// test's life, rows written straight into a table, and the engine's samples driven by hand
// from the scripted device server once its data thread is stopped.

#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class QObject;

namespace qdx::db {
class Table;
}

namespace qdx::devlink {
class TDevModule;
}

namespace qdx {
class ScriptedPrompt;
}

namespace qdx::test {

class FakeDeviceServer;

// Whether an installation starts from an empty program root (a second rig of one test) or
// keeps what the test stored there already.
enum class Installation { KeepExisting, Fresh };

// The program root with its common data, and the device link's port 1 in the registry.
void installLBPrograms(Installation installation = Installation::KeepExisting);

// A manual clock at 2024-03-01 10:00, the process's clock while it lives.
class InstalledManualClock : public ManualClock {
public:
    InstalledManualClock();
    ~InstalledManualClock() override;
    InstalledManualClock(const InstalledManualClock&) = delete;
    InstalledManualClock& operator=(const InstalledManualClock&) = delete;
};

// The current row edited, the fields set and the row posted.
void setRow(db::Table& table, const std::vector<std::pair<QString, QVariant>>& values);

// Until the server has published twice, so its data block holds its latest values; throws
// when it publishes none.
void awaitTwoCycles(FakeDeviceServer& server);

// Stops the engine's data thread, so that samples come only when a test delivers them: waits
// until the thread has left its loop (throws when it does not), then drops the data messages it
// posted before, which the next event loop would deliver as extra samples. The engine's other
// posted messages stay queued.
void stopDataThread(devlink::TDevModule& engine);

// How a link ends, as the data thread's last message tells it, and the box that says so.
struct LinkEnd {
    const char* what;
    bool serverDies; // else the port's worker ended
    std::intptr_t result;
    const char* told;
};
extern const LinkEnd kLinkEnds[2];

// How a test parameter names the way: in a message, and in the test's name.
inline void PrintTo(const LinkEnd& end, std::ostream* os) {
    *os << end.what;
}
inline std::string nameOf(const LinkEnd& end) {
    return end.serverDies ? "ServerDied" : "PortEnded";
}

// The link ends: the server is killed where it dies, then the data thread's last message is
// posted to the engine.
void postLinkEnd(QObject& engine, const LinkEnd& end, const std::function<void()>& killServer);

// The link ends the way given while the box with this caption is open: the box's own event loop,
// one level deeper than the code that opened it, takes the data thread's last message; lostInBox
// tells whether that loop found the loss. The answers then go to that box and the ones after it.
void endLinkWhileShowing(ScriptedPrompt& prompt, devlink::TDevModule& engine,
                         const QString& caption, const LinkEnd& end,
                         std::function<void()> killServer, std::vector<PromptButton> answers,
                         bool& lostInBox);

// The data message of one sample, as the data thread posts it (with the wait's result: 0 a bus
// cycle, 258 none, 0x2000001B the port has ended), handled at once.
void deliverSample(QObject& engine, std::intptr_t result = 0);

} // namespace qdx::test
