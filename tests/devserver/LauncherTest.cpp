// The launcher of the server's main window on a test folder of tiny programs: what it finds,
// the measurement program it watches, the extra programs, the manual-control program, and
// how the window closes while they run.

#include "tests/devserver/CoreFixture.h"
#include "tests/devserver/ModalDialog.h"
#include "tests/devserver/TestHelpers.h"

#include "devlink/RegistryValues.h"
#include "devserver/ui/LauncherBar.h"
#include "devserver/ui/TFormRun.h"
#include "devserver/ui/TMainForm.h"
#include "devserver/ui/WindowServerUi.h"
#include "platform/progicon/ProgramIcon.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "tests/support/PumpEvents.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TinyPrograms.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace std::chrono_literals;
using qdx::serverui::TFormRun;
using qdx::serverui::TMainForm;
namespace fs = std::filesystem;

using qdx::test::child;
using qdx::test::pumpUntil;

namespace {

// Every line of the file in order; a file that cannot be opened gives an empty list.
std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// A folder of programs: the tiny ones with their strings, a script (no program file) and a
// registered program without its execute bit.
class ProgramFolder : public ::testing::Test {
protected:
    // QDX_TINY_LOG and QDX_TINY_HOLD point the tiny programs at the shared log and the release
    // file; the tests rely on each started program adding a line to the log and staying alive
    // until release() creates the file.
    ProgramFolder() : folder(qdx::test::scratchDir("programs")), chain({}), ports(chain) {
        for (const qdx::test::TinyProgram& program : qdx::test::kTinyPrograms)
            copyProgram(qdx::test::tinyProgramPath(program), program.file);
        // A script and a registered copy without its execute bit sit beside the real programs;
        // neither appears in the lists the tests expect.
        std::ofstream(folder / "a-script") << "#!/bin/sh\necho QdxOrvelApp:Script\n";
        fs::permissions(folder / "a-script", fs::perms::owner_all);
        fs::copy_file(qdx::test::tinyProgramPath(qdx::test::kTinyPrograms[0]),
                      folder / "tiny-not-executable");
        fs::permissions(folder / "tiny-not-executable",
                        fs::perms::owner_read | fs::perms::owner_write);
        log = folder / "tiny.log";
        hold = folder / "release";
        ::setenv("QDX_TINY_LOG", log.c_str(), 1);
        ::setenv("QDX_TINY_HOLD", hold.c_str(), 1);
        fs::current_path(folder);
        // The settings are marked read before ServerCore is built from them.
        setup.markSettingsRead();
        core = std::make_unique<qdx::server::ServerCore>(setup, ui, ports);
    }

    void copyProgram(const fs::path& from, const std::string& name) {
        fs::copy_file(from, folder / name);
        fs::permissions(folder / name, fs::perms::owner_all);
    }
    // The canonical path, the form the dialog and the bars report; fs::canonical throws if the
    // file is gone.
    QString path(const char* name) const {
        return QString::fromStdString(fs::canonical(folder / name).string());
    }
    std::unique_ptr<TMainForm> window() {
        return std::make_unique<TMainForm>(*core, setup, ui, ports,
                                           QStringList{QString::fromStdString(folder.string())});
    }
    // Creating the hold file lets every waiting tiny program end.
    void release() const { std::ofstream(hold).flush(); }
    static void setManualControlProgram(const std::string& program) {
        qdx::Registry(qdx::RegistryHive::CurrentUser)
            .writeString(qdx::devlink::kOrvelKey, "ManualControlProgram",
                         QString::fromStdString(program));
    }

