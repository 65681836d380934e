// The set browser of wendrel with its modules and windows, offscreen: the commands clicked, the
// boxes answered by the script, the results read from the files, the index and the chart.

#include "analysis/common/forms/TDlgSearchExp.h"
#include "analysis/common/forms/TFormExport.h"
#include "lbcontrol/data/LBCalc.h"
#include "lbcontrol/data/LBSchema.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/forms/TLBDBEditDialog.h"
#include "oscanalysis/browser/TAboutBox.h"
#include "oscanalysis/browser/TFormBrw.h"
#include "oscanalysis/browser/TFormExpSetup.h"
#include "oscanalysis/browser/TFormGraph.h"
#include "oscanalysis/browser/TOmbriskReport.h"
#include "oscanalysis/browser/WendrelWindows.h"
#include "oscanalysis/data/TDMBrw.h"
#include "oscanalysis/data/TDMExp.h"
#include "oscanalysis/data/TDMGraph.h"
#include "oscanalysis/forms/TFormCollect.h"
#include "platform/chart/Chart.h"
#include "platform/clock/Clock.h"
#include "platform/db/Database.h"
#include "platform/db/FieldValue.h"
#include "platform/db/FileLock.h"
#include "platform/db/Table.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/dbwidgets/DbMemo.h"
#include "platform/dbwidgets/DbNavigator.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/RunCommand.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/oscanalysis/OscTestRuns.h"
#include "tests/report/PrintedPage.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/RecorderProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WholeCopy.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

using namespace qdx;
using lbdata::testing::rawQuery;
using oscbrowser::WendrelWindows;

namespace {

const QString kYes = QStringLiteral("Yes");

// The folder of the set files under the program root, with a trailing slash. Window titles and
// chooser folders are compared against this exact text.
QString oscDataPath() {
    return lbdata::testing::programRoot() + "OscBrrData/";
}

// A path in the test scratch directory, outside the sets' folder. It serves as the import source
// or export target that the browser does not own.
QString scratch(const QString& name) {
    return QString::fromStdString(test::scratchDir().string()) + "/" + name;
}

// Runs a statement on a closed file.
void execOn(const QString& file, const QString& sql) {
    // Opens its own connection to the file, named "Edit", runs one statement and closes when d
    // goes out of scope. Callers close the set in the browser first and reopen it afterwards, so
    // the browser reads the changed rows. A failing statement fails the test and shows the SQL.
    db::Database d(QStringLiteral("Edit"), file);
    d.open();
    QSqlQuery q(d.connection());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
}

// Each test writes its source runs first and then calls start(), so the windows read the index and
// files as they stand at that moment.
class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        lbdata::testing::installCommonData();
        // Set files are created in this folder, so it must exist before any set is made.
        QDir().mkpath(oscDataPath());
    }
    // Writes one oscillation run starting at the given second, with the frequency given in mHz,
    // and returns the run's file path. For example, source(2, 20) is a 20 mHz run starting at
    // second 2.
    QString source(int second, double f_mHz, const QString& name = "Osc") {
        fixtures::OscillationRun run = osctest::referenceRun(osctest::runStart(second), f_mHz);
        run.name = name;
        return fixtures::writeOscillationRun(run);
    }
    // emplace destroys any windows held before and builds a fresh set, which then reads the
    // current state of the data. The browser is shown so that the tests act on a visible window.
    void start() {
        windows.emplace();
        brw().show();
    }
    oscbrowser::TFormBrw& brw() { return *windows->FormBrw; }
    oscdata::TDMExp& sets() { return *windows->DMExp; }
    // Looks up a named child of the browser window. A missing one is recorded as a failure with
    // its name.
    template <typename T> T* child(const char* name) {
        T* w = brw().findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    QAction* action(const char* name) { return child<QAction>(name); }
    // A set made as the collect window makes it, registered and open.
    QString makeSet(qint64 id, const QString& name, const std::vector<QString>& sources) {
        db::Table& h = sets().TblOscMExp;
        if (h.isEmpty())
            h.append();
        else
            h.edit();
        h.setValue("Exp_ID", id);
        h.setValue("User", "anna");
        h.setValue("Name", name);
        h.setValue("ExpDate", 45352.5);
        h.setValue("Subphase", "Water");
        h.setValue("Substance1", "Stearic acid");
        h.setValue("Comments", "note");
        h.post();
        // The file name is derived from the posted header. In the first test, id 20240301120000123
        // gives OSC20240301120000123.abs in the window title.
        sets().SetFileName();
        const QString file = sets().setFileName();
        sets().CreateSetFile(file);
        // Each source run is opened in the browse data module and analysed into the set. A refused
        // run fails the test and shows the outcome's reason.
        for (const QString& s : sources) {
            EXPECT_TRUE(windows->DMBrw->OpenExperimentFile(s));
            const oscdata::RunOutcome outcome = sets().AnalyseSourceRun(*windows->DMBrw);
            EXPECT_TRUE(outcome.added) << outcome.reason.toStdString();
        }
        // The set is closed and reopened so it is read back from its file, then added to the index
        // that indexRows() counts.
        sets().closeSetFile();
        sets().OpenSetFile(file);
        sets().AddSetToBrowser(file);
        return file;
    }
    // Counts the rows of the set index straight from its file, independent of the browser's own
    // tables and their filters.
    qint64 indexRows() {
        return rawQuery(lbdata::testing::commonDataPath() + "LBOscExpBrowse.abs",
                        "SELECT count(*) FROM LBOscExpBrw")[0][0]
            .toLongLong();
    }
    chart::Chart& chart() { return windows->FormGraph->chart(); }

    // Records every message box and file chooser and answers them as the test scripts. It is
    // declared before windows, so the windows are destroyed first while the prompt still exists.
    ScriptedPrompt prompt;
    // Held in an optional so a test can destroy the windows and build them again with reset() and
    // start().
    std::optional<WendrelWindows> windows;
};

} // namespace

TEST_F(Browser, NewExperimentClearsTheFirstHeaderAndCarriesAFinishedSetOver) {
    source(1, 10, "cab");
    // A fixed clock makes the new set's id and file name known in advance: 2024-03-01 12:00:00.123
    // gives id 20240301120000123.
    ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0, 123)));
    Clock::setInstance(&clock);
    start();
    ASSERT_TRUE(child<QToolButton>("SBNewSet")->isEnabled());
    const double now = clock.nowDays();
    const qint64 id = lbdata::TimeStampId(now).toLongLong();
    EXPECT_EQ(id, 20240301120000123LL);

    oscforms::TFormCollect& collect = *windows->FormCollect;
    // Runs when the collect window opens modally. It checks that the header row is being edited,
    // with Name and Comments empty, date and id from the clock and no set file open. It then fills
    // the header and clicks Start, Add and Done.
    const qdx::test::ModalAnswer fillFirst(
        [&](QWidget&) {
            db::Table& h = sets().TblOscMExp;
            EXPECT_TRUE(h.isEditing());
            EXPECT_TRUE(h.isNull("Name"));
            EXPECT_TRUE(h.isNull("Comments"));
            EXPECT_DOUBLE_EQ(h.value("ExpDate").toDouble(), now);
            EXPECT_EQ(h.value("Exp_ID").toLongLong(), id);
            EXPECT_FALSE(sets().dbLBOscData.isOpen());
            h.setValue("Name", "First");
            h.setValue("User", "anna");
            h.setValue("Comments", "kept");
            collect.findChild<QComboBox*>("CBSubphase")->setEditText("Water");
            collect.findChild<QComboBox*>("CBSubstance")->setEditText("Stearic acid");
            collect.findChild<QPushButton*>("BtStart")->click();
            collect.findChild<QPushButton*>("BtAdd")->click();
            collect.findChild<QPushButton*>("BtDone")->click();
        },
        &collect);
    // Returns only after the collect window has closed, so everything the answer did is done by
    // the next line.
    brw().SBNewSetClick();
    // A run that is collected and finished shows no message at all.
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(brw().setBegun());
    EXPECT_EQ(indexRows(), 1);
    EXPECT_EQ(brw().windowTitle(),
              " Browse Experiments, Current file: " + oscDataPath() + "OSC20240301120000123.abs");

    // One minute later the new id becomes 20240301120100123, as checked inside the second answer.
    clock.advanceMs(60000);
    // The next header starts from the finished set: User, Subphase, Substance and Comments carry
    // over, but Name is cleared and a new id is taken.
    const qdx::test::ModalAnswer cancelSecond(
        [&](QWidget&) {
            const db::Table& h = sets().TblOscMExp;
            EXPECT_TRUE(h.isNull("Name"));
            EXPECT_EQ(h.value("User").toString(), "anna");
            EXPECT_EQ(h.value("Subphase").toString(), "Water");
            EXPECT_EQ(h.value("Substance1").toString(), "Stearic acid");
            EXPECT_EQ(h.value("Comments").toString(), "kept");
            EXPECT_EQ(h.value("Exp_ID").toLongLong(), 20240301120100123LL);
            // Rejecting the collect window cancels the new set without listing anything.
            collect.reject();
        },
        &collect);
    brw().SBNewSetClick();
    // Cancelled: the browser is back on its set.
    EXPECT_TRUE(sets().dbLBOscData.isOpen());
    // The global clock is reset so later tests use the real time again.
    Clock::setInstance(nullptr);
}

