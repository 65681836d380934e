// vexel's windows on the simulated sound card and mixer: the main window's menus and closing,
// the calibration dialog, the settings dialog, the chart, the height compensation and the
// mixer window. Buttons are clicked, labels and settings read.

#include "platform/audio/SimulatedMixer.h"
#include "platform/chart/Chart.h"
#include "platform/events/MessageEvent.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "plim/CalibrationInput.h"
#include "plim/ThreadProxy.h"
#include "plim/ui/VexelWindows.h"
#include "tests/plim/MeterRig.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

using namespace qdx;
using namespace qdx::plim;
using namespace qdx::plimui;
using namespace qdx::test;

namespace {

// Plate potential of the simulated card in the Windows rig, unless a test gives another.
constexpr double kPotential = 1500;

// A named control of a window.
template <typename T> T* child(const QObject& window, const char* name) {
    // Looks the control up by object name. A missing one is reported with its name as a non-fatal
    // failure, and null is returned.
    T* found = window.findChild<T*>(name);
    EXPECT_TRUE(found) << name;
    return found;
}
QAction* menu(const QObject& window, const char* name) {
    return child<QAction>(window, name);
}
// Registry key the settings are stored under. Saves are read back from it, and a saved .spm file
// starts with it.
const QString kControlset = "SOFTWARE\\Qdx\\Plim\\Controlset";

struct Windows {
    explicit Windows(double potential = kPotential) : card(plateAt(potential)) { card.setSpeed(0); }
    MeasurementController& controller() { return w.sp.controller(); }
    TRegistryDefinition& entry(const char* name) { return persistentEntry(*settings, name); }
    // Restart from the menu, without the gain check, until operational.
    bool measure() {
        // Clicking toggles the box, so this relies on the gain check starting on. A second
        // measure() on the same rig would turn it back on.
        child<QCheckBox>(w.sp, "CBDoGain")->click();
        menu(w.sp, "Reset1")->trigger();
        // Runs the loop for up to 60000 ms until Status() is 1. The result tells whether it got
        // there.
        return runUntil([&] { return controller().Status() == 1; }, 60000);
    }

    // Members are built in declaration order. The scratch folder and scripted prompt exist before
    // the settings and windows use them, and the card exists before VexelWindows receives its
    // address.
    ScratchFolder folder;
    ScriptedPrompt prompt;
    std::unique_ptr<TPersistentTable> settings = freshSettings();
    audio::SimulatedSoundCard card;
    VexelWindows w{*settings, &card, std::make_unique<audio::SimulatedMixer>()};
};

} // namespace

TEST(MeterMainWindow, ShowsTheMeasurementInItsLabelsAndPanels) {
    Windows windows;
    TFormSp& sp = windows.w.sp;
    EXPECT_EQ(sp.windowTitle(), "Surface Potential ");
    const auto panels = [&sp] {
        return QStringList{sp.panelText(0), sp.panelText(1), sp.panelText(2), sp.panelText(3)};
    };
    // Before any measurement the four panels show the idle texts, and the frequency label has no
    // value.
    EXPECT_EQ(panels(), (QStringList{"Out:I", "In:I", "St:0", "Idle"}));
    EXPECT_EQ(child<QLabel>(sp, "DisplayFreq")->text(), "N/A");
    // Idle, the bars show the peaks of a block that comes in.
    const std::int16_t block[] = {100, -567, -1234, 20};
    // The block is interleaved: plate samples at even indices (100, -1234) and probe samples at
    // odd ones (-567, 20). The bars therefore show the largest magnitudes, 1234 and 567. The
    // length is given in bytes, 8 for four samples.
    windows.controller().AInBufferFilled(block, int(sizeof block));
    EXPECT_EQ(child<QProgressBar>(sp, "VUPlate")->value(), 1234);
    EXPECT_EQ(child<QProgressBar>(sp, "VUSig")->value(), 567);
    // A silent probe channel reads 0 beside a plate that is not.
    const std::int16_t silentProbe[] = {-321, 0, 45, 0};
    // Here the plate samples are -321 and 45, giving 321, while both probe samples are 0.
    windows.controller().AInBufferFilled(silentProbe, int(sizeof silentProbe));
    EXPECT_EQ(child<QProgressBar>(sp, "VUPlate")->value(), 321);
    EXPECT_EQ(child<QProgressBar>(sp, "VUSig")->value(), 0);
    // measure() leaves the controller operational, so both streams show A and the search has
    // filled the response chart.
    ASSERT_TRUE(windows.measure());
    EXPECT_EQ(sp.panelText(0), "Out:A");
    EXPECT_EQ(sp.panelText(1), "In:A");
    EXPECT_EQ(sp.panelText(3), "Operational");
    EXPECT_NEAR(child<QLabel>(sp, "DisplayFreq")->text().toDouble(), 161 - 1.77, 0.8);
    EXPECT_TRUE(windows.w.resp.isVisible());
    EXPECT_EQ(windows.w.resp.chart().title(), "Plate Frequency Response");
    EXPECT_EQ(windows.w.resp.chart().axisLabel(chart::Axis::X), "Frequency [Hz]");
    EXPECT_EQ(windows.w.resp.chart().axisLabel(chart::Axis::Y), "Amplitude");
    // More than 300 points of the frequency response reach the chart during the search.
    EXPECT_GT(windows.w.resp.chart().pointCount(0), 300);
    // Waiting for the plate bar to pass 1000 makes sure blocks are coming in before the reading
    // label is compared.
    ASSERT_TRUE(runUntil([&] { return child<QProgressBar>(sp, "VUPlate")->value() > 1000; }));
    // The label shows the controller's reading with three decimals. Both are read with no event
    // processing between them.
    EXPECT_EQ(child<QLabel>(sp, "LabelVout")->text(),
              QString::asprintf("%.3f", windows.controller().reading()));
    // Zero by the menu, then by the button: each takes the calibrated value of its moment.
    MeasurementController& c = windows.controller();
    menu(sp, "Zero1")->trigger();
    const double zero = c.zeroOffset();
    EXPECT_NE(zero, 0.0);
    EXPECT_EQ(zero, c.calibratedValue());
    // Waiting for the calibrated value to move away from the first zero makes the button's zero
    // distinguishable from the menu's.
    ASSERT_TRUE(runUntil([&] { return c.calibratedValue() != zero; }));
    child<QToolButton>(sp, "SBZero")->click();
    EXPECT_EQ(c.zeroOffset(), c.calibratedValue());
    // "Peak Readings" shows the peaks of each block in operation too.
    child<QCheckBox>(sp, "CBPeak")->click();
    windows.controller().AInBufferFilled(block, int(sizeof block));
    EXPECT_EQ(child<QProgressBar>(sp, "VUPlate")->value(), 1234);
    EXPECT_EQ(child<QProgressBar>(sp, "VUSig")->value(), 567);
    // Stop pauses the meter and puts the output stream back to I.
    menu(sp, "Stop1")->trigger();
    EXPECT_EQ(sp.panelText(3), "Paused");
    EXPECT_EQ(sp.panelText(0), "Out:I");
    // No message box was raised at any point of the run.
    EXPECT_TRUE(windows.prompt.shown().empty());
}

