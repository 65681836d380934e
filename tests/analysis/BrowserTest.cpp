// The browser's main window on real experiment files and a real index: the search fields and
// kind buttons, sorting, loading, the graph builder, import, copy, the clipboard, the dipping
// parameter view and the deletions.

#include "analysis/browser/QuorlanBrowseWindows.h"
#include "analysis/data/ClipboardText.h"
#include "lbcontrol/data/ProgramId.h"
#include "platform/chart/Chart.h"
#include "platform/db/FileLock.h"
#include "platform/dbwidgets/DbNavigator.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/analysis/FormChild.h"
#include "tests/analysis/RunCommand.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/RecorderProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WholeCopy.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>

using namespace qdx;
using qdx::analysisbrowser::QuorlanBrowseWindows;
using qdx::analysisbrowser::TFormBrw;
using qdx::test::child;

namespace {

// Two experiment ids one apart. Tests also use kSecond + 1 and kFirst + n, so kFirst + 1 is the
// same id as kSecond and one test never uses both forms.
constexpr qint64 kFirst = 20240101000000001LL;
constexpr qint64 kSecond = 20240101000000002LL;

// Rows of an isotherm: Balance0 -0.0001 x (1 + i) N, the other balance a quarter of that, the
// barrier at 0.1 + 0.001 i m.
fixtures::Rows isotherm(int rows) {
    // With rows of zero, the table still gets its six fields but holds no record, which is how
    // addExperiment leaves trough 2 empty by default.
    fixtures::Rows r;
    r.fields = {"Status", "Record_no", "Time", "Balance0", "Balance1", "Barrier"};
    // Row i = 2, for example, holds Record_no 3, Time 2.0, Balance0 -0.0003, Balance1 -0.000075
    // and Barrier 0.102. Status is 1 on every row; the clipboard test changes it to 2 to put rows
    // after the target.
    for (int i = 0; i < rows; ++i)
        r.rows.push_back(
            {1, i + 1, double(i), -0.0001 * (1 + i), -0.000025 * (1 + i), 0.1 + 0.001 * i});
    return r;
}

// The items of a list, in its order.
QStringList listed(const QComboBox* box) {
    // Reads every item's text, empty ones included, so an empty pick-list entry shows up as "" in
    // the compared list.
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Each test writes its experiment files first, then open() builds the windows that read the index
// of them. The prompt member takes the scripted answers and records every box shown.
class Browser : public ::testing::Test {
protected:
    void SetUp() override { lbdata::testing::installCommonData(); }

    // A dipping run of two records in one layer, with its parameters.
    QString addDipping(qint64 id, int program, fixtures::Values dipPar = {},
                       fixtures::Values altPar = {}) {
        fixtures::ExperimentContent content;
        content.exp = {{"Exp_ID", id}, {"Program_ID", program}};
        content.dipPar = dipPar;
        content.dipPar.emplace_back("Trough", 1);
        content.altPar = altPar;
        // An alternate-dipping run given no alternate parameters still gets Method_ID 0, so the
        // dipping parameter view has a method to pick its page by; the parameter test expects
        // "Manual" for it.
        if (program == lbdata::kAlternateDippingProgram && altPar.empty())
            content.altPar = {{"Method_ID", 0}};
        content.dipLay.fields = {"LayerNo", "Direction", "LowerLimit", "Trough", "BarrierStart"};
        content.dipLay.rows = {{0, false, -30.0, 1, 0.1}};
        content.dipRes.fields = {"LayerNo", "Record_no", "Time", "Layer", "Depth_mm", "Barrier0"};
        // One layer, number 0, going down, with two records at depths -1 and -2 mm and the barrier
        // at 0.1 in both.
        content.dipRes.rows = {{0, 1, 0.0, 0.5, -1.0, 0.1}, {0, 2, 1.0, 0.5, -2.0, 0.1}};
        return fixtures::writeControlProgramFile(content);
    }

    // Returns the written file's path. Exp_ID is appended to the caller's fields. Trough 1 gets
    // three isotherm rows by default and trough 2 none, which leaves trough 2's page hidden after
    // a load.
    QString addExperiment(qint64 id, fixtures::Values exp = {}, int tr0Rows = 3, int tr1Rows = 0) {
        fixtures::ExperimentContent content;
        exp.emplace_back("Exp_ID", id);
        content.exp = exp;
        content.tr0Res = isotherm(tr0Rows);
        content.tr1Res = isotherm(tr1Rows);
        return fixtures::writeControlProgramFile(content);
    }

    // emplace destroys any earlier window set before building the new one. A test that calls
    // open() again in a loop therefore gets windows that read the index and files as they now
    // stand. FormShow is called, not show(), so tests that need real geometry call form().show()
    // themselves.
    void open() {
        windows.emplace();
        form().FormShow();
    }
    // Both accessors dereference the optional and are valid only after open().
    TFormBrw& form() { return *windows->FormBrw; }
    analysisdata::TDMExp& dm() { return *windows->DMExp; }

    // A field of the index rows the browser shows, in its order.
    QStringList shown(const char* field) {
        // Walks TblExpBrw, the index rows the search fields let through, so the size of the result
        // counts the rows the current filters show.
        QStringList values;
        dm().TblExpBrw.forEachRecord(
            [&](const db::Record& r) { values << r.asString(QLatin1String(field)); });
        return values;
    }

    void load(qint64 id) {
        // A fatal assertion in a void helper ends only the helper; the calling test goes on with
        // whatever experiment was loaded before.
        ASSERT_TRUE(dm().TblExpBrw.locate("Exp_ID", id));
        form().DBGExpDblClick();
    }

    // Page indices as the tests use them: 0 is trough 1, 1 is trough 2, 2 is the dipping results
    // and 3 is the dipping data.
    void setPage(int page) { child<QTabWidget>(form(), "PGCData")->setCurrentIndex(page); }

    // A click on an index-grid column's title, as the operator sorts.
    void clickTitle(int column) {
        // The click lands at the middle of the column's section in the header viewport's
        // coordinates. These only mean something once the form is shown, so the sorting tests call
        // form().show() first.
        QHeaderView* titles = child<QTableView>(form(), "DBGExp")->horizontalHeader();
        QTest::mouseClick(
            titles->viewport(), Qt::LeftButton, {},
            QPoint(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2,
                   titles->height() / 2));
    }

    // curves() is the graph window's buffer that the browser fills, and chart() is what is drawn
    // from it. Tests check both, since a buffer could hold curves the chart never got.
    analysisforms::GraphCurves& curves() { return windows->FormGraph->CurveBuffer; }
    chart::Chart& chart() { return *windows->FormGraph->PESGraph1; }

    QStringList tablesOf(const QString& file) {
        QStringList names;
        // Reads sqlite_master, so a table dropped from the file is reported as missing rather than
        // as empty.
        for (const QVariantList& row : lbdata::testing::rawQuery(
                 file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
            names << row[0].toString();
        return names;
    }

    // Declared before windows, so it is destroyed after them. The answers queued with answer() and
    // answerFile() are taken in the order the boxes come up.
    ScriptedPrompt prompt;
    std::optional<QuorlanBrowseWindows> windows;
};

TEST_F(Browser, UserFieldFindsUsersBeginningWithItIgnoringCase) {
    // "ab" begins "Abel" and "abc" once case is ignored; "Cab" holds it only after its first
    // letter and stays out.
    addExperiment(kFirst, {{"User", "Abel"}});
    addExperiment(kSecond, {{"User", "abc"}});
    addExperiment(kSecond + 1, {{"User", "Cab"}});
    open();
    child<QComboBox>(form(), "CBUser")->setEditText("ab");
    EXPECT_EQ(shown("User"), QStringList({"Abel", "abc"}));
    child<QComboBox>(form(), "CBUser")->setEditText("");
    EXPECT_EQ(shown("User").size(), 3);
}

// Each experiment holds "Tab" in one of the three fields only, so a box reading another's field
// finds the wrong one.
TEST_F(Browser, SubphaseAndSubstanceFieldsFindTheTextAnywhereMatchingCase) {
    addExperiment(kFirst, {{"Subphase", "Tab"}, {"Substance1", "AB"}, {"Substance2", "AB"}});
    addExperiment(kSecond, {{"Subphase", "AB"}, {"Substance1", "Tab"}, {"Substance2", "AB"}});
    addExperiment(kSecond + 1, {{"Subphase", "AB"}, {"Substance1", "AB"}, {"Substance2", "Tab"}});
    open();
    const struct {
        const char* box;
        qint64 found;
    } cases[] = {{"CBSubphase", kFirst}, {"CBSubstance1", kSecond}, {"CBSubstance2", kSecond + 1}};
    for (const auto& c : cases) {
        QComboBox* box = child<QComboBox>(form(), c.box);
        box->setEditText("ab");
        EXPECT_EQ(shown("Exp_ID"), QStringList({QString::number(c.found)})) << c.box;
        // The box is cleared so that the next case filters by one field only.
        box->setEditText("");
    }
}

TEST_F(Browser, NameFieldFindsNamesBeginningWithItIgnoringCase) {
    addExperiment(kFirst, {{"Name", "Stearic"}});
    addExperiment(kSecond, {{"Name", "Oleic stearic"}});
    open();
    // "STE" begins "Stearic" ignoring case. "Oleic stearic" holds it only in the middle and is
    // left out, unlike the anywhere-match of the subphase and substance boxes.
    child<QLineEdit>(form(), "EdName")->setText("STE");
    EXPECT_EQ(shown("Name"), QStringList({"Stearic"}));
}

TEST_F(Browser, KindButtonsSelectByProgramAndOnlyShowAllListsTroughMonitorRuns) {
    addExperiment(kFirst, {{"Program_ID", lbdata::kIsothermProgram}});
    addExperiment(kFirst + 1, {{"Program_ID", lbdata::kDippingProgram}});
    addExperiment(kFirst + 2, {{"Program_ID", lbdata::kAlternateDippingProgram}});
    // A trough monitor's file, written by its own writer. Its run shows Program_ID -1 in the
    // index, as the "show all" check expects.
    fixtures::ExperimentContent monitor;
    monitor.exp = {{"Exp_ID", kFirst + 3}};
    monitor.tr0Res = isotherm(2);
    fixtures::writeTroughMonitorFile(monitor);
    open();
    // Sorted as strings, since the order is not what is tested here; "-1" sorts before "0".
    const auto programs = [this] {
        QStringList ids = shown("Program_ID");
        ids.sort();
        return ids;
    };
    // Iso shows the isotherm only, Dip shows both dipping programs, and All adds the trough
    // monitor's run on top of the three.
    child<QRadioButton>(form(), "RBShowIso")->click();
    EXPECT_EQ(programs(), QStringList({"0"}));
    child<QRadioButton>(form(), "RBShowDip")->click();
    EXPECT_EQ(programs(), QStringList({"1", "2"}));
    child<QRadioButton>(form(), "RBShowAll")->click();
    EXPECT_EQ(programs(), QStringList({"-1", "0", "1", "2"}));
}

// Each list of its own field, an empty value once among the others.
TEST_F(Browser, PickListsHoldEachValueOnceSorted) {
    // Only the first experiment sets Substance2, so CBSubstance2 holds an empty entry sorted
    // before "Oleic acid". Both experiments use Substance1 "B", which is listed once.
    addExperiment(kFirst, {{"User", "zoe"},
                           {"Substance1", "B"},
                           {"Substance2", "Oleic acid"},
                           {"Subphase", "Water"}});
    addExperiment(kSecond, {{"User", "anna"}, {"Substance1", "B"}, {"Subphase", "Brine"}});
    open();
    QComboBox* users = child<QComboBox>(form(), "CBUser");
    const std::pair<const char*, QStringList> lists[] = {
        {"CBUser", {"anna", "zoe"}},
        {"CBSubstance1", {"B"}},
        {"CBSubstance2", {"", "Oleic acid"}},
        {"CBSubphase", {"Brine", "Water"}},
    };
    for (const auto& [box, items] : lists)
        EXPECT_EQ(listed(child<QComboBox>(form(), box)), items) << box;
    // The lists are filled without choosing an item, so no filter is active when the browser
    // opens.
    EXPECT_TRUE(users->currentText().isEmpty());

    // After a search the lists are made anew, each value still once, and the filter typed
    // before is gone with its text.
    users->setEditText("zo");
    ASSERT_EQ(shown("User"), QStringList({"zoe"}));
    // The answer closes the search dialog as soon as MnuSearch opens it, so the trigger returns.
    // The user list then holds both users again, not only "zoe" and not each one twice.
    const qdx::test::ModalAnswer closeSearch([this](QWidget&) { windows->DlgSearchExp->close(); },
                                             windows->DlgSearchExp.get());
    form().findChild<QAction*>("MnuSearch")->trigger();
    EXPECT_EQ(users->count(), 2);
    EXPECT_EQ(child<QComboBox>(form(), "CBSubstance1")->count(), 1);
    EXPECT_TRUE(users->currentText().isEmpty());
    EXPECT_EQ(shown("User").size(), 2);
}

TEST_F(Browser, SortingByAnIndexTheFileLacksShowsTheErrorAndKeepsTheOrder) {
    addExperiment(kFirst, {{"Name", "b"}, {"Subphase", "y"}});
    addExperiment(kSecond, {{"Name", "a"}, {"Subphase", "x"}});
    open();
    // Shown so that the header sections have the geometry clickTitle needs.
    form().show();
    clickTitle(0); // Name
    EXPECT_EQ(shown("Name"), QStringList({"a", "b"}));
    // The control program made this index file: it has no subphase index.
    clickTitle(5); // Subphase
    // Exactly one message, naming the missing index. The rows stay in the Name order set just
    // before, and DSExpBrw is enabled again after the failed switch.
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages()[0].contains("IxBySubphase"));
    EXPECT_EQ(shown("Name"), QStringList({"a", "b"}));
    EXPECT_TRUE(dm().DSExpBrw.isEnabled());
}

// Each sortable column orders the rows by its own index, each to an order of its own; the second
// substance has no index and keeps the order, saying nothing.
TEST_F(Browser, EachTitleSortsByItsOwnIndex) {
    // Traced orders: by User, anna(b), mia(c), zoe(a) gives b c a. By date, 45100.75 < 45200.25 <
    // 45300.5 gives c a b. By Substance1, Capric, Lauric, Oleic gives c b a. Name comes back to a
    // b c just before column 4, so the second substance's kept order is told apart from a fresh
    // sort.
    addExperiment(kFirst,
                  {{"Name", "a"}, {"User", "zoe"}, {"ExpDate", 45200.25}, {"Substance1", "Oleic"}});
    addExperiment(
        kSecond, {{"Name", "b"}, {"User", "anna"}, {"ExpDate", 45300.5}, {"Substance1", "Lauric"}});
    addExperiment(
        kSecond + 1,
        {{"Name", "c"}, {"User", "mia"}, {"ExpDate", 45100.75}, {"Substance1", "Capric"}});
    open();
    form().show();
    const std::pair<int, QStringList> sorts[] = {{1, {"b", "c", "a"}},
                                                 {2, {"c", "a", "b"}},
                                                 {3, {"c", "b", "a"}},
                                                 {0, {"a", "b", "c"}},
                                                 {4, {"a", "b", "c"}}};
    for (const auto& [column, names] : sorts) {
        clickTitle(column);
        EXPECT_EQ(shown("Name"), names) << column;
    }
    // No box at all, the unindexed second substance included.
    EXPECT_TRUE(prompt.shown().empty());
}

// What a load offers, each command by its own control; moving on takes the experiment's away.
TEST_F(Browser, LoadingEnablesTheViewsAndMovingOnClosesThem) {
    const QString file = addExperiment(kFirst);
    addExperiment(kSecond);
    open();
    // A name is looked up first as a tool button, then as a menu, then as an action, so each name
    // in the lists below is checked by the widget that carries it.
    const auto enabled = [this](const char* name) {
        if (auto* button = form().findChild<QToolButton*>(name))
            return button->isEnabled();
        if (auto* menu = form().findChild<QMenu*>(name))
            return menu->isEnabled();
        return form().findChild<QAction*>(name)->isEnabled();
    };
    const char* const tools[] = {"SBPrint", "SBCalc", "SBViewExpSetup", "SBGraph",
                                 "SBCopyToClipBoard"};
    // Before any load, every data tool is disabled.
    for (const char* tool : tools)
        EXPECT_FALSE(enabled(tool)) << tool;
    EXPECT_EQ(child<QTabWidget>(form(), "PGCData")->currentIndex(), 0) << "trough 1's page first";
    load(kFirst);
    // The title becomes the loaded file's path.
    EXPECT_EQ(form().windowTitle(), file);
    const char* const offered[] = {"MnuView",           "MnuExpSetup",       "SBViewExpSetup",
                                   "MnuPrint",          "SBPrint",           "MnuMakeCopy",
                                   "PMMakeCopy",        "SBGraph",           "SBCalc",
                                   "MnuGraph",          "PMGraph",           "MnuCopyToClipBoard",
                                   "PMCopyToClipBoard", "SBCopyToClipBoard", "MnuDeleteRecord",
                                   "PMDelRes",          "PMGraphToCalc",     "MnuDeleteExp",
                                   "PMDeleteExp"};
    for (const char* name : offered)
        EXPECT_TRUE(enabled(name)) << name;
    // Only the trough-1 page has rows.
    EXPECT_TRUE(child<QTabWidget>(form(), "PGCData")->isTabVisible(0));
    // Trough 2 has no rows and the experiment no dipping tables, so the other three pages are
    // hidden.
    for (int page : {1, 2, 3})
        EXPECT_FALSE(child<QTabWidget>(form(), "PGCData")->isTabVisible(page)) << page;

    // locate only moves the index cursor, with no double click. The title and commands still go
    // back, so moving on drops the loaded experiment.
    ASSERT_TRUE(dm().TblExpBrw.locate("Exp_ID", kSecond));
    EXPECT_EQ(form().windowTitle(), " Browse LB Experiments");
    const char* const withdrawn[] = {"MnuView",           "MnuExpSetup",       "SBViewExpSetup",
                                     "MnuPrint",          "SBPrint",           "MnuMakeCopy",
                                     "PMMakeCopy",        "SBGraph",           "SBCalc",
                                     "MnuGraph",          "PMGraph",           "MnuCopyToClipBoard",
                                     "PMCopyToClipBoard", "SBCopyToClipBoard", "PMAddToGraph"};
    for (const char* name : withdrawn)
        EXPECT_FALSE(enabled(name)) << name;
}

// A file of fewer than two bytes holds no experiment, no more than one of garbage does: a double
// click on its row says so in the same words, and the browser stays without data.
TEST_F(Browser, LoadingAFileThatHoldsNoExperimentSaysSoWhateverItsSize) {
    const QString file = addExperiment(kFirst);
    // Each case overwrites the same registered file. open() rebuilds the windows, so every case
    // starts with nothing loaded.
    for (const auto& c : fixtures::contentsWithoutADatabase()) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fixtures::overwrite(file, c.bytes));
        open();
        form().show();
        // Cleared after open() so that only the double click's box is counted.
        prompt.clear();
        auto* grid = child<QTableView>(form(), "DBGExp");
        const QRect row = grid->visualRect(grid->model()->index(0, 0));
        // The row is chosen first, as the first click of a double click does.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row.center());
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].caption, QApplication::applicationDisplayName());
        EXPECT_EQ(prompt.shown()[0].text,
                  "Cannot open database " + file + ": file is not a database");
        EXPECT_EQ(form().windowTitle(), " Browse LB Experiments");
        EXPECT_FALSE(child<QToolButton>(form(), "SBGraph")->isEnabled());
        EXPECT_FALSE(form().findChild<QAction*>("MnuDeleteExp")->isEnabled());
        EXPECT_FALSE(form().PMDeleteExp->isEnabled());
        EXPECT_TRUE(dm().TblExp.isEmpty());
        // The file's bytes are unchanged, so the failed open writes nothing into it.
        EXPECT_EQ(fixtures::bytesOf(file), c.bytes);
    }
}

