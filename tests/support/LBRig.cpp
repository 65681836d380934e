/*
 * Sets up the rig around an LB program test: the program data, the link's port setting in the
 * registry, a manual clock that stands as the process clock, and direct row writes. stopDataThread
 * ends the engine's data thread, swallows the data messages it had already posted and reposts the
 * engine's other messages. After that, samples come only from deliverSample, and the link ends
 * only through postLinkEnd. endLinkWhileShowing hooks the scripted prompt so that the loss happens
 * inside a box's nested event loop.
 */
#include "tests/support/LBRig.h"

#include "devlink/LinkError.h"
#include "devlink/Messages.h"
#include "devlink/RegistryValues.h"
#include "devlink/client/TDataThread.h"
#include "devlink/client/TDevModule.h"
#include "platform/db/Table.h"
#include "platform/events/MessageEvent.h"
#include "platform/ipc/WinError.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeDeviceServer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

#include <stdexcept>

namespace qdx::test {

namespace {

// Takes every posted message it sees, keeping all but the data messages.
class DataMessageDrop : public QObject {
public:
    // A zero from postedMessage marks an event that is not a posted message, so it passes on
    // untouched. Every posted message is swallowed, and all except WM_DEVDATA are recorded so they
    // can be posted again in their original order.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        const std::uint32_t message = postedMessage(event);
        if (message == 0)
            return false;
        if (message != devlink::WM_DEVDATA) {
            const auto* posted = static_cast<const MessageEvent*>(event);
            kept.push_back({message, posted->wParam(), posted->lParam()});
        }
        return true;
    }

    // The three parts of a swallowed message, which postMessage needs to queue it again.
    struct Kept {
        std::uint32_t message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Kept> kept;
};

} // namespace

// With Fresh, the program root is removed before the common data is installed again, so nothing
// from an earlier rig remains.
void installLBPrograms(Installation installation) {
    if (installation == Installation::Fresh)
        QDir(lbdata::testing::programRoot()).removeRecursively();
    lbdata::testing::installCommonData();
    // DWORD 1 in the ComPort value under kOrvelKey selects port 1 for the device link.
    Registry(RegistryHive::CurrentUser)
        .writeDword(QString::fromLatin1(devlink::kOrvelKey),
                    QString::fromLatin1(devlink::kComPortValue), 1);
}

// Starts at a fixed moment, so the times tests see repeat from run to run. The constructor
// registers the clock as the instance, and the destructor clears it to nullptr.
InstalledManualClock::InstalledManualClock()
    : ManualClock(QDateTime(QDate(2024, 3, 1), QTime(10, 0))) {
    Clock::setInstance(this);
}

InstalledManualClock::~InstalledManualClock() {
    Clock::setInstance(nullptr);
}

// Even with no values, the row is still put in edit and posted.
void setRow(db::Table& table, const std::vector<std::pair<QString, QVariant>>& values) {
    table.edit();
    for (const auto& [field, value] : values)
        table.setValue(field, value);
    table.post();
}

// Waits for two more cycles than the count at entry, so 5 at entry waits for 7; at least one full
// cycle then began after the call.
void awaitTwoCycles(FakeDeviceServer& server) {
    const int cycles = server.cyclesPublished();
    if (!server.waitUntil([&] { return server.cyclesPublished() >= cycles + 2; }))
        throw std::runtime_error("the scripted server published no cycle");
}

void stopDataThread(devlink::TDevModule& engine) {
    devlink::TDataThread& thread = *engine.dataThread();
    // Terminate only asks the thread to stop, so Finished is polled until the thread has left its
    // loop.
    thread.Terminate();
    if (!eventually([&] { return thread.Finished(); }))
        throw std::runtime_error("the engine's data thread did not end");
    // The filter is in place only while this one sendPostedEvents call delivers the engine's
    // queued MessageEvents. The data messages are lost, and the rest end up queued again behind
    // anything posted meanwhile.
    DataMessageDrop drop;
    engine.installEventFilter(&drop);
    QCoreApplication::sendPostedEvents(&engine, MessageEvent::eventType());
    engine.removeEventFilter(&drop);
    for (const DataMessageDrop::Kept& message : drop.kept)
        postMessage(&engine, message.message, message.wParam, message.lParam);
}

// The first entry is the port's worker ending, with the server left alive and leControlThreadDied
// as the result. The second is the server dying, with the wait timeout as the result.
const LinkEnd kLinkEnds[2] = {
    {"the port ended", false, devlink::leControlThreadDied, "Control thread has died unexpectly"},
    {"the server died", true, std::intptr_t(ipc::kWaitTimeout),
     "Can't continue. Device server has died"}};

// The server is killed first, so it is already gone when the engine handles the last message.
void postLinkEnd(QObject& engine, const LinkEnd& end, const std::function<void()>& killServer) {
    if (end.serverDies)
        killServer();
    postMessage(&engine, devlink::WM_DEVDATA, 0, end.result);
}

void endLinkWhileShowing(ScriptedPrompt& prompt, devlink::TDevModule& engine,
                         const QString& caption, const LinkEnd& end,
                         std::function<void()> killServer, std::vector<PromptButton> answers,
                         bool& lostInBox) {
    // prompt, engine and lostInBox are captured by reference and must outlive the handler.
    // caption, end, killServer and answers are copies.
    prompt.onMessage([&prompt, &engine, caption, end, killServer = std::move(killServer),
                      answers = std::move(answers),
                      &lostInBox](const ScriptedPrompt::Shown& shown) {
        if (shown.caption != caption)
            return;
        // This loop runs inside the prompt's handler, one level below the loop that showed the
        // box, just as the box's own loop would.
        QEventLoop box;
        // The zero timer fires only once exec has started, so the link ends while the nested loop
        // is running.
        QTimer::singleShot(0, &box, [&] {
            postLinkEnd(engine, end, killServer);
            // Posted after the data thread's last message, so it runs once that has been handled.
            QMetaObject::invokeMethod(&box, &QEventLoop::quit, Qt::QueuedConnection);
        });
        box.exec();
        // Read after the loop returns, when the data thread's last message has been handled at
        // this level.
        lostInBox = engine.linkLost();
        for (const PromptButton answer : answers)
            prompt.answer(answer);
    });
}

// sendEvent delivers at once, so a stack event is enough and the sample has been handled when the
// call returns.
void deliverSample(QObject& engine, std::intptr_t result) {
    MessageEvent message(devlink::WM_DEVDATA, 0, result);
    QCoreApplication::sendEvent(&engine, &message);
}

} // namespace qdx::test
