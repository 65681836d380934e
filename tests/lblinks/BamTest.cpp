// "Bam Controls" on a scripted host, clicked as the operator clicks it, and the client of the BAM
// image service against the scripted service on a private session bus.

#include "lbcontrol/links/BamHost.h"
#include "lbcontrol/links/TBamServer.h"
#include "lbcontrol/links/TFormBamCtrls.h"
#include "platform/dbus/SystemInterfaces.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/support/FakeBamService.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/PumpEvents.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace qdx;
using namespace qdx::lblinks;
using namespace qdx::test;
using namespace std::chrono_literals;
using lbengine::BamGrabOption;

namespace {

// The program around the window: which trough runs, and what the window asked of it.
class FakeBamHost : public BamHost {
public:
    bool troughRunning(int trough) const override { return running[trough]; }
    bool hasSecondTrough() const override { return secondTrough; }
    void requestGrab(int trough) override { grabRequests.push_back(trough); }
    void setImageJpeg(bool j) override { jpeg = j; }
    void setAutoGrabSetting(AutoGrabSetting setting, double value) override {
        settings[setting] = value;
    }
    bool hasLift() const override { return lift; }
    // A fixed maximum lift speed, so the expected speeds below are the slider value × 0.002 × 0.1.
    double liftMaxSpeed() const override { return 0.002; }
    void setLiftDirection(int d) override { direction = d; }
    void moveLift(double speed) override { moves.push_back(speed); }
    void zeroLift() override { ++zeroes; }