TEST_F(Browser, DefaultAxesDrawPressureOverArea) {
    // Five rows on trough 1 and none on trough 2.
    addExperiment(kFirst, {}, 5);
    open();
    load(kFirst);
    // The default axes are Area [cm²] over SP [mN/m]. The subtitle is the experiment's Name, which
    // the fixture defaults to "Stearic".
    form().PMGraph->trigger();
    EXPECT_EQ(chart().title(), "Surface pressure versus Trough area");
    EXPECT_EQ(chart().axisLabel(chart::Axis::X), "Area [cm²]");
    EXPECT_EQ(chart().axisLabel(chart::Axis::Y), "SP [mN/m]");
    EXPECT_EQ(chart().subtitle(), "Stearic");
    ASSERT_EQ(curves().curveCount(), 1);
    EXPECT_EQ(curves().pointCount(), 5);
    ASSERT_EQ(chart().pointCount(0), 5);
    // Once a graph of the current axes is shown, adding to it is offered.
    EXPECT_TRUE(form().PMAddToGraph->isEnabled());
    // Each point is its record's values; then the molecular area as X.
    const auto pointsAre = [&](const char* x, const char* y) {
        for (int i = 0; i < 5; ++i) {
            const db::Record r = dm().TblTr0Res.recordAt(i);
            EXPECT_DOUBLE_EQ(chart().point(0, i).x(), r.asDouble(x)) << x << i;
            EXPECT_DOUBLE_EQ(chart().point(0, i).y(), r.asDouble(y)) << y << i;
        }
    };
    pointsAre("Trough_area_cm", "Surface_pressure0");
    // Index 6 of the isotherm list is "Mma [Å²]", read from Mma_A. GraphClick redraws with the new
    // X.
    child<QComboBox>(form(), "CBXAxis")->setCurrentIndex(6);
    form().GraphClick();
    EXPECT_EQ(chart().axisLabel(chart::Axis::X), "Mma [Å²]");
    ASSERT_EQ(chart().pointCount(0), 5);
    pointsAre("Mma_A", "Surface_pressure0");
}

// Balance0 falls 0.1 N per metre of barrier, the other balance a quarter of that: at the middle
// record (16650 mm²) each trough's curve comes from its own balance and wetted length.
TEST_F(Browser, EachTroughsCompressibilityCurveComesFromItsOwnBalance) {
    // The second balance is given a wetted length of 19.62; trough 1's expectations divide by
    // 39.24. Traced: 16650 x 100 / (75 x 39.24) = 1665000 / 2943 ≈ 565.75, and 16650 x 25 / (75 x
    // 19.62) = 416250 / 1471.5 ≈ 282.87. The integer products are exact before the division in
    // double.
    addExperiment(kFirst, {{"Bal1Wetted_length", 19.62}}, 5, 5);
    open();
    load(kFirst);
    const struct Trough {
        int page;
        const char* y;
        double middle; // mN/m
    } troughs[] = {
        {0, "CBYAxis", 16650 * 100 / (75 * 39.24)},
        {1, "CBYAxis2", 16650 * 25 / (75 * 19.62)},
    };
    for (const Trough& t : troughs) {
        SCOPED_TRACE(t.page);
        setPage(t.page);
        // Index 14 is "1/ß [mN/m]", read from InvCompressibility. GraphClick draws the current
        // page's trough.
        child<QComboBox>(form(), t.y)->setCurrentIndex(14);
        form().GraphClick();
        EXPECT_EQ(chart().axisLabel(chart::Axis::Y), "1/ß [mN/m]");
        ASSERT_EQ(curves().pointCount(), 5);
        const std::vector<double>& y = curves().curve(0).y;
        EXPECT_NEAR(y[2], t.middle, 1e-6);
        // Only the middle one of the five records gets a value; records 0, 1, 3 and 4 must come
        // out as kNullValue rather than as zero.
        for (size_t i : {0, 1, 3, 4})
            EXPECT_EQ(y[i], chart::kNullValue) << i;
    }
}

// "Dipping Data" draws every layer's records one after the other and leaves the current layer
// as it was; "Dipping Results" draws the layers. A new axis there waits for the next graph.
TEST_F(Browser, DippingGraphsDrawEveryLayersRecordsAndTheLayers) {
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kFirst}, {"Program_ID", lbdata::kDippingProgram}};
    content.dipPar = {{"Trough", 1}};
    content.dipLay.fields = {"LayerNo", "Direction",    "LowerLimit",
                             "Trough",  "BarrierStart", "TotalTR"};
    // Two layers of trough 1 with Total TR 0.9 and 0.8, each with two records.
    content.dipLay.rows = {{0, false, -30.0, 1, 0.1, 0.9}, {1, true, -30.0, 1, 0.098, 0.8}};
    content.dipRes.fields = {"LayerNo", "Record_no", "Time", "Layer", "Depth_mm", "Barrier0"};
    content.dipRes.rows = {{0, 1, 1.0, 0.25, 5.0, 0.1},
                           {0, 2, 2.0, 0.5, 10.0, 0.1},
                           {1, 3, 3.0, 1.25, 15.0, 0.099},
                           {1, 4, 4.0, 1.5, 20.0, 0.098}};
    fixtures::writeControlProgramFile(content);
    open();
    load(kFirst);
    // Layer 1 is made current before drawing, so the test can see that drawing every layer's
    // records puts the cursor back where it was.
    dm().TblDipLay.moveTo(1);

    setPage(3);
    child<QComboBox>(form(), "CBDYAxis")->setCurrentIndex(7);  // Depth [mm]
    child<QComboBox>(form(), "CBDY2Axis")->setCurrentIndex(0); // Time [s]
    form().PMGraph->trigger();
    EXPECT_EQ(chart().title(), "Immersion depth and Time versus Layer");
    ASSERT_EQ(curves().curveCount(), 2);
    ASSERT_EQ(curves().pointCount(), 4);
    // X is the default "Layer No" item, read from the Layer column of all four records across both
    // layers: 0.25 and 0.5 from layer 0, 1.25 and 1.5 from layer 1. Depth is 5 x (1 + i) and Time
    // is 1 + i.
    for (size_t i = 0; i < 4; ++i) {
        const double x[] = {0.25, 0.5, 1.25, 1.5};
        EXPECT_DOUBLE_EQ(curves().curve(0).x[i], x[i]) << i;
        EXPECT_DOUBLE_EQ(curves().curve(0).y[i], 5.0 * (1 + i)) << i;
        EXPECT_DOUBLE_EQ(curves().curve(1).y[i], 1.0 + i) << i;
    }
    EXPECT_EQ(dm().TblDipLay.recNo(), 1);
    EXPECT_TRUE(form().PMAddToGraph->isEnabled());
    // Drawing again from layer 0 leaves the cursor at 0, so the graph restores whichever layer was
    // current.
    dm().TblDipLay.moveTo(0);
    form().PMGraph->trigger();
    EXPECT_EQ(dm().TblDipLay.recNo(), 0);
    QComboBox* x = child<QComboBox>(form(), "CBDXAxis");
    x->setCurrentIndex(0);
    // setCurrentIndex does not emit activated in Qt, so the signal is emitted by hand, as a user's
    // choice would emit it. Time on X no longer matches the shown graph, so adding is withdrawn.
    emit x->activated(0);
    EXPECT_FALSE(form().PMAddToGraph->isEnabled());

    setPage(2);
    // On page 2, X reads LayerNoCalc, so layers 0 and 1 draw at 1 and 2. Y is each layer's Total
    // TR.
    form().PMGraph->trigger();
    EXPECT_EQ(chart().title(), "Total TR versus Layer No");
    ASSERT_EQ(curves().curveCount(), 1);
    ASSERT_EQ(curves().pointCount(), 2);
    EXPECT_EQ(curves().curve(0).x, (std::vector<double>{1, 2}));
    EXPECT_EQ(curves().curve(0).y, (std::vector<double>{0.9, 0.8}));
    QComboBox* y = child<QComboBox>(form(), "CBDRYAxis");
    // Index 2 is "BrrStartPos [mm]"; a new Y on this page likewise withdraws adding.
    y->setCurrentIndex(2);
    emit y->activated(2);
    EXPECT_FALSE(form().PMAddToGraph->isEnabled());
}

