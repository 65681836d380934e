/*
 * Tests of the export window (TFormExport), which exports, removes from the index or deletes the
 * experiments picked in its grid. Each test starts from three control-program files, one for each
 * id in kIds, all registered in the experiment index. The common data module, the TDMExp module
 * and the window are built in that order in SetUp, each from the one before. Tests click named
 * controls, or call ProcessSelected and the button handlers directly, and queue their answers to
 * the window's boxes in ScriptedPrompt. They then check the boxes it recorded, the index rows and
 * the files on disk.
 */
#include "analysis/common/forms/TFormExport.h"
#include "analysis/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/db/FileLock.h"
#include "platform/dbwidgets/DbNavigator.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/RecorderProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WholeCopy.h"

#include "tests/analysis/FormChild.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using namespace qdx;
using qdx::commonforms::ExportSettings;
using qdx::commonforms::TFormExport;
using qdx::test::child;
using Nav = qdx::dbwidgets::DbNavigator::Button;

namespace {

// All three ids lie above 2^53, where doubles are spaced more than 1 apart, so they could not all
// stay distinct through a double; indexIds reads them as qint64.
constexpr qint64 kIds[] = {20240101000000001LL, 20240101000000002LL, 20240101000000003LL};

class ExportWindow : public ::testing::Test {
protected:
    // Each file gets its own Exp_ID and three isotherm rows; the window is built only after all
    // three are written and registered.
    void SetUp() override {
        lbdata::testing::installCommonData();
        for (qint64 id : kIds) {
            fixtures::ExperimentContent content;
            content.exp = {{"Exp_ID", id}};
            content.tr0Res =
                fixtures::isothermRows({0, 1, 2}, {-1e-4, -2e-4, -3e-4}, {0.1, 0.09, 0.08});
            files << fixtures::writeControlProgramFile(content);
        }
        common.emplace();
        module.emplace(*common);
        ExportSettings s;
        s.index = &module->DSExpBrw;
        s.columns = {"Name", "User", "ExpDate"};
        s.titles = {"Name", "User", "Date"};
        s.startFolder = common->measuredDataPath();
        s.headerTable = "LBExp";
        // Called before each file of a deletion goes: no other run may start meanwhile.
        s.releaseFile = [this](const QString&) {
            for (const char* button : {"BtExport", "BtRemove", "BtDel"})
                EXPECT_FALSE(child<QPushButton>(*window, button)->isEnabled()) << button;
        };
        window.emplace(s);
        target = QString::fromStdString(test::scratchDir("export").string());
    }

    // Refreshes TblLUExpBrw first, so the count shows what the window's last operation did to the
    // index file.
    int indexRows() {
        module->TblLUExpBrw.refresh();
        return module->TblLUExpBrw.recordCount();
    }

    // Returns the ids in the dataset's order; the tests compare them against kIds in that order.
    QList<qint64> indexIds() {
        module->TblLUExpBrw.refresh();
        QList<qint64> ids;
        for (int i = 0; i < module->TblLUExpBrw.recordCount(); ++i)
            ids << module->TblLUExpBrw.recordAt(i).asLargeInt("Exp_ID");
        return ids;
    }

    // A click on the grid's row, then the navigator moves the cursor off it; the grid keeps the
    // row selected.
    void pickThenMoveAway(int row, Nav move) {
        // Shown first, so the grid has laid-out rows whose rectangles can be clicked.
        window->show();
        auto* grid = child<QTableView>(*window, "DBGExp");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
        child<dbwidgets::DbNavigator>(*window, "DBNavigator")->button(move)->click();
        ASSERT_EQ(window->selectedRows(), QList<int>({row}));
        ASSERT_NE(module->TblExpBrw.recNo(), row);
    }

    // A real mouse click, which Qt ignores on a disabled button, unlike calling the handler.
    void clickButton(const char* name) {
        QTest::mouseClick(child<QPushButton>(*window, name), Qt::LeftButton);
    }

