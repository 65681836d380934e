/*
 * Tests the window that collects oscillation runs into a new data set, driving it through its
 * named child widgets as an operator would. The fixture writes four runs into the experiment index
 * and then builds the data modules and the form on top of them. Two runs are isotherm runs
 * oscillating at 20 and 10 mHz, one is a dipping run and one is a trough-monitor run. A test first
 * calls newExperiment, which puts a header record into append state, fills the search lists and
 * shows the form. Start then creates the set file, Add copies the browser's current run into the
 * set, and Done or Cancel ends it, while the scripted prompt records each message box for the
 * assertions.
 */
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "oscanalysis/data/ModulusFit.h"
#include "oscanalysis/data/TDMBrw.h"
#include "oscanalysis/data/TDMExp.h"
#include "oscanalysis/data/TDMGraph.h"
#include "oscanalysis/forms/TFormCollect.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/oscanalysis/OscTestRuns.h"
#include "tests/support/ModalAnswer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <optional>

using namespace qdx;
using lbdata::testing::rawQuery;

namespace {

// Exp_ID of the set being collected; setFile expects the set's file to carry this same number in
// its name, and the Done test checks it back on the registered header.
constexpr qint64 kSetId = 20240301120000000LL;

// An LB experiment of the index: a reference oscillation at f mHz, its pressure lagging by
// lag, or another kind of run.
void writeRun(int second, const QString& user, const QString& name, int programId,
              double f_mHz = 10, double lag_rad = 0) {
    // The second picks the run's start time, so each call gets a distinct index date; user and
    // name are then overwritten on the generated run.
    fixtures::OscillationRun run = osctest::referenceRun(osctest::runStart(second), f_mHz, lag_rad);
    run.user = user;
    run.name = name;
    // Only isotherm runs get an oscillation; the others carry just a header with Brine and Behenic
    // acid, which is why those values still reach the search lists although such runs are filtered
    // out.
    if (programId == lbdata::kIsothermProgram) {
        fixtures::writeOscillationRun(run);
        return;
    }
    fixtures::ExperimentContent other;
    other.exp = {{"Exp_ID", run.expId},     {"User", user},        {"Name", name},
                 {"Program_ID", programId}, {"Subphase", "Brine"}, {"Substance1", "Behenic acid"}};
    // Trough-monitor runs go to their own file kind; every other non-isotherm program id goes to a
    // control-program file.
    if (programId == lbdata::kTroughMonitorProgram)
        fixtures::writeTroughMonitorFile(other);
    else
        fixtures::writeControlProgramFile(other);
}

class CollectWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The three user names overlap in letters and case, so the user filter's part and case
        // rules can be told apart: "ann" is inside Joanna but differs in case from ANN.
        lbdata::testing::installCommonData({{"anna", ""}, {"Joanna", ""}, {"ANN", ""}});
        // Abc oscillates at 20 mHz with its pressure lagging a sixth of a turn, 60°; cab runs at
        // 10 mHz with no lag.
        writeRun(1, "Joanna", "Abc", lbdata::kIsothermProgram, 20, oscdata::twoPi() / 6);
        writeRun(2, "ANN", "cab", lbdata::kIsothermProgram, 10);
        writeRun(3, "Joanna", "Abd", lbdata::kDippingProgram);
        writeRun(4, "Joanna", "Abe", lbdata::kTroughMonitorProgram);
        // Each module takes references to those built before it, so this order is required;
        // optionals are destroyed in reverse declaration order, so the form goes before the
        // modules it refers to.
        common.emplace();
        brw.emplace(*common);
        sets.emplace(*common);
        graph.emplace(*sets);
        form.emplace(*common, *brw, *sets);
        // Counts setBegun signals, so tests can tell whether Start really began a set and not
        // merely changed the buttons.
        QObject::connect(&*form, &oscforms::TFormCollect::setBegun, [this] { ++begun; });
    }
    // New Experiment of the browser: a header being edited, then the window.
    void newExperiment(const QString& name, const QString& user, const QString& comments = {}) {
        // The appended header is left unposted, as the browser leaves it; an empty argument leaves
        // that field unset, which the validation cases rely on.
        db::Table& h = sets->TblOscMExp;
        h.append();
        h.setValue("Exp_ID", kSetId);
        h.setValue("ExpDate", 45352.5);
        if (!name.isEmpty())
            h.setValue("Name", name);
        if (!user.isEmpty())
            h.setValue("User", user);
        if (!comments.isEmpty())
            h.setValue("Comments", comments);
        // The search lists are filled before the window is shown, so the combo boxes already hold
        // the index's values when it appears.
        form->fillSearchLists();
        form->show();
    }
    template <typename T> T* child(const char* name) {
        T* w = form->findChild<T*>(name);
        // A missing widget is reported as a failure that names it.
        EXPECT_TRUE(w) << name;
        return w;
    }
    void typeName(const QString& name) {
        QLineEdit* edit = child<QLineEdit>("DBEdName");
        edit->setText(name);
        // setText does not emit textEdited, so the signal is raised by hand for the form's handler
        // that reacts to typing.
        emit edit->textEdited(name); // as typing does
    }
    // A grid as the operator sees it: the column titles, then each row's texts.
    std::vector<QStringList> gridTexts(const char* grid) {
        const QAbstractItemModel* model = child<QAbstractItemView>(grid)->model();
        // Row 0 holds the column titles and each model row follows it, all as display-role
        // strings.
        std::vector<QStringList> rows(1);
        for (int column = 0; column < model->columnCount(); ++column)
            rows[0] << model->headerData(column, Qt::Horizontal).toString();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList& texts = rows.emplace_back();
            for (int column = 0; column < model->columnCount(); ++column)
                texts << model->index(row, column).data().toString();
        }
        return rows;
    }
    QStringList shownNames() {
        QStringList names;
        // Reads the browse table directly, giving the names of the records the filter currently
        // lets through, in table order.
        for (int row = 0; row < brw->TblExpBrw.recordCount(); ++row)
            names << brw->TblExpBrw.recordAt(row).asString("Name");
        return names;
    }
    void start(const QString& subphase = "Water") {
        // An empty subphase drives the form's "Subphase or Substance" check.
        child<QComboBox>("CBSubphase")->setEditText(subphase);
        child<QPushButton>("BtStart")->click();
    }
    QString setFile() const {
        return lbdata::testing::programRoot() + "OscBrrData/OSC20240301120000000.abs";
    }
    qint64 indexRows() {
        // Counts the set index rows on disk with raw SQL, so registration is checked independently
        // of the modules' cached state.
        return rawQuery(lbdata::testing::commonDataPath() + "LBOscExpBrowse.abs",
                        "SELECT count(*) FROM LBOscExpBrw")[0][0]
            .toLongLong();
    }

    // Records each message the form shows; tests clear it just before the step whose messages they
    // count.
    ScriptedPrompt prompt;
    int begun = 0;
    std::optional<lbdata::TLBDataModule> common;
    std::optional<oscdata::TDMBrw> brw;
    std::optional<oscdata::TDMExp> sets;
    std::optional<oscdata::TDMGraph> graph;
    std::optional<oscforms::TFormCollect> form;
};

} // namespace

