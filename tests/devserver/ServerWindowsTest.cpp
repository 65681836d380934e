// The server's other windows: the USB connection chooser in front of a port's attach, the
// debug window's figures, the about box and the main window itself.

#include "tests/devserver/CoreFixture.h"
#include "tests/devserver/ModalDialog.h"
#include "tests/devserver/TestHelpers.h"

#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devserver/transport/DebugCounters.h"
#include "devserver/transport/UsbChoice.h"
#include "devserver/ui/TAboutBox.h"
#include "devserver/ui/TDebugForm.h"
#include "devserver/ui/TFormConfig.h"
#include "devserver/ui/TMainForm.h"
#include "devserver/ui/TUsbDeviceSelectionForm.h"
#include "devserver/ui/WindowServerUi.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/support/PumpEvents.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <future>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using qdx::serverui::TDebugForm;
using qdx::transport::DebugCounters;
namespace dl = qdx::devlink;

using qdx::test::child;
using qdx::test::pumpUntil;

namespace {

// The main window over a core whose USB ports lead to the played chain.
class ServerWindows : public ::testing::Test {
protected:
    // Settings are marked read so the core starts without the registry; the window is given an
    // empty scratch folder.
    ServerWindows() : chain(qdx::test::defaultFakeChain()), ports(chain) {
        qdx::transport::UsbChoice::clear();
        setup.markSettingsRead();
        core = std::make_unique<qdx::server::ServerCore>(setup, ui, ports);
        window = std::make_unique<qdx::serverui::TMainForm>(
            *core, setup, ui, ports,
            QStringList{QString::fromStdString(qdx::test::scratchDir("empty").string())});
        ui.setWindow(window.get());
    }
    ~ServerWindows() override {
        // The UI shuts down before the core goes, so an attach waiting on the chooser is let go
        // and the core's stop can end.
        ui.shutdown();
        core.reset();
        qdx::transport::UsbChoice::clear();
    }

    // A primary attach of the port from the system channel's side, as a client's would be.
    std::future<std::int32_t> connect(int port) {
        // The liveness lock is kept in the fixture so it lasts through the attach; ConnectPort
        // runs on another thread so that this thread can run the chooser's event loop.
        alive = qdx::ipc::FileLock::acquire(dl::livenessLockName(dl::clientChannel(port, false)));
        return std::async(std::launch::async,
                          [this, port] { return core->ConnectPort(port, false); });
    }

    // The chooser is modal: what the operator does runs inside its own event loop.
    void whenTheChooserShows(std::function<void(qdx::serverui::TUsbDeviceSelectionForm&)> act) {
        // A timer owned by the window polls every 10 ms until the chooser is visible, then stops
        // itself and acts within the chooser's modal loop.
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, window.get(), [this, poll, act] {
            if (!window->usbChooser().isVisible())
                return;
            poll->stop();
            act(window->usbChooser());
        });
        poll->start(10);
    }

    qdx::test::FakeChain chain;
    qdx::test::FakePorts ports;
    qdx::serverui::WindowServerUi ui;
    qdx::bus::ServerSetup setup;
    std::unique_ptr<qdx::server::ServerCore> core;
    std::unique_ptr<qdx::serverui::TMainForm> window;
    qdx::ipc::FileLock alive;
    qdx::ScriptedPrompt prompt;
};

TEST_F(ServerWindows, TheMainWindowHasItsMenusAndKeepsItsSize) {
    EXPECT_EQ(window->windowTitle(), "Device Server");
    QStringList menus;
    for (const QAction* action : child<QMenuBar>(*window, "menuBar").actions())
        menus << action->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Experiments", "&Manual Control", "&Setup", "&Help"}));
    EXPECT_EQ(child<QToolButton>(*window, "SBSelectExperiment").text(), "Select Experiment");
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->aboutBox().windowTitle(), "About");
    EXPECT_FALSE(window->aboutBox().findChildren<QLabel*>().isEmpty());
    QStringList about;
    for (const QLabel* label : window->aboutBox().findChildren<QLabel*>())
        about << label->text();
    EXPECT_TRUE(about.contains("Device Server Software"));
    QAction& debugMenu = child<QAction>(*window, "DebugWindow1");
    EXPECT_FALSE(window->debugWindow().isVisible());
    // The debug menu entry shows the window and a second trigger hides it.
    debugMenu.trigger();
    EXPECT_TRUE(window->debugWindow().isVisible());
    debugMenu.trigger();
    EXPECT_FALSE(window->debugWindow().isVisible());
    const std::pair<const char*, QDialog*> dialogs[] = {{"Setup1", &window->setupDialog()},
                                                        {"About1", &window->aboutBox()}};
    for (const auto& [menu, dialog] : dialogs)
        EXPECT_TRUE(qdx::test::answerDialog(
            *dialog, [&] { child<QAction>(*window, menu).trigger(); }, [&] { dialog->reject(); }))
            << menu;
}