// The LB index is created with an empty table. While it has no rows, New Experiment is off both on
// the tool bar and in the menu.
TEST_F(Browser, NewExperimentStaysDisabledWhileTheLBIndexIsEmpty) {
    {
        db::Database index("LBExpBrowse", lbdata::testing::commonDataPath() + "LBExpBrowse.abs");
        index.create();
        db::Table t(index, lbdata::tableDef("LBExpBrw"));
        t.createTable();
    }
    start();
    EXPECT_FALSE(child<QToolButton>("SBNewSet")->isEnabled());
    EXPECT_FALSE(action("NewExperiment1")->isEnabled());
    // The windows are destroyed and rebuilt after a run is written, because the enabled state is
    // read when the windows start.
    windows.reset();
    source(1, 10);
    start();
    EXPECT_TRUE(child<QToolButton>("SBNewSet")->isEnabled());
    EXPECT_TRUE(action("NewExperiment1")->isEnabled());
}

// The name filter "B" keeps only "beta" (Alpha holds no b), so matching ignores case.
TEST_F(Browser, FilteringToNothingClosesTheSetAndEmptyingTheBrowserKeepsTheFiles) {
    const QString s = source(1, 10);
    start();
    const QString a = makeSet(20240301120000000LL, "Alpha", {s});
    const QString b = makeSet(20240301130000000LL, "beta", {s});
    brw().FillSearchLists();
    // Both sets belong to "anna", and the user list shows her once.
    EXPECT_EQ(child<QComboBox>("CBUser")->count(), 1);
    auto* name = child<QLineEdit>("EdName");
    name->setText("B");
    ASSERT_EQ(sets().TblOscExpBrw.recordCount(), 1);
    EXPECT_EQ(brw().windowTitle(), " Browse Experiments, Current file: " + b);
    // "x" matches no set: the open set closes, both grids empty and Print is off.
    name->setText("x");
    EXPECT_FALSE(sets().dbLBOscData.isOpen());
    EXPECT_EQ(child<QAbstractItemView>("DBGRuns")->model()->rowCount(), 0);
    EXPECT_EQ(child<QAbstractItemView>("DBGData")->model()->rowCount(), 0);
    EXPECT_FALSE(action("Print1")->isEnabled());
    // Clearing the filter lists both sets again and reopens one of them.
    name->clear();
    EXPECT_EQ(sets().TblOscExpBrw.recordCount(), 2);
    EXPECT_TRUE(sets().dbLBOscData.isOpen());

    // Empty Browser Data asks for confirmation. Yes empties the index and closes the set, but the
    // set files stay on disk.
    prompt.answer(PromptButton::Yes);
    brw().DelBrwDataClick();
    EXPECT_EQ(prompt.shown().back().text, "Do you really want to Empty Browser Data ?");
    EXPECT_EQ(prompt.shown().back().caption, "CONFIRM");
    EXPECT_EQ(brw().windowTitle(), " Browse Experiments, Current file: Browser data is empty !");
    EXPECT_EQ(indexRows(), 0);
    EXPECT_FALSE(sets().dbLBOscData.isOpen());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
}

// A set file of fewer than two bytes holds no set, no more than one of garbage does: choosing it
// says so in the same words, and no set is open.
TEST_F(Browser, ASetFileThatHoldsNoSetIsSaidToBeNoneWhateverItsSize) {
    const QString s = source(1, 10);
    start();
    makeSet(20240301120000000LL, "Alpha", {s});
    const QString b = makeSet(20240301130000000LL, "beta", {s});
    auto* name = child<QLineEdit>("EdName");
    // Each round filters to nothing so no set is open, overwrites set b's file with one kind of
    // non-database content, and then selects the set again.
    for (const auto& c : fixtures::contentsWithoutADatabase()) {
        SCOPED_TRACE(c.what);
        name->setText("x");
        ASSERT_FALSE(sets().dbLBOscData.isOpen());
        // The file is replaced only while no set is open.
        ASSERT_TRUE(fixtures::overwrite(b, c.bytes));
        prompt.clear();
        name->setText("B");
        // Exactly one ERROR box appears each round, and its text is identical for every kind of
        // content.
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
        EXPECT_EQ(prompt.shown()[0].text, "Cannot open database " + b + ": file is not a database");
        EXPECT_FALSE(sets().dbLBOscData.isOpen());
        EXPECT_FALSE(action("Print1")->isEnabled());
        // Trying to open the file must not change a single byte of it.
        EXPECT_EQ(fixtures::bytesOf(b), c.bytes);
    }
}

TEST_F(Browser, CommandsFollowTheOpenSetItsRunsAndTheRunsRows) {
    const QString s10 = source(1, 10);
    const QString s20 = source(2, 20);
    start();
    // A set with one run enables printing, run deletion and the first run graph, but not Delete
    // Point.
    const QString one = makeSet(20240301120000000LL, "One", {s10});
    EXPECT_TRUE(action("Print1")->isEnabled());
    EXPECT_TRUE(action("DeleteSrExperiment1")->isEnabled());
    EXPECT_TRUE(action("PopSourceGraph1")->isEnabled());
    EXPECT_FALSE(action("PopDeletePoint")->isEnabled()); // one run only
    const QString two = makeSet(20240301130000000LL, "Two", {s10, s20});
    EXPECT_TRUE(action("PopDeletePoint")->isEnabled());

    // A run of two data rows has both run graphs, one left with one row none.
    sets().closeSetFile();
    // Only rows 1 and 2 of the data are kept. The set is closed for the edit and reopened
    // afterwards, so the browser reads the shortened table.
    execOn(two, "DELETE FROM OscRes WHERE Record_no > 2");
    sets().OpenSetFile(two);
    EXPECT_EQ(sets().TblOscRes.recordCount(), 2);
    EXPECT_TRUE(action("PopSourceGraph1")->isEnabled());
    EXPECT_TRUE(action("PopSourceGraph2")->isEnabled());
    sets().closeSetFile();
    // With one data row, neither run graph is offered, yet Delete Point still is.
    execOn(two, "DELETE FROM OscRes WHERE Record_no > 1");
    sets().OpenSetFile(two);
    EXPECT_EQ(sets().TblOscRes.recordCount(), 1);
    EXPECT_FALSE(action("PopSourceGraph1")->isEnabled());
    EXPECT_FALSE(action("PopSourceGraph2")->isEnabled());
    EXPECT_TRUE(action("PopDeletePoint")->isEnabled());

    // Without a header row every command of the set is off.
    sets().closeSetFile();
    // Removing the header row of set "one" turns off every set command in the menus and on the
    // tool bar.
    execOn(one, "DELETE FROM OscExp");
    sets().OpenSetFile(one);
    for (const char* a :
         {"ExportExperiments1", "Print1", "ExportExp1", "RemoveExperiment1", "ExperimentalSetup1",
          "DeleteExperiment1", "PopDeleteExperiment", "Graph1"})
        EXPECT_FALSE(action(a)->isEnabled()) << a;
    for (const char* b : {"SBPrint", "SBSetup", "SBGraph"})
        EXPECT_FALSE(child<QToolButton>(b)->isEnabled()) << b;
}