    // Indexed by trough 0 and 1, while the window's selectedTrough reports 1 for the first trough.
    bool running[2] = {false, false};
    bool secondTrough = true;
    bool lift = true;
    std::vector<int> grabRequests;
    bool jpeg = true;
    // Holds the last value sent for each auto-grab setting.
    std::map<AutoGrabSetting, double> settings;
    int direction = 0;
    // Every lift speed sent, in order, including the zero of a stop.
    std::vector<double> moves;
    int zeroes = 0;
};

// Records the grabs the window sends to the image server.
class RecordingImageServer : public lbengine::BamImageServer {
public:
    // Connects at once so that the window's grabs go straight to the recording list.
    bool Connect() override { return true; }
    void Grab(const QString& fileName, int format) override { grabs.push_back({fileName, format}); }
    std::vector<std::pair<QString, int>> grabs;
};

// The window is the last member, so it is destroyed before the host and the server it was given.
class BamWindow : public ::testing::Test {
protected:
    BamWindow() {
        window.setHost(&host);
        window.setImageServer(&server);
    }
    template <typename T = QAbstractButton> T* child(const char* name) {
        T* found = window.findChild<T*>(QLatin1String(name));
        // A missing child is reported by name as a test failure.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* name) { child(name)->click(); }
    void type(const char* edit, const QString& text) {
        QLineEdit* e = child<QLineEdit>(edit);
        // Selecting first makes the insert replace the whole text.
        e->selectAll();
        e->insert(text); // as typed: textEdited follows
    }

    ScriptedPrompt prompt;
    FakeBamHost host;
    RecordingImageServer server;
    TFormBamCtrls window;
};

} // namespace

TEST_F(BamWindow, StartsWithTheControlsAsTheOperatorKnowsThem) {
    EXPECT_EQ(window.windowTitle(), "Bam Controls");
    EXPECT_FALSE(child("SBAutoOn")->isEnabled());
    EXPECT_TRUE(child("SBAutoOff")->isChecked());
    EXPECT_TRUE(child("RBJpg")->isChecked());
    EXPECT_TRUE(child("RBTrough0")->isChecked());
    EXPECT_TRUE(child("RBManual")->isChecked());
    EXPECT_EQ(child<QLineEdit>("EPMin")->text(), "1");
    EXPECT_EQ(child<QLineEdit>("EPDelta")->text(), "1");
    EXPECT_EQ(child<QLineEdit>("ETInterval")->text(), "5");
    EXPECT_TRUE(child("SBStop")->isChecked());
    QSlider* speed = child<QSlider>("TBSpd");
    EXPECT_EQ(speed->minimum(), 1);
    EXPECT_EQ(speed->maximum(), 10);
    EXPECT_EQ(speed->value(), 3);
    EXPECT_EQ(window.grabOption(), BamGrabOption::Manual);
    EXPECT_FALSE(window.autoGrabOn());
    // The window counts troughs from 1: with RBTrough0 checked it gives 1.
    EXPECT_EQ(window.selectedTrough(), 1);
}

TEST_F(BamWindow, GrabImageGrabsAtOnceWhenIdleAndWaitsForTheNextRowWhileRecording) {
    click("RBBmp");
    // With the chosen trough idle, the grab goes straight to the image server with an empty file
    // name and the BMP format, and the host is told the image is not JPEG.
    click("BtGrab");
    EXPECT_FALSE(host.jpeg);
    ASSERT_EQ(server.grabs.size(), 1u);
    EXPECT_EQ(server.grabs[0], (std::pair<QString, int>{"", dbus::bam::kFormatBmp}));

    click("RBJpg");
    host.running[0] = true;
    // While that trough records, the grab becomes a host request for trough 0 and the server gets
    // nothing.
    click("BtGrab");
    EXPECT_TRUE(host.jpeg);
    EXPECT_EQ(host.grabRequests, std::vector<int>{0});
    EXPECT_EQ(server.grabs.size(), 1u);

    // Trough 2 chosen: its own run decides.
    click("RBTrough1");
    click("BtGrab");
    ASSERT_EQ(server.grabs.size(), 2u);
    EXPECT_EQ(server.grabs[1].second, dbus::bam::kFormatJpg);
    // Once trough 2 runs as well, its grab becomes a host request with index 1.
    host.running[1] = true;
    click("BtGrab");
    EXPECT_EQ(host.grabRequests, (std::vector<int>{0, 1}));
}

TEST_F(BamWindow, AutoGrabReadsTheThreeEditsAndNamesTheFirstThatIsNoNumber) {
    click("RBPressure");
    EXPECT_TRUE(child("SBAutoOn")->isEnabled());
    // The edits are read in order and the complaint names the first one that does not parse, so
    // the all-bad case names only the minimum pressure.
    const struct {
        const char* min;
        const char* delta;
        const char* interval;
        const char* complaint; // null: auto-grab goes on
    } cases[] = {
        {"abc", "x", "y", "Minimum start pressure: not a valid number !"},
        {"1,5", "1", "5", "Minimum start pressure: not a valid number !"},
        {"1.5", "", "5", "Pressure increment: not a valid number !"},
        {"1.5", "2", "5s", "Grab Interval: not a valid number !"},
        {"1.5", "2", "7.5", nullptr},
    };
    // A decimal comma is refused, and an empty text or a trailing unit fails as well. Only the
    // last case turns auto-grab on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min + std::string("/") + c.delta + "/" + c.interval);
        prompt.clear();
        type("EPMin", c.min);
        type("EPDelta", c.delta);
        type("ETInterval", c.interval);
        click("SBAutoOn");
        if (c.complaint) {
            ASSERT_EQ(prompt.shown().size(), 1u);
            EXPECT_EQ(prompt.shown()[0].caption, "Error !");
            EXPECT_EQ(prompt.shown()[0].text, c.complaint);
            EXPECT_FALSE(window.autoGrabOn());
            EXPECT_TRUE(child("SBAutoOff")->isChecked());
        } else {
            EXPECT_TRUE(prompt.shown().empty());
            EXPECT_TRUE(window.autoGrabOn());
        }
    }
    // The host keeps the values of the accepted case: 1.5, 2 and 7.5.
    EXPECT_EQ(host.settings[AutoGrabSetting::StartPressure], 1.5);
    EXPECT_EQ(host.settings[AutoGrabSetting::PressureStep], 2);
    EXPECT_EQ(host.settings[AutoGrabSetting::TimeStep], 7.5);