// Edit database opens the look-up editor; a user added there is offered once it closes.
TEST_F(CollectWindow, EditDatabaseOpensTheLookupEditorAndOffersItsNewUsers) {
    newExperiment("Set", "anna");
    QString title;
    // Runs when the modal dialog opens: it posts a new user and closes the dialog so that the
    // click returns.
    const qdx::test::ModalAnswer addUser([&](QWidget& dialog) {
        title = dialog.windowTitle();
        common->TblUsers.append();
        common->TblUsers.setValue("User", "zoe");
        common->TblUsers.post();
        dialog.close();
    });
    child<QPushButton>("BtEditDb")->click();
    EXPECT_EQ(title, "Edit database");
    // Finding zoe proves the user list was reloaded after the editor closed.
    EXPECT_NE(child<QComboBox>("DBLCBUser")->findText("zoe"), -1);
}

TEST_F(CollectWindow, TheFilterShowsIsothermRunsOnly) {
    newExperiment("Set", "anna");
    EXPECT_EQ(form->windowTitle(), "Collect a new Data Set");
    // Abd and Abe start like Abc but belong to other programs, so the filter drops them.
    EXPECT_EQ(shownNames(), (QStringList{"Abc", "cab"}));
    // The search lists offer the values of every run of the index, each once, sorted.
    const std::pair<const char*, QStringList> lists[] = {
        {"CBUser", {"ANN", "Joanna"}},
        {"CBSubphase", {"Brine", "Water"}},
        {"CBSubstance", {"Behenic acid", "Stearic acid"}},
    };
    for (const auto& [box, items] : lists) {
        QStringList offered;
        for (int i = 0; i < child<QComboBox>(box)->count(); ++i)
            offered << child<QComboBox>(box)->itemText(i);
        EXPECT_EQ(offered, items) << box;
    }
    struct Case {
        const char* user;
        const char* name;
        QStringList shown;
        const char* frequency; // of the run opened; none when no run is listed
    } cases[] = {
        {"ann", "", {"Abc"}, "20.0"}, // a part of Joanna, not ANN
        {"", "ab", {"Abc"}, "20.0"},  // the beginning of Abc in any case, not of cab
        {"ANN", "", {"cab"}, "10.0"},
        {"", "x", {}, ""},
    };
    // Each case sets both filters afresh: the user filter matches a part of the user with its
    // case, and the name filter matches a beginning in any case.
    for (const Case& c : cases) {
        child<QComboBox>("CBUser")->setEditText(c.user);
        child<QLineEdit>("EdName")->setText(c.name);
        EXPECT_EQ(shownNames(), c.shown) << c.user << "/" << c.name;
        // Start is enabled only while at least one run is listed.
        EXPECT_EQ(child<QPushButton>("BtStart")->isEnabled(), !c.shown.isEmpty());
        EXPECT_EQ(child<QLineEdit>("DBEdFrequency")->text().toStdString(), c.frequency)
            << c.user << "/" << c.name;
        // The run table is open only while a run is listed, and it is closed otherwise.
        EXPECT_EQ(brw->TblExp.isActive(), !c.shown.isEmpty()) << c.user << "/" << c.name;
    }
    // Setting the name first and clearing the user afterwards leaves cab as the only run listed,
    // so it is the current one.
    child<QLineEdit>("EdName")->setText("ca");
    child<QComboBox>("CBUser")->setEditText("");
    // The current run is open: its oscillation's parameters show, not its return half's.
    EXPECT_EQ(brw->TblExp.value("Name").toString(), "cab");
    const std::pair<const char*, QString> parameters[] = {
        {"DBEdTarget", "20.0"}, {"DBEdFrequency", "10.0"}, {"DBEdAreaChange", "5.0"}};
    for (const auto& [edit, text] : parameters)
        EXPECT_EQ(child<QLineEdit>(edit)->text(), text) << edit;
    EXPECT_EQ(
        gridTexts("DBGSource"),
        (std::vector<QStringList>{{"Name", "User", "Date", "Subphase", "Substance"},
                                  {"cab", "ANN", "2024-01-31 10:00:02", "Water", "Stearic acid"}}));
}