TEST_F(Browser, AddingToNoGraphStartsOne) {
    addExperiment(kFirst, {}, 4);
    open();
    load(kFirst);
    EXPECT_FALSE(form().PMAddToGraph->isEnabled()); // no graph is shown yet
    // Called directly although the action is disabled: with no graph, it starts one with a single
    // curve and the experiment's name as subtitle.
    form().AddToGraphClick();
    ASSERT_EQ(curves().curveCount(), 1);
    EXPECT_EQ(chart().subtitle(), "Stearic");
}

TEST_F(Browser, ASecondAxisAddsItsTitleAndACurveOnTheRight) {
    addExperiment(kFirst, {}, 4);
    open();
    load(kFirst);
    // Index 12 is "Mass [mg]", so the graph gets a second curve on the right axis and "and Mass"
    // in its title.
    child<QComboBox>(form(), "CBY2Axis")->setCurrentIndex(12);
    form().GraphClick();
    EXPECT_EQ(chart().title(), "Surface pressure and Mass versus Trough area");
    EXPECT_EQ(chart().axisLabel(chart::Axis::Y2), "Mass [mg]");
    ASSERT_EQ(curves().curveCount(), 2);
    EXPECT_EQ(curves().curve(1).axis, chart::Axis::Y2);
    EXPECT_EQ(curves().curve(0).label, "Surface pressure");
    EXPECT_EQ(curves().curve(1).label, "Mass");
    // Both curves over the same area, the pressure over 39.24 mm and the mass of the trough's own
    // balance; then the other balance's mass.
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(curves().curve(c).x[size_t(i)], 168 - 0.75 * i, 1e-9) << c << i;
        EXPECT_NEAR(curves().curve(0).y[size_t(i)], 100.0 * (1 + i) / 39.24, 1e-9) << i;
        EXPECT_NEAR(curves().curve(1).y[size_t(i)], -100 * (1 + i) / 9.81, 1e-3) << i;
    }
    // Index 13 is "Mass2 [mg]", read from the other balance at a quarter of Balance0; at i = 0
    // that is -25 / 9.81 ≈ -2.548 mg.
    child<QComboBox>(form(), "CBY2Axis")->setCurrentIndex(13);
    form().GraphClick();
    EXPECT_EQ(chart().axisLabel(chart::Axis::Y2), "Mass2 [mg]");
    ASSERT_EQ(curves().curveCount(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(curves().curve(1).y[size_t(i)], -25 * (1 + i) / 9.81, 1e-3) << i;
}

TEST_F(Browser, AddingTheSamePageTwiceAddsNothingButTheOtherTroughIsAdded) {
    addExperiment(kFirst, {}, 4, 6);
    open();
    load(kFirst);
    // Both troughs' Y2 lists are set to Mass, so trough 2's axes match the graph that trough 1
    // draws.
    child<QComboBox>(form(), "CBY2Axis")->setCurrentIndex(12);
    child<QComboBox>(form(), "CBY2Axis2")->setCurrentIndex(12);
    form().GraphClick();
    // Page 0 is added a second time and the curve count stays 2, so the same page is never added
    // twice.
    form().PMAddToGraph->trigger();
    EXPECT_EQ(curves().curveCount(), 2);
    setPage(1);
    EXPECT_TRUE(form().PMAddToGraph->isEnabled()); // between the isotherm pages
    // Trough 2 brings its two curves and six points. Trough 1's curves are padded to six points
    // with kNullValue. Each label becomes the experiment's name and column, and the subtitle is
    // cleared.
    form().PMAddToGraph->trigger();
    ASSERT_EQ(curves().curveCount(), 4);
    EXPECT_EQ(curves().pointCount(), 6); // grown to the longer table
    EXPECT_EQ(curves().curve(0).y[5], chart::kNullValue);
    EXPECT_EQ(curves().curve(0).label, "Stearic/Surface pressure");
    EXPECT_EQ(curves().curve(1).label, "Stearic/Mass");
    EXPECT_EQ(curves().curve(2).label, "Stearic/Surface pressure");
    EXPECT_EQ(curves().curve(3).label, "Stearic/Mass");
    EXPECT_EQ(chart().subtitle(), "");
    // The chart takes the Y curves first, then the right axis's.
    EXPECT_EQ(chart().curveAxis(1), chart::Axis::Y);
    EXPECT_EQ(chart().curveAxis(2), chart::Axis::Y2);
}

TEST_F(Browser, AddToGraphWaitsForTheAxesOfTheShownGraphAndNeverHalfChangesIt) {
    addExperiment(kFirst, {}, 4, 6);
    addExperiment(kSecond, {{"Name", "Other"}}, 5, 5);
    open();
    load(kFirst);
    form().GraphClick(); // Y2 "None": one curve
    ASSERT_EQ(curves().curveCount(), 1);
    EXPECT_TRUE(form().PMAddToGraph->isEnabled());

    QComboBox* y2 = child<QComboBox>(form(), "CBY2Axis");
    // Index 12 is Mass, while the shown graph has Y2 "None", so the page's axes no longer match it
    // and adding is withdrawn.
    y2->setCurrentIndex(12); // "Mass [mg]"
    emit y2->activated(12);
    EXPECT_FALSE(form().PMAddToGraph->isEnabled());
    setPage(1); // the other trough's lists took the same axes
    EXPECT_TRUE(form().GraphShown);
    EXPECT_FALSE(form().PMAddToGraph->isEnabled());
    // A new load keeps the mismatch, because the lists still hold Mass.
    load(kSecond);
    EXPECT_FALSE(form().PMAddToGraph->isEnabled());
    // Asked for all the same, curves of other axes leave the graph as it was.
    form().AddToGraphClick();
    ASSERT_EQ(curves().curveCount(), 1);
    // One curve, with an empty label and the old title and subtitle: the refused add left nothing
    // half done, and no box was shown.
    EXPECT_EQ(curves().curve(0).label, "");
    EXPECT_EQ(chart().subtitle(), "Stearic");
    EXPECT_EQ(chart().title(), "Surface pressure versus Trough area");
    EXPECT_TRUE(prompt.shown().empty());

    // Back on the graph's own axes, the next experiment is added.
    setPage(0);
    // Index 22 is "None", the first item after the 22 isotherm choices, so the axes match the
    // graph again.
    y2->setCurrentIndex(22);
    emit y2->activated(22);
    EXPECT_FALSE(form().PMAddToGraph->isEnabled());
    setPage(1);
    EXPECT_TRUE(form().PMAddToGraph->isEnabled());
    // Trough 2 of the second experiment is added. Labels become the bare experiment names
    // "Stearic" and "Other", and the subtitle is cleared.
    form().PMAddToGraph->trigger();
    ASSERT_EQ(curves().curveCount(), 2);
    EXPECT_EQ(curves().curve(0).label, "Stearic");
    EXPECT_EQ(curves().curve(1).label, "Other");
    EXPECT_EQ(chart().subtitle(), "");
}

TEST_F(Browser, LoadingEnablesAddToGraphOnlyWhileAGraphOfTheseAxesIsShown) {
    addExperiment(kFirst, {}, 4);
    addExperiment(kSecond, {}, 4);
    open();
    load(kFirst);
    // With a graph shown, loading another experiment on the same axes keeps adding offered.
    // BtClear on the graph window withdraws it, and a later load does not bring it back.
    form().GraphClick();
    load(kSecond);
    EXPECT_TRUE(form().PMAddToGraph->isEnabled());
    child<QPushButton>(*windows->FormGraph, "BtClear")->click();
    EXPECT_FALSE(form().PMAddToGraph->isEnabled());
    load(kFirst);
    EXPECT_FALSE(form().PMAddToGraph->isEnabled());
}

TEST_F(Browser, TheFortyFirstCurveIsRefused) {
    addExperiment(kFirst, {}, 3, 3);
    addExperiment(kSecond, {}, 3);
    open();
    load(kFirst);
    form().GraphClick();
    // GraphClick left one curve, and 38 more make 39, so trough 2's add brings the count to
    // exactly 40.
    for (int i = 1; i < 39; ++i)
        curves().addCurve(QString::number(i), chart::Axis::Y);
    setPage(1);
    form().AddToGraphClick();
    EXPECT_EQ(curves().curveCount(), 40);
    setPage(0);
    load(kSecond);
    // GraphShown is forced so that the refusal comes from the curve count, not from a missing
    // graph; the 41st curve is not taken.
    form().GraphShown = true;
    form().AddToGraphClick();
    EXPECT_EQ(curves().curveCount(), 40);

    // With a second axis an experiment adds two curves: the pair that makes 40 is taken.
    child<QComboBox>(form(), "CBY2Axis")->setCurrentIndex(12);
    form().GraphClick();
    // With Y2 set, GraphClick leaves two curves, and 36 more make 38. The next experiment's pair
    // reaches 40 and is taken.
    for (int i = 2; i < 38; ++i)
        curves().addCurve(QString::number(i), chart::Axis::Y);
    load(kFirst);
    form().AddToGraphClick();
    EXPECT_EQ(curves().curveCount(), 40);
}

// Each menu item and button opens its own window; the dialogs are closed as they come up.
TEST_F(Browser, EachMenuItemAndButtonOpensItsWindow) {
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kFirst}};
    // Both troughs get parameters, so both parameter views are offered. kSecond has none, as the
    // last check needs.
    content.tr0Par = {{"CompType", 0}};
    content.tr1Par = {{"CompType", 1}};
    content.tr0Res = isotherm(3);
    content.tr1Res = isotherm(2);
    fixtures::writeControlProgramFile(content);
    addExperiment(kSecond);
    open();
    form().show();
    load(kFirst);
    QuorlanBrowseWindows& w = *windows;
    const struct Case {
        const char* control; // an action, else a tool button
        QWidget* window;     // null: the print preview
    } cases[] = {
        {"MnuSearch", w.DlgSearchExp.get()},
        {"MnuExportRemoveDelete", w.FormExport.get()},
        {"MnuExpSetup", w.FormExpSetup.get()},
        {"SBViewExpSetup", w.FormExpSetup.get()},
        {"SBCalc", w.FormCalc.get()},
        {"MnuAbout", w.AboutBox.get()},
        {"MnuTr0Params", w.FormBarrier0Ctrls.get()},
        {"MnuTr1Params", w.FormBarrier1Ctrls.get()},
        {"MnuGraph", w.FormGraph.get()},
        {"SBGraph", w.FormGraph.get()},
        {"MnuPrint", nullptr},
        {"SBPrint", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        test::expectOpened(test::runCommand(form(), c.control), c.window);
        // The two trough parameter views and the graph stay up after their command. Each is
        // checked hidden unless it is the case's own window, then hidden, so one case's window
        // cannot pass for the next case's.
        for (QWidget* shown : {static_cast<QWidget*>(w.FormBarrier0Ctrls.get()),
                               static_cast<QWidget*>(w.FormBarrier1Ctrls.get()),
                               static_cast<QWidget*>(w.FormGraph.get())}) {
            if (shown != c.window) {
                EXPECT_FALSE(shown->isVisible());
            }
            shown->hide();
        }
    }
    // A right click on a grid pops up its menu: the experiment's on the index, the record's on
    // the data pages.
    for (const char* grid : {"DBGExp", "DBGTr0Res", "DBGTr1Res", "DBGDipLay", "DBGDipRes"}) {
        // The index grid pops PMExp and the data grids pop PMRes. The event is sent at (5, 5) in
        // the viewport with its matching global position.
        QMenu* menu = QLatin1String(grid) == QLatin1String("DBGExp") ? form().PMExp : form().PMRes;
        QWidget* viewport = child<QTableView>(form(), grid)->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                viewport->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(viewport, &click);
        EXPECT_TRUE(menu->isVisible()) << grid;
        menu->hide();
    }

    // An experiment without parameters offers no parameter view.
    load(kSecond);
    // kSecond was made by addExperiment, which writes no trough or dipping parameters.
    for (const char* view : {"MnuTr0Params", "MnuTr1Params", "MnuDipParams"})
        EXPECT_FALSE(form().findChild<QAction*>(view)->isEnabled()) << view;
    // MnuExit hides the browser's form.
    form().findChild<QAction*>("MnuExit")->trigger();
    EXPECT_FALSE(form().isVisible());
}