// Every command that opens a window, from the menu and from the tool bar.
TEST_F(Browser, EachCommandOpensItsWindow) {
    const QString s10 = source(1, 10);
    start();
    makeSet(20240301120000000LL, "One", {s10});
    WendrelWindows& w = *windows;
    // Each control is triggered through runCommand, and expectOpened checks that its window (or,
    // for a null window, the print preview) appeared.
    const struct Case {
        const char* control; // an action, else a tool button
        QWidget* window;     // null: the print preview
    } cases[] = {
        {"NewExperiment1", w.FormCollect.get()},
        {"SBNewSet", w.FormCollect.get()},
        {"SearchExperiments1", w.DlgSearchExp.get()},
        {"ExportExperiments1", w.FormExport.get()},
        {"Print1", nullptr},
        {"SBPrint", nullptr},
        {"ExperimentalSetup1", w.FormExpSetup.get()},
        {"SBSetup", w.FormExpSetup.get()},
        {"Graph1", w.FormGraph.get()},
        {"SBGraph", w.FormGraph.get()},
        {"DataBase1", w.LBDBEditDialog.get()},
        {"About1", w.AboutBox.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        test::expectOpened(test::runCommand(brw(), c.control), c.window);
        // Each opened window is hidden again, so the next case starts with it closed.
        if (c.window)
            c.window->hide();
    }
}

// Each navigator moves its own table and shows only the moves: sets and runs are read-only here.
TEST_F(Browser, EachNavigatorMovesItsOwnTableAndOffersNoEditing) {
    const QString s10 = source(1, 10);
    const QString s20 = source(2, 20);
    start();
    makeSet(20240301120000000LL, "A", {s10});
    // Set B is open last and holds two runs, and the index holds two sets, so each navigator can
    // move from record 0 to record 1.
    makeSet(20240301130000000LL, "B", {s10, s20});
    using Button = dbwidgets::DbNavigator::Button;
    const std::pair<const char*, db::Table*> navigators[] = {{"DBNRuns", &sets().TblOscSrExp},
                                                             {"DBNSets", &sets().TblOscExpBrw}};
    for (const auto& [name, table] : navigators) {
        auto* navigator = child<dbwidgets::DbNavigator>(name);
        // All five editing buttons are hidden on both navigators, leaving only the move buttons.
        for (Button b :
             {Button::Insert, Button::Delete, Button::Edit, Button::Post, Button::Cancel})
            EXPECT_TRUE(navigator->button(b)->isHidden()) << name;
        navigator->button(Button::First)->click();
        EXPECT_EQ(table->recNo(), 0) << name;
        navigator->button(Button::Next)->click();
        EXPECT_EQ(table->recNo(), 1) << name;
    }
}

TEST_F(Browser, GraphsShowARunOrTheSetByRisingFrequency) {
    const QString s10 = source(1, 10);
    const QString s20 = source(2, 20);
    start();
    // The graph window starts empty on its spans, 0 to 100 and 0 to 180, with the margin of
    // automatic ends.
    const std::pair<chart::Axis, double> startSpans[] = {
        {chart::Axis::X, 100}, {chart::Axis::Y, 180}, {chart::Axis::Y2, 180}};
    for (const auto& [axis, span] : startSpans) {
        EXPECT_NEAR(chart().range(axis).lower, -span * 0.02, 1e-9) << int(axis);
        EXPECT_NEAR(chart().range(axis).upper, span * 1.02, 1e-9) << int(axis);
    }
    // The runs are added 20 mHz first, so ordering the graph by rising frequency is tested against
    // the insertion order.
    const QString set = makeSet(20240301120000000LL, "Set", {s20, s10});
    sets().closeSetFile();
    // G'' of the 20 mHz run (above 0.015 Hz) is emptied, which leaves a gap in its curve.
    execOn(set, "UPDATE OscSrExp SET Gi = NULL WHERE Frequency > 0.015");
    // A phase difference of 0.5 rad: degrees and radians differ; each modulus its own value.
    execOn(set, "UPDATE OscSrExp SET Phase_Diff = 0.5, G = 210, Gr = 190, Gi = 60 "
                "WHERE Frequency < 0.015");
    sets().OpenSetFile(set);

    // Odd kinds plot against frequency in Hz. Even kinds plot against angular velocity, the
    // frequency times 2π.
    struct Case {
        int kind;
        const char* title;
        const char* xLabel;
        const char* right;
        const char* names[2];
        chart::Axis second;
        double y[2]; // the 10 mHz run's
    } cases[] = {
        {1,
         "G' and G'' versus frequency",
         "frequency [Hz]",
         "",
         {"G'", "G''"},
         chart::Axis::Y,
         {190, 60}},
        {2,
         "G' and G'' versus angular velocity",
         "rad/s",
         "",
         {"G'", "G''"},
         chart::Axis::Y,
         {190, 60}},
        {3,
         "G and Phase versus Frequency",
         "frequency [Hz]",
         "deg",
         {"G", "Phase"},
         chart::Axis::Y2,
         {210, 0.5 * 360 / oscdata::twoPi()}},
        {4,
         "G and Phase versus angular velocity",
         "rad/s",
         "Rad",
         {"G", "Phase"},
         chart::Axis::Y2,
         {210, 0.5}},
    };
    for (const Case& c : cases) {
        action(("PopSetGraph" + std::to_string(c.kind)).c_str())->trigger();
        EXPECT_TRUE(windows->FormGraph->isVisible());
        EXPECT_EQ(chart().title(), c.title);
        EXPECT_EQ(chart().axisLabel(chart::Axis::X), c.xLabel);
        EXPECT_EQ(chart().axisLabel(chart::Axis::Y), "mN/m");
        EXPECT_EQ(chart().axisLabel(chart::Axis::Y2), c.right);
        ASSERT_EQ(chart().curveCount(), 2);
        EXPECT_EQ(chart().curveName(0), c.names[0]);
        EXPECT_EQ(chart().curveName(1), c.names[1]);
        EXPECT_EQ(chart().curveAxis(0), chart::Axis::Y);
        EXPECT_EQ(chart().curveAxis(1), c.second);
        ASSERT_EQ(chart().pointCount(0), 2);
        // The x factor: for example, 0.01 Hz plots at 0.01 in kinds 1 and 3 and at about 0.0628
        // rad/s in kinds 2 and 4.
        const double f = (c.kind % 2 == 1) ? 1.0 : oscdata::twoPi();
        for (int curve : {0, 1}) {
            EXPECT_NEAR(chart().point(curve, 0).x(), 0.01 * f, 1e-12) << c.kind;
            EXPECT_NEAR(chart().point(curve, 1).x(), 0.02 * f, 1e-12) << c.kind;
            EXPECT_NEAR(chart().point(curve, 0).y(), c.y[curve], 1e-9) << c.kind << curve;
        }
    }
    brw().ShowSetGraph(1);
    // Point 1 of curve 1 is G'' of the 20 mHz run, emptied above; point 0 holds the 10 mHz value
    // 60.
    EXPECT_TRUE(chart().isGap(1, 1)); // G'' of 20 mHz is empty
    EXPECT_FALSE(chart().isGap(1, 0));
    brw().ShowSetGraph(3);
    EXPECT_NEAR(chart().point(1, 0).y(), 0.5 * 360 / oscdata::twoPi(), 1e-9);
    brw().ShowSetGraph(4);
    EXPECT_NEAR(chart().point(1, 0).y(), 0.5, 1e-12);

    // The second run: the graph's own views, left at the first, must be brought to it.
    sets().TblOscSrExp.last();
    const int rows = sets().TblOscRes.recordCount();
    ASSERT_EQ(rows, 400); // 20 mHz: 8 whole periods of 50 s
    // Both run graphs plot area on the left axis. Kind 1 plots the Surface_pressure column on the
    // right axis, and kind 2 plots SPCorr.
    const std::tuple<int, const char*, const char*> runKinds[] = {
        {1, "Area/Surface pressure versus time", "Surface_pressure"},
        {2, "Area/Surface Pressure versus time", "SPCorr"}};
    for (const auto& [kind, title, right] : runKinds) {
        action(("PopSourceGraph" + std::to_string(kind)).c_str())->trigger();
        EXPECT_EQ(chart().title(), title);
        EXPECT_EQ(chart().axisLabel(chart::Axis::X), "Time [s]");
        EXPECT_EQ(chart().axisLabel(chart::Axis::Y), "Area [mm*mm]");
        EXPECT_EQ(chart().axisLabel(chart::Axis::Y2), "SP [mN/m]");
        EXPECT_EQ(chart().curveName(0), "Area");
        EXPECT_EQ(chart().curveName(1), "Surface pressure");
        EXPECT_EQ(chart().curveAxis(1), chart::Axis::Y2);
        EXPECT_EQ(chart().pointCount(0), rows);
        // The graph module's run table stays unfiltered and keeps both runs of the set.
        EXPECT_FALSE(windows->DMGraph->TblOscSrExp.isFiltered());
        EXPECT_EQ(windows->DMGraph->TblOscSrExp.recordCount(), 2);
        // Each point is its row's time, area and pressure.
        for (int i : {0, rows - 1}) {
            const db::Record r = sets().TblOscRes.recordAt(i);
            for (int curve : {0, 1})
                EXPECT_DOUBLE_EQ(chart().point(curve, i).x(), r.asDouble("Time")) << kind << i;
            EXPECT_DOUBLE_EQ(chart().point(0, i).y(), r.asDouble("Area")) << kind << i;
            EXPECT_NEAR(chart().point(1, i).y(), r.asDouble(right), 1e-9) << kind << i;
        }
    }

    // The graph window's own buttons.
    auto* graph = windows->FormGraph.get();
    auto button = [&](const char* n) {
        return graph->findChild<QPushButton*>(n);
    };
    // BtZero toggles between its two captions. While it shows "AutoScale", both log buttons are
    // disabled.
    button("BtZero")->click();
    EXPECT_EQ(button("BtZero")->text(), "AutoScale");
    EXPECT_FALSE(button("BtLogX")->isEnabled());
    EXPECT_FALSE(button("BtLogY")->isEnabled());
    button("BtZero")->click();
    EXPECT_EQ(button("BtZero")->text(), "ZeroOrigin");
    EXPECT_TRUE(button("BtLogX")->isEnabled());
    EXPECT_TRUE(button("BtLogY")->isEnabled());
    const std::tuple<const char*, chart::Axis, const char*, const char*> logButtons[] = {
        {"BtLogX", chart::Axis::X, "Log X", "Lin X"}, {"BtLogY", chart::Axis::Y, "Log Y", "Lin Y"}};
    // Each log button switches its axis to log and its caption to the linear choice, and a second
    // click returns both.
    for (const auto& [name, axis, toLog, toLinear] : logButtons) {
        EXPECT_EQ(button(name)->text(), toLog);
        button(name)->click();
        EXPECT_EQ(button(name)->text(), toLinear);
        EXPECT_EQ(chart().axisType(axis), chart::AxisType::Log) << name;
        button(name)->click();
        EXPECT_EQ(button(name)->text(), toLog);
        EXPECT_EQ(chart().axisType(axis), chart::AxisType::Linear) << name;
    }
    // Print asks once for a printer over the graph window and prints the graph there.
    const QString printed = QString::fromStdString((test::scratchDir() / "graph.pdf").string());
    std::vector<QWidget*> asked;
    // This chooser replaces the printer dialog, sends the output to a PDF and records the parent
    // it was asked over. It is cleared again straight after printing.
    chart::setPrinterChooser([&](QPrinter& printer, QWidget* parent) {
        asked.push_back(parent);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    button("BtPrint")->click();
    chart::setPrinterChooser({});
    EXPECT_EQ(asked, std::vector<QWidget*>{graph});
    EXPECT_GT(QFileInfo(printed).size(), 0);
    // Close removes the annotations. Clear leaves one curve with no points and the starting spans.
    chart().setAnnotation(1, 1, 1);
    button("BtClose")->click();
    EXPECT_EQ(chart().annotationCount(), 0);
    button("BtClear")->click();
    EXPECT_EQ(chart().curveCount(), 1);
    EXPECT_EQ(chart().pointCount(0), 0);
    // An emptied graph shows its starting spans again, with the margin of automatic ends.
    const std::pair<chart::Axis, double> emptySpans[] = {
        {chart::Axis::X, 100}, {chart::Axis::Y, 180}, {chart::Axis::Y2, 180}};
    for (const auto& [axis, span] : emptySpans) {
        EXPECT_NEAR(chart().range(axis).lower, -span * 0.02, 1e-9) << int(axis);
        EXPECT_NEAR(chart().range(axis).upper, span * 1.02, 1e-9) << int(axis);
    }
}

// Every grid of the window under its titles, each column its own value: the set, a run whose
// pressure lags by 60° (|E| 200 parts into E' 100 and E'' 173.21) and the run's first analysed
// row (100.5 s into a run of 20 mHz, the window of its last 8 periods).
TEST_F(Browser, EachGridShowsItsColumnsUnderTheirTitles) {
    fixtures::OscillationRun run =
        osctest::referenceRun(osctest::runStart(2), 20, oscdata::twoPi() / 6);
    run.name = "Lagging";
    run.user = "Joanna";
    run.subphase = "Brine";
    const QString s = fixtures::writeOscillationRun(run);
    start();
    const QString set = makeSet(20240301120000000LL, "Films", {s});
    // Collects the column titles and the first row's texts from a grid's model. The grid is looked
    // up in the browser, or in the given window when one is passed.
    const auto texts = [this](const char* grid, QWidget* window = nullptr) {
        const QAbstractItemModel* model =
            (window ? window->findChild<QAbstractItemView*>(grid) : child<QAbstractItemView>(grid))
                ->model();
        std::vector<QStringList> rows(2);
        for (int column = 0; column < model->columnCount(); ++column) {
            rows[0] << model->headerData(column, Qt::Horizontal).toString();
            rows[1] << model->index(0, column).data().toString();
        }
        return rows;
    };
    EXPECT_EQ(texts("DBGSets"),
              (std::vector<QStringList>{
                  {"Name", "User", "Date", "Subphase", "Substance"},
                  {"Films", "anna", "2024-03-01 12:00:00", "Water", "Stearic acid"}}));
    // The run keeps its own name, user and date from the source file, not those of the set.
    EXPECT_EQ(texts("DBGRuns"),
              (std::vector<QStringList>{{"Name", "User", "Date", "f [Hz]", "A0", "Aa", "SP0", "SPa",
                                         "Phase", "|G|", "G'", "G''"},
                                        {"Lagging", "Joanna", "2024-01-31 10:00:02", "0.02",
                                         "20000.00", "500.00", "20.00", "5.00", "1.05", "200.00",
                                         "100.00", "173.21"}}));
    EXPECT_EQ(texts("DBGData"),
              (std::vector<QStringList>{{"No", "Time [s]", "Area [mm2]", "SP [mN/m]", "SPc [mN/m]"},
                                        {"1", "100.50", "20499.01", "17.23", "2.77"}}));
    // The export window lists the sets with their files.
    EXPECT_EQ(texts("DBGExp", windows->FormExport.get()),
              (std::vector<QStringList>{
                  {"Name", "User", "Date", "Subphase", "Substance", "FileName"},
                  {"Films", "anna", "2024-03-01 12:00:00", "Water", "Stearic acid", set}}));
}

TEST_F(Browser, DeletingASetTakesItsOwnFileFirstAndKeepsAForeignOne) {
    const QString s = source(1, 10);
    start();
    const QString first = makeSet(20240301120000000LL, "First", {s});
    const QString second = makeSet(20240301130000000LL, "Second", {s});
    // The second row names the first set's file: that file is not its set.
    execOn(lbdata::testing::commonDataPath() + "LBOscExpBrowse.abs",
           "UPDATE LBOscExpBrw SET FileName = '" + first + "' WHERE Name = 'Second'");
    // The browser's index table is refreshed to see the direct change, and last() moves to the row
    // named Second.
    sets().TblOscExpBrw.refresh();
    sets().TblOscExpBrw.last();
    prompt.answer(PromptButton::Yes);
    // The file that the Second row names holds the First set, so deletion stops with an ERROR
    // after the confirmation. Both the file and the index row stay.
    brw().DeleteExperimentClick();
    EXPECT_EQ(prompt.shown()[0].text, "Delete current Experiment and all Data ?");
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[1].caption, "ERROR");
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_EQ(indexRows(), 2);

    // Removing the stray row leaves only First, whose row and file now match.
    sets().TblOscExpBrw.remove(); // the stray row
    ASSERT_EQ(sets().TblOscExpBrw.recordCount(), 1);
    prompt.clear();
    prompt.answer(PromptButton::Yes);
    brw().DeleteExperimentClick();
    // A consistent deletion shows only the confirmation. It removes the file and the row and
    // closes the set.
    EXPECT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_EQ(indexRows(), 0);
    EXPECT_FALSE(sets().dbLBOscData.isOpen());
    EXPECT_TRUE(QFile::exists(second)); // never listed now, never touched
}

TEST_F(Browser, DeletingASetWhoseFileIsGoneDeletesItsRow) {
    const QString s = source(1, 10);
    start();
    const QString gone = makeSet(20240301120000000LL, "Gone", {s});
    const QString kept = makeSet(20240301130000000LL, "Kept", {s});
    // The set is closed before its file is removed, so the browser holds no open handle on it.
    sets().closeSetFile();
    ASSERT_TRUE(QFile::remove(gone));
    sets().TblOscExpBrw.first();
    ASSERT_EQ(sets().TblOscExpBrw.value("Name").toString(), "Gone");
    prompt.clear();
    prompt.answer(PromptButton::Yes);
    // When the file is already gone, the row is still deleted, and the browser moves to and opens
    // the next set.
    brw().DeleteExperimentClick();
    EXPECT_EQ(prompt.shown().back().text, "Delete current Experiment and all Data ?");
    EXPECT_EQ(indexRows(), 1);
    EXPECT_EQ(sets().TblOscExpBrw.value("Name").toString(), "Kept");
    EXPECT_EQ(brw().windowTitle(), " Browse Experiments, Current file: " + kept);
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(Browser, RemovingASetFromTheBrowserOpensTheNextAndKeepsTheFiles) {
    const QString s = source(1, 10);
    start();
    const QString first = makeSet(20240301120000000LL, "First", {s});
    const QString second = makeSet(20240301130000000LL, "Second", {s});
    sets().TblOscExpBrw.first();
    ASSERT_EQ(brw().windowTitle(), " Browse Experiments, Current file: " + first);
    // Remove from Browser drops the current row only. The next set opens with its single run.
    prompt.answer(PromptButton::Yes);
    action("RemoveExperiment1")->trigger();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, "Remove current Experiment from Browser?");
    EXPECT_EQ(prompt.shown()[0].caption, "CONFIRM");
    EXPECT_EQ(indexRows(), 1);
    EXPECT_EQ(brw().windowTitle(), " Browse Experiments, Current file: " + second);
    EXPECT_EQ(sets().TblOscExp.value("Name").toString(), "Second");
    EXPECT_EQ(sets().TblOscSrExp.recordCount(), 1);

    prompt.answer(PromptButton::Yes);
    // Removing the last listed set closes it and leaves the index empty, but both files remain.
    action("RemoveExperiment1")->trigger();
    EXPECT_EQ(indexRows(), 0);
    EXPECT_FALSE(sets().dbLBOscData.isOpen());
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
}

TEST_F(Browser, CancelAfterStartAddingGoesBackToTheListedSetOrToNone) {
    const QString s10 = source(1, 10);
    const QString s20 = source(2, 20);
    // The test runs twice: once with a listed set open when the new set is cancelled, and once
    // with none. Between rounds the windows are rebuilt and the index is emptied.
    for (const bool listed : {true, false}) {
        if (windows) {
            windows.reset();
            execOn(lbdata::testing::commonDataPath() + "LBOscExpBrowse.abs",
                   "DELETE FROM LBOscExpBrw");
        }
        start();
        const QString set = listed ? makeSet(20240301120000000LL, "Listed", {s10, s20}) : "";
        oscforms::TFormCollect& collect = *windows->FormCollect;
        // The collect window names the set, starts it and adds one run before Cancel is clicked.
        const qdx::test::ModalAnswer fillIn(
            [&](QWidget&) {
                db::Table& h = sets().TblOscMExp;
                h.setValue("Name", "Unlisted");
                h.setValue("User", "anna");
                collect.findChild<QComboBox*>("CBSubphase")->setEditText("Water");
                collect.findChild<QPushButton*>("BtStart")->click();
                collect.findChild<QPushButton*>("BtAdd")->click();
                collect.findChild<QPushButton*>("BtCancel")->click();
            },
            &collect);
        brw().SBNewSetClick();
        EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
        // The cancelled set's file is the one the set module named last.
        const QString unlisted = sets().setFileName();
        ASSERT_NE(unlisted, set);
        // The cancelled set stays on disk with its run, never listed.
        ASSERT_TRUE(QFile::exists(unlisted));
        // The cancelled file keeps the added run: 300 data rows, the size of the 10 mHz run.
        EXPECT_EQ(rawQuery(unlisted, "SELECT count(*) FROM OscSrExp")[0][0].toInt(), 1);
        EXPECT_EQ(indexRows(), listed ? 1 : 0);
        if (!listed) {
            EXPECT_FALSE(sets().dbLBOscData.isOpen());
            EXPECT_EQ(child<QAbstractItemView>("DBGRuns")->model()->rowCount(), 0);
            continue;
        }
        // The paths are compared in canonical form, so different spellings of the same file still
        // match.
        EXPECT_EQ(QFileInfo(sets().dbLBOscData.fileName()).canonicalFilePath(),
                  QFileInfo(set).canonicalFilePath());
        EXPECT_EQ(brw().windowTitle(), " Browse Experiments, Current file: " + set);
        EXPECT_EQ(sets().TblOscExp.value("Name").toString(), "Listed");
        EXPECT_EQ(child<QAbstractItemView>("DBGRuns")->model()->rowCount(), 2);
        // Delete Point acts on the listed set.
        const int rows = rawQuery(set, "SELECT count(*) FROM OscRes")[0][0].toInt();
        // Delete Point removes a row from the listed set only; the cancelled file keeps its 300
        // rows.
        action("PopDeletePoint")->trigger();
        EXPECT_EQ(rawQuery(set, "SELECT count(*) FROM OscRes")[0][0].toInt(), rows - 1);
        EXPECT_EQ(rawQuery(unlisted, "SELECT count(*) FROM OscRes")[0][0].toInt(), 300);
    }
}

TEST_F(Browser, TheSetupViewTakesNoTypingAndTheSetFileKeepsItsHeader) {
    const QString s10 = source(1, 10);
    const QString s20 = source(2, 20);
    start();
    const QString set = makeSet(20240301120000000LL, "Alpha", {s10, s20});
    action("ExperimentalSetup1")->trigger();
    oscbrowser::TFormExpSetup& view = *windows->FormExpSetup;
    ASSERT_TRUE(view.isVisible());
    const QList<dbwidgets::DbEdit*> edits = view.findChildren<dbwidgets::DbEdit*>();
    // Exactly five edits show the header fields. They are sorted by object name, so their order in
    // the widget tree does not matter.
    ASSERT_EQ(edits.size(), 5);
    // Each edit shows its own field of the set's header.
    std::vector<std::pair<QString, QString>> shown;
    for (const dbwidgets::DbEdit* edit : edits)
        shown.emplace_back(edit->objectName(), edit->text());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::pair<QString, QString>>{{"DBEdDate", "2024-03-01 12:00:00"},
                                                               {"DBEdName", "Alpha"},
                                                               {"DBEdSubphase", "Water"},
                                                               {"DBEdSubstance", "Stearic acid"},
                                                               {"DBEdUser", "anna"}}));
    // Each edit is read-only. Typed text and Return leave it unchanged.
    for (dbwidgets::DbEdit* edit : edits) {
        const QString before = edit->text();
        EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
        QTest::keyClicks(edit, "Z");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text(), before) << edit->objectName().toStdString();
    }
    auto* comments = view.findChild<dbwidgets::DbMemo*>("DBMemoComments");
    comments->moveCursor(QTextCursor::End);
    QTest::keyClicks(comments, "Z");
    EXPECT_EQ(comments->toPlainText(), "note");
    // Typing into the comments memo changes nothing either, and the header table never enters
    // editing.
    EXPECT_FALSE(sets().TblOscExp.isEditing());
    // The next change of the set rewrites nothing of its header.
    action("PopDeletePoint")->trigger();
    sets().TblOscExp.refresh();
    view.close();
    const QVariantList header =
        rawQuery(set, "SELECT Name, User, Subphase, Substance1, Comments FROM OscExp")[0];
    EXPECT_EQ(header, QVariantList({"Alpha", "anna", "Water", "Stearic acid", "note"}));
}

