#include "lbcontrol/data/TLBDBEditDialog.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/db/DbError.h"
#include "platform/db/TableModel.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/dbwidgets/DbGrid.h"
#include "platform/ini/IniFile.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qdx;
using namespace qdx::lbdata;
using namespace qdx::lbdata::testing;
using Button = dbwidgets::DbNavigator::Button;

namespace {

void writeIni(const QByteArray& text) {
    QFile f(programRoot() + "Quorlan.INI");
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

} // namespace

TEST(LBDataModule, FoldersComeFromTheIniWithOneTrailingDelimiter) {
    QDir().mkpath(programRoot());
    const QString root = programRoot();
    struct Case {
        const char* what;
        const char* ini; // nullptr: no file
        QString measured;
        QString bam;
    } cases[] = {
        {"no file", nullptr, root + "MeasuredData/", root + "BamImages/"},
        {"key missing", "[Data]\nBamDataPath=/lb/bam\n", root + "MeasuredData/", "/lb/bam/"},
        {"empty value", "[Data]\nMeasuredDataPath=\n", root + "MeasuredData/", root + "BamImages/"},
        {"without delimiter", "[Data]\nMeasuredDataPath=/lb/data\n", "/lb/data/",
         root + "BamImages/"},
        {"with delimiter", "[data]\nmeasureddatapath=/lb/data/\n", "/lb/data/",
         root + "BamImages/"},
        {"two delimiters", "[Data]\nMeasuredDataPath=/lb/data//\n", "/lb/data/",
         root + "BamImages/"},
        {"backslashes", "[Data]\nMeasuredDataPath=\\lb\\data\\\n", "/lb/data/",
         root + "BamImages/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(root + "Quorlan.INI");
        if (c.ini)
            writeIni(c.ini);
        const LBFolders f = ResolveLBFolders();
        EXPECT_EQ(f.programRoot, root);
        EXPECT_EQ(f.commonDataPath, root + "CommonData/");
        EXPECT_EQ(f.measuredDataPath, c.measured);
        EXPECT_EQ(f.bamDataPath, c.bam);
        EXPECT_EQ(f.oscDataPath, root + "OscBrrData/");
        const IniFile ini(root + "Quorlan.INI");
        EXPECT_EQ(ini.readString("Data", "MeasuredDataPath", "?"), c.measured);
        EXPECT_EQ(ini.readString("Data", "BamDataPath", "?"), c.bam);
        EXPECT_EQ(ini.readString("Data", "OscDataPath", "?"), root + "OscBrrData/");
    }
}

TEST(LBDataModule, AnIniThatCannotBeWrittenFailsTheStart) {
    EXPECT_FALSE(QDir(programRoot()).exists());
    EXPECT_THROW(ResolveLBFolders(), std::runtime_error);
    EXPECT_FALSE(QFile::exists(programRoot() + "Quorlan.INI"));
}

TEST(LBDataModule, AMissingCommonDatabaseFailsTheStartAndIsNotCreated) {
    QDir().mkpath(commonDataPath());
    EXPECT_THROW(TLBDataModule(), db::DbError);
    EXPECT_FALSE(QFile::exists(commonDataPath() + "LBCommonData.abs"));
}

TEST(LBDataModule, OpensTheSevenLookupTables) {
    installCommonData({{"anna", ""}, {"bert", "/lb/bert"}});
    TLBDataModule dm;
    EXPECT_TRUE(dm.dbLBCommonData.isOpen());
    for (const db::Table* t : {&dm.TblUsers, &dm.TblTroughs, &dm.TblProbes, &dm.TblSubphases,
                               &dm.TblAdditions, &dm.TblSubstances, &dm.TblSubstrates})
        EXPECT_TRUE(t->isActive()) << t->tableName().toStdString();
    EXPECT_EQ(dm.TblUsers.recordCount(), 2);
    EXPECT_EQ(dm.DSTroughs.table(), &dm.TblTroughs);
    EXPECT_EQ(dm.measuredDataPath(), programRoot() + "MeasuredData/");
}

class EditDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        installCommonData();
        dm.emplace();
        dialog.emplace(*dm);
        dialog->show();
    }
    QWidget* page(const QString& name) { return dialog->PageControl()->findChild<QWidget*>(name); }
    std::vector<QVariantList> troughs() {
        return rawQuery(
            commonDataPath() + "LBCommonData.abs",
            "SELECT Trough, Width, Area, Symmetric_compression FROM Troughs ORDER BY rowid");
    }

    std::optional<TLBDataModule> dm;
    std::optional<TLBDBEditDialog> dialog;
};

TEST_F(EditDialogTest, HasOnePagePerLookupTable) {
    EXPECT_EQ(dialog->windowTitle(), "Edit database");
    QStringList titles;
    for (int i = 0; i < dialog->PageControl()->count(); ++i)
        titles << dialog->PageControl()->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Users", "Probes", "Troughs", "Subphases", "Additions",
                                   "Substances", "Substrates"}));
    for (const QString& title : titles)
        EXPECT_TRUE(dialog->Navigator(title)) << title.toStdString();
}

TEST_F(EditDialogTest, ANewTroughStartsSymmetricAndIsPostedToTheFile) {
    dialog->PageControl()->setCurrentWidget(page("Troughs"));
    dialog->Navigator("Troughs")->button(Button::Insert)->click();
    auto* symmetric = page("Troughs")->findChild<QCheckBox*>("EditSymmetric_compression");
    ASSERT_TRUE(symmetric);
    EXPECT_TRUE(symmetric->isChecked());

    auto* grid = page("Troughs")->findChild<dbwidgets::DbGrid*>("Grid");
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(1, 0), "Wide"));
    for (const char* field : {"EditWidth", "EditArea"}) {
        auto* edit = page("Troughs")->findChild<dbwidgets::DbEdit*>(field);
        ASSERT_TRUE(edit) << field;
        edit->setText(field == QString("EditWidth") ? "150" : "60000");
        emit edit->textEdited(edit->text()); // as typing does
    }
    dialog->Navigator("Troughs")->button(Button::Post)->click();
    EXPECT_EQ(dm->TblTroughs.state(), db::TableState::Browse);

    const auto rows = troughs();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].toString(), "Wide");
    EXPECT_DOUBLE_EQ(rows[1][1].toDouble(), 150);
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 60000);
    EXPECT_EQ(rows[1][3].toInt(), 1);
}

TEST_F(EditDialogTest, EditingATroughWithoutTheFlagTicksIt) {
    dm->TblTroughs.first();
    ASSERT_TRUE(dm->TblTroughs.isNull("Symmetric_compression"));
    dialog->Navigator("Troughs")->button(Button::Edit)->click();
    dialog->Navigator("Troughs")->button(Button::Post)->click();
    EXPECT_EQ(troughs()[0][3].toInt(), 1);
}

TEST_F(EditDialogTest, ARequiredFieldLeftEmptyIsReportedAndNothingIsWritten) {
    ScriptedPrompt prompt;
    dialog->Navigator("Troughs")->button(Button::Insert)->click();
    dialog->Navigator("Troughs")->button(Button::Post)->click();
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages()[0].contains("Trough")) << prompt.messages()[0].toStdString();
    EXPECT_EQ(dm->TblTroughs.state(), db::TableState::Insert);
    dialog->Navigator("Troughs")->button(Button::Cancel)->click();
    EXPECT_EQ(troughs().size(), 1u);
}