// Each trough's target buttons filter its own rows; a page left without rows (none is after the
// target) offers no command on them, and all rows bring them back.
TEST_F(Browser, EachTroughsTargetButtonsFilterItsOwnPage) {
    // Trough 1 has three rows and trough 2 four. Every row has Status 1, which puts it before the
    // target.
    addExperiment(kFirst, {}, 3, 4);
    open();
    load(kFirst);
    const struct Trough {
        int page;
        const char* before;
        const char* after;
        const char* all;
        db::Table& table;
        int rows;
        db::Table& other;
    } troughs[] = {
        {0, "RBBeforeTarget", "RBAfterTarget", "RBAll", dm().TblTr0Res, 3, dm().TblTr1Res},
        {1, "RBBeforeTarget2", "RBAfterTarget2", "RBAll2", dm().TblTr1Res, 4, dm().TblTr0Res},
    };
    const auto commandsEnabled = [this](bool enabled) {
        for (const char* action : {"PMDelRes", "MnuDeleteRecord", "PMGraph", "MnuGraph",
                                   "PMCopyToClipBoard", "MnuCopyToClipBoard", "PMGraphToCalc"})
            EXPECT_EQ(form().findChild<QAction*>(action)->isEnabled(), enabled) << action;
        for (const char* button : {"SBGraph", "SBCalc", "SBCopyToClipBoard"})
            EXPECT_EQ(child<QToolButton>(form(), button)->isEnabled(), enabled) << button;
        EXPECT_EQ(child<QMenu>(form(), "MnuView")->isEnabled(), enabled);
    };
    for (const Trough& t : troughs) {
        SCOPED_TRACE(t.page);
        setPage(t.page);
        // The other trough's count is taken first, so it can be shown that filtering one page
        // leaves the other table alone.
        const int others = t.other.recordCount();
        child<QRadioButton>(form(), t.before)->click();
        EXPECT_EQ(t.table.recordCount(), t.rows);
        child<QRadioButton>(form(), t.after)->click();
        // No row has a Status after the target, so the page is empty and every record command is
        // withdrawn until All brings the rows back.
        EXPECT_EQ(t.table.recordCount(), 0);
        EXPECT_EQ(t.other.recordCount(), others);
        commandsEnabled(false);
        child<QRadioButton>(form(), t.all)->click();
        EXPECT_EQ(t.table.recordCount(), t.rows);
        commandsEnabled(true);
    }
}

// Each navigator moves its own table, and shows only the moves: the data are read-only here.
TEST_F(Browser, EachNavigatorMovesItsOwnTable) {
    // kSecond is written first. The dipping experiment has two layers, and both records belong to
    // layer 1, so once layer 1 is current the records navigator has two rows to walk.
    addExperiment(kSecond);
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kFirst}, {"Program_ID", lbdata::kDippingProgram}};
    content.tr0Res = isotherm(2);
    content.tr1Res = isotherm(2);
    content.dipPar = {{"Trough", 1}};
    content.dipLay.fields = {"LayerNo", "Direction", "LowerLimit", "Trough", "BarrierStart"};
    content.dipLay.rows = {{0, false, -30.0, 1, 0.1}, {1, true, -30.0, 1, 0.1}};
    content.dipRes.fields = {"LayerNo", "Record_no", "Time", "Layer", "Depth_mm", "Barrier0"};
    content.dipRes.rows = {{1, 1, 0.0, 1.5, -1.0, 0.1}, {1, 2, 1.0, 1.5, -2.0, 0.1}};
    fixtures::writeControlProgramFile(content);
    open();
    load(kFirst);
    dm().TblDipLay.last(); // the layer whose records the last navigator walks
    using Button = dbwidgets::DbNavigator::Button;
    // The index's last: a move there closes the data pages.
    const std::pair<const char*, db::Table*> navigators[] = {
        {"DBNTr0Res", &dm().TblTr0Res}, {"DBNTr1Res", &dm().TblTr1Res},
        {"DBNDipRes", &dm().TblDipRes}, {"DBNDipLay", &dm().TblDipLay},
        {"DBNExp", &dm().TblExpBrw},
    };
    // The index navigator comes last in the list, because its move unloads the data pages the
    // earlier navigators need. A table at record 0 steps Next to 1; any other goes First to 0.
    for (const auto& [name, table] : navigators) {
        auto* navigator = child<dbwidgets::DbNavigator>(form(), name);
        for (Button b :
             {Button::Insert, Button::Delete, Button::Edit, Button::Post, Button::Cancel})
            EXPECT_TRUE(navigator->button(b)->isHidden()) << name;
        const int before = table->recNo();
        navigator->button(before == 0 ? Button::Next : Button::First)->click();
        EXPECT_EQ(table->recNo(), before == 0 ? 1 : 0) << name;
    }
}

// Every grid of the window: its titles over the fields of the loaded experiment, each of its own
// value. The layer and its records are trough 2's, so theirs are the second barrier's.
TEST_F(Browser, EachGridShowsItsColumnsUnderTheirTitles) {
    // The dipping run uses trough 2, with the second balance's wetted length 19.62 and a second
    // substance, so every grid column has a value to show.
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kFirst},           {"Program_ID", lbdata::kDippingProgram},
                   {"Bal1Wetted_length", 19.62}, {"Substance2", "Oleic acid"},
                   {"Substance2_conctype", 1},   {"Substance2_conc", 0.5},
                   {"Substance2_volume", 50.0}};
    content.tr0Res.fields = {"Status",      "Record_no",   "Time",
                             "Balance0",    "Balance1",    "Barrier",
                             "Barrier_spd", "Temperature", "Surface_potential",
                             "Ph",          "Adda"};
    content.tr0Res.rows = {
        {1, 1, 12.5, -0.0003924, -0.0000981, 0.1, 0.0001, 21.5, 0.25, 6.5, 1.25}};
    content.tr1Res.fields = content.tr0Res.fields;
    content.tr1Res.rows = {{1, 2, 7.5, -0.0002, -0.0003924, 0.05, 0.0002, 22.5, 0.35, 7.5, 2.25}};
    content.dipPar = {{"Trough", 2}};
    content.dipLay.fields = {"LayerNo", "Direction",    "LowerLimit", "UpperLimit",
                             "Trough",  "BarrierStart", "TotalTR"};
    // One layer, going down, of trough 2, between -30 and 10, with Total TR 0.95.
    content.dipLay.rows = {{0, false, -30.0, 10.0, 2, 100.0, 0.95}};
    content.dipRes.fields = {"LayerNo",  "Record_no",   "Time",     "Layer",
                             "Depth_mm", "Barrier0",    "Barrier1", "Barrier1_spd",
                             "Balance1", "Temperature", "Ph",       "Layer_mm"};
    // Above the surface, then down a 20 x 1 mm rectangle (42 mm² a mm) from 100 mm: at 10 mm
    // the transfer ratio takes the second barrier at 8 mm, 88.5 mm between the records at 6 and
    // 10 mm: 75 x (88 - 88.5) / 84.
    content.dipRes.rows = {{0, 3, 3.5, 0.5, -1.0, 0.1, 0.09, 0.0003, -0.0003924, 23.5, 8.5, 2.0},
                           {0, 4, 4.5, 0.5, 6.0, 0.1, 0.089, 0.0003, -0.0003924, 23.5, 8.5, 6.0},
                           {0, 5, 5.5, 0.5, 10.0, 0.1, 0.088, 0.0004, -0.0005886, 24.5, 9.2, 10.0}};
    fixtures::writeControlProgramFile(content);
    open();
    load(kFirst);
    const QStringList isothermTitles = {
        "No",        "T[s]",       "Bpos [mm]", "Bspd [mm/min]", "Area [cm²]", "Mma [Å²/molec]",
        "SP [mN/m]", "SP2 [mN/m]", "T [°C]",    "SP [V]",        "Ph",         "AD [V]"};
    // Traces of the first rows: a barrier of 0.1 shows as 100.0 mm and a speed of 0.0001 as 6.00.
    // Area is 168.00 at 100 mm and 205.50 at 50 mm, which is 0.75 cm² per mm of barrier. The
    // dipping row's second barrier at 90 mm gives 243 - 67.5 = 175.50 on the same line.
    const struct Grid {
        const char* name;
        QStringList titles;
        QStringList shown; // the first row
    } grids[] = {
        {"DBGExp",
         {"Name", "User", "Date", "Substance1", "Substance2", "Subphase"},
         {"Stearic", "anna", "2024-01-31 23:59:59", "Stearic acid", "Oleic acid", "Water"}},
        // 168 cm² over 6.023e16 molecules; 10 and 5 mN/m.
        {"DBGTr0Res",
         isothermTitles,
         {"1", "12.5", "100.0", "6.00", "168.00", "27.9", "10.00", "5.00", "21.5", "0.250", "6.5",
          "01.250"}},
        // 205.5 cm² over 1.50575e16 molecules; 20 mN/m from the second balance, 5.10 from the
        // first.
        {"DBGTr1Res",
         isothermTitles,
         {"2", "7.5", "50.0", "12.00", "205.50", "136.5", "20.00", "5.10", "22.5", "0.350", "7.5",
          "02.250"}},
        {"DBGDipLay",
         {"Layer No", "Trough", "Dir", "Total TR", "Upper Limit", "Lower Limit"},
         {"1", "2", "Down", "0.950", "10", "-30"}},
        // Above the surface: no transfer yet.
        {"DBGDipRes",
         {"No", "T[s]", "Tr", "Layer", "TR", "CumTR", "Transfer", "Depth [mm]", "SP [mN/m]",
          "B_pos [mm]", "B_spd [mm/min]", "Area [cm²]", "T [°C]", "Ph"},
         {"3", "3.5", "2", "0.500", "", "", "", "-1.00", "20.00", "90.0", "18.0", "175.50", "23.5",
          "8.5"}},
    };
    // Reads the header texts and row 0 through the model, so it compares the formatted text the
    // grid shows, not the raw stored values.
    const auto expectGrid = [](QWidget& window, const Grid& g) {
        const QAbstractItemModel* model = child<QTableView>(window, g.name)->model();
        QStringList titles, shown;
        for (int c = 0; c < model->columnCount(); ++c) {
            titles << model->headerData(c, Qt::Horizontal).toString();
            shown << model->index(0, c).data().toString();
        }
        EXPECT_EQ(titles, g.titles) << g.name;
        EXPECT_EQ(shown, g.shown) << g.name;
    };
    for (const Grid& g : grids)
        expectGrid(form(), g);
    // The last record traced: TR is 75 x (88 - 88.5) / 84 = -37.5 / 84 ≈ -0.446. SP is 0.0005886 /
    // 19.62 = 0.03, shown as 30.00. The barrier at 88 mm gives an area of 243 - 66 = 177.00, and a
    // speed of 0.0004 shows as 24.0.
    const QAbstractItemModel* records = child<QTableView>(form(), "DBGDipRes")->model();
    ASSERT_EQ(records->rowCount(), 3);
    QStringList last;
    for (int c = 0; c < records->columnCount(); ++c)
        last << records->index(2, c).data().toString();
    EXPECT_EQ(last, QStringList({"5", "5.5", "2", "0.500", "-0.446", "-2.143", "-0.714", "10.00",
                                 "30.00", "88.0", "24.0", "177.00", "24.5", "9.2"}));
    // The export window lists the index with the file names.
    expectGrid(*windows->FormExport,
               {"DBGExp", grids[0].titles + QStringList{"FileName"},
                grids[0].shown + QStringList{dm().TblExpBrw.value("FileName").toString()}});
}

namespace {

// One axis choice: the list item (the axis label), the title and the column drawn.
struct Axis {
    // item is both the list text and the axis label, title goes into the chart's "Y versus X"
    // title, and column is the record field whose values the curve must hold.
    const char* item;
    const char* title;
    const char* column;
};

// Ordered as the combo boxes hold them, so a position here is the index tests pass to
// setCurrentIndex: 4 is Area [cm²], 6 Mma [Å²], 8 SP, 12 Mass, 13 Mass2, 14 1/ß, 20 B_mov and 21
// Molec_hydr.
const Axis kIsothermAxes[] = {
    {"Time [s]", "Time", "Time"},
    {"Time [min]", "Time", "Time_min"},
    {"B_pos [mm]", "Barrier position", "Barrier_mm"},
    {"B_spd [mm/min]", "Barrier speed", "Barrier_spd_mm_min"},
    {"Area [cm²]", "Trough area", "Trough_area_cm"},
    {"Area [mm²]", "Trough area", "Trough_area_mm"},
    {"Mma [Å²]", "Mean molecular area", "Mma_A"},
    {"Mma [nm²]", "Mean molecular area", "Mma_nm"},
    {"SP [mN/m]", "Surface pressure", "Surface_pressure0"},
    {"SP2 [mN/m]", "Surface pressure2", "Surface_pressure1"},
    {"ST [mN/m]", "Surface tension", "Surface_tension0"},
    {"ST2 [mN/m]", "Surface tension2", "Surface_tension1"},
    {"Mass [mg]", "Mass", "Mass0_mg"},
    {"Mass2 [mg]", "Mass2", "Mass1_mg"},
    {"1/ß [mN/m]", "1/Compressibility", "InvCompressibility"},
    {"ß [m/mN]", "Compressibility", "Compressibility"},
    {"T [°C]", "Temperature", "Temperature"},
    {"SP [V]", "Surface Potential", "Surface_potential"},
    {"pH", "PH", "Ph"},
    {"AD [V]", "AD-converter", "Adda"},
    {"B_mov [mm]", "Barrier movement", "Barrier_mov_mm"},
    {"Molec_hydr [1e15]", "Molecules Hydrolyzed", "Molec_hydr"},
};

// Same order as the dipping-data lists: 2 is Layer No, 3 Transfer Ratio, 5 Transfer and 7 Depth,
// and "None" follows at 17 on the Y2 list.
const Axis kDippingDataAxes[] = {
    {"Time [s]", "Time", "Time"},
    {"Time [min]", "Time", "Time_min"},
    {"Layer No", "Layer", "Layer"},
    {"Transfer Ratio", "Transfer ratio", "TR"},
    {"Cumulative TR", "Cumulative TR", "CumTR"},
    {"Transfer", "Transfer", "Transfer"},
    {"Layer [mm]", "Layer position", "Layer_mm"},
    {"Depth [mm]", "Immersion depth", "Depth_mm"},
    {"B_pos [mm]", "Barrier1 position", "Barrier_mm"},
    {"B_spd [mm/min]", "Barrier1 speed", "Barrier_spd_mm_min"},
    {"Area [cm²]", "Trough area", "Trough_area_cm"},
    {"Area [mm²]", "Trough area", "Trough_area_mm"},
    {"SP [mN/m]", "Surface pressure", "Surface_pressure"},
    {"T [°C]", "Temperature", "Temperature"},
    {"SP [V]", "Surface potential", "Surface_potential"},
    {"pH", "PH", "Ph"},
    {"AD [V]", "AD-converter", "Adda"},
};

// Layer No reads LayerNoCalc, so a layer stored as 0 draws and shows as 1.
const Axis kDippingResultsAxes[] = {
    {"Layer No", "Layer No", "LayerNoCalc"},
    {"Total TR", "Total TR", "TotalTR"},
    {"BrrStartPos [mm]", "Barrier Start Pos", "BarrierStart"},
};

// The count is passed apart from the span; every caller passes its table's full size (22, 17 or
// 3).
QStringList itemsOf(std::span<const Axis> axes, size_t count) {
    QStringList items;
    for (size_t i = 0; i < count; ++i)
        items << QString::fromUtf8(axes[i].item);
    return items;
}

} // namespace

