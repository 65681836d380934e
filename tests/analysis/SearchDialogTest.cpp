/*
 * Drives the experiment search dialog over a scratch folder of experiment files and checks what it
 * registers in the browser index and what it reports. The fixture builds the common data module,
 * then the experiment module over it. It hands the dialog settings whose register callback counts
 * each offered path, runs an optional test hook, then passes the path to AddFileToBrowser. Each
 * test fills ListFolders, starts the search by button or by btStartClick, and then reads the index
 * row count, the scripted prompt's captions and texts, and which buttons are enabled.
 */
#include "analysis/common/forms/TDlgSearchExp.h"
#include "analysis/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include "tests/analysis/FormChild.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace qdx;
using qdx::commonforms::SearchSettings;
using qdx::commonforms::TDlgSearchExp;
using qdx::test::child;

namespace {

class SearchDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The common data is installed before either module is built, and common is emplaced
        // before module because module is constructed from it. The sub folder exists so tests can
        // place a file one level below the listed folder.
        lbdata::testing::installCommonData();
        common.emplace();
        module.emplace(*common);
        folder = QString::fromStdString(test::scratchDir("found").string());
        QDir().mkpath(folder + "/sub");
    }

    // Writes a converter file whose LBExp table holds only the given Exp_ID; the tests give each
    // file a distinct id so each is a new experiment to the index.
    QString experiment(qint64 expId, const QString& where) {
        fixtures::ExperimentContent content;
        content.exp = {{"Exp_ID", expId}};
        return fixtures::writeConverterFile(content, where);
    }

    SearchSettings settings() {
        SearchSettings s;
        s.startFolder = common->measuredDataPath();
        s.fileMask = "LB*.abs";
        // Runs once for every file the dialog offers. offered is counted before the hook, so a
        // hook that throws still counts as an offer, and whatever AddFileToBrowser returns goes
        // back to the dialog.
        s.registerFile = [this](const QString& path) {
            ++offered;
            if (onRegister)
                onRegister();
            return module->AddFileToBrowser(path);
        };
        // The browser table and its data source; expectRunning checks that DSExp is disabled while
        // a search runs.
        s.index = &module->TblExpBrw;
        s.dataSource = &module->DSExp;
        return s;
    }

    // Idle, every button but Cancel works; running, only Cancel does.
    void expectRunning(TDlgSearchExp& dlg, bool running) {
        for (const char* button : {"btStart", "btAdd", "btDelete", "btClose"})
            EXPECT_EQ(child<QPushButton>(dlg, button)->isEnabled(), !running) << button;
        EXPECT_EQ(child<QPushButton>(dlg, "btCancel")->isEnabled(), running);
        EXPECT_EQ(module->DSExp.isEnabled(), !running);
    }
    void expectIdle(TDlgSearchExp& dlg) { expectRunning(dlg, false); }

    static void click(TDlgSearchExp& dlg, const char* button) {
        child<QPushButton>(dlg, button)->click();
    }

    // The look-up browser table is refreshed first so rows added during the search are counted.
    int indexRows() {
        module->TblLUExpBrw.refresh();
        return module->TblLUExpBrw.recordCount();
    }

    ScriptedPrompt prompt;
    std::optional<lbdata::TLBDataModule> common;
    std::optional<analysisdata::TDMExp> module;
    QString folder;
    // Counts calls of registerFile across all searches of a test; onRegister, when set, runs
    // inside each call before the file is added.
    int offered = 0;
    std::function<void()> onRegister;
};

} // namespace