    fs::path folder;
    fs::path log;
    fs::path hold;
    qdx::test::FakeChain chain;
    qdx::test::FakePorts ports;
    qdx::serverui::WindowServerUi ui;
    qdx::bus::ServerSetup setup;
    std::unique_ptr<qdx::server::ServerCore> core;
    // Records each prompt shown, read back through prompt.shown().
    qdx::ScriptedPrompt prompt;
};

TEST_F(ProgramFolder, RegisteredProgramsAreFoundInOrderOnceEachAndByTheirStrings) {
    const QString dir = QString::fromStdString(folder.string());
    // The same folder is given twice, yet each program appears once; tiny-both is listed twice
    // only because it is both a measurement and an extra program, and it gives one dialog row for
    // each role.
    TFormRun run({dir, dir});
    EXPECT_EQ(run.fileNames(), (QStringList{path("tiny-both"), path("tiny-both"),
                                            path("tiny-extra"), path("tiny-measurement")}));
    QStringList rows;
    for (int i = 0; i < child<QListWidget>(run, "ListPrograms").count(); ++i)
        rows << child<QListWidget>(run, "ListPrograms").item(i)->text();
    EXPECT_EQ(rows, (QStringList{"Tiny Both Measurement", "Tiny Both Extra", "Tiny Extra",
                                 "Tiny Measurement"}));
    EXPECT_EQ(run.measurementTitles(), (QStringList{"Tiny Both Measurement", "Tiny Measurement"}));
    EXPECT_EQ(run.extraTitles(), (QStringList{"Tiny Both Extra", "Tiny Extra"}));

    auto main = window();
    const qdx::serverui::LauncherBar& measurement =
        child<qdx::serverui::LauncherBar>(*main, "TbarMeas");
    ASSERT_EQ(measurement.sectionCount(), 2);
    EXPECT_EQ(measurement.section(0).file, path("tiny-both"));
    EXPECT_EQ(measurement.section(1).title, "Tiny Measurement");
    // Sections are kSectionWidth wide from x = 0, so x = kSectionWidth + 3 falls in section 1,
    // while x = 2 * kSectionWidth is past the second and last section.
    EXPECT_EQ(measurement.sectionAt(qdx::serverui::LauncherBar::kSectionWidth + 3), 1);
    EXPECT_EQ(measurement.sectionAt(2 * qdx::serverui::LauncherBar::kSectionWidth), -1);
    ASSERT_EQ(child<qdx::serverui::LauncherBar>(*main, "TbarExt").sectionCount(), 2);
    EXPECT_EQ(child<qdx::serverui::LauncherBar>(*main, "TbarExt").section(1).file,
              path("tiny-extra"));
}

namespace {

// What a bar shows in each of its sections.
std::vector<QImage> cellsOf(qdx::serverui::LauncherBar& bar) {
    // The whole bar is grabbed once and cut into kSectionWidth-wide columns, one for each section.
    const QImage shown = bar.grab().toImage();
    std::vector<QImage> cells;
    for (int i = 0; i < bar.sectionCount(); ++i)
        cells.push_back(shown.copy(i * qdx::serverui::LauncherBar::kSectionWidth, 0,
                                   qdx::serverui::LauncherBar::kSectionWidth, shown.height()));
    return cells;
}

// Base names only, so the expected lists do not depend on where the folder lives.
QStringList fileNames(const qdx::serverui::LauncherBar& bar) {
    QStringList names;
    for (int i = 0; i < bar.sectionCount(); ++i)
        names << QFileInfo(bar.section(i).file).fileName();
    return names;
}

// Icons are compared as 32x32 renderings, not as objects.
QImage drawn(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

// The operator's click on a section of a bar.
void clickSection(qdx::serverui::LauncherBar& bar, int section) {
    // A press and release 3 px inside the section and 5 px down, sent directly to the bar, so no
    // window has to be shown first.
    const QPointF at(section * qdx::serverui::LauncherBar::kSectionWidth + 3, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, bar.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, bar.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &press);
    QCoreApplication::sendEvent(&bar, &release);
}

// The Run Experiment dialog opened the operator's way, with a row chosen and OK; false when it
// did not show.
bool chooseRow(TFormRun& dialog, const std::function<void()>& open, int row) {
    // answerDialog runs open, then the row choice and OK on the shown dialog.
    return qdx::test::answerDialog(dialog, open, [&] {
        child<QListWidget>(dialog, "ListPrograms").setCurrentRow(row);
        child<QPushButton>(dialog, "BtOk").click();
    });
}

} // namespace

TEST_F(ProgramFolder, ASectionShowsTheIconItsFileCarriesElseTheGenericOne) {
    auto main = window();
    const qdx::serverui::LauncherBar& bar = child<qdx::serverui::LauncherBar>(*main, "TbarMeas");
    ASSERT_EQ(fileNames(bar), (QStringList{"tiny-both", "tiny-measurement"}));
    QFile tinyIcon(QString::fromStdString(qdx::test::tinyIconPath().string()));
    ASSERT_TRUE(tinyIcon.open(QIODevice::ReadOnly));
    // tiny-both carries its own icon, drawn from the SVG the test support provides;
    // tiny-measurement carries none and falls back to the platform's icon for the file.
    EXPECT_EQ(drawn(bar.section(0).icon), drawn(qdx::progicon::svgIcon(tinyIcon.readAll())));
    EXPECT_EQ(drawn(bar.section(1).icon),
              drawn(QFileIconProvider().icon(QFileInfo(bar.section(1).file))));
}

// The programs the build leaves beside each other, as an installation has them.
TEST_F(ProgramFolder, TheBarsShowEachBuiltProgramsOwnIcon) {
    TMainForm main(*core, setup, ui, ports,
                   QStringList{QString::fromStdString(qdx::test::programDir().string())});
    auto& measurement = child<qdx::serverui::LauncherBar>(main, "TbarMeas");
    auto& extra = child<qdx::serverui::LauncherBar>(main, "TbarExt");
    ASSERT_EQ(fileNames(measurement), (QStringList{"norbane", "pavlune", "quorlan"}));
    ASSERT_EQ(fileNames(extra), (QStringList{"quorlanbrowse", "wendrel"}));
    std::vector<QImage> cells = cellsOf(measurement);
    for (const QImage& cell : cellsOf(extra))
        cells.push_back(cell);
    // Section 1 of a bar over the test folder is tiny-measurement, which shows the generic icon;
    // the image is copied before the temporary window goes.
    const QImage generic = cellsOf(child<qdx::serverui::LauncherBar>(*window(), "TbarMeas"))[1];
    // A cell of the same bar with nothing drawn in it.
    qdx::serverui::LauncherBar empty;
    // An empty bar of the same size gives the look of a section with no icon.
    empty.resize(measurement.size());
    const QImage blank = empty.grab().toImage().copy(
        0, 0, qdx::serverui::LauncherBar::kSectionWidth, measurement.height());
    // Each built program's cell must differ from the generic icon, from a blank cell and from
    // every other cell.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_NE(cells[i], generic) << i;
        EXPECT_NE(cells[i], blank) << i;
        for (std::size_t j = i + 1; j < cells.size(); ++j)
            EXPECT_NE(cells[i], cells[j]) << i << " and " << j;
    }
}

TEST_F(ProgramFolder, TheHintOverASectionIsItsOwnProgramsTitle) {
    auto main = window();
    qdx::serverui::LauncherBar& bar = child<qdx::serverui::LauncherBar>(*main, "TbarMeas");
    main->show();
    const auto hintAt = [&](int x) {
        // The previous hint is hidden and its disappearance awaited, so a hint visible after the
        // event comes from this position alone.
        QToolTip::hideText();
        EXPECT_TRUE(pumpUntil([] { return !QToolTip::isVisible(); }));
        QHelpEvent help(QEvent::ToolTip, QPoint(x, 5), bar.mapToGlobal(QPoint(x, 5)));
        QCoreApplication::sendEvent(&bar, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The dialog's row 1 is "Tiny Both Extra"; the bar's section 1 is another program.
    EXPECT_EQ(hintAt(qdx::serverui::LauncherBar::kSectionWidth + 3), "Tiny Measurement");
    EXPECT_EQ(hintAt(3), "Tiny Both Measurement");
    // Past the last section the bar shows no hint.
    EXPECT_EQ(hintAt(2 * qdx::serverui::LauncherBar::kSectionWidth + 3), QString());
}

TEST_F(ProgramFolder, TheDialogChoosesARowOrNone) {
    TFormRun run({QString::fromStdString(folder.string())});
    struct Answer {
        const char* name;
        std::function<void()> act; // on the shown dialog
        int result;
        int index;
        QString title;
    };
    // The returned action holds the dialog by reference and the row by value, so each table entry
    // keeps its own row.
    const auto choose = [&](int row) {
        return [&run, row] {
            child<QListWidget>(run, "ListPrograms").setCurrentRow(row);
            child<QPushButton>(run, "BtOk").click();
        };
    };
    // One dialog serves every visit in turn; the Cancel and close entries expect -1 and an empty
    // title even though a row was selected, so nothing from an earlier visit survives a visit that
    // ends without OK.
    const Answer answers[] = {
        {"last row", choose(3), QDialog::Accepted, 3, "Tiny Measurement"},
        {"first row", choose(0), QDialog::Accepted, 0, "Tiny Both Measurement"},
        {"Cancel",
         [&] {
             child<QListWidget>(run, "ListPrograms").setCurrentRow(2);
             child<QPushButton>(run, "BtCancel").click();
             EXPECT_FALSE(run.isVisible());
         },
         QDialog::Rejected, -1, ""},
        // Closed without a button (Esc, the window's close): the choice of the last visit goes.
        {"row then closed",
         [&] {
             child<QListWidget>(run, "ListPrograms").setCurrentRow(1);
             run.reject();
         },
         QDialog::Rejected, -1, ""},
    };
    for (const Answer& a : answers) {
        int result = -1;
        EXPECT_TRUE(qdx::test::answerDialog(
            run, [&] { result = run.exec(); }, a.act))
            << a.name;
        EXPECT_EQ(result, a.result) << a.name;
        EXPECT_EQ(run.chosenIndex(), a.index) << a.name;
        EXPECT_EQ(run.chosenTitle(), a.title) << a.name;
        // The chosen file is the dialog's file for the chosen row, or empty when none was chosen.
        EXPECT_EQ(run.chosenFile(), a.index >= 0 ? run.fileNames().at(a.index) : QString())
            << a.name;
    }
    // Row 3, the last, is the path of tiny-measurement.
    EXPECT_EQ(run.fileNames().at(3), path("tiny-measurement"));
}

TEST_F(ProgramFolder, AMeasurementProgramLocksTheLauncherUntilItEnds) {
    auto main = window();
    QAction& experiments = child<QAction>(*main, "Experiments1");
    QAction& setupMenu = child<QAction>(*main, "Setup1");
    qdx::serverui::LauncherBar& bar = child<qdx::serverui::LauncherBar>(*main, "TbarMeas");
    main->show();
    // Section 1 is "Tiny Measurement"; the dialog's row 1 is another program's.
    clickSection(bar, 1);
    // While a measurement program runs, the Experiments menu, the measurement bar and Setup are
    // disabled and the program is counted as running.
    EXPECT_EQ(main->runningMeasurement(), "Tiny Measurement");
    EXPECT_FALSE(experiments.isEnabled());
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_FALSE(setupMenu.isEnabled());
    EXPECT_EQ(main->runningPrograms(), 1);

    // The close is refused and a single warning names the running experiment.
    EXPECT_FALSE(main->close());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "EXPERIMENT RUNNING");
    EXPECT_EQ(prompt.shown()[0].text, "Can't close until experiment 'Tiny Measurement' is closed");
    EXPECT_EQ(prompt.shown()[0].icon, qdx::PromptIcon::Warning);
    EXPECT_EQ(prompt.shown()[0].buttons, qdx::PromptButtons(qdx::PromptButton::Ok));

    // A second program is refused, by each way to the dialog that stays open; the menus come
    // back at once.
    EXPECT_EQ(main->runDialog().StartMeasurementProgram(path("tiny-both"), {}), -1);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Open",
         [&] {
             child<QAction>(*main, "Open1").trigger();
         }},
        {"Select Experiment",
         [&] {
             child<QToolButton>(*main, "SBSelectExperiment").click();
         }},
    };
    for (const auto& [way, open] : ways) {
        EXPECT_TRUE(chooseRow(main->runDialog(), open, 0)) << way;
        EXPECT_TRUE(experiments.isEnabled()) << way;
        EXPECT_TRUE(bar.isEnabled()) << way;
        // The refused start leaves the first program recorded as the running one.
        EXPECT_EQ(main->runningMeasurement(), "Tiny Measurement") << way;
    }