    // Declared first, so it is built before and destroyed after the modules and the window that
    // show boxes through it.
    ScriptedPrompt prompt;
    QStringList files;
    // Members are destroyed in reverse order: the window goes first, then the module, then the
    // common data it was built on.
    std::optional<lbdata::TLBDataModule> common;
    std::optional<analysisdata::TDMExp> module;
    std::optional<TFormExport> window;
    QString target;
};

} // namespace

// With nothing selected all three operation buttons are off. Select All turns them on, Deselect
// All turns them off again, and Close only hides the window.
TEST_F(ExportWindow, OperationButtonsFollowTheSelection) {
    EXPECT_EQ(child<QLabel>(*window, "Status")->text(), "0 experiments selected");
    EXPECT_FALSE(child<QPushButton>(*window, "BtExport")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*window, "BtRemove")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*window, "BtDel")->isEnabled());
    clickButton("BtSelAll");
    EXPECT_EQ(child<QLabel>(*window, "Status")->text(), "3 experiments selected");
    EXPECT_TRUE(child<QPushButton>(*window, "BtDel")->isEnabled());
    clickButton("BtDeSelAll");
    EXPECT_FALSE(child<QPushButton>(*window, "BtExport")->isEnabled());
    window->show();
    clickButton("BtClose");
    EXPECT_FALSE(window->isVisible());
}

// files[1] is already in the target under its own name, cut to 10 bytes. Export leaves that copy
// alone and counts it: 3 selected, 2 exported, 1 not exported. Its size stays 10.
TEST_F(ExportWindow, ExportCopiesWhatTheFolderLacksAndCountsTheRest) {
    ASSERT_TRUE(QFile::copy(files[1], target + "/" + QFileInfo(files[1]).fileName()));
    QFile::resize(target + "/" + QFileInfo(files[1]).fileName(), 10);
    clickButton("BtSelAll");
    prompt.answerFile(target);
    clickButton("BtExport");

    // The file the folder holds is passed over quietly: the summary is the only box.
    ASSERT_EQ(prompt.messages().size(), 1u);
    EXPECT_EQ(prompt.messages().back(),
              "2 experiments exported successfully\n1 experiments not exported");
    EXPECT_EQ(prompt.shown().back().caption, "Done");
    for (const QString& f : files)
        EXPECT_TRUE(QFileInfo::exists(target + "/" + QFileInfo(f).fileName()));
    EXPECT_EQ(QFileInfo(target + "/" + QFileInfo(files[1]).fileName()).size(), 10);
    EXPECT_EQ(child<QLabel>(*window, "Status")->text(), "0 experiments selected");
}

// No folder answer is queued, so the folder choice comes back cancelled; ProcessSelected then
// returns false and copies nothing.
TEST_F(ExportWindow, ACancelledFolderChoiceTouchesNothing) {
    window->BtSelAllClick();
    EXPECT_FALSE(window->ProcessSelected(window->selectedRows(), TFormExport::Export));
    EXPECT_TRUE(QDir(target).isEmpty());
}

