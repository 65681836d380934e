// "Bam Controls" on the experiment engine's own host, clicked as the operator clicks it: what
// its settings, grabs and lift buttons leave in the engine and send to the lift on the scripted
// device server.

#include "lbcontrol/links/EngineBamHost.h"
#include "devlink/BusCommand.h"
#include "lbcontrol/links/TFormBamCtrls.h"
#include "tests/lbengine/EngineRig.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

using namespace qdx;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;

namespace {

// The lift takes the dipper's slot, as the main window gives it.
constexpr int kLift = 0xAA;

struct HostRig {
    HostRig() : rig({0x90, 0xA0, 0x91, 0xA1, kLift}), host(*rig.engine) {
        rig.engine->BamLift = rig.engine->Dipper0;
        rig.engine->Dipper0 = nullptr;
        Capabilities& caps = rig.views().mainWindow.caps;
        caps.HasBamLift = true;
        caps.BamLiftMaxSpeed = 0.002;
        window.setHost(&host);
    }
    void click(const char* name) {
        QAbstractButton* button = window.findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    void type(const char* name, const QString& text) {
        QLineEdit* edit = window.findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->selectAll();
        edit->insert(text); // as typed: textEdited follows
    }
    // The lift's MOVE speeds and ZERO commands, in order (0 for a zero).
    std::vector<std::pair<int, double>> liftCommands() const {
        std::vector<std::pair<int, double>> sent;
        for (const test::ReceivedRequest& r : rig.commands()) {
            if (r.word(0) != devlink::rkCommand || r.word(12) != kLift)
                continue;
            const int code = r.word(20);
            sent.emplace_back(code, code == devlink::bcMove ? r.real(24) : 0.0);
        }
        return sent;
    }

    EngineRig rig;
    lblinks::EngineBamHost host;
    lblinks::TFormBamCtrls window;
};

} // namespace

// Each edit's value in its own setting, read at AutoGrab On and again as it is edited.
TEST(EngineBamHost, TheAutoGrabSettingsReachTheEngineEachInItsOwnPlace) {
    HostRig h;
    h.type("EPMin", "2.5");
    h.type("EPDelta", "1.5");
    h.type("ETInterval", "30");
    h.click("RBPressure");
    h.click("SBAutoOn");
    ASSERT_TRUE(h.window.autoGrabOn());
    struct Step {
        const char* edit;
        const char* text;
        double startPressure;
        double pressureStep;
        double timeStep;
    };
    const Step steps[] = {{nullptr, nullptr, 2.5, 1.5, 30},
                          {"EPMin", "4", 4, 1.5, 30},
                          {"EPDelta", "0.5", 4, 0.5, 30},
                          {"ETInterval", "12", 4, 0.5, 12}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.edit ? s.edit : "AutoGrab On");
        if (s.edit)
            h.type(s.edit, s.text);
        const TExpDevModule& e = *h.rig.engine;
        EXPECT_EQ(e.BamStartPressure, s.startPressure);
        EXPECT_EQ(e.BamPressureStep, s.pressureStep);
        EXPECT_EQ(e.BamTimeStep, s.timeStep);
    }
}

// A grab while a trough runs waits for that trough's next row, in the format chosen.
TEST(EngineBamHost, AGrabWhileATroughRunsIsRequestedOfThatTroughInTheChosenFormat) {
    HostRig h;
    h.rig.views().mainWindow.caps.HasBarrier1 = true;
    h.window.show();
    h.rig.engine->SetTr1Running(true);
    h.click("RBTrough1");
    h.click("RBBmp");
    h.click("BtGrab");
    EXPECT_TRUE(h.rig.engine->Bam1GrabRequest);
    EXPECT_FALSE(h.rig.engine->Bam0GrabRequest);
    EXPECT_FALSE(h.rig.engine->BamJpeg);

    h.rig.engine->SetTr0Running(true);
    h.click("RBTrough0");
    h.click("RBJpg");
    h.click("BtGrab");
    EXPECT_TRUE(h.rig.engine->Bam0GrabRequest);
    EXPECT_TRUE(h.rig.engine->BamJpeg);
}

// Up, Stop, Down, Stop and Zero: the engine knows the direction, the lift gets each move at a
// tenth of its maximum speed per slider step, and the zero.
TEST(EngineBamHost, TheLiftButtonsMoveStopAndZeroTheLift) {
    HostRig h;
    h.window.show(); // Stop pressed and run
    h.click("SBUp");
    EXPECT_EQ(h.rig.engine->BamLiftDirection, 1);
    h.window.findChild<QSlider*>("TBSpd")->setValue(5);
    h.click("SBStop");
    EXPECT_EQ(h.rig.engine->BamLiftDirection, 0);
    h.click("SBDown");
    EXPECT_EQ(h.rig.engine->BamLiftDirection, -1);
    h.click("SBStop");
    h.click("BtZero");
    const std::vector<std::pair<int, double>> expected = {
        {devlink::bcMove, 0}, {devlink::bcMove, 0.0006}, {devlink::bcMove, 0.001},
        {devlink::bcMove, 0}, {devlink::bcMove, -0.001}, {devlink::bcMove, 0},
        {devlink::bcZero, 0}};
    const auto sent = h.liftCommands();
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sent[i].first, expected[i].first) << i;
        EXPECT_NEAR(sent[i].second, expected[i].second, 1e-12) << i;
    }
}
