// The converter's window, offscreen: the user filter, the selection and its status, a
// conversion in the grid's order with its progress and final count, failures skipped and
// counted, a cancelled folder choice, and Common Data.

#include "converter/data/Mirror.h"
#include "converter/data/TDM.h"
#include "converter/forms/TForm1.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/db/DbError.h"
#include "platform/dbwidgets/DbGrid.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/converter/OldTables.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qdx;
using namespace qdx::convdata;
using namespace qdx::convdata::testing;
using qdx::convforms::TForm1;

namespace {

// Each test gets a fresh alias folder of old tables, a mirror over it, the data module built on
// that mirror, and the form, which is shown so that its enabled states and selection behave as
// they do on screen.
class Form1 : public ::testing::Test {
protected:
    // The mirror is built first because the data module is constructed from it. The folders are
    // resolved only after makeAliasFolder has created them.
    void SetUp() override {
        mirror = std::make_unique<Mirror>(makeAliasFolder());
        dm = std::make_unique<TDM>(*mirror);
        folders = lbdata::resolveLBFolders();
        form = std::make_unique<TForm1>(*dm, folders);
        form->show();
    }
    // Objects are released in the reverse order of SetUp, so each goes before the object it was
    // constructed from.
    void TearDown() override {
        form.reset();
        dm.reset();
        mirror.reset();
    }
    // Rows are added to the current selection with Select | Rows, so earlier rows stay selected.
    // The order of the list is the order of the clicks.
    void select(std::initializer_list<int> rows) {
        auto* grid = form->DBGrid1();
        for (int row : rows)
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // As the operator picks an entry of the list.
    void chooseUser(int index) {
        // In Qt, setting the index alone does not emit activated, so the signal is emitted by hand
        // to reach the form's handler.
        form->cbUsers()->setCurrentIndex(index);
        emit form->cbUsers()->activated(index);
    }

    // Records every dialog the form shows (kind, caption, dir, text) and answers the next
    // directory chooser with whatever answerFile queued. An unanswered chooser counts as
    // cancelled.
    ScriptedPrompt prompt;
    std::unique_ptr<Mirror> mirror;
    std::unique_ptr<TDM> dm;
    lbdata::LBFolders folders;
    std::unique_ptr<TForm1> form;
    // The output folder that the queued directory answer points the conversion at.
    QString out = scratchFolder("out");
};

TEST_F(Form1, ShowsTheConvertersWindow) {
    EXPECT_EQ(form->windowTitle(), "Database converter");
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->btStart()->text(), "Convert");
    EXPECT_EQ(form->btStart()->toolTip(), "Starts Conversion");
    EXPECT_EQ(form->btSelectAll()->toolTip(), "Selects all experiments in the list");
    EXPECT_EQ(form->btCommon()->toolTip(), "Save Common Data (users,liquids,solids, etc...)");
    // Convert starts disabled because nothing is selected yet.
    EXPECT_FALSE(form->btStart()->isEnabled());
}

// The grid whole: its three columns and every old experiment in TimeStamp order.
TEST_F(Form1, TheGridListsNameDateAndUserOfEveryOldExperiment) {
    const QAbstractItemModel& model = *form->DBGrid1()->model();
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, QStringList({"Name", "Date", "User"}));
    std::vector<QStringList> rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.data(model.index(row, column), Qt::DisplayRole).toString();
        rows.push_back(cells);
    }
    // The rows come in TimeStamp order, not stored order. The Orphan has a NULL user, which the
    // grid shows as an empty cell.
    EXPECT_EQ(rows, (std::vector<QStringList>{{isothermName(), "2004-03-05 06:07:08", "ann"},
                                              {"Dip run", "2004-03-06 09:53:20", "O'Brien"},
                                              {"Orphan", "2004-03-06 23:46:40", ""}}));
}