    // Editing re-reads the edit; a text that is no number switches auto-grab off.
    type("EPDelta", "3");
    EXPECT_EQ(host.settings[AutoGrabSetting::PressureStep], 3);
    EXPECT_TRUE(window.autoGrabOn());
    type("ETInterval", "soon");
    EXPECT_FALSE(window.autoGrabOn());
    EXPECT_TRUE(child("SBAutoOff")->isChecked());
    // Switching off because of a bad edit shows no prompt.
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(BamWindow, ChoosingAGrabOptionSwitchesAutoGrabOff) {
    const struct {
        const char* option;
        BamGrabOption grabOption;
        bool onEnabled;
    } cases[] = {{"RBTime", BamGrabOption::ByTime, true},
                 {"RBPressure", BamGrabOption::ByPressure, true},
                 {"RBManual", BamGrabOption::Manual, false}};
    // Each case starts with auto-grab on by time. Clicking any option, even RBTime again, switches
    // it off, and of these three only time and pressure leave auto-grab on enabled.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        click("RBTime");
        click("SBAutoOn");
        ASSERT_TRUE(window.autoGrabOn());
        click(c.option);
        EXPECT_EQ(window.grabOption(), c.grabOption);
        EXPECT_FALSE(window.autoGrabOn());
        EXPECT_TRUE(child("SBAutoOff")->isChecked());
        EXPECT_EQ(child("SBAutoOn")->isEnabled(), c.onEnabled);
    }
}