// A run file of fewer than two bytes holds no run, no more than one of garbage does: opening the
// window on it says so once, naming the file, and so does a filter that moves onto another such
// file; the runs stay listed and no run is open.
TEST_F(CollectWindow, ARunFileThatHoldsNoRunIsSaidToBeNoneWhateverItsSize) {
    // Looks up a run's data file in the experiment index, which is the file the window opens for
    // that run.
    const auto fileOf = [](const QString& name) {
        return rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                        "SELECT FileName FROM LBExpBrw WHERE Name = '" + name + "'")[0][0]
            .toString();
    };
    const QString abc = fileOf("Abc");
    const QString cab = fileOf("cab");
    // Exactly one error that names the file, and the run table stays closed.
    const auto saidOnce = [this](const QString& file) {
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].caption, "ERROR !");
        EXPECT_EQ(prompt.shown()[0].text,
                  "Cannot open database " + file + ": file is not a database");
        EXPECT_FALSE(brw->TblExp.isActive());
    };
    // Both isotherm runs' files get the same bad content, so whichever run becomes current fails
    // to open.
    for (const auto& c : fixtures::contentsWithoutADatabase()) {
        SCOPED_TRACE(c.what);
        for (const QString& file : {abc, cab})
            ASSERT_TRUE(fixtures::overwrite(file, c.bytes));
        prompt.clear();
        newExperiment("Set", "anna");
        // Which run opens first is not fixed here, so the current row's file is read back and the
        // filter later moves to the other run.
        const QString opened = brw->TblExpBrw.value("FileName").toString();
        saidOnce(opened);
        EXPECT_EQ(shownNames(), (QStringList{"Abc", "cab"}));
        EXPECT_TRUE(child<QPushButton>("BtStart")->isEnabled());

        const bool onAbc = opened == abc;
        prompt.clear();
        // "c" begins only cab and "A" begins only Abc, so the current run switches to the other
        // broken file.
        child<QLineEdit>("EdName")->setText(onAbc ? "c" : "A");
        saidOnce(onAbc ? cab : abc);
        // Typing on keeps that run current: nothing more is said.
        prompt.clear();
        child<QLineEdit>("EdName")->setText(onAbc ? "ca" : "Ab");
        EXPECT_TRUE(prompt.shown().empty());
        EXPECT_EQ(shownNames().size(), 1);
        // Failing to open a file leaves its bytes untouched.
        for (const QString& file : {abc, cab})
            EXPECT_EQ(fixtures::bytesOf(file), c.bytes);
        // Closing the window lets the next content start again from a fresh header and search
        // lists.
        form->reject();
    }
}