TEST_F(Form1, TheUserFilterOffersAnEmptyEntryThenTheUsers) {
    QStringList items;
    for (int i = 0; i < form->cbUsers()->count(); ++i)
        items << form->cbUsers()->itemText(i);
    EXPECT_EQ(items, QStringList({"", "ann", "O'Brien"}));
    // Index 0, the empty entry, means no filter.
    EXPECT_EQ(form->cbUsers()->currentIndex(), 0);

    form->btSelectAll()->click();
    EXPECT_EQ(form->Status()->text(), "3 experiments selected");
    // Filtering to O'Brien leaves one row and drops the selection of all three, so the status
    // reads 0 and Convert is disabled.
    chooseUser(2);
    EXPECT_EQ(form->DBGrid1()->model()->rowCount(), 1);
    // The module's current experiment follows the filtered grid.
    EXPECT_EQ(dm->Exp().value("User").toString(), "O'Brien");
    EXPECT_EQ(form->Status()->text(), "0 experiments selected");
    EXPECT_FALSE(form->btStart()->isEnabled());
    chooseUser(0);
    EXPECT_EQ(form->DBGrid1()->model()->rowCount(), 3);
    // Choosing the empty entry again, with nothing to filter off, deselects too.
    select({1});
    chooseUser(0);
    EXPECT_EQ(form->Status()->text(), "0 experiments selected");
    EXPECT_FALSE(form->btStart()->isEnabled());
}

TEST_F(Form1, ConvertsTheSelectionInTheGridsOrderWithTheControlsDisabled) {
    select({1, 0}); // clicked in reverse
    EXPECT_EQ(form->Status()->text(), "2 experiments selected");
    EXPECT_TRUE(form->btStart()->isEnabled());

    QStringList order;
    QStringList statuses;
    QList<int> maxima;
    QList<int> progress;
    bool controlsEnabled = false;
    QObject::connect(form->pBar(), &QProgressBar::valueChanged,
                     [&](int value) { progress << value; });
    // The hook fires before each table copy. Only LBExp is recorded, so there is one entry per
    // experiment: its staged ID, the status, the bar's maximum, and whether any control was
    // enabled.
    dm->setBeforeTableCopy([&](const QString& table) {
        if (table != "LBExp")
            return;
        // If no experiment is staged, value_or shows "0" instead of throwing.
        order << QString::number(dm->stagedExpId().value_or(0));
        statuses << form->Status()->text();
        maxima << form->pBar()->maximum();
        for (QWidget* w :
             std::initializer_list<QWidget*>{form->DBGrid1(), form->cbUsers(), form->btStart(),
                                             form->btSelectAll(), form->btCommon()})
            controlsEnabled = controlsEnabled || w->isEnabled();
    });
    prompt.answerFile(out);
    form->btStart()->click();

    // The IDs follow the grid's order, not the click order. The first one belongs to grid row 0,
    // the isotherm.
    EXPECT_EQ(order, QStringList({"20040305060708009", "20040306095320000"}));
    // Taken while the second experiment is copied, after the first has finished.
    EXPECT_EQ(statuses[1], "1 of 2 experiments converted");
    // The maximum is the number of selected experiments, 2, during every copy.
    EXPECT_EQ(maxima, QList<int>({2, 2}));
    // Each experiment's index once it is done (the first's is where the bar starts), and back
    // to the start at the end.
    EXPECT_EQ(progress, QList<int>({1, 0}));
    EXPECT_FALSE(controlsEnabled);
    ASSERT_EQ(prompt.shown().size(), 2u); // the folder, then the count
    EXPECT_EQ(prompt.shown()[0].kind, "directory");
    EXPECT_EQ(prompt.shown()[0].caption, "Select Directory");
    EXPECT_EQ(prompt.shown()[0].dir, folders.measuredDataPath);
    EXPECT_EQ(prompt.shown()[1].caption, "Done");
    EXPECT_EQ(prompt.shown()[1].text, "2 experiments converted succesfully");
    // Each experiment is written as LB followed by its staged ID, with the .abs ending, into the
    // chosen folder.
    EXPECT_TRUE(QFile::exists(out + "/LB20040305060708009.abs"));
    EXPECT_TRUE(QFile::exists(out + "/LB20040306095320000.abs"));
    // After the run the selection is cleared, the bar is reset, Convert is disabled and the other
    // controls are enabled again.
    EXPECT_EQ(form->Status()->text(), "0 experiments selected");
    EXPECT_EQ(form->pBar()->value(), 0);
    EXPECT_FALSE(form->btStart()->isEnabled());
    EXPECT_TRUE(form->btSelectAll()->isEnabled());
    EXPECT_TRUE(form->DBGrid1()->isEnabled());
    EXPECT_TRUE(form->cbUsers()->isEnabled());
    EXPECT_TRUE(form->btCommon()->isEnabled());
}