TEST_F(ServerWindows, OneAcceptedAdapterIsTakenWithoutTheChooser) {
    // Only Q7 is accepted, so it is taken and the chooser never shows.
    ports.usb = {{"QDX Chain", "Q7", 0}, {"Some Serial Cable", "A1", 0x04036001}};
    auto attached = connect(5);
    // Events are pumped while waiting, since the attach may need this thread's UI.
    ASSERT_TRUE(pumpUntil([&] { return attached.wait_for(0ms) == std::future_status::ready; }));
    EXPECT_EQ(attached.get(), 0);
    EXPECT_FALSE(window->usbChooser().isVisible());
    EXPECT_EQ(qdx::transport::UsbChoice::chosen()->serialNumber, "Q7");
}

TEST_F(ServerWindows, SeveralAcceptedAdaptersAreChosenFromByAClickOnARow) {
    ports.usb = {{"QDX Chain", "Q7", 0}, {"Serial", "Q8", 0x0403EF91}};
    // The second row, then the first on the next port's attach.
    const std::pair<int, const char*> clicks[] = {{1, "Q8"}, {0, "Q7"}};
    // Each pass attaches a new port, 5 then 6, since the first pass's port stays running.
    for (const auto& [row, serialNumber] : clicks) {
        qdx::transport::UsbChoice::clear();
        QStringList header;
        QStringList rows;
        // row is copied into the lambda, since a structured binding cannot be captured by name in
        // C++17.
        whenTheChooserShows([&, row = row](qdx::serverui::TUsbDeviceSelectionForm& chooser) {
            QTableWidget& grid = child<QTableWidget>(chooser, "DevGrid");
            EXPECT_EQ(chooser.windowTitle(), "Select USB connection");
            for (int column = 0; column < grid.columnCount(); ++column)
                header << grid.horizontalHeaderItem(column)->text();
            for (int r = 0; r < grid.rowCount(); ++r)
                for (int column = 0; column < grid.columnCount(); ++column)
                    rows << grid.item(r, column)->text();
            // A click on any cell of a row picks that row and closes the chooser.
            emit grid.cellClicked(row, 0);
            EXPECT_FALSE(chooser.isVisible());
            // One the click left open is closed, so that the attach ends.
            if (chooser.isVisible())
                chooser.reject();
        });
        auto attached = connect(5 + row);
        ASSERT_TRUE(pumpUntil([&] { return attached.wait_for(0ms) == std::future_status::ready; }));
        EXPECT_EQ(attached.get(), 0) << row;
        EXPECT_EQ(header,
                  (QStringList{"Description", "VID / PID (both hexadecimal)", "Serial number"}));
        // The cells are read in row order: the first adapter has an empty VID / PID, the second
        // shows 403 / EF91.
        EXPECT_EQ(rows, (QStringList{"QDX Chain", "", "Q7", "Serial", "403 / EF91", "Q8"}));
        ASSERT_TRUE(qdx::transport::UsbChoice::chosen()) << row;
        EXPECT_EQ(qdx::transport::UsbChoice::chosen()->serialNumber, serialNumber);
    }
}

TEST_F(ServerWindows, ClosingTheChooserFailsTheAttach) {
    ports.usb = {{"QDX Chain", "Q7", 0}, {"Serial", "Q8", 0x0403EF91}};
    // Rejecting the chooser ends the attach with leNoPort and leaves no choice.
    whenTheChooserShows([](qdx::serverui::TUsbDeviceSelectionForm& chooser) { chooser.reject(); });
    auto attached = connect(6);
    ASSERT_TRUE(pumpUntil([&] { return attached.wait_for(0ms) == std::future_status::ready; }));
    EXPECT_EQ(attached.get(), dl::leNoPort);
    EXPECT_FALSE(qdx::transport::UsbChoice::chosen());
}

TEST_F(ServerWindows, AnAttachWaitingForTheChooserIsLetGoWhenTheServerEnds) {
    ports.usb = {{"QDX Chain", "Q7", 0}, {"Serial", "Q8", 0x0403EF91}};
    auto attached = connect(5);
    // The window closes while the attach waits on the chooser; the attach must end within 5 s with
    // leNoPort.
    EXPECT_TRUE(window->close());
    const bool letGo = attached.wait_for(5s) == std::future_status::ready;
    // An attach the window's close did not let go is let go here, so that the test ends.
    ui.shutdown();
    ASSERT_TRUE(letGo);
    EXPECT_EQ(attached.get(), dl::leNoPort);
}