    release();
    // After release the program ends, and every control comes back once the count drops to zero.
    ASSERT_TRUE(pumpUntil([&] { return main->runningPrograms() == 0; }));
    EXPECT_TRUE(main->runningMeasurement().isEmpty());
    EXPECT_TRUE(experiments.isEnabled());
    EXPECT_TRUE(bar.isEnabled());
    EXPECT_TRUE(setupMenu.isEnabled());
    // Only the first program wrote to the log, so none of the refused starts ran anything.
    EXPECT_EQ(lines(log), (std::vector<std::string>{"tiny-measurement"}));
}

TEST_F(ProgramFolder, DiscoveredProgramsStartByTheirPathNeverByPath) {
    const fs::path impostors = qdx::test::scratchDir("impostors");
    // An executable of the same name, earlier on PATH, would write "impostor" to the log if it
    // were started by name.
    std::ofstream(impostors / "tiny-measurement")
        << "#!/bin/sh\necho impostor >> \"$QDX_TINY_LOG\"\n";
    fs::permissions(impostors / "tiny-measurement", fs::perms::owner_all);
    ::setenv("PATH", (impostors.string() + ":" + std::getenv("PATH")).c_str(), 1);
    // Released beforehand, so the chosen program ends as soon as it starts.
    release();
    auto main = window();
    EXPECT_TRUE(chooseRow(
        main->runDialog(), [&] { child<QAction>(*main, "Experiments1").trigger(); }, 3));
    ASSERT_TRUE(pumpUntil([&] { return main->runningPrograms() == 0; }));
    // Only the real program's line is in the log: row 3 was started by its full path.
    EXPECT_EQ(lines(log), (std::vector<std::string>{"tiny-measurement"}));
}