TEST(MeterMainWindow, ClosingMinimisesUnlessReallyClosed) {
    Windows windows;
    TFormSp& sp = windows.w.sp;
    int closed = 0;
    QObject::connect(&sp, &TFormSp::closed, [&closed] { ++closed; });
    sp.show();
    // A close that only minimises leaves the search running; the real one stops the sound.
    menu(sp, "Reset1")->trigger();
    // The plain close keeps the window visible and emits no closed signal. It also leaves the
    // output stream active and the controller still collecting.
    sp.close();
    EXPECT_TRUE(sp.isVisible());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(windows.controller().audioOut().isActive());
    EXPECT_EQ(windows.controller().state(), MlsCollecting);
    // The menu's real close hides the window, emits closed once, stops both streams and clears
    // every controller flag.
    menu(sp, "YesReallyClose1")->trigger();
    EXPECT_FALSE(sp.isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(windows.controller().audioOut().isActive());
    EXPECT_FALSE(windows.controller().audioIn().isActive());
    EXPECT_EQ(windows.controller().flags(), 0u);
}

TEST(MeterCalibrationDialog, RefusesBadReadingsAndAcceptsAGoodPair) {
    Windows windows;
    // Before a measurement has made the meter operational, calibration is refused with a message.
    menu(windows.w.sp, "Calibrate1")->trigger();
    EXPECT_EQ(windows.prompt.messages(), QStringList{"System is not ready for calibration"});
    windows.prompt.clear();

    ASSERT_TRUE(windows.measure());
    // CalLevel is set before the dialog opens. BV2 then drives the compensation level to +CalLevel
    // and BV1 to -CalLevel, while Status() reads 0.
    windows.entry("CalLevel").setValue(12500);
    menu(windows.w.sp, "Calibrate1")->trigger();
    ASSERT_TRUE(runUntil([&] { return windows.controller().state() == Calibrating; }));
    TFormCal& cal = windows.w.cal;
    EXPECT_TRUE(cal.isVisible());
    EXPECT_EQ(cal.windowTitle(), "Surface Potetial Meter Calibration");
    EXPECT_EQ(windows.controller().Status(), 0);
    child<QToolButton>(cal, "BV2")->click();
    EXPECT_EQ(windows.controller().generator().param(CompensationLevelValue), 12500);
    child<QToolButton>(cal, "BV1")->click();
    EXPECT_EQ(windows.controller().generator().param(CompensationLevelValue), -12500);

    // The texts of each refusal are the calibration input's; here the dialog stays open.
    for (const auto& [plus, minus] : {std::pair{"abc", "-1"}, std::pair{"1.5", "1.5"}}) {
        // Clearing first leaves only this round's message to compare.
        windows.prompt.clear();
        child<QLineEdit>(cal, "EPlus")->setText(plus);
        child<QLineEdit>(cal, "EMinus")->setText(minus);
        child<QPushButton>(cal, "BAccept")->click();
        // Comparing with checkCalibrationInput's text ties the dialog's refusals to the pure check
        // tested in MeterInputTest.
        EXPECT_EQ(windows.prompt.messages(), QStringList{checkCalibrationInput(plus, minus).text});
        EXPECT_TRUE(cal.isVisible());
        EXPECT_EQ(windows.controller().state(), Calibrating);
    }
    // Readings not symmetric about zero: the offset has a value of its own.
    child<QLineEdit>(cal, "EPlus")->setText("1.75");
    child<QLineEdit>(cal, "EMinus")->setText("-1.25");
    child<QPushButton>(cal, "BAccept")->click();
    // Accepting closes the dialog and stores both corrections. The controller returns to
    // Operational and then reaches Status 1.
    EXPECT_FALSE(cal.isVisible());
    EXPECT_DOUBLE_EQ(windows.entry("GainCorrection").value(), 0.00012);
    EXPECT_DOUBLE_EQ(windows.entry("OffsetCorrection").value(), -0.25);
    EXPECT_EQ(windows.controller().state(), Operational);
    EXPECT_TRUE(runUntil([&] { return windows.controller().Status() == 1; }));
}

TEST(MeterCalibrationDialog, ClosingItByItsTitleBarIsCancel) {
    Windows windows;
    ASSERT_TRUE(windows.measure());
    menu(windows.w.sp, "Calibrate1")->trigger();
    ASSERT_TRUE(runUntil([&] { return windows.w.cal.isVisible(); }));
    child<QToolButton>(windows.w.cal, "BV2")->click();
    // Closing by the title bar while the +CalLevel reference is on undoes the calibration. The
    // state goes back to Operational, the loop is enabled and GainCorrection stays at 1.0.
    windows.w.cal.close();
    EXPECT_FALSE(windows.w.cal.isVisible());
    EXPECT_EQ(windows.controller().state(), Operational);
    EXPECT_EQ(windows.controller().generator().param(LoopEnableValue), 1.0);
    // The reference is off; the loop, running again, owns the level from its next block on.
    EXPECT_LT(std::abs(windows.controller().generator().param(CompensationLevelValue)),
              windows.entry("CalLevel").value());
    EXPECT_EQ(windows.entry("GainCorrection").value(), 1.0);
    EXPECT_TRUE(runUntil([&] { return windows.controller().Status() == 1; }));
}

TEST(MeterSettingsDialog, BarsShowTheEntriesAndMovesSetThemOnceUnlocked) {
    Windows windows;
    TFormSetup& setup = windows.w.setup;
    menu(windows.w.sp, "Settings1")->trigger();
    EXPECT_TRUE(setup.isVisible());
    EXPECT_EQ(setup.bar(0)->value(), 76); // PlateLevel 2000
    EXPECT_EQ(setup.bar(1)->value(), 50); // PlateGain 1.0
    EXPECT_EQ(child<QLabel>(setup, "LPLevel")->text(), "2000.00");
    // Until CLocked is clicked the bars and OK are disabled. Showing the dialog has already
    // written spmbackup.spb to the current folder.
    EXPECT_FALSE(setup.bar(0)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(setup, "Bok")->isEnabled());
    EXPECT_TRUE(QFile::exists("spmbackup.spb"));

    child<QCheckBox>(setup, "CLocked")->click();
    EXPECT_TRUE(setup.bar(0)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(setup, "BSaveDefault")->isEnabled());
    // Moving a bar writes its entry at once. Position 50 gives 4472.136…: the label rounds it to
    // 4472.14, intValue drops the fraction to 4472, and value keeps it.
    setup.bar(0)->setValue(50);
    EXPECT_EQ(child<QLabel>(setup, "LPLevel")->text(), "4472.14");
    EXPECT_EQ(windows.entry("PlateLevel").intValue(), 4472);
    EXPECT_NEAR(windows.entry("PlateLevel").value(), 4472.14, 0.005);

    // The answer is queued before the click that asks. Yes saves, and the registry then holds the
    // whole number 4472.
    windows.prompt.answer(PromptButton::Yes);
    child<QPushButton>(setup, "Bok")->click();
    EXPECT_EQ(windows.prompt.messages(), QStringList{"Save these settings ?"});
    EXPECT_EQ(windows.prompt.shown()[0].caption, "ARE YOU SURE");
    EXPECT_EQ(Registry(RegistryHive::LocalMachine).readDword(kControlset, "PlateLevel"), 4472u);
}

// Each bar at a position of its own: a bar bound to another's entry or label shows.
TEST(MeterSettingsDialog, EachBarSetsItsOwnEntryAndLabel) {
    Windows windows;
    TFormSetup& setup = windows.w.setup;
    setup.show();
    child<QCheckBox>(setup, "CLocked")->click();
    const struct {
        const char* bar;
        int position;
    } moves[] = {{"PLevel", 10}, {"PCGain", 20}, {"PCI", 30}, {"PCP", 40},
                 {"SGain", 60},  {"SCI", 70},    {"SCP", 80}};
    for (const auto& m : moves)
        child<QSlider>(setup, m.bar)->setValue(m.position);
    // On each log scale, value = high × (low / high)^(position / 100). For PLevel at 10 that is
    // 20000 × 0.05^0.1 ≈ 14822.69, and for PCGain at 20 it is 10 × 0.01^0.2 ≈ 3.98.
    const struct {
        const char* entry;
        double value;
    } values[] = {{"PlateLevel", 14822.688982138943}, {"PlateGain", 3.981071705534973},
                  {"PlateI", 0.25118864315095796},    {"PlateP", 0.15848931924611134},
                  {"SignalGain", 0.6309573444801934}, {"SignalI", 0.039810717055349734},
                  {"SignalP", 0.025118864315095794}};
    for (const auto& v : values)
        EXPECT_NEAR(windows.entry(v.entry).value(), v.value, 1e-9 * v.value) << v.entry;
    EXPECT_EQ(windows.entry("PlateLevel").intValue(), 14822);
    QStringList labels;
    for (const char* label : {"LPLevel", "LPGain", "LPI", "LPP", "LSGain", "LSI", "LSP"})
        labels << child<QLabel>(setup, label)->text();
    // Labels keep two decimals, so 0.1585 shows as 0.16 and 0.0251 as 0.03, while PlateLevel's
    // integer value drops the fraction.
    EXPECT_EQ(labels, (QStringList{"14822.69", "3.98", "0.25", "0.16", "0.63", "0.04", "0.03"}));
}

TEST(MeterSettingsDialog, AnsweringNoRestoresTheBackup) {
    Windows windows;
    TFormSetup& setup = windows.w.setup;
    setup.show();
    child<QCheckBox>(setup, "CLocked")->click();
    // Position 10 moves PlateGain away from its 1.0.
    setup.bar(1)->setValue(10);
    EXPECT_NE(windows.entry("PlateGain").value(), 1.0);
    windows.prompt.answer(PromptButton::No);
    // Closing with No queued brings back the backup taken on show, returns the bar to 50 and locks
    // the dialog again.
    setup.close();
    EXPECT_EQ(windows.entry("PlateGain").value(), 1.0);
    EXPECT_EQ(setup.bar(1)->value(), 50);
    EXPECT_FALSE(setup.unlocked());
    // Cancel restores without asking.
    setup.show();
    child<QCheckBox>(setup, "CLocked")->click();
    setup.bar(1)->setValue(10);
    windows.prompt.clear();
    child<QPushButton>(setup, "BCan")->click();
    EXPECT_TRUE(windows.prompt.shown().empty());
    EXPECT_EQ(windows.entry("PlateGain").value(), 1.0);
}

TEST(MeterSettingsDialog, AnSpmFileIsOverwrittenOnlyWithTheRight) {
    Windows windows;
    TFormSetup& setup = windows.w.setup;
    const QString file = QDir::current().filePath("spmdefaults.spm");
    // The target file exists with known contents, so an overwrite would show.
    ASSERT_TRUE(writeFile(file, "old"));
    setup.show();
    child<QCheckBox>(setup, "CLocked")->click();
    // A fresh meter's rights are 0; up to 1 the factory files are kept.
    EXPECT_EQ(windows.entry("UserRights").intValue(), 0);
    for (const int rights : {0, 1}) {
        SCOPED_TRACE(rights);
        windows.entry("UserRights").setValue(rights);
        windows.prompt.clear();
        windows.prompt.answerFile(file);
        // With rights 0 and 1 the save picks the file but leaves it untouched and says why.
        child<QPushButton>(setup, "BSaveDefault")->click();
        EXPECT_EQ(readFile(file), "old");
        ASSERT_EQ(windows.prompt.messages(), QStringList{"Overwriting .spm files are not allowed"});
        EXPECT_EQ(windows.prompt.shown().back().caption, "ACCESS DENIED");
    }

    windows.entry("UserRights").setValue(2);
    windows.prompt.clear();
    windows.prompt.answerFile(file);
    // At rights 2 the save goes through with no message. The saved text starts with the control
    // set's key, and only the save dialog was shown, opened on the default file name with two
    // filters.
    child<QPushButton>(setup, "BSaveDefault")->click();
    EXPECT_TRUE(windows.prompt.messages().isEmpty());
    EXPECT_TRUE(readFile(file).startsWith("HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\","));
    ASSERT_EQ(windows.prompt.shown().size(), 1u);
    EXPECT_EQ(windows.prompt.shown()[0].kind, "save");
    EXPECT_EQ(windows.prompt.shown()[0].dir, "spmdefaults.spm");
    EXPECT_EQ(windows.prompt.shown()[0].filter,
              "Spm configuration  (*.spm)|*.spm|User configuration  (*.spu)|*.spu");

    // A loaded configuration takes effect at once and unlocks the dialog.
    windows.entry("PlateGain").setValue(3.0);
    windows.prompt.clear();
    windows.prompt.answerFile(file);
    child<QPushButton>(setup, "BRestoreDefault")->click();
    ASSERT_EQ(windows.prompt.shown().size(), 1u);
    EXPECT_EQ(windows.prompt.shown()[0].kind, "open");
    EXPECT_EQ(windows.prompt.shown()[0].dir, "spmdefaults.spm");
    EXPECT_EQ(windows.prompt.shown()[0].filter,
              "Spm configuration  (*.spm)|*.spm|Last configuration  (*.spb)|*.spb|User "
              "configuration (*.spu)|*.spu");
    EXPECT_EQ(windows.entry("PlateGain").value(), 1.0);
    EXPECT_EQ(setup.bar(1)->value(), 50);
    EXPECT_TRUE(setup.unlocked());
}

TEST(MeterSettingsDialog, ASaveThatFailsIsToldAndWritesNothing) {
    Windows windows;
    TFormSetup& setup = windows.w.setup;
    // The backup cannot be written where a folder has its name.
    ASSERT_TRUE(QDir().mkdir("spmbackup.spb"));
    setup.show();
    // Showing the dialog writes the backup at once, and its failure is reported with caption
    // ERROR.
    EXPECT_EQ(windows.prompt.messages(), QStringList{"Save failed"});
    EXPECT_EQ(windows.prompt.shown().back().caption, "ERROR");

    child<QCheckBox>(setup, "CLocked")->click();
    windows.prompt.clear();
    // A file in a folder that does not exist cannot be written. The failure is reported and no
    // file appears.
    const QString file = QDir::current().filePath("missing/settings.spu");
    windows.prompt.answerFile(file);
    child<QPushButton>(setup, "BSaveDefault")->click();
    EXPECT_EQ(windows.prompt.messages(), QStringList{"Save failed"});
    EXPECT_EQ(windows.prompt.shown().back().caption, "ERROR");
    EXPECT_FALSE(QFile::exists(file));
}

TEST(MeterSettingsDialog, ARestoreThatFailsIsToldAndTheValuesStay) {
    Windows windows;
    TFormSetup& setup = windows.w.setup;
    const QString garbled = QDir::current().filePath("garbled.spu");
    // This line is under a key other than the control set's. Restoring it fails, leaving PlateGain
    // and its bar as they were moved.
    ASSERT_TRUE(writeFile(garbled, "HKLM,\"SOFTWARE\\Elsewhere\",\"PlateGain\",0x00000001,3\n"));
    setup.show();
    child<QCheckBox>(setup, "CLocked")->click();
    setup.bar(1)->setValue(10);
    const double moved = windows.entry("PlateGain").value();
    windows.prompt.answerFile(garbled);
    child<QPushButton>(setup, "BRestoreDefault")->click();
    EXPECT_EQ(windows.prompt.messages(), QStringList{"Restore failed"});
    EXPECT_EQ(windows.prompt.shown().back().caption, "ERROR");
    EXPECT_EQ(windows.entry("PlateGain").value(), moved);
    EXPECT_EQ(setup.bar(1)->value(), 10);

    // The backup taken when the dialog was shown has gone bad: Cancel tells so and keeps them.
    ASSERT_TRUE(writeFile("spmbackup.spb", "not a settings line\n"));
    windows.prompt.clear();
    child<QPushButton>(setup, "BCan")->click();
    EXPECT_EQ(windows.prompt.messages(), QStringList{"Restore failed"});
    EXPECT_EQ(windows.entry("PlateGain").value(), moved);
    // Even when that restore fails, Cancel still locks the dialog again.
    EXPECT_FALSE(setup.unlocked());
}

// The bars of the settings dialog, the height dialog and the mixer window at either end: a
// saved file gives every value back, and a file with a value no window can set is refused whole.
TEST(MeterSettingsDialog, EveryValueTheWindowsCanSetIsRestoredAndNoOtherIs) {
    Windows windows;
    // FactorySetup1 opens the mixer window, whose panel bars are moved below along with the
    // settings and height bars.
    menu(windows.w.sp, "FactorySetup1")->trigger();
    MixerPanel& mixer = windows.w.mixer.panel();
    QSlider* height = child<QSlider>(windows.w.hc, "TrackBar1");
    TFormSetup& setup = windows.w.setup;
    setup.show();
    child<QCheckBox>(setup, "CLocked")->click();
    const char* names[] = {"PlateLevel",  "PlateGain",   "PlateI",    "PlateP",
                           "SignalGain",  "SignalI",     "SignalP",   "HeightCompensation",
                           "MixerMaster", "MixerSignal", "MixerInput"};
    const QString file = QDir::current().filePath("ends.spu");
    // Each round sets every bar to one end, records the stored values and saves them. It then
    // resets each entry to its default and restores the file, which must return every stored value
    // exactly.
    for (const bool high : {true, false}) {
        SCOPED_TRACE(high ? "high ends" : "low ends");
        const auto end = [high](QSlider* bar) {
            bar->setValue(high ? bar->maximum() : bar->minimum());
        };
        for (int tag = 0; tag < 7; ++tag)
            end(setup.bar(tag));
        end(height);
        for (const int tag : {MixerBinding::OutMain, MixerBinding::Out, MixerBinding::In})
            end(mixer.bar(tag));
        std::map<QString, RegistryValue> set;
        for (const char* name : names)
            set[name] = windows.entry(name).stored();
        windows.prompt.answerFile(file);
        child<QPushButton>(setup, "BSaveDefault")->click();
        for (const char* name : names)
            windows.entry(name).setValue(windows.entry(name).defaultValue());
        windows.prompt.answerFile(file);
        child<QPushButton>(setup, "BRestoreDefault")->click();
        EXPECT_TRUE(windows.prompt.messages().isEmpty());
        for (const char* name : names)
            EXPECT_EQ(windows.entry(name).stored(), set[name]) << name;
    }

    // The next file holds a PlateLevel line followed by a PlateGain line marked NaN. The restore
    // fails as a whole, so PlateGain keeps its value, and PlateLevel is checked too because its
    // line comes before the refused one.
    const double gain = windows.entry("PlateGain").value();
    ASSERT_TRUE(writeFile(file, "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateLevel\","
                                "65537,136,19,0,0\n"
                                "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateGain\","
                                "1,0,0,0,0,0,0,248,127 # FLOAT(nan)\n"));
    windows.prompt.answerFile(file);
    child<QPushButton>(setup, "BRestoreDefault")->click();
    EXPECT_EQ(windows.prompt.messages(), QStringList{"Restore failed"});
    EXPECT_EQ(windows.entry("PlateGain").value(), gain);
    EXPECT_NE(windows.entry("PlateLevel").intValue(), 5000);
}

TEST(MeterSettingsDialog, AValueTheBarCannotShowSitsAtTheLowEndAndIsLeftAlone) {
    ScratchFolder folder;
    ScriptedPrompt prompt;
    auto settings = freshSettings();
    // Writing PlateGain straight to the registry before the windows exist gives an entry of 0. The
    // log scale cannot place that value, so bar 1 shows the low end, 100.
    QByteArray zero(8, '\0');
    ASSERT_TRUE(Registry(RegistryHive::LocalMachine).writeBinary(kControlset, "PlateGain", zero));
    audio::SimulatedSoundCard card;
    VexelWindows w(*settings, &card, std::make_unique<audio::SimulatedMixer>());
    w.setup.show();
    EXPECT_EQ(w.setup.bar(1)->value(), 100);
    // Closing the dialog must not write the bar's low end back, so the entry stays 0 and is not
    // marked changed.
    w.setup.close();
    const TRegistryDefinition& gain = persistentEntry(*settings, "PlateGain");
    EXPECT_EQ(gain.value(), 0.0);
    EXPECT_FALSE(gain.changed());
}

TEST(MeterSettingsDialog, ShowsTheRelativeGainTheGeneratorGets) {
    Windows windows;
    // The LGain label follows the generator's RelativeGainInput as soon as it is set, reading 1
    // for 600 and 0 for 19.9.
    windows.controller().generator().setParam(RelativeGainInput, 600);
    EXPECT_EQ(child<QLabel>(windows.w.setup, "LGain")->text(), "1");
    windows.controller().generator().setParam(RelativeGainInput, 19.9);
    EXPECT_EQ(child<QLabel>(windows.w.setup, "LGain")->text(), "0");
}

TEST(MeterChart, PlotsAStepResponseAndGivesTheMenuItemsBack) {
    Windows windows;
    TFormResp& resp = windows.w.resp;
    QAction* plateStep = menu(windows.w.sp, "RecordPlateStepResponse1");
    QAction* signalStep = menu(windows.w.sp, "RecordSignalStepResponse1");
    plateStep->setEnabled(false);
    signalStep->setEnabled(false);
    std::vector<double> values(256);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 1000.0 + double(i);

    // kChartPlot carries the point count and a pointer to the values. A zero count or a null
    // pointer is ignored: nothing is plotted or shown, and the menu items stay disabled.
    postMessage(&resp, kChartPlot, 0, reinterpret_cast<std::intptr_t>(values.data()));
    postMessage(&resp, kChartPlot, 256, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(resp.isVisible());
    EXPECT_EQ(resp.chart().pointCount(0), 0);
    EXPECT_FALSE(plateStep->isEnabled());

    const QString title = "Plate Controller Step Response";
    const QString axis = "Time [s]";
    // Title and axis go by address and are read only when the queue is processed, so these locals
    // must outlive processEvents.
    postMessage(&resp, kChartTitle, 0, reinterpret_cast<std::intptr_t>(&title));
    postMessage(&resp, kChartAxisTitle, 0, reinterpret_cast<std::intptr_t>(&axis));
    postMessage(&resp, kChartPlot, 256, reinterpret_cast<std::intptr_t>(values.data()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(resp.isVisible());
    EXPECT_EQ(resp.chart().title(), title);
    EXPECT_EQ(resp.chart().axisLabel(chart::Axis::X), axis);
    ASSERT_EQ(resp.chart().pointCount(0), 256);
    // X is the point index divided by 22, so point 22 sits at x = 1 and the last point at 255 /
    // 22.
    EXPECT_EQ(resp.chart().point(0, 0), QPointF(0, 1000));
    EXPECT_EQ(resp.chart().point(0, 22), QPointF(1, 1022));
    EXPECT_DOUBLE_EQ(resp.chart().point(0, 255).x(), 255 / 22.0);
    // A finished plot re-enables both step-response menu items.
    EXPECT_TRUE(plateStep->isEnabled());
    EXPECT_TRUE(signalStep->isEnabled());
}

TEST(MeterChart, ARecordedPlateStepReachesTheChartFromTheWorker) {
    Windows windows;
    ASSERT_TRUE(windows.measure());
    QAction* plateStep = menu(windows.w.sp, "RecordPlateStepResponse1");
    QAction* signalStep = menu(windows.w.sp, "RecordSignalStepResponse1");
    // Triggering disables both items until the worker's 256-point step reaches the chart.
    plateStep->trigger();
    EXPECT_FALSE(plateStep->isEnabled());
    EXPECT_FALSE(signalStep->isEnabled());
    ASSERT_TRUE(runUntil([&] { return plateStep->isEnabled(); }, 60000));
    EXPECT_EQ(windows.w.resp.chart().title(), "Plate Controller Step Response");
    EXPECT_EQ(windows.w.resp.chart().pointCount(0), 256);
}

TEST(MeterChart, AFailedStepOfAPlotIsToldCaptionedXXAndThePlotGoesOn) {
    using Step = TFormResp::PlotStep;
    const struct {
        Step step;
        int point;
        const char* text;
        int pointsShown;
        bool visible;
    } cases[] = {
        {Step::Clear, 0, "Clear", 10, true},
        {Step::Add, 3, "Add", 3, true},
        {Step::Show, 0, "Show", 10, false},
    };
    std::vector<double> values(10, 500.0);
    for (const auto& c : cases) {
        // A fresh rig per case keeps the hook and the prompt's record of one case out of the next.
        Windows windows;
        TFormResp& resp = windows.w.resp;
        QAction* plateStep = menu(windows.w.sp, "RecordPlateStepResponse1");
        plateStep->setEnabled(false);
        // The hook throws at the chosen step and point, and the message is the step's name under
        // caption XX. A Clear failure still plots all ten points and an Add failure at point 3
        // keeps three. A Show failure leaves the window hidden, and the menu is given back each
        // time.
        resp.setBeforePlotStep([&](Step step, int point) {
            if (step == c.step && point == c.point)
                throw std::runtime_error("chart failure");
        });
        postMessage(&resp, kChartPlot, values.size(),
                    reinterpret_cast<std::intptr_t>(values.data()));
        QCoreApplication::processEvents();
        EXPECT_EQ(windows.prompt.messages(), QStringList{c.text});
        EXPECT_EQ(windows.prompt.shown().at(0).caption, "XX");
        EXPECT_EQ(resp.chart().pointCount(0), c.pointsShown) << c.text;
        EXPECT_EQ(resp.isVisible(), c.visible) << c.text;
        EXPECT_TRUE(plateStep->isEnabled()) << c.text;
    }
}

TEST(MeterChart, ASpectrumPointThatCannotBeAddedEndsItsPlotAndTheMeasurementGoesOn) {
    Windows windows;
    TFormResp& resp = windows.w.resp;
    resp.setBeforePlotStep([](TFormResp::PlotStep step, int point) {
        if (step == TFormResp::PlotStep::Add && point == 5)
            throw std::runtime_error("chart failure");
    });
    ASSERT_TRUE(windows.measure());
    ASSERT_EQ(windows.prompt.shown().size(), 1u);
    EXPECT_EQ(windows.prompt.shown()[0].caption, "XX");
    const QString text = windows.prompt.messages()[0];
    // Failing at point 5 of the spectrum gives one message naming n=5 and the point's frequency.
    // From character 12 on, that frequency is near 6 × 48000 / 65535 ≈ 4.395, and the chart keeps
    // its first five points.
    EXPECT_TRUE(text.startsWith("AddXY,n=5 f=")) << text.toStdString();
    EXPECT_NEAR(text.mid(12).toDouble(), 6 * 48000.0 / 65535, 1e-3);
    EXPECT_EQ(resp.chart().pointCount(0), 5);
    EXPECT_EQ(resp.chart().title(), "Plate Frequency Response");
    EXPECT_TRUE(resp.isVisible());
}

TEST(MeterHeightDialog, AMoveTakesEffectAtOnceAndCancelKeepsIt) {
    Windows windows;
    windows.w.sp.show();
    menu(windows.w.sp, "HeightDependency1")->trigger();
    TFormHc& hc = windows.w.hc;
    EXPECT_TRUE(hc.isVisible());
    // The dialog opens 10 pixels below the main window's frame, so the main window is shown first.
    EXPECT_EQ(hc.pos().y(), windows.w.sp.frameGeometry().bottom() + 10);
    EXPECT_EQ(child<QSlider>(hc, "TrackBar1")->minimum(), -300);
    EXPECT_EQ(child<QSlider>(hc, "TrackBar1")->tickInterval(), 30);
    // A move writes HeightCompensation at once, and Cancel only hides the dialog, keeping -120.
    child<QSlider>(hc, "TrackBar1")->setValue(-120);
    EXPECT_EQ(windows.entry("HeightCompensation").value(), -120);
    child<QPushButton>(hc, "BCan")->click();
    EXPECT_FALSE(hc.isVisible());
    EXPECT_EQ(windows.entry("HeightCompensation").value(), -120);
}

TEST(MeterHeightDialog, ItsBarStartsAtTheStoredCompensationTruncated) {
    ScratchFolder folder;
    ScriptedPrompt prompt;
    auto settings = freshSettings();
    persistentEntry(*settings, "HeightCompensation").setValue(-87.6);
    TFormHc hc(*settings);
    // -87.6 starts the bar at -87, the fraction cut toward zero where floor or rounding would give
    // -88. The stored value itself is not rewritten.
    EXPECT_EQ(child<QSlider>(hc, "TrackBar1")->value(), -87);
    EXPECT_EQ(persistentEntry(*settings, "HeightCompensation").value(), -87.6);
}

TEST(MeterPerformanceDialog, ShowsTheWorkersCountsOfTheMomentItOpened) {
    Windows windows;
    ASSERT_TRUE(windows.measure());
    TSpmGeneratorProxy& generator = windows.controller().generator();
    ASSERT_TRUE(runUntil([&] { return generator.BlocksProcessed() > 10; }));
    {
        // A worker held inside a block: the blocks after the one it took are dropped.
        TCritGate gate(generator.workerLock());
        // Each block is 2400 stereo frames, hence 2 × 2400 samples, all silent.
        std::vector<std::int16_t> samples(2 * 2400, 0);
        for (int i = 0; i < 3; ++i) {
            dsp::TSoundReadIntf16Stereo reader(samples.data(), 2400);
            generator.ProcessInput(reader);
        }
    }
    const int rejected = generator.BlocksRejected();
    EXPECT_GE(rejected, 2);
    menu(windows.w.sp, "Performance1")->trigger();
    EXPECT_TRUE(windows.w.performance.isVisible());
    // LTotal is read when the dialog opens and must stay put while ten more blocks are processed.
    // LMissed equals the rejected count taken before opening.
    const int shown = child<QLabel>(windows.w.performance, "LTotal")->text().toInt();
    EXPECT_GT(shown, 10);
    EXPECT_EQ(child<QLabel>(windows.w.performance, "LMissed")->text(), QString::number(rejected));
    ASSERT_TRUE(
        runUntil([&] { return windows.controller().generator().BlocksProcessed() > shown + 10; }));
    EXPECT_EQ(child<QLabel>(windows.w.performance, "LTotal")->text().toInt(), shown);
}

TEST(MeterMixerWindow, HoldsTheStoredLevelsAndStoresAMove) {
    Windows windows;
    menu(windows.w.sp, "FactorySetup1")->trigger();
    TFormMixer& mixer = windows.w.mixer;
    EXPECT_TRUE(mixer.isVisible());
    EXPECT_EQ(mixer.windowTitle(), "Signal Level");
    MixerPanel& panel = mixer.panel();
    // A fresh table gives the bars 90, 46, 100 and 56, and the input connection Line.
    EXPECT_EQ(panel.bar(MixerBinding::OutMain)->value(), 90);
    EXPECT_EQ(panel.bar(MixerBinding::Out)->value(), 46);
    EXPECT_EQ(panel.bar(MixerBinding::InMain)->value(), 100);
    EXPECT_EQ(panel.bar(MixerBinding::In)->value(), 56);
    EXPECT_EQ(panel.text(MixerText::InConnection)->text(), "Line");
    panel.bar(MixerBinding::Out)->setValue(50);
    // Position 50 of 100 stores 32767.5, half of 65535, and sets the mixer's volume to 50.
    EXPECT_DOUBLE_EQ(windows.entry("MixerSignal").value(), 32767.5);
    EXPECT_EQ(panel.binding().mixer()->volume(1, 0), 50);
    child<QPushButton>(mixer, "BSet")->click();
    // BSet writes the level to the registry as a dword, with the fraction dropped to 32767.
    EXPECT_EQ(Registry(RegistryHive::LocalMachine).readDword(kControlset, "MixerSignal"), 32767u);
}

TEST(MeterMixerWindow, SaysSoWhenThereIsNoMixer) {
    ScratchFolder folder;
    ScriptedPrompt prompt;
    auto settings = freshSettings();
    audio::SimulatedMixerSettings none;
    // With no mixers the panel says so, and the output connection reads Nothing.
    none.mixers = 0;
    TFormMixer mixer(*settings, std::make_unique<audio::SimulatedMixer>(none));
    EXPECT_EQ(mixer.panel().text(MixerText::MixerName)->text(), "No mixer availabble");
    EXPECT_EQ(mixer.panel().text(MixerText::OutConnection)->text(), "Nothing");
}