TEST_F(CollectWindow, TheHeaderMustNameTheSetItsUserAndAPhase) {
    struct Case {
        const char* name;
        const char* user;
        const char* subphase;
        const char* message;
    } cases[] = {
        {"", "anna", "Water", "Field \"Name\" must have a value"},
        {"Set", "", "Water", "Field \"User\" must have a value"},
        {"Set", "anna", "", "Subphase or Substance must have a value !"},
    };
    for (const Case& c : cases) {
        newExperiment(c.name, c.user);
        prompt.clear();
        start(c.subphase);
        // Each missing value gives exactly one error, no set file and no setBegun, while Start
        // stays usable and Add stays off.
        ASSERT_EQ(prompt.shown().size(), 1u) << c.message;
        EXPECT_EQ(prompt.shown()[0].caption, "ERROR !");
        EXPECT_EQ(prompt.shown()[0].text, c.message);
        EXPECT_TRUE(child<QPushButton>("BtStart")->isEnabled());
        EXPECT_FALSE(child<QPushButton>("BtAdd")->isEnabled());
        EXPECT_FALSE(QFile::exists(setFile()));
        EXPECT_EQ(begun, 0);
        form->reject();
    }

    // A file in the way stops Start Adding after it has turned Add on; the header corrected
    // without a phase turns Add off again.
    newExperiment("Set", "anna");
    // Occupies the set file's path before Start.
    QFile taken(setFile());
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("another set");
    taken.close();
    start();
    EXPECT_EQ(begun, 0);
    ASSERT_TRUE(child<QPushButton>("BtAdd")->isEnabled());
    // Editing the header after the failed Start leads to the phase check, which must turn Add back
    // off.
    typeName("Renamed");
    prompt.clear();
    start("");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, "Subphase or Substance must have a value !");
    EXPECT_FALSE(child<QPushButton>("BtAdd")->isEnabled());
}