TEST_F(ProgramFolder, AProgramThatCannotStartIsReportedByItsName) {
    auto main = window();
    // The file is removed after the window has listed it, so section 1 is still there and the
    // start itself fails.
    fs::remove(folder / "tiny-measurement");
    main->TbarMeasClick(1);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "tiny-measurement");
    EXPECT_EQ(prompt.shown()[0].text, "Program execute failed");
    EXPECT_EQ(prompt.shown()[0].icon, qdx::PromptIcon::Error);
    // The failed start is not counted, and nothing is left disabled.
    EXPECT_EQ(main->runningPrograms(), 0);
    EXPECT_TRUE(main->runningMeasurement().isEmpty());
    EXPECT_TRUE(child<QAction>(*main, "Experiments1").isEnabled());
    EXPECT_TRUE(child<qdx::serverui::LauncherBar>(*main, "TbarMeas").isEnabled());
    EXPECT_TRUE(child<QAction>(*main, "Setup1").isEnabled());
}

TEST_F(ProgramFolder, ExtraProgramsStartUnwatched) {
    release();
    auto main = window();
    main->show();
    // Section 1 of the extra bar is tiny-extra; an extra program is not counted as running and
    // Setup stays enabled.
    clickSection(child<qdx::serverui::LauncherBar>(*main, "TbarExt"), 1);
    EXPECT_EQ(main->runningPrograms(), 0);
    EXPECT_TRUE(child<QAction>(*main, "Setup1").isEnabled());
    // The log is the only sign that it ran, so it is awaited.
    ASSERT_TRUE(pumpUntil([&] { return lines(log).size() == 1; }));
    EXPECT_EQ(lines(log), (std::vector<std::string>{"tiny-extra"}));
    EXPECT_TRUE(prompt.shown().empty());

    // One that cannot start is reported by its name.
    fs::remove(folder / "tiny-extra");
    clickSection(child<qdx::serverui::LauncherBar>(*main, "TbarExt"), 1);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "tiny-extra");
    EXPECT_EQ(prompt.shown()[0].text, "Program execute failed");
    EXPECT_EQ(prompt.shown()[0].icon, qdx::PromptIcon::Error);
    EXPECT_EQ(main->runningPrograms(), 0);
}

