// The dipper control window on the engine and a scripted device server: Start on each method
// page and its refusals, Stop's boxes, the hand-move and head buttons, Set, the sequence
// choice, the enablers and what the engine shows in the window.

#include "devlink/BusCommand.h"
#include "lbcontrol/engine/DipRequests.h"
#include "lbcontrol/forms/TFormDipper0Ctrls.h"
#include "lbcontrol/forms/TFormEditSeq.h"
#include "lbcontrol/listcompiler/MiniTree.h"
#include "platform/dbwidgets/SpinButton.h"
#include "tests/lbengine/DipRig.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestEnvironment.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

using namespace qdx;
using namespace qdx::lbforms;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;

namespace {

// Both troughs, both dippers and the alternate head.
enum DipperChain : int { kDipper0 = 4, kDipper1 = 5, kAltern = 6 };
// The enum values are indices into this list: 4 is 0xA8, 5 is 0xA9 and 6 is 0xE0, the head that
// headTexts filters on.
const std::vector<int> kDippingChain = {0x90, 0xA0, 0x91, 0xA1, 0xA8, 0xA9, 0xE0};

class DipperWindow : public ::testing::Test {
protected:
    // The window is bound to the engine and the editor before anything else. DipExp is set on the
    // Head and Method enablers so that only the condition a test names can hold their groups.
    // showDippingPages(false) leaves the Single page active.
    DipperWindow() : rig(kDippingChain) {
        window.setModule(rig.engine.get(), {{}, nullptr, &editor});
        rig.engine->SetExpReady(true);
        for (auto which : {DipperEnabler::Head, DipperEnabler::Method})
            window.setCondition(which, "DipExp", true);
        window.showDippingPages(false);
        // Above the surface: a started stroke waits there and records nothing.
        rig.setBarrier(kDipper0, 10);
    }
    // Looks a child up by object name. It throws with the name rather than returning null, so a
    // renamed widget fails the test at once instead of crashing it.
    template <class T> T* c(const char* name) {
        T* found = window.findChild<T*>(QLatin1String(name));
        if (!found)
            throw std::runtime_error(name);
        return found;
    }
    void click(const char* name) { c<QAbstractButton>(name)->click(); }
    bool down(const char* name) { return c<QAbstractButton>(name)->isChecked(); }
    bool enabled(const char* name) { return c<QWidget>(name)->isEnabled(); }
    // The page enum value is used directly as the tab index of PCDipMethod.
    void page(DipPage p) { c<QTabWidget>("PCDipMethod")->setCurrentIndex(static_cast<int>(p)); }
    TExpDevModule& m() { return *rig.engine; }
    QVariant dipPar(const char* field) { return rig.dm->TblDipPar.value(field); }
    QVariant altPar(const char* field) { return rig.dm->TblAltPar.value(field); }
    void setDipPar(const std::vector<std::pair<QString, QVariant>>& values) {
        EngineRig::setRow(rig.dm->TblDipPar, values);
    }
    void selectProgramme() {
        // A one-loop programme. Without it, Start on the Auto page is refused with "No Sequence
        // Selected !".
        m().setSequence(listcompiler::compileSequenceText("FOR 1 { { 1 5 1 2 5 1 } }", {}));
    }
    // A new experiment file for each case of a table.
    void newExperiment(qint64 id) {
        // A new Exp_ID gives a new file name, and resetProgress clears the engine's run flags.
        // Together they let the next Start create its own file, separate from the previous case's.
        EngineRig::setRow(rig.dm->TblExp, {{"Exp_ID", id}});
        rig.dm->MakeExperimentFileName();
        m().resetProgress();
    }
    // Start on the Single page, and the file created by the next samples.
    void startSingle() {
        page(DipPage::Single);
        click("SBGo");
        ASSERT_TRUE(m().DipRunning);
        // The file appears only after the engine takes samples, so two are taken before
        // FileCreated is checked.
        rig.samples(2);
        ASSERT_TRUE(m().FileCreated);
    }
    // Single dipping, counted as recorded, beside trough 1 holding its pressure with rows in
    // the file.
    void dipBesideARecordingTrough() {
        // Trough 0 is set to hold 20 at pressure 5 with recording on. Three more samples give it
        // rows. DipResCreated is then set by hand, so Stop treats the run as one that recorded
        // data.
        rig.setPressure(0, 5);
        rig.setPar(0, {{"TargetFwd", 20.0}, {"RecType", 1}});
        rig.go(0, kGoHold);
        startSingle();
        rig.samples(3);
        ASSERT_TRUE(m().Tr0.RowsRecorded);
        m().DipResCreated = true;
    }
    // Stop answered "continue" before anything was recorded: the run ends, the experiment
    // stays ready and Start comes back.
    void stopBeforeAnyRow() {
        // Answers are queued before the click because the question is modal and is answered from
        // the queue while it shows.
        rig.prompt.answer(PromptButton::Yes);
        click("SBStop");
        ASSERT_FALSE(m().DipRunning);
        ASSERT_TRUE(enabled("SBGo"));
    }
    // Commands the window sent to the alternate head, by their first text.
    std::vector<std::string> headTexts() {
        std::vector<std::string> texts;
        for (const test::ReceivedRequest& r : rig.commands()) {
            // Keeps only the move commands sent to address 0xE0, and reads each one's text as a C
            // string starting 24 bytes into the request.
            if (r.word(0) == devlink::rkCommand && r.word(4) == devlink::rcCommands &&
                r.word(12) == 0xE0 && r.word(20) == devlink::bcMove)
                texts.emplace_back(reinterpret_cast<const char*>(r.bytes.data() + 24));
        }
        return texts;
    }