TEST_F(Browser, DeletingTheLastRunDeletesTheHeaderAndKeepsFileAndRow) {
    const QString s10 = source(1, 10);
    const QString s20 = source(2, 20);
    start();
    const QString set = makeSet(20240301120000000LL, "Set", {s10, s20});
    // Runs are deleted one at a time. Each deletion asks once, with Yes and No, and leaves one run
    // and then none.
    for (int left : {1, 0}) {
        prompt.clear();
        prompt.answer(PromptButton::Yes);
        action("DeleteSrExperiment1")->trigger();
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].text, "Delete Selected Contact angle Experiment ? \nAll "
                                          "Calculated Results will also be deleted !");
        EXPECT_EQ(prompt.shown()[0].caption, "CONFIRM");
        EXPECT_EQ(prompt.shown()[0].buttons, PromptButton::Yes | PromptButton::No);
        EXPECT_EQ(sets().TblOscSrExp.recordCount(), left);
    }
    // With the last run gone, its data rows and the header are gone from the file. The file and
    // its index row stay, and Print turns off.
    EXPECT_EQ(rawQuery(set, "SELECT count(*) FROM OscRes")[0][0].toInt(), 0);
    EXPECT_EQ(rawQuery(set, "SELECT count(*) FROM OscExp")[0][0].toInt(), 0);
    EXPECT_EQ(indexRows(), 1);
    EXPECT_FALSE(action("Print1")->isEnabled());
}