// Every list holds its items, whole; trough 2 offers no barrier movement and no hydrolysis on X,
// only trough 1's Y2 list ends with an empty item, the dipping data Y1 list's last item has a
// trailing blank.
TEST_F(Browser, EachAxisListOffersItsOwnChoices) {
    open();
    // The Y2 list of trough 1 adds "None" and an empty item at 22 and 23. Trough 2's X list stops
    // before B_mov at 20. The dipping data Y1 list has its last item replaced by "AD [V] " with
    // its trailing blank.
    const QStringList isotherm = itemsOf(kIsothermAxes, 22);
    const QStringList dipping = itemsOf(kDippingDataAxes, 17);
    QStringList dippingY1 = dipping;
    dippingY1.last() = "AD [V] ";
    const QStringList results = itemsOf(kDippingResultsAxes, 3);
    const std::pair<const char*, QStringList> lists[] = {
        {"CBXAxis", isotherm},
        {"CBYAxis", isotherm},
        {"CBY2Axis", isotherm + QStringList{"None", ""}},
        {"CBXAxis2", isotherm.mid(0, 20)},
        {"CBYAxis2", isotherm},
        {"CBY2Axis2", isotherm + QStringList{"None"}},
        {"CBDRXAxis", results},
        {"CBDRYAxis", results},
        {"CBDRY2Axis", results + QStringList{"None"}},
        {"CBDXAxis", dipping},
        {"CBDYAxis", dippingY1},
        {"CBDY2Axis", dipping + QStringList{"None"}},
    };
    for (const auto& [box, items] : lists)
        EXPECT_EQ(listed(child<QComboBox>(form(), box)), items) << box;
}

// Each choice of each page's Y1 list draws its own column under its own title and label, over
// time (the layer number on "Dipping Results"). Every recorded column has values of its own; the
// compressibility is the one a pass gives the middle of five records.
TEST_F(Browser, EachAxisChoiceDrawsItsOwnColumnUnderItsTitle) {
    fixtures::ExperimentContent content;
    content.exp = {
        {"Exp_ID", kFirst}, {"Program_ID", lbdata::kDippingProgram}, {"Bal1Wetted_length", 19.62}};
    content.tr0Res.fields = {"Status",      "Record_no",   "Time",
                             "Balance0",    "Balance1",    "Barrier",
                             "Barrier_spd", "Temperature", "Surface_potential",
                             "Ph",          "Adda"};
    // Every column varies with i in its own way; Balance0 gains a squared term, so the
    // compressibility of the middle record is not constant.
    for (int i = 0; i < 5; ++i)
        content.tr0Res.rows.push_back({1, i + 1, 10.5 + 30 * i, -0.0001 * (1 + i) - 0.00002 * i * i,
                                       -0.00003 * (1 + i), 0.1 + 0.002 * i, 0.0001 * (1 + i),
                                       20.5 + i, 0.1 + 0.01 * i, 6.1 + 0.1 * i, 1.5 + 0.25 * i});
    content.dipPar = {{"Trough", 1}, {"Averaging", 2.0}};
    content.dipLay.fields = {"LayerNo", "Direction",    "LowerLimit", "UpperLimit",
                             "Trough",  "BarrierStart", "TotalTR"};
    content.dipLay.rows = {{0, false, -30.0, 12.5, 1, 100.0, 0.95},
                           {1, true, -30.0, 13.5, 1, 99.0, 0.85}};
    content.dipRes.fields = {
        "LayerNo",           "Record_no", "Time",         "Layer",    "Depth_mm",
        "Layer_mm",          "Barrier0",  "Barrier0_spd", "Balance0", "Temperature",
        "Surface_potential", "Ph",        "Adda"};
    // Four records of layer 0, each column with values of its own, so a curve drawn from the wrong
    // column cannot match.
    for (int i = 0; i < 4; ++i)
        content.dipRes.rows.push_back({0, i + 1, 40.5 + 20 * i, 0.25 + 0.125 * i, 2.0 + 4 * i,
                                       3.0 + 4 * i, 0.0995 - 0.0005 * i, 0.0002 * (1 + i),
                                       -0.0001962 * (1 + i), 22.5 + i, 0.2 + 0.02 * i,
                                       7.1 + 0.1 * i, 2.5 + 0.25 * i});
    fixtures::writeControlProgramFile(content);
    open();
    load(kFirst);
    // What each record holds, as the graph reads it.
    const auto valuesOf = [](db::Table& table) {
        std::vector<db::Record> records;
        for (int i = 0; i < table.recordCount(); ++i)
            records.push_back(table.recordAt(i));
        return records;
    };
    // The trough 1 records are read between BeginCompressPass(1) and EndCompressPass, and the
    // middle one of the five is required to hold a non-null InvCompressibility.
    dm().BeginCompressPass(1);
    const std::vector<db::Record> isotherms = valuesOf(dm().TblTr0Res);
    dm().EndCompressPass();
    ASSERT_EQ(isotherms.size(), 5u);
    ASSERT_FALSE(isotherms[2].isNull("InvCompressibility"));
    // Layer 0 is made current, so the records read are its four, and the fourth must hold a TR.
    dm().TblDipLay.first();
    const std::vector<db::Record> records = valuesOf(dm().TblDipRes);
    ASSERT_EQ(records.size(), 4u);
    ASSERT_FALSE(records[3].isNull("TR"));
    const std::vector<db::Record> layers = valuesOf(dm().TblDipLay);

    const struct Page {
        int page;
        const char* x;
        const char* y;
        const char* y2;
        int none; // the Y2 list's "None"
        std::span<const Axis> axes;
        const std::vector<db::Record>& records;
    } pages[] = {
        {0, "CBXAxis", "CBYAxis", "CBY2Axis", 22, kIsothermAxes, isotherms},
        {3, "CBDXAxis", "CBDYAxis", "CBDY2Axis", 17, kDippingDataAxes, records},
        {2, "CBDRXAxis", "CBDRYAxis", "CBDRY2Axis", 3, kDippingResultsAxes, layers},
    };
    for (const Page& p : pages) {
        setPage(p.page);
        // X is set to the first item and Y2 to "None", so each Y choice draws exactly one curve
        // over Time, or over Layer No on the results page.
        child<QComboBox>(form(), p.x)->setCurrentIndex(0);
        child<QComboBox>(form(), p.y2)->setCurrentIndex(p.none);
        const Axis& x = p.axes[0];
        for (size_t position = 0; position < p.axes.size(); ++position) {
            const Axis& y = p.axes[position];
            SCOPED_TRACE(y.item);
            child<QComboBox>(form(), p.y)->setCurrentIndex(int(position));
            form().GraphClick();
            EXPECT_EQ(chart().title(), QString(y.title) + " versus " + x.title);
            EXPECT_EQ(chart().axisLabel(chart::Axis::X), x.item);
            // The label equals the combo text itself, so "AD [V] " keeps its blank; only the
            // trimmed label is compared with the table item.
            EXPECT_EQ(chart().axisLabel(chart::Axis::Y),
                      child<QComboBox>(form(), p.y)->currentText());
            EXPECT_EQ(chart().axisLabel(chart::Axis::Y).trimmed(), y.item);
            ASSERT_EQ(curves().curveCount(), 1);
            ASSERT_EQ(curves().pointCount(), int(p.records.size()));
            for (size_t i = 0; i < p.records.size(); ++i) {
                const auto value = [&](const char* column) {
                    const db::Record& r = p.records[i];
                    // A null field is expected as kNullValue in the curve, not as zero.
                    return r.isNull(column) ? chart::kNullValue : r.asDouble(column);
                };
                EXPECT_DOUBLE_EQ(curves().curve(0).x[i], value(x.column)) << i;
                EXPECT_DOUBLE_EQ(curves().curve(0).y[i], value(y.column)) << i;
            }
        }
    }
}

TEST_F(Browser, EachTroughsAxisChoiceGoesToTheOtherButBarrierMovementHasNoXOnTroughTwo) {
    addExperiment(kFirst, {}, 3, 3);
    open();
    load(kFirst);
    QComboBox* x = child<QComboBox>(form(), "CBXAxis");
    // Index 20 is "B_mov [mm]". Trough 2's X list has no such item, so its index falls to -1,
    // while its Y list takes the copied choice 8, SP.
    x->setCurrentIndex(20);
    emit x->activated(20);
    EXPECT_EQ(child<QComboBox>(form(), "CBXAxis2")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(form(), "CBYAxis2")->currentIndex(), 8);
    setPage(1);
    // With no X on trough 2, no curve is drawn.
    form().GraphClick();
    EXPECT_EQ(curves().curveCount(), 0);

    // A choice on trough 2's page goes back to trough 1's lists.
    QComboBox* y = child<QComboBox>(form(), "CBYAxis2");
    y->setCurrentIndex(12);
    emit y->activated(12);
    // Index 12, Mass, goes back to trough 1's Y list, and trough 1's X list takes trough 2's empty
    // choice.
    EXPECT_EQ(child<QComboBox>(form(), "CBYAxis")->currentIndex(), 12);
    EXPECT_EQ(x->currentIndex(), -1);
}

// Graph to Calculate on each trough's page: two picks and the fit store that trough's critical
// area and slope in the file.
TEST_F(Browser, GraphToCalculateStoresEachTroughsFitAsItsOwn) {
    const QString file = addExperiment(kFirst,
                                       {{"Substance2", "Oleic acid"},
                                        {"Substance2_conctype", 1},
                                        {"Substance2_conc", 0.5},
                                        {"Substance2_volume", 50.0}},
                                       5, 5);
    open();
    load(kFirst);
    analysisforms::TFormGraph& graph = *windows->FormGraph;
    const struct Trough {
        int page;
        int area, slope; // LBCalc's headers
    } troughs[] = {{0, 1, 2}, {1, 21, 22}};
    for (const Trough& t : troughs) {
        SCOPED_TRACE(t.page);
        setPage(t.page);
        // The answer picks points 0 and 4, runs the linear regression and closes the graph, which
        // lets the trigger return. The critical area is -FitIntercept / FitSlope, the X where the
        // fitted line reaches zero.
        const qdx::test::ModalAnswer fit(
            [&](QWidget&) {
                graph.PESGraph1DataPointClick(true, 0, 0);
                graph.PESGraph1DataPointClick(true, 4, 0);
                child<QPushButton>(graph, "BtLinReg")->click();
                graph.close();
            },
            &graph);
        form().PMGraphToCalc->trigger();
        // Graph to Calculate draws over "Mma [Å²]" whatever the page's X list held.
        EXPECT_EQ(chart().axisLabel(chart::Axis::X), "Mma [Å²]");
        // Reads straight from the file, so it checks what was stored, not what the graph window
        // keeps.
        const auto stored = lbdata::testing::rawQuery(
            file, QString("SELECT Value FROM LBCalc WHERE Header_ID = %1 OR Header_ID = %2 "
                          "ORDER BY Header_ID")
                      .arg(t.area)
                      .arg(t.slope));
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_DOUBLE_EQ(stored[0][0].toDouble(), -graph.FitIntercept / graph.FitSlope);
        EXPECT_DOUBLE_EQ(stored[1][0].toDouble(), graph.FitSlope);
    }
}

TEST_F(Browser, GraphToCalculateOnADippingPageOnlySaysWhy) {
    addExperiment(kFirst);
    open();
    // Page 2 is the dipping results; no experiment is loaded, and the page alone decides the
    // refusal.
    setPage(2);
    form().GraphToCalcClick();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "NOTE !");
    EXPECT_EQ(prompt.shown()[0].text, "Calculations are valid only for isotherms !");
    // The graph never enters calculation mode.
    EXPECT_FALSE(windows->FormGraph->CalcMode);
}