TEST_F(SearchDialog, RegistersEachNewFileOnceAndReportsTheCount) {
    // Three valid files, one of them in sub, plus a 2048-byte file of 'g' that matches the mask
    // and a valid copy named XLB1.abs that does not.
    experiment(20240101000000001LL, folder);
    experiment(20240101000000002LL, folder);
    experiment(20240101000000003LL, folder + "/sub");
    QFile garbage(folder + "/LB1.abs");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(2048, 'g'));
    garbage.close();
    QFile::copy(folder + "/LB20240101000000001.abs", folder + "/XLB1.abs");

    TDlgSearchExp dlg(settings());
    dlg.FormShow();
    // The folder chooser opened by btAdd is answered with folder, so btAdd puts folder in the list
    // and the next line adds it a second time.
    prompt.answerFile(folder);
    click(dlg, "btAdd");
    child<QListWidget>(dlg, "ListFolders")->addItem(folder); // listed twice
    click(dlg, "btStart");

    // Only the two top-level files count: sub is not searched without cbRecursive, the garbage
    // file and XLB1.abs are not added, and the duplicate listing adds nothing again.
    EXPECT_EQ(indexRows(), 2);
    ASSERT_EQ(prompt.shown().size(), 2u); // the folder chooser, then the report
    EXPECT_EQ(prompt.shown()[1].caption, "Report");
    EXPECT_EQ(prompt.shown()[1].text, "2 new experiments Added");
    expectIdle(dlg);
    dlg.show();
    click(dlg, "btClose");
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(SearchDialog, SubfoldersAreSearchedOnlyWhenAsked) {
    experiment(20240101000000003LL, folder + "/sub");
    TDlgSearchExp dlg(settings());
    QListWidget* folders = child<QListWidget>(dlg, "ListFolders");
    folders->addItem(folder);
    folders->addItem(folder + "/sub");
    // Deleting the selected second entry leaves only folder, so without recursion the file in sub
    // is not reached and the report says 0.
    folders->item(1)->setSelected(true);
    click(dlg, "btDelete");
    ASSERT_EQ(folders->count(), 1);
    click(dlg, "btStart");
    EXPECT_EQ(prompt.messages().back(), "0 new experiments Added");

    child<QCheckBox>(dlg, "cbRecursive")->setChecked(true);
    dlg.btStartClick();
    EXPECT_EQ(prompt.messages().back(), "1 new experiments Added");
    EXPECT_EQ(indexRows(), 1);
    // The folder "sub" was found too, and never offered for registration.
    EXPECT_EQ(offered, 1);
    EXPECT_TRUE(dlg.foundPaths().contains(folder + "/sub"));
}

TEST_F(SearchDialog, CancelStopsAfterTheCurrentFileWithoutAReport) {
    experiment(20240101000000001LL, folder);
    experiment(20240101000000002LL, folder);
    TDlgSearchExp dlg(settings());
    child<QListWidget>(dlg, "ListFolders")->addItem(folder);
    // Cancel is clicked while the first file is being offered; the test expects that file still
    // added, the second never, and no report at all.
    onRegister = [&] {
        expectRunning(dlg, true);
        click(dlg, "btCancel");
    };
    click(dlg, "btStart");
    EXPECT_EQ(indexRows(), 1);
    EXPECT_TRUE(prompt.messages().isEmpty());
    expectIdle(dlg);
}

TEST_F(SearchDialog, AFailingRegistrationCountsAsNotAddedAndTheDialogComesBack) {
    experiment(20240101000000001LL, folder);
    experiment(20240101000000002LL, folder);
    TDlgSearchExp dlg(settings());
    child<QListWidget>(dlg, "ListFolders")->addItem(folder);
    onRegister = [&] {
        // The first offer throws inside registerFile; the dialog is expected to count it as not
        // added, go on with the second file and report 1.
        if (offered == 1)
            throw std::runtime_error("unreadable");
    };
    dlg.btStartClick();
    EXPECT_EQ(prompt.messages().back(), "1 new experiments Added");
    expectIdle(dlg);
}

TEST_F(SearchDialog, ALinkLoopEndsAndAnEmptyListDoesNothing) {
    experiment(20240101000000001LL, folder + "/sub");
    // sub/back links to folder, so a recursive walk meets folder again from inside itself.
    ASSERT_TRUE(QFile::link(folder, folder + "/sub/back"));
    TDlgSearchExp dlg(settings());
    // With ListFolders empty, starting shows no prompt of any kind.
    dlg.btStartClick();
    EXPECT_TRUE(prompt.shown().empty());
    child<QListWidget>(dlg, "ListFolders")->addItem(folder);
    child<QCheckBox>(dlg, "cbRecursive")->setChecked(true);
    dlg.btStartClick();
    // The recursive search ends despite the loop, and the file in sub is counted once.
    EXPECT_EQ(prompt.messages().back(), "1 new experiments Added");
}