// The operator picks one experiment with a click and then moves the index's cursor away with the
// navigator: the selected experiment is removed or deleted, never the one under the cursor.
TEST_F(ExportWindow, RemoveKeepsTheFilesAndDeleteRemovesThem) {
    // Row 2 is picked and the cursor is moved to row 0. Remove drops kIds[2] from the index but
    // keeps its file.
    pickThenMoveAway(2, Nav::First);
    prompt.answer(PromptButton::Yes);
    clickButton("BtRemove");
    EXPECT_EQ(indexIds(), QList<qint64>({kIds[0], kIds[1]}));
    EXPECT_EQ(prompt.messages().back(), "1 experiments removed successfully");
    for (const QString& f : files)
        EXPECT_TRUE(QFileInfo::exists(f));

    // Row 0 is picked and the cursor is moved to the last row. Delete drops kIds[0] from the index
    // and its file.
    pickThenMoveAway(0, Nav::Last);
    prompt.answer(PromptButton::Yes);
    clickButton("BtDel");
    EXPECT_EQ(indexIds(), QList<qint64>({kIds[1]}));
    EXPECT_EQ(prompt.messages().back(), "1 experiments deleted successfully");
    EXPECT_FALSE(QFileInfo::exists(files[0]));
    EXPECT_TRUE(QFileInfo::exists(files[1]));
    EXPECT_TRUE(QFileInfo::exists(files[2]));

    // Only kIds[1] is left in the index, so Select All and Delete remove just files[1]. files[2],
    // which Remove took out of the index, stays on disk.
    window->BtSelAllClick();
    prompt.answer(PromptButton::Yes);
    window->BtDelClick();
    EXPECT_EQ(indexRows(), 0);
    EXPECT_EQ(prompt.messages().back(), "1 experiments deleted successfully");
    EXPECT_FALSE(QFileInfo::exists(files[1]));
    EXPECT_TRUE(QFileInfo::exists(files[2]));
    // Each operation asked first, with Yes and No, and summed up after.
    std::vector<std::tuple<QString, QString, PromptButtons>> boxes;
    for (const ScriptedPrompt::Shown& box : prompt.shown())
        boxes.emplace_back(box.caption, box.text, box.buttons);
    const QString remove = "Do you really want to Remove selected Experiments from Browser ?";
    const QString del = "Do you really want to Delete selected Experiments and all Data ?";
    const PromptButtons yesNo = PromptButton::Yes | PromptButton::No;
    const PromptButtons ok = PromptButton::Ok;
    EXPECT_EQ(boxes, (std::vector<std::tuple<QString, QString, PromptButtons>>{
                         {"CONFIRM", remove, yesNo},
                         {"Done", "1 experiments removed successfully", ok},
                         {"CONFIRM", del, yesNo},
                         {"Done", "1 experiments deleted successfully", ok},
                         {"CONFIRM", del, yesNo},
                         {"Done", "1 experiments deleted successfully", ok}}));
}

TEST_F(ExportWindow, DeleteIsAskedFirstAndNoKeepsEverything) {
    clickButton("BtSelAll");
    prompt.answer(PromptButton::No);
    clickButton("BtDel");
    EXPECT_EQ(indexRows(), 3);
    EXPECT_EQ(prompt.shown().back().text,
              "Do you really want to Delete selected Experiments and all Data ?");
}

// A forked child holds the file lock on files[0]. The two beacons make sure the lock is taken
// before the deletion and released only after BtDelClick returns.
TEST_F(ExportWindow, ALockedFileKeepsItsRowAndFile) {
    test::Beacon ready;
    test::Beacon done;
    const QString locked = files[0];
    test::ForkedChild recorder([&] {
        db::FileLock lock(locked);
        ready.send(lock.tryLock() ? 1 : 0);
        return done.receive() ? 0 : 1;
    });
    ASSERT_EQ(ready.receive(), 1);
    window->BtSelAllClick();
    prompt.answer(PromptButton::Yes);
    window->BtDelClick();
    done.send(1);
    EXPECT_EQ(recorder.wait(), 0);

    EXPECT_EQ(indexRows(), 1);
    EXPECT_TRUE(QFileInfo::exists(locked));
    EXPECT_EQ(prompt.messages().back(),
              "2 experiments deleted successfully\n1 experiments not deleted");
    // The confirmation, the locked file's reason, the summary.
    ASSERT_EQ(prompt.shown().size(), 3u);
    EXPECT_EQ(prompt.shown()[1].caption, "ERROR");
    EXPECT_TRUE(prompt.shown()[1].text.contains("recording program"))
        << prompt.shown()[1].text.toStdString();
}

// The first row now names files[1], which holds another experiment. ProcessSelected asks no
// confirmation, and the deletion keeps both the row and the file.
TEST_F(ExportWindow, AFileOfAnotherExperimentIsNeverDeleted) {
    module->TblExpBrw.first();
    module->TblExpBrw.edit();
    module->TblExpBrw.setValue("FileName", files[1]);
    module->TblExpBrw.post();
    window->ProcessSelected({0}, TFormExport::Delete);
    EXPECT_EQ(indexRows(), 3);
    EXPECT_TRUE(QFileInfo::exists(files[1]));
    EXPECT_EQ(prompt.messages().back(),
              "0 experiments deleted successfully\n1 experiments not deleted");
}