TEST_F(Browser, DeletePointDeletesOneDataRowOnly) {
    const QString s10 = source(1, 10);
    const QString s20 = source(2, 20);
    start();
    const QString set = makeSet(20240301120000000LL, "Set", {s10, s20});
    // The run's G and the data row count are taken before the deletion. G must be unchanged
    // afterwards, so deleting a point does not recompute the run.
    const double g = sets().TblOscSrExp.value("G").toDouble();
    const int rows = sets().TblOscRes.recordCount();
    const int run = sets().TblOscSrExp.value("SourceExp_ID").toInt();
    action("PopDeletePoint")->trigger();
    EXPECT_EQ(sets().TblOscRes.recordCount(), rows - 1);
    EXPECT_DOUBLE_EQ(sets().TblOscSrExp.value("G").toDouble(), g);
    EXPECT_EQ(sets().TblOscSrExp.recordCount(), 2);
    // The current row, the run's first, is gone from the file; nothing was asked.
    EXPECT_TRUE(prompt.shown().empty());
    // The run's first row (Record_no 1) is gone, so the lowest remaining number is 2. The file
    // total is 300 + 400 - 1.
    EXPECT_EQ(rawQuery(set, QString("SELECT count(*), min(Record_no) FROM OscRes WHERE "
                                    "SourceExp_ID = %1")
                                .arg(run))[0],
              (QVariantList{rows - 1, 2}));
    EXPECT_EQ(rawQuery(set, "SELECT count(*) FROM OscRes")[0][0].toInt(), 300 + 400 - 1);
}