TEST_F(Browser, ImportRegistersAndLoadsACopyInTheDataFolder) {
    const QString folder = QString::fromStdString(test::scratchDir("import").string());
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kSecond}, {"Name", "Imported"}};
    // The source lies outside the data folder; the copy keeps its file name and becomes the loaded
    // experiment, its index row and the window title.
    const QString source = fixtures::writeConverterFile(content, folder);
    open();
    prompt.answerFile(source);
    form().findChild<QAction*>("MnuImport")->trigger();
    const QString copy =
        QDir(windows->LBDataModule->measuredDataPath()).filePath(QFileInfo(source).fileName());
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(prompt.messages().isEmpty());
    // The chooser starts in the data folder and offers the LB files first.
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].kind, "open");
    EXPECT_EQ(prompt.shown()[0].caption, "Import to Browse Database");
    EXPECT_EQ(prompt.shown()[0].dir, windows->LBDataModule->measuredDataPath());
    // Pairs of label and pattern, separated by "|".
    EXPECT_EQ(prompt.shown()[0].filter, "LB ABS Format (LB*.abs)|LB*.ABS|All Files (*.*)|*.*");
    EXPECT_EQ(dm().TblExp.value("Exp_ID").toLongLong(), kSecond);
    EXPECT_EQ(dm().TblExpBrw.value("FileName").toString(), copy);
    EXPECT_EQ(form().windowTitle(), copy);
}

// The program's own search dialog and export window: both start in the data folder, "Add..."
// then starts where it was last, and the search takes the LB files only.
TEST_F(Browser, TheSearchAndTheExportWindowStartInTheDataFolderAndTheSearchTakesLBFiles) {
    addExperiment(kFirst);
    const QString found = QString::fromStdString(test::scratchDir("found").string());
    const QString other = QString::fromStdString(test::scratchDir("other").string());
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kSecond}};
    fixtures::writeConverterFile(content, found);
    content.exp = {{"Exp_ID", kSecond + 1}};
    // The second file is renamed so its name no longer begins with "LB", so the search must skip
    // it; only kSecond is added.
    ASSERT_TRUE(QFile::rename(fixtures::writeConverterFile(content, found),
                              found + "/OSC" + QString::number(kSecond + 1) + ".abs"));
    open();
    const QString data = windows->LBDataModule->measuredDataPath();

    commonforms::TDlgSearchExp& search = *windows->DlgSearchExp;
    search.show();
    prompt.answerFile(other);
    prompt.answerFile(found);
    // The first Add starts in the data folder and is answered with "other". The second starts in
    // "other", where the last choice was, and is answered with "found".
    child<QPushButton>(search, "btAdd")->click();
    child<QPushButton>(search, "btAdd")->click();
    child<QPushButton>(search, "btStart")->click();
    ASSERT_EQ(prompt.shown().size(), 3u) << prompt.messages().join("|").toStdString();
    for (const auto& [i, dir] : {std::pair{0, data}, std::pair{1, other}}) {
        EXPECT_EQ(prompt.shown()[size_t(i)].kind, "directory") << i;
        EXPECT_EQ(prompt.shown()[size_t(i)].caption, "Look in this folder") << i;
        EXPECT_EQ(prompt.shown()[size_t(i)].dir, dir) << i;
    }
    EXPECT_EQ(prompt.shown()[2].text, "1 new experiments Added");
    search.close();
    // kSecond + 1, in the renamed file, is not in the index.
    EXPECT_EQ(shown("Exp_ID"), QStringList({QString::number(kFirst), QString::number(kSecond)}));

    const QString target = QString::fromStdString(test::scratchDir("export").string());
    commonforms::TFormExport& exportWindow = *windows->FormExport;
    exportWindow.show();
    prompt.clear();
    prompt.answerFile(target);
    child<QPushButton>(exportWindow, "BtSelAll")->click();
    // With both rows selected, the target folder gets one file per experiment.
    child<QPushButton>(exportWindow, "BtExport")->click();
    ASSERT_EQ(prompt.shown().size(), 2u) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(prompt.shown()[0].kind, "directory");
    EXPECT_EQ(prompt.shown()[0].caption, "Export Experiments");
    EXPECT_EQ(prompt.shown()[0].dir, data);
    EXPECT_EQ(prompt.shown()[1].text, "2 experiments exported successfully");
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 2);
    // Deleting takes each experiment's own file with its row.
    const QStringList files = shown("FileName");
    prompt.clear();
    prompt.answer(PromptButton::Yes);
    child<QPushButton>(exportWindow, "BtSelAll")->click();
    child<QPushButton>(exportWindow, "BtDel")->click();
    EXPECT_EQ(prompt.messages(),
              QStringList({"Do you really want to Delete selected Experiments and all Data ?",
                           "2 experiments deleted successfully"}));
    EXPECT_TRUE(shown("Exp_ID").isEmpty());
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    exportWindow.close();
}

// A copy, under a new name, of an experiment the index already holds: the file is copied into the
// data folder, but adding its row fails and the index keeps one row.
TEST_F(Browser, ImportOfAKnownExperimentCopiesTheFileButRegistersNothing) {
    const QString registered = addExperiment(kFirst);
    const QString folder = QString::fromStdString(test::scratchDir("import").string());
    const QString source = folder + "/LBtwin.abs";
    ASSERT_TRUE(QFile::copy(registered, source));
    open();
    prompt.answerFile(source);
    form().ImportClick();
    EXPECT_TRUE(
        QFileInfo::exists(QDir(windows->LBDataModule->measuredDataPath()).filePath("LBtwin.abs")));
    EXPECT_EQ(prompt.messages(), QStringList({"File add failed"}));
    EXPECT_EQ(prompt.shown().back().caption, "Import");
    EXPECT_EQ(shown("Exp_ID").size(), 1);
}

// The copy goes through SQLite, so a file that holds no database is never copied in: the reason
// is told, and the data folder and the index stay as they were.
TEST_F(Browser, ImportOfAFileThatHoldsNoDatabaseCopiesNothingAndSaysWhy) {
    addExperiment(kFirst);
    const QString source =
        QString::fromStdString(test::scratchDir("import").string()) + "/LBbroken.abs";
    // 2048 bytes of 'g', which no SQLite database starts with.
    ASSERT_TRUE(fixtures::overwrite(source, QByteArray(2048, 'g')));
    open();
    const QDir data(windows->LBDataModule->measuredDataPath());
    const QStringList before = data.entryList(QDir::Files | QDir::Hidden);
    prompt.answerFile(source);
    form().ImportClick();
    EXPECT_EQ(prompt.messages(),
              QStringList({source + " could not be copied to " + data.filePath("LBbroken.abs") +
                           ": file is not a database"}));
    EXPECT_EQ(prompt.shown().back().caption, "Import");
    // The listing, hidden files included, is unchanged, so no partial copy or journal is left
    // behind.
    EXPECT_EQ(data.entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(shown("Exp_ID").size(), 1);
}

TEST_F(Browser, ImportOfANameTheDataFolderHoldsDoesNothing) {
    const QString registered = addExperiment(kFirst);
    open();
    // The chosen file already lies in the data folder: nothing is said, nothing is loaded and no
    // row is added.
    prompt.answerFile(registered);
    form().ImportClick();
    EXPECT_TRUE(prompt.messages().isEmpty());
    EXPECT_EQ(shown("Exp_ID").size(), 1);
    EXPECT_EQ(form().windowTitle(), " Browse LB Experiments");
}

TEST_F(Browser, DeletingTheLastRecordAndAnsweringNoKeepsAFileWithoutResults) {
    const QString file = addExperiment(kFirst, {}, 1);
    open();
    load(kFirst);
    // Yes deletes the only record; No to the second question keeps the setup.
    prompt.answer(PromptButton::Yes);
    prompt.answer(PromptButton::No);
    form().findChild<QAction*>("MnuDeleteRecord")->trigger();
    ASSERT_EQ(prompt.messages().size(), 2);
    EXPECT_EQ(prompt.messages()[0], "Delete current record ?");
    EXPECT_EQ(prompt.messages()[1],
              "You have deleted all data \nDelete also Experimental Setup and Calculated "
              "Results ?");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(tablesOf(file).contains("LBExp"));
    // The file keeps LBExp but loses its LBTr0Res table, and its index row stays.
    EXPECT_FALSE(tablesOf(file).contains("LBTr0Res"));
    EXPECT_EQ(shown("Exp_ID").size(), 1);
}

TEST_F(Browser, DeletingTheLastRecordAndAnsweringYesDeletesFileAndRow) {
    const QString file = addExperiment(kFirst, {}, 1);
    addExperiment(kSecond);
    open();
    load(kFirst);
    prompt.answer(PromptButton::Yes);
    // Yes to both questions removes the file and its index row; the other experiment stays.
    prompt.answer(PromptButton::Yes);
    form().PMDelRes->trigger();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(shown("Exp_ID"), QStringList({QString::number(kSecond)}));
}

// Rows left on any page, the last one of a page gone included: only the record goes, and the page
// offers Delete Record while it has rows.
TEST_F(Browser, DeletingOneOfSeveralRecordsSavesTheRest) {
    const struct Case {
        const char* what;
        int tr0Rows, tr1Rows;
        bool dipping; // one layer of two records
        int page;
        std::vector<int> left; // rows of LBTr0Res, LBTr1Res, LBDipLay, LBDipRes
        bool pageRows;
    } cases[] = {
        {"one of three of trough 1", 3, 0, false, 0, {2, 0, 0, 0}, true},
        {"the last of trough 1, trough 2 has rows", 1, 2, false, 0, {0, 2, 0, 0}, false},
        {"the last of trough 2, trough 1 has rows", 2, 1, false, 1, {2, 0, 0, 0}, false},
        {"the last layer, its records remain", 2, 0, true, 2, {2, 0, 0, 2}, false},
        {"one of the layer's records", 0, 0, true, 3, {0, 0, 1, 1}, true},
    };
    // Each case gets a new id, since the files of earlier cases stay registered in the index.
    qint64 id = kFirst;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::ExperimentContent content;
        content.exp = {{"Exp_ID", id}};
        content.tr0Res = isotherm(c.tr0Rows);
        content.tr1Res = isotherm(c.tr1Rows);
        // Dipping cases add one layer of two records. With no dipping parameters, the pages still
        // show them for deletion.
        if (c.dipping) {
            content.dipLay.fields = {"LayerNo", "Direction", "LowerLimit", "Trough",
                                     "BarrierStart"};
            content.dipLay.rows = {{0, false, -30.0, 1, 0.1}};
            content.dipRes.fields = {"LayerNo", "Record_no", "Time", "Layer", "Barrier0"};
            content.dipRes.rows = {{0, 1, 0.0, 0.5, 0.1}, {0, 2, 1.0, 0.5, 0.1}};
        }
        const QString file = fixtures::writeControlProgramFile(content);
        open();
        load(id++);
        setPage(c.page);
        prompt.clear();
        prompt.answer(PromptButton::Yes);
        form().PMDelRes->trigger();
        EXPECT_EQ(prompt.messages(), QStringList({"Delete current record ?"}));
        ASSERT_TRUE(QFileInfo::exists(file));
        std::vector<int> left;
        // A table missing from the file counts as 0, like an empty one. The "last layer" case, for
        // example, expects {2, 0, 0, 2}: the layer table gone, the two records and trough 1's rows
        // kept.
        for (const char* table : {"LBTr0Res", "LBTr1Res", "LBDipLay", "LBDipRes"})
            left.push_back(tablesOf(file).contains(table)
                               ? lbdata::testing::rawQuery(
                                     file, QString("SELECT COUNT(*) FROM %1").arg(table))[0][0]
                                     .toInt()
                               : 0);
        EXPECT_EQ(left, c.left);
        EXPECT_TRUE(tablesOf(file).contains("LBExp"));
        EXPECT_EQ(form().PMDelRes->isEnabled(), c.pageRows);
    }
}

// The file is being recorded anew by another program: the record goes from the page, the
// file stays as it was, and the operator is told why.
TEST_F(Browser, ADeletedRecordThatCannotBeSavedIsReported) {
    const QString file = addExperiment(kFirst);
    open();
    load(kFirst);
    test::Beacon ready;
    test::Beacon done;
    // The child process takes the file's lock, reports through ready whether it got it, and holds
    // the lock until done arrives.
    test::ForkedChild recorder([&] {
        db::FileLock lock(file);
        ready.send(lock.tryLock() ? 1 : 0);
        return done.receive() ? 0 : 1;
    });
    // Waits until the lock is held, so the delete runs while the file is busy.
    ASSERT_EQ(ready.receive(), 1);
    const QByteArray before = fixtures::bytesOf(file);
    prompt.answer(PromptButton::Yes);
    form().PMDelRes->trigger();
    // Sent only after the delete returned, so the lock was held throughout; the child exits with
    // 0.
    done.send(1);
    EXPECT_EQ(recorder.wait(), 0);
    ASSERT_EQ(prompt.shown().size(), 2u) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(prompt.shown()[1].caption, "ERROR");
    // Two of the three default rows are left on the page; the deletion stays in memory.
    EXPECT_EQ(dm().TblTr0Res.recordCount(), 2);
    EXPECT_EQ(fixtures::bytesOf(file), before);
}