    // Members are built in declaration order. rig must exist before window, which takes *rig.dm,
    // and window is destroyed first.
    EngineRig rig;
    TFormEditSeq editor;
    TFormDipper0Ctrls window{*rig.dm};
};

TEST_F(DipperWindow, StartWritesTheRequestAndMethodOfItsPage) {
    struct Case {
        DipPage page;
        int altMethod;
        int request;
    };
    selectProgramme();
    window.showDippingPages(true);
    // The page decides both codes: Single gives request 2 and AltMethod -1, and every head page
    // gives request 104 with its own method number. After each run, SBDip is down except on the
    // Manual page.
    for (const Case k : {Case{DipPage::Single, -1, 2}, Case{DipPage::Manual, 0, 104},
                         Case{DipPage::Repeat, 1, 104}, Case{DipPage::Auto, 3, 104}}) {
        c<QAbstractButton>("SBDip")->setChecked(true);
        page(k.page);
        click("SBGo");
        EXPECT_EQ(m().AltMethod, k.altMethod);
        EXPECT_EQ(m().DipRequest, k.request);
        EXPECT_TRUE(m().DipRunning);
        EXPECT_TRUE(down("SBGo"));
        if (k.page == DipPage::Single) {
            EXPECT_EQ(dipPar("Trough").toInt(), 0);
        } else {
            EXPECT_EQ(altPar("Method_ID").toInt(), k.altMethod);
        }
        EXPECT_EQ(down("SBDip"), k.page != DipPage::Manual);
        // Dipping runs: the dipper buttons, the head's groups and Start wait; the pages stay.
        for (const char* control :
             {"SBD1Up", "BtD2Zero", "SBInit", "GBTrough", "GBCtrlFile", "SBGo"})
            EXPECT_FALSE(enabled(control)) << control;
        EXPECT_TRUE(enabled("GBDipMethod"));
        stopBeforeAnyRow();
    }
    // The checkbox is read at Start and copied into KeepPressureControl.
    c<QCheckBox>("CBBrrCtrl")->setChecked(true);
    click("SBGo");
    EXPECT_TRUE(m().KeepPressureControl);
}

// Start again while a run is on, by hand or as a countdown presses it, leaves the run alone:
// three layers are three strokes, numbered and timed on from the first.
TEST_F(DipperWindow, StartDoesNothingWhileSingleDippingRuns) {
    // With a sample interval of 0, every sample is recorded. A barrier reading of -1 puts dipper 0
    // below the surface, so the first sample starts stroke state 4.
    rig.server.setReading(kAltern, 0, 0, 1); // the head over trough 1
    EngineRig::setRow(rig.dm->TblDev, {{"SampleInterval", 0}});
    setDipPar({{"NoOfLayers", 3}});
    startSingle();
    rig.setBarrier(kDipper0, -1);
    rig.sample();
    ASSERT_EQ(m().DipState, 4); // the first stroke, down
    EXPECT_FALSE(enabled("SBGo"));
    // Both the button click and pressStart, the path a countdown takes, must leave DipRequest at 0
    // while the run is on.
    click("SBGo");
    window.pressStart();
    EXPECT_EQ(m().DipRequest, 0);
    EXPECT_TRUE(down("SBGo"));
    // The dipper follows its set point until the run ends.
    for (int i = 0; i < 100 && m().DipRunning; ++i) {
        // Feeding the set point back as the reading lets each stroke reach its target. The cap of
        // 100 samples keeps a stuck run from looping forever.
        rig.setBarrier(kDipper0, double(*m().Dipper0Values.setPoint));
        rig.sample(1000);
    }
    ASSERT_FALSE(m().DipRunning);
    std::vector<int> layers;
    for (const QVariantList& row : rig.rows("SELECT LayerNo FROM LBDipLay ORDER BY rowid"))
        layers.push_back(row[0].toInt());
    EXPECT_EQ(layers, (std::vector<int>{0, 1, 2}));
    double last = -1;
    // Result times must never go backwards, so each later stroke is timed on from the first.
    for (const QVariantList& row : rig.rows("SELECT Time FROM LBDipRes ORDER BY rowid")) {
        EXPECT_GE(row[0].toDouble(), last);
        last = row[0].toDouble();
    }
    EXPECT_TRUE(enabled("SBGo"));
    EXPECT_TRUE(rig.prompt.shown().empty()) << rig.prompt.messages().join("|").toStdString();
}

// A second Start in the middle of a clip hand-over neither restarts the machine nor parks the
// dippers again: the cycle goes on and ends as it would have.
TEST_F(DipperWindow, StartDoesNothingWhileAnAlternateRunHandsOver) {
    prepareDipping(rig, 2);
    AltPlant plant(rig);
    plant.sample();
    plant.sample();
    EngineRig::setRow(
        rig.dm->TblAltPar,
        {{"NoOfCycles1", 1}, {"NoOfCycles2", 0}, {"TroughDown1", 1}, {"TroughUp1", 2.0}});
    window.showDippingPages(true);
    page(DipPage::Repeat);
    click("SBGo");
    // State 112 is the hand-over point the test interrupts. The next sample must reach 113 with
    // the same dipper 0 set point, so the machine was not restarted.
    ASSERT_TRUE(plant.runUntil([&] { return m().DipState == 112; }, 300));
    const double dipper0 = *m().Dipper0Values.setPoint;
    window.pressStart();
    EXPECT_EQ(m().DipRequest, 0);
    plant.sample();
    EXPECT_EQ(m().DipState, 113);
    EXPECT_EQ(double(*m().Dipper0Values.setPoint), dipper0);
    EXPECT_EQ(m().LayerCount, 0);
    ASSERT_TRUE(plant.runUntil([&] { return !m().DipRunning; }, 3000));
    // A single regulator install on 0xA8 shows the dippers were not parked again by the second
    // Start.
    EXPECT_EQ(rig.countCommands(devlink::rkController, devlink::rcInstallRegulator, 0xA8), 1);
    EXPECT_EQ(rig.rows("SELECT LayerNo FROM LBDipLay").size(), 2u);
}

// Both troughs hold their targets with AutoDip ticked, the second a second after the first:
// the first countdown starts the run, the second starts nothing.
TEST_F(DipperWindow, TwoTroughsCountingDownStartOneAlternateRun) {
    prepareDipping(rig, 2);
    window.showDippingPages(true);
    // 0.05 min × 60 = 3 s countdown. Ten one-second samples let both troughs reach state 14, so
    // both countdowns have run out.
    setDipPar({{"WaitToDip", 0.05}}); // 3 s
    c<QCheckBox>("CBAutoDip")->setChecked(true);
    holdBothTroughsASecondApart(rig);
    rig.samples(10, 1000);
    ASSERT_EQ(m().Tr0.State, 14);
    ASSERT_EQ(m().Tr1.State, 14);
    EXPECT_TRUE(m().DipRunning);
    // Starting the run unticks AutoDip. That is what stops the second trough's countdown from
    // starting another run.
    EXPECT_FALSE(c<QCheckBox>("CBAutoDip")->isChecked());
    EXPECT_EQ(rig.countCommands(devlink::rkController, devlink::rcInstallRegulator, 0xA8), 1);
}

TEST_F(DipperWindow, StartIsRefusedWithoutAProgrammeOrBelowTheSurface) {
    struct Case {
        DipPage page;
        const char* caption;
        const char* text;
    };
    // A lower limit of 0 is refused on the Single page. The Auto case is refused first because no
    // programme has been selected yet.
    setDipPar({{"LowerLimit", 0.0}});
    window.showDippingPages(true);
    for (const Case k :
         {Case{DipPage::Auto, "Warning !", "No Sequence Selected !"},
          Case{DipPage::Single, "Please check parameter", "Lower limit must be below 0."}}) {
        rig.prompt.clear();
        page(k.page);
        click("SBGo");
        ASSERT_EQ(rig.prompt.shown().size(), 1u);
        EXPECT_EQ(rig.prompt.shown()[0].caption, k.caption);
        EXPECT_EQ(rig.prompt.shown()[0].text, k.text);
        // After a refusal, Stop is shown down and neither a request nor a run remains.
        EXPECT_TRUE(down("SBStop"));
        EXPECT_EQ(m().DipRequest, 0);
        EXPECT_FALSE(m().DipRunning);
    }
}

TEST_F(DipperWindow, ARefusedParameterRowStopsStartWithItsMessage) {
    window.show();
    auto* speed = c<QLineEdit>("DBESpdUp");
    // Typing into the box puts TblDipPar into edit mode. Start posts the row first, and the
    // refused "abc" ends the Start with an ERROR box.
    speed->setText("abc"); // typed
    emit speed->textEdited("abc");
    ASSERT_TRUE(rig.dm->TblDipPar.isEditing());
    click("SBGo");
    ASSERT_EQ(rig.prompt.shown().size(), 1u);
    EXPECT_EQ(rig.prompt.shown()[0].caption, "ERROR");
    EXPECT_TRUE(down("SBStop"));
    EXPECT_FALSE(m().DipRunning);
    EXPECT_EQ(m().DipRequest, 0);
}

// Stop on each method page, the manual one of the alternate head too, stops what that page
// started before anything was recorded: the dippers are held and the experiment stays ready.
TEST_F(DipperWindow, StopOnEachPageStopsItsRun) {
    selectProgramme();
    window.showDippingPages(true);
    for (DipPage p : {DipPage::Single, DipPage::Manual, DipPage::Repeat, DipPage::Auto}) {
        SCOPED_TRACE(static_cast<int>(p));
        page(p);
        click("SBGo");
        ASSERT_TRUE(m().DipRunning);
        rig.prompt.clear();
        rig.prompt.answer(PromptButton::Yes);
        click("SBStop");
        // Stop writes kDipStop and, since nothing is recorded, asks whether to continue. The
        // queued Yes ends the run while keeping the experiment ready.
        EXPECT_EQ(m().DipRequest, kDipStop);
        ASSERT_EQ(rig.prompt.shown().size(), 1u);
        EXPECT_EQ(rig.prompt.shown()[0].caption, "Nothing recorded yet!");
        EXPECT_FALSE(m().DipRunning);
        EXPECT_TRUE(m().ExpReady);
        EXPECT_TRUE(down("SBStop"));
        // The pending request is cleared so the next page's Start begins from no request.
        m().DipRequest = 0;
    }
}

TEST_F(DipperWindow, StopWithoutDippingOnlyStopsTheHeadInitialisation) {
    click("SBGo");
    // Marking the run as ended leaves Stop only the head initialisation to stop, shown by
    // AltManRequest 131. No question is asked.
    m().SetDipRunning(false);
    m().DipRequest = 0;
    click("SBStop");
    EXPECT_EQ(m().AltManRequest, 131);
    EXPECT_EQ(m().DipRequest, 0);
    EXPECT_TRUE(rig.prompt.shown().empty());
}

TEST_F(DipperWindow, StopAfterRecordingAsksWhatTheOperatorWants) {
    struct Case {
        bool keepPressure;
        std::vector<PromptButton> answers; // keep the data, then delete the experiment
        std::vector<const char*> texts;
        bool fileKept;
    };
    // With pressure control kept, there is only an OK box. Otherwise Yes keeps the data. No then
    // No keeps the file. No then Yes deletes the file and closes the data database.
    const Case cases[] = {{true, {}, {"Click OK to continue !"}, true},
                          {false, {PromptButton::Yes}, {"Do you want to keep the data ?"}, true},
                          {false,
                           {PromptButton::No, PromptButton::No},
                           {"Do you want to keep the data ?",
                            "Do you really want to delete your current Experiment and All Data ?"},
                           true},
                          {false,
                           {PromptButton::No, PromptButton::Yes},
                           {"Do you want to keep the data ?",
                            "Do you really want to delete your current Experiment and All Data ?"},
                           false}};
    qint64 id = kExpId;
    for (const Case& k : cases) {
        // Each case gets a new experiment, so a file deleted in one case cannot affect the next.
        newExperiment(++id);
        startSingle();
        m().DipResCreated = true;
        c<QCheckBox>("CBBrrCtrl")->setChecked(k.keepPressure);
        m().KeepPressureControl = k.keepPressure;
        rig.prompt.clear();
        for (PromptButton answer : k.answers)
            rig.prompt.answer(answer);
        click("SBStop");
        ASSERT_EQ(rig.prompt.shown().size(), k.texts.size());
        EXPECT_EQ(rig.prompt.shown()[0].caption, "Experiment terminated by User !");
        for (std::size_t i = 0; i < k.texts.size(); ++i)
            EXPECT_EQ(rig.prompt.shown()[i].text, k.texts[i]);
        EXPECT_EQ(m().DipRequest, 11);
        EXPECT_EQ(QFile::exists(rig.dm->experimentFileName()), k.fileKept);
        if (k.answers.size() == 2) {
            EXPECT_FALSE(rig.dm->dbLBData.isOpen());
        }
        m().SetDipRunning(false);
        m().DipRequest = 0;
    }
}

TEST_F(DipperWindow, DeletingTheExperimentWhileATroughRunsEndsItWithoutWritingAgain) {
    dipBesideARecordingTrough();
    const QString file = rig.dm->experimentFileName();
    rig.prompt.answer(PromptButton::No);  // the data
    rig.prompt.answer(PromptButton::Yes); // delete the experiment
    click("SBStop");
    ASSERT_FALSE(QFile::exists(file));
    // Samples after the delete must end the trough run without writing, so the deleted file is
    // never created again. Only the two answered questions may have been shown.
    rig.samples(4);
    EXPECT_FALSE(m().Tr0.Running);
    EXPECT_FALSE(m().DipRunning);
    EXPECT_FALSE(m().ExpReady);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(rig.prompt.shown().size(), 2u) << rig.prompt.messages().join("|").toStdString();
}

class DipperWindowLinkEnd : public DipperWindow,
                            public ::testing::WithParamInterface<test::LinkEnd> {};

// The link ends while Stop's question is open: the loss is told once, and the answer, given
// after (delete, confirmed), leaves the ended experiment as the loss left it.
TEST_P(DipperWindowLinkEnd, AnAnswerToStopAfterTheLinkEndedKeepsTheRows) {
    dipBesideARecordingTrough();
    const QString file = rig.dm->experimentFileName();
    // The link is ended while the "Experiment terminated by User !" box is open. The delete
    // answers are given only after that. The messages expected are the keep-data question and the
    // loss text for this link end.
    rig.endLinkWhileShowing("Experiment terminated by User !", GetParam(),
                            {PromptButton::No, PromptButton::Yes});
    click("SBStop");
    EXPECT_EQ(rig.prompt.messages(),
              (QStringList{"Do you want to keep the data ?", GetParam().told}));
    EXPECT_FALSE(m().DipRunning);
    rig.expectEndedByLostLink(file);
}

INSTANTIATE_TEST_SUITE_P(LinkEnds, DipperWindowLinkEnd, ::testing::ValuesIn(test::kLinkEnds),
                         [](const auto& info) { return test::nameOf(info.param); });

TEST_F(DipperWindow, NothingRecordedYetDropsTheEmptyDippingTables) {
    qint64 id = kExpId;
    for (PromptButton answer : {PromptButton::Yes, PromptButton::No}) {
        newExperiment(++id);
        startSingle();
        // Both dipping tables exist but are empty. Stop with nothing recorded must drop them
        // whatever the answer is.
        for (db::Table* t : {&rig.dm->TblDipRes, &rig.dm->TblDipLay}) {
            if (!rig.dm->dbLBData.tableExists(t->tableName()))
                t->createTable();
        }
        m().DipLayCreated = true;
        rig.prompt.clear();
        rig.prompt.answer(answer);
        click("SBStop");
        ASSERT_EQ(rig.prompt.shown().size(), 1u);
        EXPECT_EQ(rig.prompt.shown()[0].caption, "Nothing recorded yet!");
        EXPECT_EQ(rig.prompt.shown()[0].text, "Do you want to continue ?");
        EXPECT_FALSE(rig.dm->dbLBData.tableExists("LBDipRes"));
        EXPECT_FALSE(rig.dm->dbLBData.tableExists("LBDipLay"));
        EXPECT_FALSE(m().DipLayCreated);
        // Yes stops the run with request 6, and the experiment is ready again after two samples.
        // No leaves request 11, so the run is ended by hand before the next case.
        if (answer == PromptButton::Yes) {
            EXPECT_EQ(m().DipRequest, 6);
            EXPECT_FALSE(m().DipRunning);
            rig.samples(2);
            EXPECT_TRUE(m().ExpReady);
        } else {
            EXPECT_EQ(m().DipRequest, 11);
            m().SetDipRunning(false);
            m().DipRequest = 0;
        }
    }
}

TEST_F(DipperWindow, DipperButtonsWriteTheirRequests) {
    struct Case {
        const char* button;
        int TExpDevModule::*request;
        int code;
        bool clearsZeroAtStop;
    };
    for (auto which : {DipperEnabler::Dipper1, DipperEnabler::Dipper2}) {
        // Dipper and ExpType are set true on both dipper enablers so that the buttons can be
        // clicked.
        window.setCondition(which, "Dipper", true);
        window.setCondition(which, "ExpType", true);
    }
    const Case cases[] = {{"SBD1Up", &TExpDevModule::Dipper0ManRequest, 7, true},
                          {"SBD1Stop", &TExpDevModule::Dipper0ManRequest, 6, true},
                          {"SBD1Down", &TExpDevModule::Dipper0ManRequest, 8, true},
                          {"BtD1Zero", &TExpDevModule::Dipper0ManRequest, 12, false},
                          {"SBD2Up", &TExpDevModule::Dipper1ManRequest, 7, true},
                          {"SBD2Stop", &TExpDevModule::Dipper1ManRequest, 6, true},
                          {"SBD2Down", &TExpDevModule::Dipper1ManRequest, 8, true},
                          {"BtD2Zero", &TExpDevModule::Dipper1ManRequest, 12, false},
                          {"SBInit", &TExpDevModule::AltManRequest, 101, false}};
    for (const Case& k : cases) {
        m().Dipper0ManRequest = m().Dipper1ManRequest = m().AltManRequest = 0;
        // Both zero flags start at 15, so any write to them shows. Up, Stop and Down clear their
        // own dipper's flag, and Zero leaves it alone.
        m().Dipper0ZeroAtStop = m().Dipper1ZeroAtStop = 15;
        click(k.button);
        EXPECT_EQ(m().*k.request, k.code) << k.button;
        // Only the button's own dipper: the other keeps its request and its zero.
        const bool second = k.request == &TExpDevModule::Dipper1ManRequest;
        const bool first = k.request == &TExpDevModule::Dipper0ManRequest;
        EXPECT_EQ(m().Dipper0ManRequest, first ? k.code : 0) << k.button;
        EXPECT_EQ(m().Dipper1ManRequest, second ? k.code : 0) << k.button;
        EXPECT_EQ(m().Dipper0ZeroAtStop, first && k.clearsZeroAtStop ? 0 : 15) << k.button;
        EXPECT_EQ(m().Dipper1ZeroAtStop, second && k.clearsZeroAtStop ? 0 : 15) << k.button;
    }
}

TEST_F(DipperWindow, HeadButtonsTurnTheHeadAndManualTroughsRequestATurn) {
    window.setCondition(DipperEnabler::Head, "AltHeadOk", true);
    struct Case {
        const char* button;
        std::string text; // speed code 0 plus the target
    };
    for (const Case& k : {Case{"SBTr0", "1"}, Case{"SBTrCenter", "3"}, Case{"SBTr1", "2"}}) {
        // The head is put somewhere other than the target, so the turn is really sent. For target
        // "1" it is set to -1, and otherwise to 1.
        m().HeadTrough = 1 - (k.text == "1" ? 2 : 0); // never the target already
        const std::size_t before = headTexts().size();
        click(k.button);
        // Commands reach the scripted server asynchronously, so the test waits until exactly one
        // more move has arrived.
        ASSERT_TRUE(rig.server.waitUntil([&] { return headTexts().size() == before + 1; }));
        EXPECT_EQ(headTexts().back(), k.text);
    }
    window.setTroughAndDipEnabled(true);
    for (const auto& [button, trough] :
         {std::pair{"SBManTr0", 1}, std::pair{"SBManCenter", 0}, std::pair{"SBManTr1", 2}}) {
        window.setDipEnabled(true);
        m().DipRequest = 0;
        // A manual trough button stores its trough (rear 1, centre 0, front 2), writes request 138
        // and disables SBDip until dipping is enabled again.
        click(button);
        EXPECT_EQ(m().manualTrough(), trough);
        EXPECT_EQ(m().DipRequest, 138);
        EXPECT_FALSE(enabled("SBDip"));
    }
    window.setDipEnabled(true);
    // SBDip writes request 128 and locks the manual trough buttons. A second click while it is
    // down sends nothing, and only releaseDip raises it.
    click("SBDip");
    EXPECT_TRUE(down("SBDip"));
    EXPECT_EQ(m().DipRequest, 128);
    for (const char* b : {"SBManTr0", "SBManCenter", "SBManTr1"})
        EXPECT_FALSE(enabled(b)) << b;
    m().DipRequest = 0;
    click("SBDip"); // down already: stays down, nothing more
    EXPECT_TRUE(down("SBDip"));
    EXPECT_EQ(m().DipRequest, 0);
    window.releaseDip();
    EXPECT_FALSE(down("SBDip"));
}

TEST_F(DipperWindow, SetTakesTheDipperPositionAsTheLowerLimitBelowTheSurface) {
    // A reading of -0.0153 m is stored as -15.3. Set posts the row at once. A reading of 0 is
    // refused, and the stored limit stays.
    rig.server.setReading(kDipper0, 0, -0.0153, 0);
    rig.sample();
    click("BtSet");
    EXPECT_NEAR(dipPar("LowerLimit").toDouble(), -15.3, 1e-9);
    EXPECT_FALSE(rig.dm->TblDipPar.isEditing());
    EXPECT_TRUE(rig.prompt.shown().empty());

    rig.server.setReading(kDipper0, 0, 0, 0);
    rig.sample();
    click("BtSet");
    ASSERT_EQ(rig.prompt.shown().size(), 1u);
    EXPECT_EQ(rig.prompt.shown()[0].caption, "ERROR !");
    EXPECT_EQ(rig.prompt.shown()[0].text, "Dipper position must be less than zero");
    EXPECT_NEAR(dipPar("LowerLimit").toDouble(), -15.3, 1e-9);
}

TEST_F(DipperWindow, SelectControlFileTakesTheEditorsProgrammeAndFileName) {
    window.setCondition(DipperEnabler::Head, "AltHeadOk", true);
    struct Case {
        const char* name;
        const char* text;
        bool compiles;
    };
    for (const Case k : {Case{"good.seq", "FOR 3 { { 1 100 0 2 100 0 } }", true},
                         Case{"bad.seq", "FOR { {", false}}) {
        const QString path = QString::fromStdString((test::scratchDir() / k.name).string());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(k.text);
        file.close();
        selectProgramme();
        // The path is queued for the file dialog. ModalAnswer runs when the editor opens modally:
        // it opens the file and closes the editor. The editor's programme replaces the selected
        // one, which is null when it does not compile, while AutoFile stores the name either way.
        rig.prompt.answerFile(path);
        // The modal editor: open the file, then close it.
        const qdx::test::ModalAnswer openFile(
            [&](QWidget&) {
                editor.findChild<QToolButton*>("BtOpen")->click();
                editor.reject();
            },
            &editor);
        click("BtSelSeq");
        EXPECT_EQ(m().sequence() != nullptr, k.compiles) << k.name;
        EXPECT_EQ(altPar("AutoFile").toString(), k.name);
        EXPECT_FALSE(rig.dm->TblAltPar.isEditing());
    }
}

TEST_F(DipperWindow, ATooLongFileNameIsRefusedOnceAndTheProgrammeStays) {
    window.setCondition(DipperEnabler::Head, "AltHeadOk", true);
    // 40 characters plus ".seq" make a 44-character name, which AutoFile refuses. The compiled
    // programme is still taken, the refusal is the only message, and the row is not left in edit
    // mode.
    const QString name = QString(40, 'x') + ".seq";
    const QString path = QString::fromStdString((test::scratchDir() / name.toStdString()).string());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("FOR 1 { { 1 5 1 2 5 1 } }");
    file.close();
    rig.prompt.answerFile(path);
    const qdx::test::ModalAnswer openFile(
        [&](QWidget&) {
            editor.findChild<QToolButton*>("BtOpen")->click();
            editor.reject();
        },
        &editor);
    click("BtSelSeq");
    EXPECT_NE(m().sequence(), nullptr);
    // The file dialog, then the one refusal.
    ASSERT_EQ(rig.prompt.messages().size(), 1);
    EXPECT_EQ(rig.prompt.shown().back().caption, "ERROR");
    EXPECT_TRUE(rig.prompt.messages()[0].contains("AutoFile"));
    EXPECT_FALSE(rig.dm->TblAltPar.isEditing());
}

TEST_F(DipperWindow, EnablersFollowTheirConditions) {
    struct Case {
        DipperEnabler which;
        const char* control;
        std::vector<const char*> conditions;
    };
    const Case cases[] = {
        {DipperEnabler::Dipper1, "SBD1Down", {"Dipper", "Dip", "ExpType"}},
        {DipperEnabler::Dipper2, "SBInit", {"Dipper", "Dip", "ExpType"}},
        {DipperEnabler::Head, "GBCtrlFile", {"Dip", "AltHeadOk", "DipExp"}},
        {DipperEnabler::Method, "GBDipMethod", {"RTR", "DipExp", "KeepBrr0", "KeepBrr1"}},
        // Start also by the method's conditions, set on the method's enabler.
        {DipperEnabler::Method, "SBGo", {"RTR", "DipExp", "KeepBrr0", "KeepBrr1"}},
        {DipperEnabler::Start, "SBGo", {"RTR", "DipExp", "KeepBrr0", "KeepBrr1", "Dip"}}};
    for (const Case& k : cases) {
        // All conditions are set true, then each one alone is set false: any single false
        // condition must disable the control. SBGo answers to both the Method and the Start
        // enablers.
        for (const char* name : k.conditions)
            window.setCondition(k.which, name, true);
        EXPECT_TRUE(enabled(k.control)) << k.control;
        for (const char* name : k.conditions) {
            window.setCondition(k.which, name, false);
            EXPECT_FALSE(enabled(k.control)) << k.control << " " << name;
            window.setCondition(k.which, name, true);
        }
    }
    EXPECT_FALSE(enabled("GBSelTrAndDip"));
    EXPECT_TRUE(c<QWidget>("DBEIgnoreFirst")->isHidden());
}

TEST_F(DipperWindow, TheEngineShowsTheHeadThePagesAndTheStop) {
    // Trough 1 shows the rear buttons and 0 the centre ones. Both 2 and -1 show the front ones.
    // Showing the head never sends a command.
    for (const auto& [trough, rear, centre, front] :
         {std::tuple{1, true, false, false}, std::tuple{0, false, true, false},
          std::tuple{2, false, false, true}, std::tuple{-1, false, false, true}}) {
        window.showHeadTrough(trough);
        EXPECT_EQ(down("SBTr0"), rear);
        EXPECT_EQ(down("SBManTr0"), rear);
        EXPECT_EQ(down("SBTrCenter"), centre);
        EXPECT_EQ(down("SBManCenter"), centre);
        EXPECT_EQ(down("SBTr1"), front);
        EXPECT_EQ(down("SBManTr1"), front);
    }
    EXPECT_TRUE(headTexts().empty()); // shown, never run

    auto* pages = c<QTabWidget>("PCDipMethod");
    // The dipping pages hide tab 0 and make Manual active. Going back to the Single pages hides
    // tab 1, and hiding the first pages hides tab 2 while Single stays active.
    window.showDippingPages(true);
    EXPECT_EQ(window.activePage(), DipPage::Manual);
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_TRUE(pages->isTabVisible(3));
    window.showDippingPages(false);
    EXPECT_EQ(window.activePage(), DipPage::Single);
    EXPECT_FALSE(pages->isTabVisible(1));
    window.showFirstPages(false);
    EXPECT_EQ(window.activePage(), DipPage::Single);
    EXPECT_FALSE(pages->isTabVisible(2));

    click("SBGo");
    window.showStopDown();
    EXPECT_TRUE(down("SBStop"));
    click("SBD1Up");
    window.showDipperStopDown(0);
    EXPECT_TRUE(down("SBD1Stop"));

    c<QCheckBox>("CBAutoDip")->setChecked(true);
    EXPECT_TRUE(window.autoDipChecked());
    m().SetDipRunning(false);
    m().DipRequest = 0;
    // With the run ended and AutoDip ticked, pressStart starts the Single page (request 2), and
    // uncheckAutoDip clears the box.
    window.pressStart();
    window.uncheckAutoDip();
    EXPECT_TRUE(down("SBGo"));
    EXPECT_EQ(m().DipRequest, 2);
    EXPECT_FALSE(c<QCheckBox>("CBAutoDip")->isChecked());
}

// Every box shows its own field and its spin button steps that field (the hidden "ignore first"
// boxes take no step): each field its own value, a trough field of the alternate head never the
// value of its twins.
TEST_F(DipperWindow, EachBoxShowsItsFieldAndItsSpinButtonStepsItAndPosts) {
    struct Case {
        const char* box;
        bool dipTable;
        const char* field;
        double value;
        const char* shown;
        bool steps = true;
    };
    // The three head Averaging boxes share one field, and so do the IgnoreFirst boxes. The trough
    // fields each get a different value, so a box showing a twin's field is caught. The hidden
    // IgnoreFirst boxes do not step.
    const Case cases[] = {
        {"UpperLimit", true, "UpperLimit", 31, "31.0"},
        {"SpdUp", true, "SpdUp", 12, "12.0"},
        {"UpperDelay", true, "UpperDelay", 43, "43.0"},
        {"LowerLimit", true, "LowerLimit", -24, "-24.0"},
        {"SpdDown", true, "SpdDown", 15, "15.0"},
        {"LowerDelay", true, "LowerDelay", 46, "46.0"},
        {"NoOfLayers", true, "NoOfLayers", 7, "7"},
        {"Averaging", true, "Averaging", 3, "3.0"},
        {"IgnoreFirst", true, "IgnoreFirst", 4, "4.0", false},
        {"WaitToDip", true, "WaitToDip", 19, "19.0"},
        {"ManSpdDown", false, "ManSpdDown", 21, "21.0"},
        {"ManSpdUp", false, "ManSpdUp", 22, "22.0"},
        {"ManAveraging", false, "Averaging", 6, "6.0"},
        {"ManIgnoreFirst", false, "IgnoreFirst", 8, "8.0", false},
        {"RepAveraging", false, "Averaging", 6, "6.0"},
        {"RepIgnoreFirst", false, "IgnoreFirst", 8, "8.0", false},
        {"AutoAveraging", false, "Averaging", 6, "6.0"},
        {"AutoIgnoreFirst", false, "IgnoreFirst", 8, "8.0", false},
        {"TroughDown1", false, "TroughDown1", 1, "1"},
        {"SpdDown1", false, "SpdDown1", 25, "25.0"},
        {"WaitDown1", false, "WaitDown1", 26, "26"},
        {"TroughUp1", false, "TroughUp1", 0, "0"},
        {"SpdUp1", false, "SpdUp1", 28, "28.0"},
        {"WaitUp1", false, "WaitUp1", 29, "29"},
        {"NoOfCycles1", false, "NoOfCycles1", 33, "33"},
        {"TroughDown2", false, "TroughDown2", 0, "0"},
        {"SpdDown2", false, "SpdDown2", 35, "35.0"},
        {"WaitDown2", false, "WaitDown2", 36, "36"},
        {"TroughUp2", false, "TroughUp2", 1, "1"},
        {"SpdUp2", false, "SpdUp2", 38, "38.0"},
        {"WaitUp2", false, "WaitUp2", 39, "39"},
        {"NoOfCycles2", false, "NoOfCycles2", 41, "41"},
    };
    const auto table = [this](const Case& k) -> db::Table& {
        return k.dipTable ? rig.dm->TblDipPar : rig.dm->TblAltPar;
    };
    for (const Case& k : cases)
        EngineRig::setRow(table(k), {{k.field, k.value}});
    EngineRig::setRow(rig.dm->TblDipPar, {{"Horizontal", true}});
    EngineRig::setRow(rig.dm->TblAltPar, {{"AutoFile", "twice.seq"}});
    for (const Case& k : cases)
        EXPECT_EQ(c<QLineEdit>(("DBE" + std::string(k.box)).c_str())->text(), k.shown) << k.box;
    EXPECT_TRUE(c<QCheckBox>("DBCBHorizontal")->isChecked());
    EXPECT_EQ(c<QLineEdit>("DBEAutoFile")->text(), "twice.seq");
    // Each field is reset before its up click, so each step must add exactly 1 to its own field
    // and post the row.
    for (const Case& k : cases) {
        db::Table& t = table(k);
        EngineRig::setRow(t, {{k.field, k.value}});
        c<dbwidgets::SpinButton>(("CSB" + std::string(k.box)).c_str())->upButton()->click();
        EXPECT_DOUBLE_EQ(t.value(k.field).toDouble(), k.value + (k.steps ? 1 : 0)) << k.box;
        EXPECT_FALSE(t.isEditing()) << k.box;
    }
}

} // namespace