TEST_F(Browser, ImportCopiesANewSetIntoTheFolderAndRegistersIt) {
    const QString s = source(1, 10);
    start();
    const QString set = makeSet(20240301120000000LL, "Set", {s});
    // The copy outside has the same file name as the listed set.
    const QString outside = scratch("OSC20240301120000000.abs");
    ASSERT_TRUE(QFile::copy(set, outside));

    // A name the folder holds already: nothing at all.
    prompt.answerFile(outside);
    brw().ImportExperimentsClick();
    EXPECT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].kind, "open");
    EXPECT_EQ(prompt.shown()[0].caption, "Import to Browse Database");
    // The chooser starts in the sets' folder and offers the set files first.
    EXPECT_EQ(prompt.shown()[0].dir, oscDataPath());
    EXPECT_EQ(prompt.shown()[0].filter, "OSC ABS Format (OSC*.abs)|OSC*.ABS|All Files (*.*)|*.*");
    EXPECT_EQ(indexRows(), 1);

    // A file that holds no database: not copied, and the reason told.
    const QString garbage = scratch("OSC9.abs");
    // 2048 bytes of 'g' are not a database. The import names both paths and the reason, and no
    // copy is left in the folder.
    ASSERT_TRUE(fixtures::overwrite(garbage, QByteArray(2048, 'g')));
    prompt.clear();
    prompt.answerFile(garbage);
    brw().ImportExperimentsClick();
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[1].caption, "Import");
    EXPECT_EQ(prompt.shown()[1].text, garbage + " could not be copied to " + oscDataPath() +
                                          "OSC9.abs: file is not a database");
    EXPECT_FALSE(QFile::exists(oscDataPath() + "OSC9.abs"));
    EXPECT_EQ(indexRows(), 1);

    // A file without a set header: copied, refused.
    const QString empty = scratch("OSC1.abs");
    {
        db::Database d(QStringLiteral("Empty"), empty);
        d.create();
        d.createTable(lbdata::tableDef("OscSrExp"));
    }
    prompt.clear();
    prompt.answerFile(empty);
    brw().ImportExperimentsClick();
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[1].caption, "Import");
    EXPECT_EQ(prompt.shown()[1].text, "File add failed");
    EXPECT_EQ(indexRows(), 1);

    // The set removed from the browser and its file gone: imported again.
    prompt.clear();
    prompt.answer(PromptButton::Yes);
    brw().DeleteExperimentClick();
    ASSERT_FALSE(QFile::exists(set));
    prompt.clear();
    prompt.answerFile(outside);
    brw().ImportExperimentsClick();
    EXPECT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(QFile::exists(set));
    EXPECT_EQ(indexRows(), 1);
    EXPECT_EQ(brw().windowTitle(), " Browse Experiments, Current file: " + set);
    EXPECT_EQ(sets().TblOscSrExp.recordCount(), 1);
    // The search lists offer the imported set's entries, and so they do at the next start.
    const auto offered = [&] {
        QStringList texts;
        for (const char* box : {"CBUser", "CBSubphase", "CBSubstance"}) {
            const QComboBox* combo = child<QComboBox>(box);
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
        return texts;
    };
    EXPECT_EQ(offered(), QStringList({"anna", "Water", "Stearic acid"}));
    // The rebuilt windows offer the same entries, so the lists are read from stored data.
    windows.reset();
    start();
    EXPECT_EQ(offered(), QStringList({"anna", "Water", "Stearic acid"}));
}

TEST_F(Browser, ExportOfOneSetOverwritesReportsAFailureAndReopensTheSet) {
    const QString s = source(1, 10);
    start();
    const QString set = makeSet(20240301120000000LL, "Set", {s});
    const QString target = scratch("copy.abs");
    {
        // An existing target file must be overwritten, not refused.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    prompt.answerFile(target);
    brw().ExportExpClick();
    EXPECT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(prompt.shown()[0].kind, "save");
    EXPECT_EQ(prompt.shown()[0].caption, "Export Experiment");
    // The chooser proposes the set's own file.
    EXPECT_EQ(prompt.shown()[0].dir, set);
    EXPECT_EQ(prompt.shown()[0].filter, "LB ABS Format (OSC*.abs)|OSC*.ABS");
    EXPECT_EQ(rawQuery(target, "SELECT count(*) FROM OscSrExp")[0][0].toInt(), 1);
    EXPECT_TRUE(sets().TblOscExp.isActive());

    prompt.clear();
    // A target inside a folder that does not exist fails with an ERROR, and the set stays open
    // with its run.
    prompt.answerFile(scratch("missing/OSC.abs"));
    brw().ExportExpClick();
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[1].caption, "ERROR");
    EXPECT_TRUE(sets().dbLBOscData.isOpen());
    EXPECT_TRUE(sets().TblOscExp.isActive());
    EXPECT_EQ(sets().TblOscSrExp.recordCount(), 1);
}