TEST_F(ServerWindows, ARunningPortIsClosedOnlyOnTheOperatorsOk) {
    auto attached = connect(1);
    ASSERT_TRUE(pumpUntil([&] { return attached.wait_for(0ms) == std::future_status::ready; }));
    ASSERT_EQ(attached.get(), 0);
    // Cancel refuses the close and leaves the port polling; Ok closes it and the port stops,
    // sending the default stop frame.
    prompt.answer(qdx::PromptButton::Cancel);
    EXPECT_FALSE(window->close());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Really Close ?");
    EXPECT_EQ(prompt.shown()[0].text, "Server has active connection(s)");
    EXPECT_EQ(prompt.shown()[0].buttons, qdx::PromptButton::Ok | qdx::PromptButton::Cancel);
    EXPECT_EQ(prompt.shown()[0].icon, qdx::PromptIcon::Question);
    // The refused close leaves the port polling its chain.
    EXPECT_TRUE(core->hasActivePorts());
    // A new frame shows the chain is still being polled after the refused close.
    EXPECT_TRUE(chain.waitForFrames(chain.frames().size() + 1));

    prompt.answer(qdx::PromptButton::Ok);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(prompt.shown().size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return !core->hasActivePorts(); }, 5s));
    EXPECT_EQ(qdx::test::asText(chain.frames().back()), qdx::test::kDefaultStopFrame);
}

class DebugWindow : public ::testing::Test {
protected:
    DebugWindow() {
        // The counters are process-wide, so each test starts them from zero; the form is shown
        // because the first tick after showing does not change the colour.
        DebugCounters::instance().reset();
        form.show();
    }

    TDebugForm form;
};

TEST_F(DebugWindow, EachReadoutStandsBesideItsCaption) {
    const auto* grid = qobject_cast<QGridLayout*>(form.layout());
    ASSERT_NE(grid, nullptr);
    std::vector<std::pair<QString, QString>> rows;
    // The grid holds a caption label in column 0 and a readout in column 1; readouts are compared
    // by object name.
    for (int row = 0; row < grid->rowCount(); ++row) {
        const auto* caption = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        const QWidget* readout = grid->itemAtPosition(row, 1)->widget();
        rows.emplace_back(caption ? caption->text() : QString(), readout->objectName());
    }
    EXPECT_EQ(rows, (std::vector<std::pair<QString, QString>>{
                        {"Timeout count:", "LTimeouts"},
                        {"LAST commands:", "LLastCommands"},
                        {"Round-trip period (ms, IIR filtered):", "LPeriod"},
                        {"Round-trip rate (per s):", "LRate"},
                    }));
}

// A grown count changes the colour only from the second tick, and for one tick: a timeout gives
// (0, 0, 0x80) and a last command (0x80, 0, 0x80).
TEST_F(DebugWindow, GrownCountsAreShownAndColourTheWindowForOneTickFromTheSecond) {
    QObject& f = form;
    EXPECT_EQ(form.windowTitle(), "Hadrix Debug Window");
    const QColor normal = form.colour();
    DebugCounters::instance().addTimeout();
    form.tick();
    EXPECT_EQ(child<QLabel>(f, "LTimeouts").text(), "1");
    EXPECT_EQ(form.colour(), normal) << "the first tick after showing";
    DebugCounters::instance().addTimeout();
    form.tick();
    EXPECT_EQ(child<QLabel>(f, "LTimeouts").text(), "2");
    EXPECT_EQ(form.colour(), QColor(0, 0, 0x80));
    form.tick();
    EXPECT_EQ(form.colour(), normal);
    DebugCounters::instance().addLastCommand();
    form.tick();
    EXPECT_EQ(child<QLabel>(f, "LLastCommands").text(), "1");
    EXPECT_EQ(form.colour(), QColor(0x80, 0, 0x80));
    form.tick();
    EXPECT_EQ(form.colour(), normal);
}

TEST_F(DebugWindow, AShownWindowFollowsTheCountsOnItsOwn) {
    DebugCounters::instance().addTimeout();
    // A shown form ticks on its own timer, so pumping events is enough to see the new count.
    EXPECT_TRUE(pumpUntil([&] { return child<QLabel>(form, "LTimeouts").text() == "1"; }, 5s));
}

TEST_F(DebugWindow, ACountThatDropsShowsError) {
    DebugCounters::instance().addTimeout();
    DebugCounters::instance().addLastCommand();
    form.tick();
    // A count lower than at the last tick shows ERROR.
    DebugCounters::instance().reset();
    form.tick();
    EXPECT_EQ(child<QLabel>(form, "LTimeouts").text(), "ERROR");
    EXPECT_EQ(child<QLabel>(form, "LLastCommands").text(), "ERROR");
}

TEST_F(DebugWindow, TheRoundTripPeriodAndItsRate) {
    QObject& f = form;
    // Two exchanges 125 ms apart, filtered with weight 0.5 from 0, give a period of 62.5 and a
    // rate of 1000 / 62.5 = 16.00.
    DebugCounters::instance().exchangeSucceeded(1000);
    DebugCounters::instance().exchangeSucceeded(1125);
    form.tick();
    // (125 + 0) x 0.5
    EXPECT_EQ(child<QLabel>(f, "LPeriod").text(), "62.5");
    EXPECT_EQ(child<QLabel>(f, "LRate").text(), "16.00");
    // After reset the period reads 0.0 and the rate, which would divide by zero, shows N/A.
    DebugCounters::instance().reset();
    form.tick();
    EXPECT_EQ(child<QLabel>(f, "LPeriod").text(), "0.0");
    EXPECT_EQ(child<QLabel>(f, "LRate").text(), "N/A");
}

} // namespace