TEST_F(Browser, DeleteExperimentKeepsTheRowOfAFileThatHoldsAnotherExperiment) {
    const QString first = addExperiment(kFirst);
    const QString second = addExperiment(kSecond);
    open();
    // The row's file was replaced by another experiment's.
    ASSERT_TRUE(QFile::remove(first));
    ASSERT_TRUE(QFile::copy(second, first));
    ASSERT_TRUE(dm().TblExpBrw.locate("Exp_ID", kFirst));
    prompt.answer(PromptButton::Yes);
    form().PMDeleteExp->trigger();
    ASSERT_EQ(prompt.shown().size(), 2u);
    // The second box follows the confirmation: the file now holds kSecond's experiment, so neither
    // the file nor the row is deleted.
    EXPECT_EQ(prompt.shown()[1].caption, "DATABASE INTEGERITY");
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(shown("Exp_ID").size(), 2);

    ASSERT_TRUE(dm().TblExpBrw.locate("Exp_ID", kSecond));
    prompt.answer(PromptButton::Yes);
    // DeleteExperimentClick does the same as the menu: the matching file and its row go.
    form().DeleteExperimentClick();
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_EQ(shown("Exp_ID"), QStringList({QString::number(kFirst)}));
}

TEST_F(Browser, DeleteExperimentDeletesTheRowOfAFileThatIsGone) {
    const QString first = addExperiment(kFirst);
    addExperiment(kSecond);
    open();
    ASSERT_TRUE(QFile::remove(first));
    ASSERT_TRUE(dm().TblExpBrw.locate("Exp_ID", kFirst));
    prompt.answer(PromptButton::Yes);
    form().findChild<QAction*>("MnuDeleteExp")->trigger();
    EXPECT_EQ(prompt.messages(), QStringList({"Delete current Experiment and all Data ?"}));
    EXPECT_EQ(shown("Exp_ID"), QStringList({QString::number(kSecond)}));
    // Read from the stored index file, so the row is gone from disk and not only from the view.
    EXPECT_EQ(lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                                        "SELECT count(*) FROM LBExpBrw")[0][0]
                  .toInt(),
              1);
}

TEST_F(Browser, MakeACopyAsksForItsNameAndCancelCopiesNothing) {
    const QString file = addExperiment(kFirst);
    open();
    load(kFirst);
    const QByteArray before = fixtures::bytesOf(file);
    const QDir folder(windows->LBDataModule->measuredDataPath());
    // The file count is taken to show that cancelling makes no file in the data folder.
    const qsizetype files = folder.entryList(QDir::Files).size();
    commonforms::TAskName& ask = *windows->AskName;
    const qdx::test::ModalAnswer cancelAnswer(
        [&](QWidget&) {
            EXPECT_EQ(child<QLineEdit>(ask, "edtName")->text(), "Stearic");
            child<QLineEdit>(ask, "edtName")->setText("Not made");
            child<QPushButton>(ask, "Button2")->click();
        },
        &ask);
    form().findChild<QAction*>("MnuMakeCopy")->trigger();
    EXPECT_EQ(shown("Exp_ID"), QStringList({QString::number(kFirst)}));
    EXPECT_EQ(folder.entryList(QDir::Files).size(), files);
    EXPECT_EQ(form().windowTitle(), file);

    const qdx::test::ModalAnswer okAnswer(
        [&](QWidget&) {
            child<QLineEdit>(ask, "edtName")->setText("Stearic copy");
            child<QPushButton>(ask, "Button1")->click();
        },
        &ask);
    // OK copies under the new name into a new file that becomes the loaded one. The copy keeps the
    // three records, and the original's bytes stay unchanged.
    form().PMMakeCopy->trigger();
    ASSERT_EQ(shown("Name").size(), 2);
    EXPECT_TRUE(shown("Name").contains("Stearic copy"));
    EXPECT_EQ(dm().TblExp.value("Name").toString(), "Stearic copy");
    const QString copy = dm().TblExpBrw.value("FileName").toString();
    EXPECT_NE(copy, file);
    EXPECT_EQ(form().windowTitle(), copy);
    EXPECT_EQ(lbdata::testing::rawQuery(copy, "SELECT Name FROM LBExp")[0][0].toString(),
              "Stearic copy");
    EXPECT_EQ(lbdata::testing::rawQuery(copy, "SELECT count(*) FROM LBTr0Res")[0][0].toInt(), 3);
    EXPECT_EQ(fixtures::bytesOf(file), before);

    // A user's folder so deep that the index could not keep the copy's name: the copy is
    // refused with the reason, and nothing is made.
    const QString root = lbdata::testing::programRoot();
    // The folder path is exactly 120 characters long: the program root padded with 'd'.
    const QString deep = root + QString(120 - root.size(), 'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    // User "anna" is the user the fixture experiments carry. TblUsers.refresh makes the module
    // read the changed DataPath.
    lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBCommonData.abs",
                              "UPDATE Users SET DataPath = '" + deep + "' WHERE User = 'anna'");
    windows->LBDataModule->TblUsers.refresh();
    prompt.clear();
    const qdx::test::ModalAnswer deepAnswer(
        [&](QWidget&) { child<QPushButton>(ask, "Button1")->click(); }, &ask);
    form().PMMakeCopy->trigger();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
    EXPECT_EQ(shown("Name").size(), 2);
    // An ERROR box, no new row, and the deep folder left empty.
    EXPECT_TRUE(QDir(deep).isEmpty());
}

// Before any load each page's axes stand on the program's own choices: pressure over area with
// no second axis on both troughs, the transfer ratio and the transfer over the layer on the
// dipping records, the total transfer ratio over the layer on the dipping results.
TEST_F(Browser, EachPagesAxesStartOnTheProgramsOwnChoices) {
    open();
    const char* const boxes[] = {"CBXAxis",    "CBYAxis",   "CBY2Axis",  "CBXAxis2",
                                 "CBYAxis2",   "CBY2Axis2", "CBDRXAxis", "CBDRYAxis",
                                 "CBDRY2Axis", "CBDXAxis",  "CBDYAxis",  "CBDY2Axis"};
    QStringList chosen;
    for (const char* box : boxes)
        chosen << child<QComboBox>(form(), box)->currentText();
    // Trough 1 and trough 2 start alike; the dipping data start on "Transfer Ratio" and "Transfer"
    // over "Layer No".
    EXPECT_EQ(chosen, QStringList({"Area [cm²]", "SP [mN/m]", "None", "Area [cm²]", "SP [mN/m]",
                                   "None", "Layer No", "Total TR", "None", "Layer No",
                                   "Transfer Ratio", "Transfer"}));
    EXPECT_EQ(child<QTabWidget>(form(), "PGCData")->currentIndex(), 0);
}

TEST_F(Browser, ALoadSetsTheDippingDataAxesByTheLiftingDirection) {
    struct Case {
        bool horizontal;
        int x, y1, y2;
    } cases[] = {{true, 2, 5, 17}, {false, 2, 3, 5}};
    for (const Case& c : cases) {
        // Ids kFirst + 0 and kFirst + 1. Horizontal goes into the dipping parameters.
        addDipping(kFirst + c.horizontal, lbdata::kDippingProgram, {{"Horizontal", c.horizontal}});
    }
    open();
    for (const Case& c : cases) {
        // The axes of the other case first, so that the load must change them.
        for (const char* box : {"CBDXAxis", "CBDYAxis", "CBDY2Axis"})
            child<QComboBox>(form(), box)->setCurrentIndex(0);
        load(kFirst + c.horizontal);
        // Horizontal gives Layer No (2), Transfer (5) and None (17); vertical gives Layer No,
        // Transfer Ratio (3) and Transfer (5). The vertical case runs last, so "Transfer" stays on
        // Y2.
        EXPECT_EQ(child<QComboBox>(form(), "CBDXAxis")->currentIndex(), c.x) << c.horizontal;
        EXPECT_EQ(child<QComboBox>(form(), "CBDYAxis")->currentIndex(), c.y1) << c.horizontal;
        EXPECT_EQ(child<QComboBox>(form(), "CBDY2Axis")->currentIndex(), c.y2) << c.horizontal;
    }
    EXPECT_EQ(child<QComboBox>(form(), "CBDY2Axis")->currentText(), "Transfer");
}

TEST_F(Browser, DippingParametersShowThePageOfTheProgramAndItsMethod) {
    struct Case {
        int program;
        int method;
        const char* page; // the page shown; the one before for a method without a page
    } cases[] = {{lbdata::kDippingProgram, 0, "Single"},
                 {lbdata::kAlternateDippingProgram, 0, "Manual"},
                 {lbdata::kAlternateDippingProgram, 1, "Repeat"},
                 {lbdata::kAlternateDippingProgram, 3, "Auto"},
                 {lbdata::kAlternateDippingProgram, 2, "Repeat"},
                 {lbdata::kAlternateDippingProgram, 7, "Repeat"}};
    qint64 id = kFirst;
    // Each dipping run gets its own id; an isotherm takes the next id after them.
    for (const Case& c : cases)
        addDipping(id++, c.program, {}, {{"Method_ID", c.method}});
    addExperiment(id);
    open();
    analysisforms::TFormDipper0Ctrls& view = *windows->FormDipper0Ctrls;
    QTabWidget* pages = child<QTabWidget>(view, "PCDipMethod");
    id = kFirst;
    for (const Case& c : cases) {
        // Hidden before each load, so the visibility seen is this trigger's doing.
        view.hide();
        load(id++);
        form().findChild<QAction*>("MnuDipParams")->trigger();
        EXPECT_TRUE(view.isVisible()) << c.program << " " << c.method;
        EXPECT_EQ(pages->tabText(pages->currentIndex()), c.page) << c.program << " " << c.method;
    }
    view.hide();
    load(id); // an isotherm has no dipping parameters to show
    // Called directly on the isotherm: the view stays hidden.
    form().DippingParametersClick();
    EXPECT_FALSE(view.isVisible());
}

TEST_F(Browser, CopyToClipboardPutsTheSetupAndTheRowsTheActivePageShows) {
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kFirst}};
    content.tr0Res = isotherm(4);
    // The first element of each row is Status; rows 2 and 3 get 2, which puts them after the
    // target.
    content.tr0Res.rows[2][0] = 2; // the last two after the target
    content.tr0Res.rows[3][0] = 2;
    fixtures::writeControlProgramFile(content);
    open();
    load(kFirst);
    QAction* menu = form().findChild<QAction*>("MnuCopyToClipBoard");
    EXPECT_EQ(menu->shortcut(), QKeySequence("Ctrl+C"));
    child<QRadioButton>(form(), "RBBeforeTarget")->click();
    QGuiApplication::clipboard()->clear();
    child<QToolButton>(form(), "SBCopyToClipBoard")->click();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("Name           :\tStearic\t\r\n")) << text.toStdString();
    const QString rows = text.mid(text.indexOf("t[s]\t"));
    EXPECT_TRUE(rows.startsWith("t[s]\tBpos\tBspd\tA[cm²]\t")) << rows.toStdString();
    // Only rows 0 and 1 pass "before target", so the header line and two rows give three line
    // breaks.
    EXPECT_EQ(rows.count("\r\n"), 3); // the header and the two rows before the target
    EXPECT_EQ(text,
              analysisdata::clipboardText(dm().TblExp.currentRecord(), analysisdata::kIsotherm1Page,
                                          dm().TblTr0Res, QLocale::system()));

    child<QRadioButton>(form(), "RBAll")->click();
    form().PMCopyToClipBoard->trigger();
    // The offset found in the first text still fits, because the setup part is the same; five
    // breaks are the header and all four rows. The menu action gives the same text as the popup's.
    EXPECT_EQ(QGuiApplication::clipboard()->text().mid(text.indexOf("t[s]\t")).count("\r\n"), 5);
    menu->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().mid(text.indexOf("t[s]\t")).count("\r\n"), 5);
}

// Each data page copies its own table: trough 2's three rows, the dipping run's two layers and
// the current layer's records.
TEST_F(Browser, CopyToClipboardTakesTheActivePagesOwnTable) {
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kFirst}, {"Program_ID", lbdata::kDippingProgram}};
    content.tr0Res = isotherm(4);
    content.tr1Res = isotherm(3);
    content.dipPar = {{"Trough", 1}};
    content.dipLay.fields = {"LayerNo", "Direction", "LowerLimit", "Trough", "BarrierStart"};
    content.dipLay.rows = {{0, false, -30.0, 1, 100.0}, {1, true, -30.0, 1, 99.0}};
    content.dipRes.fields = {"LayerNo", "Record_no", "Time", "Layer", "Depth_mm", "Barrier0"};
    content.dipRes.rows = {
        {0, 1, 1.5, 0.5, -1.0, 0.1}, {1, 2, 2.5, 1.5, -1.0, 0.099}, {1, 3, 3.5, 1.5, -2.0, 0.098}};
    fixtures::writeControlProgramFile(content);
    open();
    load(kFirst);
    // Layer 1 is made current, so the records page holds its two records.
    dm().TblDipLay.last();
    const struct Page {
        int page;
        db::Table& table;
        int rows;
    } pages[] = {{1, dm().TblTr1Res, 3}, {2, dm().TblDipLay, 2}, {3, dm().TblDipRes, 2}};
    for (const Page& p : pages) {
        setPage(p.page);
        child<QToolButton>(form(), "SBCopyToClipBoard")->click();
        const QString text = QGuiApplication::clipboard()->text();
        EXPECT_EQ(text, analysisdata::clipboardText(dm().TblExp.currentRecord(), p.page, p.table,
                                                    QLocale::system()))
            << p.page;
        const QString setup =
            analysisdata::setupText(dm().TblExp.currentRecord(), QLocale::system());
        // The setup text's length skips the setup part; the rest holds the header line plus one
        // line per row.
        EXPECT_EQ(text.mid(setup.size()).count("\r\n"), 1 + p.rows) << p.page;
    }
}