// The row names a file in a folder that does not exist, so the copy fails. ProcessSelected still
// returns true: false is kept for a cancelled folder choice, as at 277. Only two boxes appear, the
// error and the summary.
TEST_F(ExportWindow, AFailedCopyIsReportedAndCounted) {
    module->TblExpBrw.first();
    module->TblExpBrw.edit();
    module->TblExpBrw.setValue("FileName", target + "/../gone/LB1.abs");
    module->TblExpBrw.post();
    prompt.answerFile(target);
    EXPECT_TRUE(window->ProcessSelected({0}, TFormExport::Export));
    ASSERT_EQ(prompt.messages().size(), 2u);
    EXPECT_EQ(prompt.shown()[1].caption, "ERROR");
    EXPECT_EQ(prompt.messages().back(),
              "0 experiments exported successfully\n1 experiments not exported");
}

TEST_F(ExportWindow, ARowTheIndexKeepsIsReportedAndCounted) {
    // The trigger is put straight into the index file, so each delete from LBExpBrw aborts with
    // 'kept'. That message is carried into the error box.
    lbdata::testing::rawQuery(module->dbLBExpBrowse.fileName(),
                              "CREATE TRIGGER Keep BEFORE DELETE ON LBExpBrw "
                              "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    EXPECT_TRUE(window->ProcessSelected({0}, TFormExport::Remove));
    ASSERT_EQ(prompt.messages().size(), 2u);
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
    EXPECT_TRUE(prompt.messages()[0].contains("kept"));
    EXPECT_EQ(prompt.messages().back(),
              "0 experiments removed successfully\n1 experiments not removed");
    EXPECT_EQ(indexRows(), 3);
}

// A file its recorder is still writing, its rows in the log beside it: the exported copy holds
// every row committed before the export, sound and on its own.
TEST_F(ExportWindow, AnExportOfAFileBeingRecordedHoldsEveryRowItsRecorderCommitted) {
    // The recorder keeps appending to LBTr0Res of files[0] while the export runs; the "-wal" file
    // shows its rows sit in the write-ahead log.
    test::RecordedFile recording = test::rerecording(files[0], "LBTr0Res", "Record_no");
    recording.goOn = true;
    test::RecorderProcess recorder(recording);
    ASSERT_TRUE(QFile::exists(files[0] + "-wal"));
    window->BtSelAllClick();
    prompt.answerFile(target);
    window->BtExportClick();
    EXPECT_EQ(prompt.messages().back(), "3 experiments exported successfully");
    // The copy must hold the 3 fixture rows plus recording.rows, counted in a whole copy of the
    // exported file.
    EXPECT_GE(test::rowsOfWholeCopy(target + "/" + QFileInfo(files[0]).fileName(), "LBTr0Res",
                                    "Record_no"),
              3 + recording.rows);
    ASSERT_TRUE(recorder.stop());
    EXPECT_EQ(indexRows(), 3);
}

// The file is removed beforehand. Deleting the row then raises no error box, drops the row and
// counts as one deletion.
TEST_F(ExportWindow, AFileThatIsGoneHasItsRowDeletedAndCountsAsDeleted) {
    module->TblExpBrw.first();
    const QString gone = module->TblExpBrw.value("FileName").toString();
    ASSERT_TRUE(QFile::remove(gone));
    window->ProcessSelected({0}, TFormExport::Delete);
    EXPECT_EQ(indexRows(), 2);
    EXPECT_EQ(prompt.messages(), QStringList({"1 experiments deleted successfully"}));
    for (const QString& f : files)
        EXPECT_EQ(QFileInfo::exists(f), f != gone) << f.toStdString();
}