// A second Convert in the same run: the folder is asked again from MeasuredData, and only the
// new selection goes into the new folder, under the user filter chosen meanwhile.
TEST_F(Form1, ASecondConvertAsksFromMeasuredDataAgainAndTakesOnlyItsSelection) {
    select({0});
    prompt.answerFile(out);
    form->btStart()->click();
    // A separate scratch folder, so the files of each run can be told apart.
    const QString second = scratchFolder("second");
    chooseUser(2); // O'Brien
    // Under the filter, row 0 is O'Brien's experiment.
    select({0});
    EXPECT_EQ(form->Status()->text(), "1 experiments selected");
    EXPECT_TRUE(form->btStart()->isEnabled());
    prompt.answerFile(second);
    form->btStart()->click();

    // Four prompts: a folder and a count for each run.
    ASSERT_EQ(prompt.shown().size(), 4u);
    EXPECT_EQ(prompt.shown()[2].kind, "directory");
    EXPECT_EQ(prompt.shown()[2].dir, folders.measuredDataPath);
    EXPECT_EQ(prompt.shown()[3].text, "1 experiments converted succesfully");
    // The first folder gains nothing from the second run, and the second folder holds only the
    // experiment selected for it.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              QStringList({"LB20040305060708009.abs"}));
    EXPECT_EQ(QDir(second).entryList(QDir::Files | QDir::Hidden),
              QStringList({"LB20040306095320000.abs"}));
    EXPECT_EQ(form->Status()->text(), "0 experiments selected");
}

TEST_F(Form1, FailuresAreShownSkippedAndCounted) {
    // Creating the isotherm's output file in advance makes its conversion fail. The test then
    // checks that the file is left as it was.
    const QString existing = out + "/LB20040305060708009.abs";
    QFile file(existing);
    file.open(QIODevice::WriteOnly);
    file.write("earlier");
    file.close();
    form->btSelectAll()->click();
    prompt.answerFile(out);
    form->btStart()->click();

    // A: the file exists; C: no user, so it cannot be staged and is not converted again as B.
    const QStringList messages = prompt.messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[0].contains("already exists")) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].contains("User")) << messages[1].toStdString();
    // Successes and failures are reported together in the final message, on separate lines.
    EXPECT_EQ(messages[2], "1 experiments converted succesfully\n2 experiments failed");
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(file.readAll(), "earlier");
    // Only the dipping run's file is added. The Orphan produces no file.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              QStringList({"LB20040305060708009.abs", "LB20040306095320000.abs"}));
}

TEST_F(Form1, CancellingTheFolderKeepsTheSelectionAndConvertEnabled) {
    select({0, 1});
    form->btStart()->click(); // the chooser is not answered: cancelled
    // No file is written when the folder choice is cancelled.
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_EQ(form->Status()->text(), "2 experiments selected");
    EXPECT_TRUE(form->btStart()->isEnabled());
}

TEST_F(Form1, CommonDataIsSavedIntoTheCommonFolder) {
    // No directory chooser appears: the single prompt is the confirmation, and the file goes to
    // commonDataPath.
    form->btCommon()->click();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Done !");
    EXPECT_EQ(prompt.shown()[0].text, "Common data (users,liquids, etc.) saved.");
    EXPECT_TRUE(QFile::exists(folders.commonDataPath + "LBCommonData.abs"));
    // This button writes only the common data file, not the browse file.
    EXPECT_FALSE(QFile::exists(folders.commonDataPath + "LBExpBrowse.abs"));
}

TEST_F(Form1, ACommonDataFileThatDoesNotOpenIsReportedAndKept) {
    QFile broken(folders.commonDataPath + "LBCommonData.abs");
    broken.open(QIODevice::WriteOnly);
    // 2048 bytes of 'x' make a file that cannot be opened as common data.
    broken.write(QByteArray(2048, 'x'));
    broken.close();
    form->btCommon()->click();
    ASSERT_EQ(prompt.shown().size(), 1u);
    // Any caption other than the success caption counts as the failure being reported. The file's
    // bytes must come back unchanged.
    EXPECT_NE(prompt.shown()[0].caption, "Done !");
    broken.open(QIODevice::ReadOnly);
    EXPECT_EQ(broken.readAll(), QByteArray(2048, 'x'));
}

} // namespace