TEST_F(BamWindow, TheLiftMovesAtTheChosenTenthOfItsMaximumSpeed) {
    window.show();
    ASSERT_EQ(host.moves, std::vector<double>{0.0}); // shown: Stop pressed and run
    // Up at the slider's starting 3 sends 3 × 0.002 × 0.1 = 0.0006 and disables the nudge buttons
    // while moving.
    click("SBUp");
    EXPECT_EQ(host.direction, 1);
    EXPECT_FALSE(child("BtUp")->isEnabled());
    EXPECT_FALSE(child("BtDown")->isEnabled());
    child<QSlider>("TBSpd")->setValue(10); // sent at once while moving
    click("SBDown");
    EXPECT_EQ(host.direction, -1);
    child<QSlider>("TBSpd")->setValue(5); // sent at once downward too
    click("SBStop");
    EXPECT_EQ(host.direction, 0);
    EXPECT_TRUE(child("BtUp")->isEnabled());
    child<QSlider>("TBSpd")->setValue(1); // standing: nothing sent
    click("BtZero");
    // The sequence is 0 at show, 0.0006 up, 0.002 at slider 10, -0.002 after Down, -0.001 at
    // slider 5 and 0 on Stop. Slider 1 while standing adds nothing, yet liftSpeed reports 1 ×
    // 0.002 × 0.1 = 0.0002.
    const std::vector<double> expected = {0, 3 * 0.002 * 0.1, 0.002, -0.002, -0.001, 0};
    ASSERT_EQ(host.moves.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(host.moves[i], expected[i]) << i;
    EXPECT_EQ(host.zeroes, 1);
    EXPECT_DOUBLE_EQ(window.liftSpeed(), 0.0002);
}

TEST_F(BamWindow, NudgesAreAShortMoveThatEndsStopped) {
    window.show();
    host.moves.clear();
    // Each nudge moves at the slider's speed, 0.0006, then sends 0 and leaves Stop pressed.
    click("BtUp");
    click("BtDown");
    const std::vector<double> expected = {0.0006, 0, -0.0006, 0};
    ASSERT_EQ(host.moves.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(host.moves[i], expected[i]) << i;
    EXPECT_TRUE(window.stopDown());
    EXPECT_EQ(host.direction, 0);
}

TEST_F(BamWindow, WithoutALiftOnlyTheDirectionAndTheButtonsChange) {
    host.lift = false;
    host.secondTrough = false;
    // Trough 2 is chosen before showing. With no second trough, showing disables its button and
    // moves the choice back to RBTrough0.
    click("RBTrough1");
    window.show();
    EXPECT_FALSE(child<QGroupBox>("GBElevator")->isEnabled());
    EXPECT_FALSE(child("RBTrough1")->isEnabled());
    EXPECT_TRUE(child("RBTrough0")->isChecked());
    // Without a lift, only the direction reaches the host and no speed is sent.
    window.pressStop();
    window.SBUpClick(); // the group is disabled: only the program runs it
    EXPECT_EQ(host.direction, 1);
    EXPECT_TRUE(host.moves.empty());
    // Closing the window sets the direction back to 0 and leaves Stop pressed.
    window.close();
    EXPECT_EQ(host.direction, 0);
    EXPECT_TRUE(window.stopDown());
}

TEST_F(BamWindow, TheTroughMonitorsWindowGrabsByHandOnly) {
    // Manual-only hides the grab options and the trough choice but keeps the grab button, which
    // grabs at once.
    window.setManualOnly();
    window.show();
    EXPECT_FALSE(child<QWidget>("GBGrab")->isVisible());
    EXPECT_FALSE(child<QWidget>("GBTrough")->isVisible());
    EXPECT_TRUE(child("BtGrab")->isVisible());
    EXPECT_EQ(window.grabOption(), BamGrabOption::Manual);
    click("BtGrab");
    EXPECT_EQ(server.grabs.size(), 1u);
}

// The image service on the bus.

TEST(BamServer, ConnectsToARunningServiceAndGrabsWithoutWaiting) {
    // The private bus gives the fake service and the client a session bus of their own.
    ScriptedPrompt prompt;
    PrivateSessionBus bus;
    FakeBamService service;
    TBamServer server;
    ASSERT_TRUE(server.Connect());
    // The service holds back its Grab reply, yet Grab returns at once with one call pending.
    service.hang("Grab");
    server.Grab("", dbus::bam::kFormatBmp);
    EXPECT_EQ(server.pendingGrabs(), 1);
    ASSERT_TRUE(pumpUntil([&] { return service.callCount("Grab") == 1; }));
    // kFormatBmp travels as 1 and kFormatJpg as 0 in the call's second argument.
    EXPECT_EQ(service.calls()[0].arguments, (QVariantList{QString(), 1}));
    service.hang("Grab", false);
    server.Grab("/images/10094300000000.jpg", dbus::bam::kFormatJpg);
    ASSERT_TRUE(pumpUntil([&] { return service.callCount("Grab") == 2; }));
    EXPECT_EQ(service.calls()[1].arguments,
              (QVariantList{QString("/images/10094300000000.jpg"), 0}));
}

TEST(BamServer, WithoutAServiceItIsNotAvailable) {
    PrivateSessionBus bus;
    TBamServer server;
    // With no service registered on the private bus, Connect fails and the server reports itself
    // unconnected.
    EXPECT_FALSE(server.Connect());
    EXPECT_FALSE(server.connected());
}

TEST(BamServer, AFailedGrabIsShownOnceUntilAGrabSucceeds) {
    ScriptedPrompt prompt;
    PrivateSessionBus bus;
    FakeBamService service;
    TBamServer server;
    ASSERT_TRUE(server.Connect());
    // Two grabs both fail with the same error, yet only one warning is shown.
    service.failWith("Grab", "camera busy");
    server.Grab("", 0);
    server.Grab("", 0);
    ASSERT_TRUE(pumpUntil([&] { return server.pendingGrabs() == 0; }));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Warning");
    EXPECT_TRUE(prompt.shown()[0].text.contains("camera busy"));

    // A further grab runs between the failures, and the next failure is then warned about again
    // with its own text.
    service.failWith("Grab", "");
    server.Grab("", 0);
    ASSERT_TRUE(pumpUntil([&] { return server.pendingGrabs() == 0; }));
    service.failWith("Grab", "camera gone");
    server.Grab("", 0);
    ASSERT_TRUE(pumpUntil([&] { return server.pendingGrabs() == 0; }));
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_TRUE(prompt.shown()[1].text.contains("camera gone"));
}

TEST(BamServer, TheOwnersEventGrabsAndAnotherSendersDoesNot) {
    ScriptedPrompt prompt;
    PrivateSessionBus bus;
    FakeBamService service;
    TBamServer server;
    FakeBamHost host;
    TFormBamCtrls window;
    window.setHost(&host);
    window.setImageServer(&server);
    QObject::connect(&server, &TBamServer::BamServerEvent, &window, &TFormBamCtrls::Grab);
    ASSERT_TRUE(server.Connect());

    // A second connection on the same bus emits the event signal on the service's path and
    // interface. The server must ignore it because that sender does not own the service.
    auto stranger = dbus::Connection::open(QString::fromStdString(bus.address()), "stranger");
    ASSERT_TRUE(
        stranger.emitSignal(dbus::bam::kPath, dbus::bam::kInterface, dbus::bam::kEventSignal));
    service.emitBamServerEvent();
    ASSERT_TRUE(pumpUntil([&] { return service.callCount("Grab") == 1; }));
    // Pumps events for 300 ms with no stop condition, so that a stray second grab would have time
    // to arrive.
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(service.callCount("Grab"), 1);
    stranger.close();
}