TEST_F(CollectWindow, RunsAreCollectedByRisingFrequencyAndDoneRegistersTheSet) {
    newExperiment("Set", "anna", "Kept from the last set");
    // The header as the template left it; the operator renames the set and rewrites its
    // comments.
    EXPECT_EQ(child<QLineEdit>("DBEdName")->text(), "Set");
    EXPECT_EQ(child<QComboBox>("DBLCBUser")->currentText(), "anna");
    EXPECT_EQ(child<QLabel>("LblDate")->text(), "2024-03-01 12:00:00");
    EXPECT_EQ(child<QPlainTextEdit>("MemoComments")->toPlainText(), "Kept from the last set");
    typeName("Films");
    child<QPlainTextEdit>("MemoComments")->setPlainText("Two frequencies");
    // Before Start nothing can be selected or finished.
    EXPECT_FALSE(child<QPushButton>("BtDone")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("GBSelected")->isEnabled());
    start();
    EXPECT_EQ(begun, 1);
    EXPECT_TRUE(QFile::exists(setFile()));
    EXPECT_TRUE(child<QPushButton>("BtDone")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("GBFilter")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("BtStart")->isEnabled());
    // Rows 0 and 1 are Abc then cab, so the runs are added in falling frequency order and the set
    // must reorder them.
    for (int row : {0, 1}) {
        brw->TblExpBrw.moveTo(row);
        child<QPushButton>("BtAdd")->click();
    }
    // On failure the messages shown are joined into the report.
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    ASSERT_EQ(sets->TblOscSrExp.recordCount(), 2);
    EXPECT_EQ(sets->TblOscSrExp.recordAt(0).asString("Name"), "cab"); // 10 mHz
    EXPECT_EQ(sets->TblOscSrExp.recordAt(1).asString("Name"), "Abc"); // 20 mHz
    // Abc's pressure lags by 60°: |E| 200 parts into E' 100 and E'' 173.21.
    EXPECT_EQ(gridTexts("DBGSelected"),
              (std::vector<QStringList>{
                  {"Name", "User", "Date", "f [Hz]", "A0", "Aa", "SP0", "SPa", "Phase", "|G|", "G'",
                   "G''"},
                  {"cab", "ANN", "2024-01-31 10:00:02", "0.01", "20000.00", "500.00", "20.00",
                   "5.00", "0.00", "200.00", "200.00", "0.00"},
                  {"Abc", "Joanna", "2024-01-31 10:00:01", "0.02", "20000.00", "500.00", "20.00",
                   "5.00", "1.05", "200.00", "100.00", "173.21"}}));
    // Remove becomes usable once the set holds runs.
    EXPECT_TRUE(child<QPushButton>("BtRemove")->isEnabled());

    child<QPushButton>("BtDone")->click();
    // Done accepts the dialog and writes one index row; the header's Name, Comments and Subphase
    // come from typeName, the memo and start.
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(indexRows(), 1);
    const std::pair<const char*, QVariant> header[] = {
        {"Exp_ID", kSetId},   {"Name", "Films"},     {"User", "anna"},
        {"ExpDate", 45352.5}, {"Subphase", "Water"}, {"Comments", "Two frequencies"},
    };
    for (const auto& [field, value] : header)
        EXPECT_EQ(sets->TblOscExp.value(field), value)
            << field << ": " << sets->TblOscExp.value(field).toString().toStdString();
    EXPECT_EQ(sets->TblOscSrExp.recordCount(), 2);
}

TEST_F(CollectWindow, DoneWithoutRunsLeavesNoFileAndCancelLeavesTheFileUnregistered) {
    newExperiment("Set", "anna");
    start();
    ASSERT_TRUE(QFile::exists(setFile()));
    brw->TblExpBrw.first();
    child<QPushButton>("BtAdd")->click();
    // Adding and removing the same run leaves the set empty, and Done then deletes the file and
    // registers nothing.
    child<QPushButton>("BtRemove")->click();
    EXPECT_FALSE(child<QPushButton>("BtRemove")->isEnabled());
    child<QPushButton>("BtDone")->click();
    EXPECT_FALSE(QFile::exists(setFile()));
    EXPECT_EQ(indexRows(), 0);

    // The same header record is reused with its Exp_ID, so the second Start recreates the file at
    // the same path.
    sets->TblOscMExp.edit();
    sets->TblOscMExp.setValue("Name", "Second");
    form->fillSearchLists();
    form->show();
    start();
    ASSERT_TRUE(QFile::exists(setFile()));
    sets->TblOscMExp.edit();
    sets->TblOscMExp.setValue("Name", "Abandoned");
    // Cancel after a header edit rejects the dialog and leaves the created file on disk but absent
    // from the index.
    child<QPushButton>("BtCancel")->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(QFile::exists(setFile()));
    EXPECT_EQ(indexRows(), 0);
    EXPECT_EQ(sets->TblOscMExp.value("Name").toString(), "Second"); // the edit was dropped
}