TEST_F(ProgramFolder, TheManualControlProgramStartsWithTheServerAndClosesWithIt) {
    setManualControlProgram(qdx::test::tinyManualControlPath().string());
    qdx::Registry registry(qdx::RegistryHive::CurrentUser);
    // AutoLoadCp makes the window start the manual-control program when it is built; the program
    // then logs its name and its "-m" argument.
    registry.writeDword(qdx::bus::kOrvelStartupKey, "AutoLoadCp", 1);
    registry.writeDword(qdx::bus::kOrvelStartupKey, "AutoLoadCpMin", 1);
    auto main = window();
    ASSERT_TRUE(pumpUntil([&] { return lines(log).size() == 1; }));
    EXPECT_EQ(lines(log), (std::vector<std::string>{"tiny-manual-control -m"}));
    EXPECT_TRUE(main->manualControlRunning());
    EXPECT_FALSE(child<QAction>(*main, "ManualControl1").isEnabled());
    // While it runs, its own menu entry and Setup are disabled.
    EXPECT_FALSE(child<QAction>(*main, "Setup1").isEnabled());
    EXPECT_EQ(main->runningPrograms(), 1);
    // Running already: a second start does nothing.
    main->ManualControlClick();
    EXPECT_EQ(main->runningPrograms(), 1);

    // A close that comes while the first waits for the program is not a second close.
    QTimer::singleShot(0, main.get(), [&] { main->close(); });
    EXPECT_TRUE(main->close());
    EXPECT_EQ(lines(log), (std::vector<std::string>{"tiny-manual-control -m", "closed"}));
    EXPECT_FALSE(main->manualControlRunning());
    EXPECT_EQ(main->runningPrograms(), 0);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(ProgramFolder, AMeasurementProgramIsCheckedBeforeTheManualControlProgramIsClosed) {
    setManualControlProgram(qdx::test::tinyManualControlPath().string());
    auto main = window();
    child<QAction>(*main, "ManualControl1").trigger();
    main->TbarMeasClick(1);
    // The manual-control program and a measurement program run together.
    ASSERT_EQ(main->runningPrograms(), 2);
    // The menu's close and the window's own are both refused.
    child<QAction>(*main, "Exit1").trigger();
    EXPECT_FALSE(main->close());
    // Each of the two refused closes shows the warning once.
    ASSERT_EQ(prompt.shown().size(), 2u);
    for (const qdx::ScriptedPrompt::Shown& shown : prompt.shown()) {
        EXPECT_EQ(shown.caption, "EXPERIMENT RUNNING");
        EXPECT_EQ(shown.text, "Can't close until experiment 'Tiny Measurement' is closed");
    }
    EXPECT_TRUE(main->manualControlRunning());
    // Both programs have started; no "closed" line shows that the manual-control program was left
    // running.
    ASSERT_TRUE(pumpUntil([&] { return lines(log).size() >= 2; }));
    for (const std::string& line : lines(log))
        EXPECT_NE(line, "closed");
    release();
    // The measurement ends; the manual-control program still keeps Setup disabled, and the next
    // close ends it and succeeds.
    ASSERT_TRUE(pumpUntil([&] { return main->runningPrograms() == 1; }));
    EXPECT_FALSE(child<QAction>(*main, "Setup1").isEnabled());
    EXPECT_TRUE(main->close());
    EXPECT_EQ(lines(log).back(), "closed");
}

TEST_F(ProgramFolder, AMissingManualControlProgramIsReported) {
    setManualControlProgram("qdx-no-such-program");
    auto main = window();
    main->ManualControlClick();
    ASSERT_EQ(prompt.shown().size(), 1u);
    // The failure is reported under the name read from the registry, and nothing is left disabled
    // or counted.
    EXPECT_EQ(prompt.shown()[0].caption, "qdx-no-such-program");
    EXPECT_EQ(prompt.shown()[0].text, "Program execute failed");
    EXPECT_EQ(prompt.shown()[0].icon, qdx::PromptIcon::Error);
    EXPECT_TRUE(child<QAction>(*main, "ManualControl1").isEnabled());
    EXPECT_TRUE(child<QAction>(*main, "Setup1").isEnabled());
    EXPECT_EQ(main->runningPrograms(), 0);
}

// With no registry value the program named "corvale" is tried, as the caption shows, and the value
// is still absent after the attempt.
TEST_F(ProgramFolder, TheManualControlProgramIsNamedByTheRegistryWhichTheServerNeverWrites) {
    const qdx::Registry registry(qdx::RegistryHive::CurrentUser);
    auto main = window();
    EXPECT_FALSE(registry.valueExists(qdx::devlink::kOrvelKey, "ManualControlProgram"));
    main->ManualControlClick();
    // No "corvale" beside the tests or on PATH here.
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "corvale");
    EXPECT_FALSE(registry.valueExists(qdx::devlink::kOrvelKey, "ManualControlProgram"));
}

} // namespace