// Sets another program is still writing, their rows in the log beside the file: Export
// Experiment and Import copy every row committed before they began, each copy sound and on its
// own.
TEST_F(Browser, ExportAndImportOfASetBeingWrittenCopyEveryCommittedRow) {
    const QString s = source(1, 10);
    start();
    const QString exported = makeSet(20240301120000000LL, "Exported", {s});
    const QString imported = makeSet(20240301130000000LL, "Imported", {s});
    const qint64 rows = rawQuery(exported, "SELECT count(*) FROM OscRes")[0][0].toLongLong();
    ASSERT_GT(rows, 0);
    // The second set leaves the folder and the index; a copy outside is written again.
    const QString outside = scratch(QFileInfo(imported).fileName());
    ASSERT_TRUE(QFile::copy(imported, outside));
    prompt.answer(PromptButton::Yes);
    brw().DeleteExperimentClick();
    ASSERT_FALSE(QFile::exists(imported));
    // The set is closed before the writers start on its file.
    sets().closeSetFile();
    test::RecordedFile writing = test::rerecording(exported, "OscRes", "Record_no");
    test::RecorderProcess writer(writing);
    test::RecorderProcess outsideWriter(test::rerecording(outside, "OscRes", "Record_no"));
    // Each writer keeps its rows in the "-wal" file beside the database, so a plain file copy
    // would miss them.
    ASSERT_TRUE(QFile::exists(exported + "-wal"));
    ASSERT_TRUE(QFile::exists(outside + "-wal"));

    const QString target = scratch("copy.abs");
    prompt.clear();
    prompt.answerFile(target);
    brw().ExportExpClick();
    EXPECT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
    // The copy must hold the original rows plus the writing.rows rows of the recording, in a file
    // that can be read on its own.
    EXPECT_EQ(test::rowsOfWholeCopy(target, "OscRes", "Record_no"), rows + writing.rows);

    prompt.clear();
    prompt.answerFile(outside);
    brw().ImportExperimentsClick();
    EXPECT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(indexRows(), 2);
    EXPECT_EQ(test::rowsOfWholeCopy(imported, "OscRes", "Record_no"), rows + writing.rows);
    // Both writers must stop cleanly after the copies were taken.
    EXPECT_TRUE(writer.stop());
    EXPECT_TRUE(outsideWriter.stop());
}

TEST_F(Browser, TheReportListsTheRunsByRisingFrequencyWithTheModuliChart) {
    const QString s10 = source(1, 10, "slow");
    const QString s20 = source(2, 20, "fast");
    start();
    const QString set = makeSet(20240301120000000LL, "Set", {s20, s10});
    // The loss modulus of the slow run apart from its other columns.
    sets().closeSetFile();
    // Giving the slow run a Gi of -12.5 lets its row be recognised in the report.
    execOn(set, "UPDATE OscSrExp SET Gi = -12.5 WHERE Frequency < 0.015");
    sets().OpenSetFile(set);
    const QString pdf = scratch("report.pdf");
    windows->OmbriskReport->writePdf(pdf);
    QProcess text;
    // pdftotext with -layout keeps each table row on one line of text. The test waits up to 30 s
    // for the conversion.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* s :
         {"Oscillating Barrier Measurement Report", "Experimental Setup", "Original Experiments",
          "A0 [mm2]", "ST0 [mN/m]", "|E|", "E'", "E''", "Phase", "E versus Frequency",
          "Frequency [Hz]", "Stearic acid", "Water", "Name :", "User :", "anna", "Date :"})
        EXPECT_TRUE(out.contains(s)) << s << "\n" << out.toStdString();
    EXPECT_LT(out.indexOf("slow"), out.indexOf("fast"));
    // The slow run's line runs from its name to the end of the line and must hold its Gi.
    const QString slow = out.mid(out.indexOf("slow")).section('\n', 0, 0);
    EXPECT_TRUE(slow.contains("-12.5")) << slow.toStdString();
}

// A printed line holding these texts whole and in order, apart by any spacing.
bool printedInOneLine(const QString& text, const QStringList& parts) {
    // Each part is escaped so its characters match literally. The parts are joined by spaces or
    // tabs only, so a row cannot be split across lines. (?m) makes ^ and $ match at every line, so
    // {"Name :", "Set"} matches "  Name :   Set" but not "Name :Settings".
    QStringList escaped;
    for (const QString& part : parts)
        escaped << QRegularExpression::escape(part);
    return text.contains(QRegularExpression(QStringLiteral("(?m)(^|\\s)") +
                                            escaped.join(QStringLiteral("[ \\t]+")) +
                                            QStringLiteral("(\\s|$)")));
}

// The set report prints every field in its place: the set's header, then the column titles over
// one row per run by rising frequency, each value of its own field; no text over another or off
// the printable area, whichever family a Linux machine gives "Arial".
TEST_F(Browser, TheReportPrintsEachFieldInItsPlaceClearOfTheOthersInEachFont) {
    const QString s10 = source(1, 10, "slow");
    const QString s20 = source(2, 20, "fast");
    start();
    const QString set = makeSet(20240301120000000LL, "Set", {s20, s10});
    // Every column of each run a value of its own.
    sets().closeSetFile();
    // At 10 mHz, Frequency × 1000 is 10, so the slow run shows 22000, 31.5, 520, 6.5, 211, 200,
    // -13.5 and 4.25; the fast run shows different values again. All nine values of a row are
    // distinct.
    execOn(set, "UPDATE OscSrExp SET Area_Mean = 21000 + 100 * Frequency * 1000, "
                "SP_Mean = 21.5 + Frequency * 1000, Area_Amplitude = 510 + Frequency * 1000, "
                "ST_Amplitude = 5.5 + Frequency * 100, G = 201 + Frequency * 1000, "
                "Gr = 190 + Frequency * 1000, Gi = -12.5 - Frequency * 100, "
                "Phase_Diff = 3.25 + Frequency * 100");
    sets().OpenSetFile(set);
    const db::Table& header = windows->DMGraph->TblOscExp;
    // The expected texts are formatted with db::displayText, using the table's own field
    // definition for each field.
    auto shown = [](const db::Table& table, const db::Record& record, const char* field) {
        return db::displayText(table.fields().at(table.fields().indexOf(QLatin1String(field))),
                               record.value(QLatin1String(field)));
    };
    QStringList setup;
    // setup keeps the values of the last header record. Exactly five texts are required
    // afterwards.
    header.forEachRecord([&](const db::Record& r) {
        setup = {shown(header, r, "Name"), shown(header, r, "User"), shown(header, r, "ExpDate"),
                 shown(header, r, "Subphase"), shown(header, r, "Substance1")};
    });
    ASSERT_EQ(setup.size(), 5);
    const QStringList titles = {"Name", "A0 [mm2]", "ST0 [mN/m]", "Aa [mm2]", "STa [mN/m]",
                                "|E|",  "E'",       "E''",        "Phase"};
    const char* const fields[] = {"Name", "Area_Mean", "SP_Mean", "Area_Amplitude", "ST_Amplitude",
                                  "G",    "Gr",        "Gi",      "Phase_Diff"};
    const db::Table& runs = windows->DMGraph->TblOscSrExp;
    std::vector<std::pair<double, QStringList>> rows;
    runs.forEachRecord([&](const db::Record& r) {
        QStringList values;
        for (const char* field : fields)
            values << shown(runs, r, field);
        rows.emplace_back(r.asDouble(QStringLiteral("Frequency")), values);
    });
    // The rows are sorted by frequency to match the report's order, which puts slow first.
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].second.value(0), "slow");
    // A row with no duplicate texts ensures that each expected value can be found in only one
    // place.
    ASSERT_EQ(rows[0].second.removeDuplicates(), 0) << rows[0].second.join(' ').toStdString();

    for (const QString& family : report::testing::arialStandIns()) {
        SCOPED_TRACE(family.toStdString());
        // For the scope of one round, "Arial" resolves to this family.
        const report::testing::StandInFont standIn(QStringLiteral("Arial"), family);
        const QString pdf = scratch("report.pdf");
        windows->OmbriskReport->writePdf(pdf);
        // An empty list means no printed text overlaps another.
        EXPECT_EQ(report::testing::overprints(windows->OmbriskReport->report(), pdf),
                  QStringList());
        // Printed in the stand-in: the report asks for "Arial".
        const QStringList fonts = report::testing::fontsOf(pdf);
        // The family name with its spaces removed must begin the name of a font embedded in the
        // PDF.
        EXPECT_FALSE(fonts.filter(QRegularExpression("^" + QString(family).remove(' '))).isEmpty())
            << fonts.join(", ").toStdString();

        const QString text = report::testing::pdftotext({QStringLiteral("-layout")}, pdf);
        // The expected lines are the header, the column titles and one line per run, each in order
        // on a single printed line.
        const QStringList lines[] = {
            {"Name :", setup[0], "User :", setup[1], "Date :", setup[2]},
            {"Subphase", "Substance"},
            {"Name :", setup[3], "Name :", setup[4]},
            titles,
            rows[0].second,
            rows[1].second,
        };
        for (const QStringList& line : lines)
            EXPECT_TRUE(printedInOneLine(text, line)) << line.join(" | ").toStdString() << "\n"
                                                      << text.toStdString();
        EXPECT_LT(text.indexOf("slow"), text.indexOf("fast"));
    }
}