TEST_F(Browser, RemoveAndEmptyKeepTheFiles) {
    const QString first = addExperiment(kFirst);
    const QString second = addExperiment(kSecond);
    const QString third = addExperiment(kSecond + 1);
    open();
    // Each command asks first; Yes is queued before it.
    prompt.answer(PromptButton::Yes);
    form().PMRemoveExp->trigger();
    EXPECT_EQ(shown("Exp_ID").size(), 2);
    prompt.answer(PromptButton::Yes);
    form().findChild<QAction*>("MnuRemoveExp")->trigger();
    EXPECT_EQ(shown("Exp_ID").size(), 1);
    prompt.answer(PromptButton::Yes);
    form().findChild<QAction*>("MnuEmptyBrowser")->trigger();
    EXPECT_TRUE(shown("Exp_ID").isEmpty());
    // Removing rows and emptying the browser leave all three files on disk.
    for (const QString& file : {first, second, third})
        EXPECT_TRUE(QFileInfo::exists(file));
    // Each asked first, with Yes and No.
    std::vector<std::pair<QString, QString>> asked;
    for (const ScriptedPrompt::Shown& box : prompt.shown()) {
        asked.emplace_back(box.caption, box.text);
        EXPECT_EQ(box.buttons, PromptButton::Yes | PromptButton::No) << box.text.toStdString();
    }
    EXPECT_EQ(asked, (std::vector<std::pair<QString, QString>>{
                         {"CONFIRM", "Remove current Experiment from Browser?"},
                         {"CONFIRM", "Remove current Experiment from Browser?"},
                         {"CONFIRM", "Do you really want to Empty Browser Data ?"}}));
}

// The dialog adds no ending: a name typed without one is asked about for its final name, as
// the dialog asks about a name typed whole; only Yes replaces, by a finished copy.
TEST_F(Browser, ExportReplacesAnOrdinaryFileOnlyAfterAskingForItsFinalName) {
    const QString file = addExperiment(kFirst);
    // The experiment file must be non-empty, so the "replaced" comparison cannot pass on two empty
    // contents.
    ASSERT_FALSE(fixtures::contentOf(file).isEmpty());
    open();
    const QString folder = QString::fromStdString(test::scratchDir("export").string());
    const QString target = folder + "/copy";
    const QByteArray old("old");
    struct Case {
        const char* what;
        QString typed;
        std::optional<PromptButton> answer; // the replace question, when it is asked
        bool replaced;
    } cases[] = {
        {"typed whole: the dialog asked", target + ".abs", std::nullopt, true},
        {"ending added, No", target, PromptButton::No, false},
        {"ending added, Yes", target, PromptButton::Yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // "old" is written anew before each case, so a case never starts with the file an
            // earlier case replaced.
            QFile f(target + ".abs");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(old);
        }
        prompt.clear();
        prompt.answerFile(c.typed);
        if (c.answer)
            prompt.answer(*c.answer);
        form().PMExportExp->trigger();
        // The chooser proposes the experiment's own file.
        ASSERT_FALSE(prompt.shown().empty());
        EXPECT_EQ(prompt.shown()[0].kind, "save");
        EXPECT_EQ(prompt.shown()[0].caption, "Export Experiment");
        // The chooser's dir field holds the experiment's own file path.
        EXPECT_EQ(prompt.shown()[0].dir, file);
        EXPECT_EQ(prompt.shown()[0].filter, "LB ABS Format (*.abs)|*.ABS");
        if (c.answer) {
            ASSERT_EQ(prompt.messages().size(), 1);
            EXPECT_EQ(prompt.messages()[0],
                      target + ".abs already exists.\nDo you want to replace it?");
            EXPECT_EQ(prompt.shown().back().caption, "Export Experiment");
        } else {
            EXPECT_TRUE(prompt.messages().isEmpty());
        }
        if (c.replaced)
            EXPECT_EQ(fixtures::contentOf(target + ".abs"), fixtures::contentOf(file));
        else
            EXPECT_EQ(fixtures::bytesOf(target + ".abs"), old);
        // Only "copy.abs" is in the folder: no file named "copy" without the ending and no
        // leftover temporary file.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"copy.abs"}));
    }

    // A new name gets its ending and no question.
    prompt.clear();
    prompt.answerFile(folder + "/fresh");
    form().PMExportExp->trigger();
    EXPECT_TRUE(prompt.messages().isEmpty());
    EXPECT_EQ(fixtures::contentOf(folder + "/fresh.abs"), fixtures::contentOf(file));
}

// A name that is a symbolic link, as a shared folder often has: the file it points to gets the
// experiment, keeping its permissions, and the link stays.
TEST_F(Browser, ExportThroughASymbolicLinkReplacesTheFileItPointsTo) {
    const QString file = addExperiment(kFirst);
    open();
    const QString folder = QString::fromStdString(test::scratchDir("export-links").string());
    const QString pointed = folder + "/shared.abs";
    {
        QFile f(pointed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(QFile::setPermissions(pointed, QFile::ReadOwner | QFile::WriteOwner));
    // The link's target is relative, so it resolves inside the link's own folder.
    ASSERT_TRUE(QFile::link("shared.abs", folder + "/link.abs"));
    prompt.answerFile(folder + "/link.abs");
    form().PMExportExp->trigger();
    EXPECT_TRUE(prompt.messages().isEmpty());
    EXPECT_TRUE(QFileInfo(folder + "/link.abs").isSymLink());
    EXPECT_EQ(fixtures::contentOf(pointed), fixtures::contentOf(file));
    // The owner bits set above are kept; QFile also reports the user bits, since the running user
    // owns the file.
    EXPECT_EQ(QFile::permissions(pointed),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"link.abs", "shared.abs"}));
}

// Another experiment's file that its recorder holds, and the index this program has open: one
// message naming the file, however the name was typed (a link to it too), and nothing replaced.
TEST_F(Browser, ExportNeverReplacesAFileARecorderHoldsOrTheOpenIndex) {
    addExperiment(kFirst);
    const QString recorded = addExperiment(kSecond);
    const QString index = lbdata::testing::commonDataPath() + "LBExpBrowse.abs";
    test::Beacon ready;
    test::Beacon done;
    test::ForkedChild recorder([&] {
        // The child holds the recorded file's lock through every case, until done is sent.
        db::FileLock lock(recorded);
        ready.send(lock.tryLock() ? 1 : 0);
        return done.receive() ? 0 : 1;
    });
    ASSERT_EQ(ready.receive(), 1);
    open();
    ASSERT_TRUE(dm().TblExpBrw.locate("Exp_ID", kFirst));
    // The ".abs" ending is removed, so the ending added on export leads back to the recorded file.
    const QString noEnding = recorded.left(recorded.size() - 4);
    const QString link = QString::fromStdString(test::scratchDir("links").string()) + "/to.abs";
    ASSERT_TRUE(QFile::link(recorded, link));
    struct Case {
        QString typed;
        QString file;
    } cases[] = {{recorded, recorded}, {noEnding, recorded}, {link, recorded}, {index, index}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QByteArray before = fixtures::bytesOf(c.file);
        prompt.clear();
        prompt.answerFile(c.typed);
        form().findChild<QAction*>("MnuExportExp")->trigger();
        ASSERT_EQ(prompt.messages().size(), 1);
        EXPECT_EQ(prompt.shown().back().caption, "ERROR");
        // The message begins with the file the name leads to, not the typed name; for the link
        // that is the recorded file.
        EXPECT_TRUE(prompt.messages()[0].startsWith(c.file + " is "))
            << prompt.messages()[0].toStdString();
        EXPECT_EQ(fixtures::bytesOf(c.file), before);
    }
    done.send(1);
    EXPECT_EQ(recorder.wait(), 0);
    // The recorded file still holds kSecond, and the stored index still has two rows.
    EXPECT_EQ(lbdata::testing::rawQuery(recorded, "SELECT Exp_ID FROM LBExp")[0][0].toLongLong(),
              kSecond);
    EXPECT_EQ(shown("Exp_ID").size(), 2);
    EXPECT_EQ(lbdata::testing::rawQuery(index, "SELECT count(*) FROM LBExpBrw")[0][0].toInt(), 2);
}

// A user's relative DataPath lies below the program root, also for a program started from a
// folder that holds a folder of that name: the copy's index row names it absolutely.
TEST_F(Browser, MakeACopyForAUserWithARelativeFolderStoresItsAbsoluteName) {
    lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBCommonData.abs",
                              "UPDATE Users SET DataPath = 'Rel' WHERE User = 'anna'");
    // Both the program root and the start folder hold a "Rel" folder, so resolving against the
    // wrong base would land in the second one.
    QDir().mkpath(lbdata::testing::programRoot() + "Rel");
    const QString elsewhere = QString::fromStdString(test::scratchDir("started-here").string());
    QDir().mkpath(elsewhere + "/Rel");
    const lbdata::testing::StartFolder here(elsewhere);
    addExperiment(kFirst);
    open();
    load(kFirst);
    commonforms::TAskName& ask = *windows->AskName;
    const qdx::test::ModalAnswer copyAnswer(
        [&](QWidget&) { child<QPushButton>(ask, "Button1")->click(); }, &ask);
    form().PMMakeCopy->trigger();
    const QString copy = dm().TblExpBrw.value("FileName").toString();
    EXPECT_TRUE(copy.startsWith(lbdata::testing::programRoot() + "Rel/LB")) << copy.toStdString();
    EXPECT_TRUE(QFileInfo::exists(copy));
    // The start folder's "Rel" stays empty.
    EXPECT_TRUE(QDir(elsewhere + "/Rel").isEmpty());
}

// A relative measured-data folder in "Quorlan.INI" lies below the program root: an import
// lands there and its index row names it absolutely.
TEST_F(Browser, ImportIntoARelativeMeasuredDataFolderStoresItsAbsoluteName) {
    {
        // The file is in its own scope, so QFile closes and flushes it before open() reads the
        // setting.
        QFile ini(lbdata::testing::programRoot() + "Quorlan.INI");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Data]\nMeasuredDataPath=Rel\n");
    }
    QDir().mkpath(lbdata::testing::programRoot() + "Rel");
    const QString elsewhere = QString::fromStdString(test::scratchDir("started-here").string());
    QDir().mkpath(elsewhere + "/Rel");
    const lbdata::testing::StartFolder here(elsewhere);
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kSecond}};
    const QString source = fixtures::writeConverterFile(
        content, QString::fromStdString(test::scratchDir("import").string()));
    open();
    prompt.answerFile(source);
    form().ImportClick();
    const QString copy = lbdata::testing::programRoot() + "Rel/" + QFileInfo(source).fileName();
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(shown("FileName"), QStringList({copy}));
}

// Experiments their recorders are still writing, the rows in the log beside the file, and one
// whose recorder was killed with its log left: Export Experiment and Import copy every row
// committed before they began, each copy sound and on its own.
TEST_F(Browser, ExportAndImportOfAnExperimentBeingRecordedCopyEveryCommittedRow) {
    const QString recorded = addExperiment(kFirst);
    test::RecordedFile recording = test::rerecording(recorded, "LBTr0Res", "Record_no");
    auto recorder = std::make_unique<test::RecorderProcess>(recording);
    fixtures::ExperimentContent content;
    content.exp = {{"Exp_ID", kSecond}};
    content.tr0Res = isotherm(3);
    const QString outside = fixtures::writeConverterFile(
        content, QString::fromStdString(test::scratchDir("import").string()));
    test::RecorderProcess outsideRecorder(test::rerecording(outside, "LBTr0Res", "Record_no"));
    // The three rows addExperiment wrote, plus the rows the re-recording committed.
    const qint64 committed = 3 + recording.rows;
    open();
    const QString folder = QString::fromStdString(test::scratchDir("export").string());
    for (const char* name : {"/recording.abs", "/killed.abs"}) {
        SCOPED_TRACE(name);
        // The first export runs with the recorder alive; the second runs after it is killed with
        // its log left behind.
        if (QLatin1String(name) == QLatin1String("/killed.abs"))
            recorder->kill();
        // The committed rows still lie in the "-wal" log beside the file, so the copy must take
        // them from there.
        ASSERT_TRUE(QFile::exists(recorded + "-wal"));
        ASSERT_TRUE(dm().TblExpBrw.locate("Exp_ID", kFirst));
        prompt.clear();
        prompt.answerFile(folder + name);
        form().PMExportExp->trigger();
        EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join("|").toStdString();
        EXPECT_EQ(test::rowsOfWholeCopy(folder + name, "LBTr0Res", "Record_no"), committed);
    }

    ASSERT_TRUE(QFile::exists(outside + "-wal"));
    prompt.clear();
    prompt.answerFile(outside);
    form().ImportClick();
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join("|").toStdString();
    const QString copy =
        QDir(windows->LBDataModule->measuredDataPath()).filePath(QFileInfo(outside).fileName());
    EXPECT_EQ(shown("FileName").size(), 2);
    EXPECT_EQ(dm().TblExpBrw.value("FileName").toString(), copy);
    EXPECT_EQ(test::rowsOfWholeCopy(copy, "LBTr0Res", "Record_no"), committed);
    // The outside file's recorder is stopped only after the import, so the import ran while that
    // file was being written.
    EXPECT_TRUE(outsideRecorder.stop());
}

TEST_F(Browser, AFailedExportOfOneExperimentIsReported) {
    addExperiment(kFirst);
    open();
    // The "missing" folder is never created here, so the copy cannot be written and exactly one
    // ERROR box is shown.
    prompt.answerFile(QString::fromStdString(test::scratchDir("gone").string()) +
                      "/missing/copy.abs");
    form().ExportExperimentClick();
    EXPECT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(prompt.shown().back().caption, "ERROR");
}

} // namespace