TEST_F(Browser, SearchRegistersOnlyNewSetsAndOpensTheCurrentOne) {
    const QString s = source(1, 10);
    start();
    const QString listed = makeSet(20240301120000000LL, "Listed", {s});
    const QString fresh = makeSet(20240301130000000LL, "Fresh", {s});
    // Fresh leaves the index but keeps its file.
    sets().TblOscExpBrw.last();
    prompt.answer(PromptButton::Yes);
    brw().RemoveExperimentClick();
    ASSERT_EQ(indexRows(), 1);
    ASSERT_TRUE(QFile::exists(fresh));
    Q_UNUSED(listed);

    commonforms::TDlgSearchExp& dialog = *windows->DlgSearchExp;
    dialog.show();
    prompt.clear();
    // The directory answer goes to the "Add..." chooser. The search then runs recursively from the
    // program root.
    prompt.answerFile(lbdata::testing::programRoot());
    dialog.findChild<QPushButton*>("btAdd")->click();
    dialog.findChild<QCheckBox*>("cbRecursive")->setChecked(true);
    dialog.findChild<QPushButton*>("btStart")->click();
    ASSERT_EQ(prompt.shown().size(), 2u) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(prompt.shown()[0].kind, "directory");
    EXPECT_EQ(prompt.shown()[0].dir, oscDataPath()); // "Add..." starts in the sets' folder
    EXPECT_EQ(prompt.shown()[1].caption, "Report");
    // Only the unlisted set is added. The one already listed is not counted again.
    EXPECT_EQ(prompt.shown()[1].text, "1 new experiments Added");
    EXPECT_EQ(indexRows(), 2);
    // The LB file in MeasuredData matched no mask; the new set is current and open.
    EXPECT_EQ(brw().windowTitle(), " Browse Experiments, Current file: " + fresh);
    EXPECT_TRUE(sets().TblOscExp.isActive());
    dialog.close();
}

TEST_F(Browser, TheExportWindowDeletesTheOpenSetFileWithItsRow) {
    const QString s = source(1, 10);
    start();
    const QString a = makeSet(20240301120000000LL, "A", {s});
    const QString b = makeSet(20240301130000000LL, "B", {s});
    ASSERT_TRUE(sets().dbLBOscData.isOpen());
    commonforms::TFormExport& window = *windows->FormExport;
    window.show();
    // Both sets are selected even though one of them is open.
    window.SelectAll(true);
    ASSERT_EQ(window.CountSelected(), 2);
    // An export first: its folder chooser starts in the sets' folder.
    const QString folder = QString::fromStdString(test::scratchDir("exported").string());
    prompt.answerFile(folder);
    // Export asks for a folder starting in the sets' folder and copies both set files under their
    // own names.
    EXPECT_TRUE(window.ProcessSelected({0, 1}, commonforms::TFormExport::Export));
    ASSERT_EQ(prompt.shown().size(), 2u) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(prompt.shown()[0].kind, "directory");
    EXPECT_EQ(prompt.shown()[0].caption, "Export Experiments");
    EXPECT_EQ(prompt.shown()[0].dir, oscDataPath());
    EXPECT_EQ(prompt.shown()[1].text, "2 experiments exported successfully");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList({QFileInfo(a).fileName(), QFileInfo(b).fileName()}));
    window.SelectAll(true);
    ASSERT_EQ(window.CountSelected(), 2);
    // Delete removes both files, including the one that is open, and their rows.
    EXPECT_TRUE(window.ProcessSelected({0, 1}, commonforms::TFormExport::Delete));
    EXPECT_EQ(prompt.shown().back().text, "2 experiments deleted successfully");
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_EQ(indexRows(), 0);
}

TEST_F(Browser, ExportNeverReplacesAFileARecorderHolds) {
    const QString s = source(1, 10);
    start();
    makeSet(20240301120000000LL, "Set", {s});
    const QString target = fixtures::writeOscillationRun(
        osctest::referenceRun(osctest::runStart(30))); // an LB run being recorded
    const qint64 size = QFileInfo(target).size();
    test::Beacon ready;
    test::Beacon done;
    // The child process holds the target's lock, as a recording program would. It reports whether
    // it took the lock, then keeps it until told to finish.
    test::ForkedChild recorder([&] {
        db::FileLock lock(target);
        ready.send(lock.tryLock() ? 1 : 0);
        return done.receive() ? 0 : 1;
    });
    // Export starts only after the lock is held. It is released only once the export has returned.
    ASSERT_EQ(ready.receive(), 1);
    prompt.answerFile(target);
    brw().ExportExpClick();
    done.send(1);
    EXPECT_EQ(recorder.wait(), 0);
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[1].caption, "ERROR");
    EXPECT_TRUE(prompt.shown()[1].text.contains("recording program"));
    // The locked file keeps its size, and the set stays open.
    EXPECT_EQ(QFileInfo(target).size(), size);
    EXPECT_TRUE(sets().TblOscExp.isActive());
}

// A copy that fails on the way (a full disk; here a limit on the size of files this process
// writes) leaves the old file as it was, and no scratch file beside it.
TEST_F(Browser, AFailedExportLeavesTheOldFileAsItWasAndNoScratchFile) {
    const QString s = source(1, 10);
    start();
    const QString set = makeSet(20240301120000000LL, "Set", {s});
    const QString folder = QString::fromStdString(test::scratchDir("export").string());
    const QString target = folder + "/copy.abs";
    const QByteArray old("an older file");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const qint64 setSize = QFileInfo(set).size();
    // The set must be more than four times the old file's size, so the limit of half the set is
    // more than twice the old file's length.
    ASSERT_GT(setSize, 4 * old.size());
    prompt.answerFile(target);
    {
        // While this object exists, a file this process writes cannot grow past half the set's
        // size, so the copy fails part way.
        const test::FileSizeLimit full(setSize / 2);
        action("ExportExp1")->trigger();
    }
    EXPECT_EQ(fixtures::bytesOf(target), old);
    // The folder, hidden files included, holds only the old target, so no partial copy is left
    // behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"copy.abs"}));
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(prompt.shown().back().caption, "ERROR");
    // The message names the set, the target and a reason after the colon.
    EXPECT_TRUE(prompt.messages()[0].startsWith(set + " could not be copied to " + target + ": "))
        << prompt.messages()[0].toStdString();
    EXPECT_TRUE(sets().TblOscExp.isActive());
    EXPECT_EQ(sets().TblOscSrExp.recordCount(), 1);
}

// The set index and the LB index this program has open are never replaced: one message names
// the file, and the browser still lists its set.
TEST_F(Browser, ExportNeverReplacesAnIndexTheProgramHasOpen) {
    const QString s = source(1, 10);
    start();
    makeSet(20240301120000000LL, "Set", {s});
    // Each index in turn is offered as the export target. Its bytes must stay the same, and only
    // one message appears.
    for (const QString& index : {lbdata::testing::commonDataPath() + "LBOscExpBrowse.abs",
                                 lbdata::testing::commonDataPath() + "LBExpBrowse.abs"}) {
        SCOPED_TRACE(index.toStdString());
        const QByteArray before = fixtures::bytesOf(index);
        prompt.clear();
        prompt.answerFile(index);
        action("ExportExp1")->trigger();
        ASSERT_EQ(prompt.messages().size(), 1);
        EXPECT_EQ(prompt.shown().back().caption, "ERROR");
        EXPECT_EQ(prompt.messages()[0], index + " is open in this program: it was not replaced");
        EXPECT_EQ(fixtures::bytesOf(index), before);
    }
    // The set is still listed and open after both refusals.
    EXPECT_EQ(indexRows(), 1);
    EXPECT_TRUE(sets().TblOscExp.isActive());
}
