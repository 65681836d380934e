/*
 * Exercises the experiment setup editor, the two trough parameter views, the dipper view and the
 * about box against a loaded experiment file and the common look-up data. The fixture installs the
 * common data, builds the common module and the experiment module over it, and appends a second
 * row to each look-up so that a choice can be told apart from the first row. A test writes a file
 * and loads it through load, opens a form over the modules, acts on named controls, then reads
 * back the loaded tables, the file itself through rawQuery, and the index row in LBExpBrowse.abs.
 */
#include "analysis/data/TDMExp.h"
#include "analysis/forms/TAboutBox.h"
#include "analysis/forms/TFormBarrierCtrls.h"
#include "analysis/forms/TFormDipper0Ctrls.h"
#include "analysis/forms/TFormExpSetup.h"
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/lbdata/LBTestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace qdx;
using namespace qdx::analysisforms;
using fixtures::bytesOf;
using fixtures::ExperimentContent;
using lbdata::testing::rawQuery;

namespace {

// A control of a form by its object name; fails the test when there is none.
template <class T> T* child(QObject& form, const char* name) {
    // Searches all descendants by exact object name; on a miss it records a non-fatal failure
    // naming the control and returns null.
    T* found = form.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class SetupForms : public ::testing::Test {
protected:
    void SetUp() override {
        lbdata::testing::installCommonData();
        common.emplace();
        // module is built from common, so common must be emplaced first.
        module.emplace(*common);
        // A second entry of every look-up, each of values of its own.
        lbdata::testing::appendRows({
            {&common->TblTroughs,
             {{"Trough", "Wide"},
              {"Width", 100.0},
              {"Area", 30000.0},
              {"Symmetric_compression", true}}},
            {&common->TblUsers, {{"User", "bert"}}},
            {&common->TblSubphases,
             {{"Subphase", "Buffer"}, {"Surface_tension", 71.5}, {"Density", 1.0123}}},
            {&common->TblAdditions, {{"Substance", "CdCl2"}, {"MW", 183.32}}},
            {&common->TblSubstances, {{"Substance", "Behenic acid"}, {"MW", 340.58}}},
            {&common->TblSubstances, {{"Substance", "Oleic acid"}, {"MW", 282.47}}},
            {&common->TblSubstrates, {{"Substrate", "Mica"}, {"MW", 398.3}}},
        });
    }

    // Chooses an item of a list as the operator does.
    static void choose(QDialog& form, const char* box, const QString& item) {
        // A missing item stops the test here. setCurrentIndex alone does not emit activated, since
        // QComboBox sends it only on user interaction, so the helper emits it itself to run the
        // form's handlers as an operator's pick would.
        QComboBox* list = child<QComboBox>(form, box);
        const int index = list->findText(item);
        ASSERT_GE(index, 0) << box << " " << item.toStdString();
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // Writes, registers and loads an experiment as the browser does.
    QString load(const ExperimentContent& content) {
        // The browser table is refreshed so the row for the file just written can be found by
        // locate. LoadCurrentExperiment then loads whichever row is current, so a failed locate
        // would load some other row.
        const QString path = fixtures::writeControlProgramFile(content);
        module->TblExpBrw.refresh();
        EXPECT_TRUE(module->TblExpBrw.locate("FileName", path));
        EXPECT_TRUE(module->LoadCurrentExperiment());
        return path;
    }

    // Reads the first index row straight from LBExpBrowse.abs on disk rather than through the
    // module, so only saved changes show.
    QVariantList indexRow() {
        return rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                        "SELECT Name, Substance1 FROM LBExpBrw")[0];
    }

    ScriptedPrompt prompt;
    std::optional<lbdata::TLBDataModule> common;
    std::optional<analysisdata::TDMExp> module;
};

TEST_F(SetupForms, CancelLeavesFileAndIndexUnchanged) {
    const QString path = load({});
    const QByteArray before = bytesOf(path);
    const QVariantList indexBefore = indexRow();
    TFormExpSetup form(*module, *common);
    form.show();
    // Once shown, the form is expected to have TblExp in edit state, so the changes below go into
    // the record and Cancel has something to undo.
    ASSERT_TRUE(module->TblExp.isEditing());
    child<dbwidgets::DbEdit>(form, "DBEName")->setText("Changed");
    child<dbwidgets::DbEdit>(form, "DBEName")->assign();
    child<QComboBox>(form, "DBLCBTrough")->setCurrentText("Wide");
    // The trough change goes through DBLCBTroughCloseUp, which also copies width, area and the
    // symmetric flag, so Cancel must undo those too.
    form.DBLCBTroughCloseUp();
    child<QPushButton>(form, "BtCancel")->click();
    EXPECT_FALSE(module->TblExp.isEditing());
    // Stearic and Standard are what load({}) gives the name and the trough.
    EXPECT_EQ(module->TblExp.value("Name").toString(), "Stearic");
    EXPECT_EQ(module->TblExp.value("Trough").toString(), "Standard");
    // The file's bytes and the index row are compared whole, so any write by Cancel would show.
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_EQ(indexRow(), indexBefore);
}

TEST_F(SetupForms, ChoosingATroughCopiesItsWidthAreaAndSymmetricFlag) {
    load({});
    TFormExpSetup form(*module, *common);
    form.show();
    EXPECT_EQ(child<QComboBox>(form, "DBLCBTrough")->currentText(), "Standard");
    // Wide is picked without emitting activated, so only the direct DBLCBTroughCloseUp call below
    // copies its values: 100, 30000 and true from the row added in SetUp.
    child<QComboBox>(form, "DBLCBTrough")
        ->setCurrentIndex(child<QComboBox>(form, "DBLCBTrough")->findText("Wide"));
    form.DBLCBTroughCloseUp();
    EXPECT_EQ(module->TblExp.value("Trough").toString(), "Wide");
    EXPECT_DOUBLE_EQ(module->TblExp.value("Trough_width").toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(module->TblExp.value("Trough_area").toDouble(), 30000.0);
    EXPECT_TRUE(module->TblExp.value("Symmetric_compression").toBool());
    // The check box follows the field it edits, without any refresh by the test.
    EXPECT_TRUE(child<dbwidgets::DbCheckBox>(form, "DBCBSymComp")->isChecked());
    child<QPushButton>(form, "BtCancel")->click();
}

// Every look-up and unit of the editor chosen anew: each goes into its own field of the file, with
// what it copies from the common data, and the index row follows.
TEST_F(SetupForms, AcceptSavesTheFileAndTheIndexRow) {
    const QString path = load({});
    TFormExpSetup form(*module, *common);
    form.show();
    // selectAll then insert replaces the whole name, as typing over a selection does.
    child<dbwidgets::DbEdit>(form, "DBEName")->selectAll();
    child<dbwidgets::DbEdit>(form, "DBEName")->insert("Renamed");
    // Each look-up item comes from the rows appended in SetUp, and each unit or shape is an item
    // of its combo box.
    const std::pair<const char*, const char*> choices[] = {
        {"DBLCBUser", "bert"},
        {"DBLCBTrough", "Wide"},
        {"DBLCBSubphase", "Buffer"},
        {"DBLCBAddition", "CdCl2"},
        {"CBAdditionConcUnit", "µmoles/ml"},
        {"DBLCBSubstance1", "Behenic acid"},
        {"CBSubstance1ConcUnit", "Unknown"},
        {"DBLCBSubstance2", "Oleic acid"},
        {"CBSubstance2ConcUnit", "mg/ml"},
        {"DBLCBSubstrate", "Mica"},
        {"CBSubstrateShape", "Rod (round)"},
    };
    for (const auto& [box, item] : choices)
        choose(form, box, QString::fromUtf8(item));
    child<QPushButton>(form, "BtClose")->click();
    EXPECT_TRUE(form.accepted());
    // Each unit is saved as its position in the box, as the pairs trace: µmoles/ml gives 1,
    // Unknown 0, mg/ml 2, and Rod (round) gives shape 3. Subphase_ST 71.5 and both MWs are copied
    // from the chosen look-up rows.
    const std::pair<const char*, QVariant> saved[] = {
        {"Name", "Renamed"},
        {"User", "bert"},
        {"Trough", "Wide"},
        {"Trough_width", 100.0},
        {"Trough_area", 30000.0},
        {"Symmetric_compression", 1},
        {"Subphase", "Buffer"},
        {"Subphase_ST", 71.5},
        {"Addition", "CdCl2"},
        {"Addition_conctype", 1},
        {"Substance1", "Behenic acid"},
        {"Substance1_MW", 340.58},
        {"Substance1_conctype", 0},
        {"Substance2", "Oleic acid"},
        {"Substance2_MW", 282.47},
        {"Substance2_conctype", 2},
        {"Substrate", "Mica"},
        {"Substrate_shape", 3},
    };
    // Both sides are compared as text, so a field stored as a number or flag matches the expected
    // QVariant by its string form.
    for (const auto& [field, value] : saved)
        EXPECT_EQ(rawQuery(path, QString("SELECT %1 FROM LBExp").arg(field))[0][0].toString(),
                  value.toString())
            << field;
    // The index row in the common data follows the accepted name and every chosen look-up.
    EXPECT_EQ(
        rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                 "SELECT Name, User, Subphase, Addition, Substance1, Substance2, Substrate "
                 "FROM LBExpBrw")[0],
        (QVariantList{"Renamed", "bert", "Buffer", "CdCl2", "Behenic acid", "Oleic acid", "Mica"}));
    EXPECT_FALSE(module->DSExp.autoEdit());
}

// Every edit and choice of the editor on its own field, each of a value of its own.
TEST_F(SetupForms, TheEditorShowsEachFieldOfTheSetupInItsOwnControl) {
    ExperimentContent content;
    // Fields not set here, such as the name, date, user and trough sizes, keep the fixture's
    // defaults.
    content.exp = {{"Subphase", "Buffer"},         {"Addition", "CdCl2"},
                   {"Addition_conc", 0.25},        {"Addition_conctype", 2},
                   {"Substance1", "Behenic acid"}, {"Substance1_conc", 1.5},
                   {"Substance1_conctype", 1},     {"Substance1_MW", 340.58},
                   {"Substance1_volume", 100.0},   {"Substance2", "Oleic acid"},
                   {"Substance2_conc", 0.75},      {"Substance2_conctype", 0},
                   {"Substance2_MW", 282.47},      {"Substance2_volume", 50.0},
                   {"Substrate", "Mica"},          {"Substrate_height", 40.0},
                   {"Substrate_shape", 1},         {"Substrate_par1", 20.0},
                   {"Substrate_par2", 1.5},        {"Symmetric_compression", true},
                   {"Comments", "Second spread"}};
    load(content);
    TFormExpSetup form(*module, *common);
    form.show();
    // Every DbEdit text and combo text is paired with its object name and sorted, so the order of
    // findChildren does not matter.
    std::vector<std::pair<QString, QString>> shown;
    for (const dbwidgets::DbEdit* edit : form.findChildren<dbwidgets::DbEdit*>())
        shown.emplace_back(edit->objectName(), edit->text());
    for (const QComboBox* box : form.findChildren<QComboBox*>())
        shown.emplace_back(box->objectName(), box->currentText());
    std::sort(shown.begin(), shown.end());
    // Conctype 2 shows as mg/ml, 1 as µmoles/ml and 0 as Unknown, and shape 1 as Disk. MWs show
    // one decimal, so 340.58 reads 340.6, while volumes and substrate sizes show two.
    const std::vector<std::pair<QString, QString>> expected = {
        {"CBAdditionConcUnit", "mg/ml"},     {"CBSubstance1ConcUnit", "µmoles/ml"},
        {"CBSubstance2ConcUnit", "Unknown"}, {"CBSubstrateShape", "Disk"},
        {"DBEAdditionConc", "0.25"},         {"DBEComments", "Second spread"},
        {"DBEDate", "2024-01-31 23:59:59"},  {"DBEName", "Stearic"},
        {"DBESubstance1Conc", "1.5"},        {"DBESubstance1MW", "340.6"},
        {"DBESubstance1Volume", "100.00"},   {"DBESubstance2Conc", "0.75"},
        {"DBESubstance2MW", "282.5"},        {"DBESubstance2Volume", "50.00"},
        {"DBESubstrateHeight", "40.00"},     {"DBESubstratePar1", "20.00"},
        {"DBESubstratePar2", "1.50"},        {"DBETroughArea", "24300.0"},
        {"DBETroughWidth", "75.0"},          {"DBLCBAddition", "CdCl2"},
        {"DBLCBSubphase", "Buffer"},         {"DBLCBSubstance1", "Behenic acid"},
        {"DBLCBSubstance2", "Oleic acid"},   {"DBLCBSubstrate", "Mica"},
        {"DBLCBTrough", "Standard"},         {"DBLCBUser", "anna"},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(child<dbwidgets::DbCheckBox>(form, "DBCBSymComp")->isChecked());
    // Shape 1 gives Diam. and Thickness, the same labels ShapeChoiceSetsTheParameterLabels expects
    // for index 1.
    EXPECT_EQ(child<QLabel>(form, "LSubstrateHeader1")->text(), "Diam. :");
    EXPECT_EQ(child<QLabel>(form, "LSubstrateHeader2")->text(), "Thickness :");
    child<QPushButton>(form, "BtCancel")->click();
}

TEST_F(SetupForms, AcceptWithoutANameKeepsTheEditorOpenAndTheFileUnchanged) {
    const QString path = load({});
    const QByteArray before = bytesOf(path);
    TFormExpSetup form(*module, *common);
    form.show();
    child<dbwidgets::DbEdit>(form, "DBEName")->selectAll();
    // del removes the selected text, leaving the name empty.
    child<dbwidgets::DbEdit>(form, "DBEName")->del();
    child<QPushButton>(form, "BtClose")->click();
    // The empty name brings exactly one ERROR prompt, and the record stays in edit state with
    // nothing written.
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(module->TblExp.isEditing());
    EXPECT_EQ(bytesOf(path), before);
    // Cancel still closes the editor and restores the loaded name.
    child<QPushButton>(form, "BtCancel")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(module->TblExp.value("Name").toString(), "Stearic");
}

// The file became something that is no database meanwhile: the accepted edits stay loaded, the
// editor closes, the operator is told, and the file is not replaced.
TEST_F(SetupForms, AnAcceptTheFileRefusesIsReported) {
    const QString path = load({});
    // The file is overwritten after loading, so the experiment is in memory while the file on disk
    // is no longer a database.
    ASSERT_TRUE(fixtures::overwrite(path, QByteArray(2048, 'g')));
    TFormExpSetup form(*module, *common);
    form.show();
    child<dbwidgets::DbEdit>(form, "DBEName")->selectAll();
    child<dbwidgets::DbEdit>(form, "DBEName")->insert("Renamed");
    child<QPushButton>(form, "BtClose")->click();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(module->TblExp.value("Name").toString(), "Renamed");
    EXPECT_EQ(bytesOf(path), QByteArray(2048, 'g'));
    // The index row keeps the old name, since the save was refused.
    EXPECT_EQ(indexRow()[0].toString(), "Stearic");
}

TEST_F(SetupForms, TheEditorsReadOnlyFieldsTakeNoTypingAndAcceptSavesThemUnchanged) {
    const QString path = load({});
    // The fields the editor shows but must not change, compared whole before and after accept.
    const char* const kept = "SELECT ExpDate, Trough_width, Trough_area, Symmetric_compression "
                             "FROM LBExp";
    const QVariantList before = rawQuery(path, kept)[0];
    TFormExpSetup form(*module, *common);
    form.show();
    // Each read-only edit must ignore a typed 9 and keep its text.
    for (const char* name : {"DBEDate", "DBETroughWidth", "DBETroughArea"}) {
        auto* edit = child<dbwidgets::DbEdit>(form, name);
        const QString shown = edit->text();
        EXPECT_TRUE(edit->isReadOnly()) << name;
        QTest::keyClicks(edit, "9");
        EXPECT_EQ(edit->text(), shown) << name;
    }
    auto* symmetric = child<dbwidgets::DbCheckBox>(form, "DBCBSymComp");
    // The fixture's default leaves the box unchecked, and the click on the read-only box must not
    // check it.
    symmetric->click();
    EXPECT_FALSE(symmetric->isChecked());
    // keyClicks types at the cursor, after the name, so the editable field becomes Stearic2 and
    // shows that typing does reach writable edits.
    QTest::keyClicks(child<dbwidgets::DbEdit>(form, "DBEName"), "2");
    child<QPushButton>(form, "BtClose")->click();
    ASSERT_TRUE(form.accepted());
    EXPECT_EQ(rawQuery(path, "SELECT Name FROM LBExp")[0][0].toString(), "Stearic2");
    EXPECT_EQ(rawQuery(path, kept)[0], before);
}

namespace {

// Every value of a trough's parameter row its own, counting from `base`.
// Every parameter a view shows, each its own value.
constexpr const char* kViewedParameters[] = {
    "TargetFwd", "TargetBwd", "RateFwd",    "Par1Fwd",    "Par2Fwd",  "Par3Fwd", "WaitBefore",
    "RateBwd",   "Par1Bwd",   "RateMaxFwd", "RateMaxBwd", "DelayFwd", "DelayBwd"};

} // namespace

// Every parameter view on an alternate-dipping run that also holds both troughs' isotherms:
// each shows its own trough's row, compression and expansion in their own fields.
TEST_F(SetupForms, TypingIntoTheParameterViewsChangesNeitherThemNorTheFile) {
    ExperimentContent content;
    content.exp = {{"Program_ID", lbdata::kAlternateDippingProgram}};
    // In the expected table, each name in kViewedParameters gets base plus its position. TargetFwd
    // gets 30, RateBwd, eighth, gets 37 (shown by DBEERate), and DelayBwd gets 42; trough2 counts
    // from 60 in the same way.
    content.tr0Par = fixtures::troughParameters(1, 1, 30, kViewedParameters);
    content.tr1Par = fixtures::troughParameters(3, 2, 60, kViewedParameters);
    content.tr0Res = fixtures::isothermRows({0, 1}, {-0.0001, -0.0002}, {0.10, 0.11});
    content.tr1Res = fixtures::isothermRows({0, 1}, {-0.0001, -0.0002}, {0.10, 0.11});
    content.altPar = {{"Method_ID", 1}, {"SpdDown1", 5.0}, {"AutoFile", "seq.txt"}};
    content.dipLay.fields = {"LayerNo", "Direction", "LowerLimit", "Trough", "BarrierStart"};
    content.dipLay.rows = {{0, false, -30.0, 1, 0.1}};
    content.dipRes.fields = {"LayerNo", "Record_no", "Time", "Layer", "Depth_mm", "Barrier0"};
    content.dipRes.rows = {{0, 1, 0.0, 0.5, -1.0, 0.1}};
    const QString path = load(content);
    // The three parameter tables are read from disk before any view is built, to compare after the
    // save below.
    const char* const tables[] = {"LBTr0Par", "LBTr1Par", "LBAltPar"};
    std::vector<std::vector<QVariantList>> before;
    for (const char* table : tables)
        before.push_back(rawQuery(path, QString("SELECT * FROM %1").arg(table)));

    TFormBarrier0Ctrls trough1(*module);
    TFormBarrier1Ctrls trough2(*module);
    TFormDipper0Ctrls dipper(*module);
    // The headers differ between the troughs because their rows hold different compression and
    // target types; an empty header means the parameter is unused for that type.
    const struct Shown {
        const char* edit;
        const char* trough1;
        const char* trough2;
    } shown[] = {
        {"DBECompType", "Linear Compression", "Oscillating Barrier"},
        {"DBETargetType", "Mean Molecular Area", "Trough Area"},
        {"DBECTargetHdr", "Target [A²/molec] :", "Target [cm²] :"},
        {"DBECTarget", "30", "60"},
        {"DBEETargetHdr", "Return Target [A²/molec] :", "Return Target [cm²] :"},
        {"DBEETarget", "31", "61"},
        {"DBERateHdr", "Rate [mN/m/min]:", "Rate [mm/min] :"},
        {"DBERateHdr2", "Rate [mN/m/min]:", "Rate [mm/min] :"},
        {"DBECRate", "32", "62"},
        {"DBEERate", "37", "67"},
        {"DBEPar1Hdr", "Max. Rate [mN/m/min] :", "Frequency [mHz] :"},
        {"DBEPar1Hdr2", "Max. Rate [mN/m/min] :", "Frequency [mHz] :"},
        {"DBECPar1", "33", "63"},
        {"DBEEPar1", "38", "68"},
        {"DBEPar2Hdr", "", "Area Change [%] :"},
        {"DBECPar2", "34", "64"},
        {"DBEPar3Hdr", "", "Wait After Tgt [s] :"},
        {"DBECPar3", "35", "65"},
        {"DBEWaitBefore", "36.0", "66.0"},
        {"DBERateMaxFwd", "39.0", "69.0"},
        {"DBERateMaxBwd", "40.0", "70.0"},
        {"DBEDelayFwd", "41", "71"},
        {"DBEDelayBwd", "42", "72"},
        {"DBEGain", "3.5", "6.5"},
        {"DBENoOfCycles", "3", "6"},
    };
    for (const Shown& s : shown) {
        EXPECT_EQ(child<dbwidgets::DbEdit>(trough1, s.edit)->text(), QString::fromUtf8(s.trough1))
            << s.edit;
        EXPECT_EQ(child<dbwidgets::DbEdit>(trough2, s.edit)->text(), QString::fromUtf8(s.trough2))
            << s.edit;
    }
    // Each view is shown so keystrokes reach its edits; a typed 7 and Return must leave every
    // edit's text as it was.
    for (QWidget* view : {static_cast<QWidget*>(&trough1), static_cast<QWidget*>(&trough2),
                          static_cast<QWidget*>(&dipper)}) {
        view->show();
        const QList<dbwidgets::DbEdit*> edits = view->findChildren<dbwidgets::DbEdit*>();
        // A view without edits would pass the loop with no checks, so this stops the test instead.
        ASSERT_FALSE(edits.isEmpty());
        for (dbwidgets::DbEdit* edit : edits) {
            const QString shown = edit->text();
            EXPECT_TRUE(edit->isReadOnly()) << edit->objectName().toStdString();
            QTest::keyClicks(edit, "7");
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_EQ(edit->text(), shown) << edit->objectName().toStdString();
        }
    }
    auto* horizontal = child<dbwidgets::DbCheckBox>(dipper, "DBCBHorizontal");
    EXPECT_TRUE(horizontal->isReadOnly());
    // No parameter table may be left in edit state by the views.
    for (db::Table* t : {&module->TblTr0Par, &module->TblTr1Par, &module->TblAltPar})
        EXPECT_FALSE(t->isEditing()) << t->tableName().toStdString();
    // Saving after all that typing must write each parameter table exactly as it was read before.
    ASSERT_TRUE(module->SaveCurrentExperiment());
    for (size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(rawQuery(path, QString("SELECT * FROM %1").arg(tables[i])), before[i])
            << tables[i];
}

// The dipper view's pages, each edit on its own field: a dipping run's DipPar, then an
// alternate-dipping run's AltPar, every value its own. A file keeps them with dipping records.
TEST_F(SetupForms, TheDipperViewShowsEachParameterInItsOwnField) {
    fixtures::Rows layers;
    layers.fields = {"LayerNo", "Direction", "LowerLimit", "Trough", "BarrierStart"};
    layers.rows = {{0, false, -30.0, 1, 100.0}};
    fixtures::Rows records;
    records.fields = {"LayerNo", "Record_no", "Time", "Layer", "Depth_mm", "Barrier0"};
    records.rows = {{0, 1, 0.5, 0.5, -1.0, 0.1}};
    ExperimentContent dipping;
    // Each file gets its own Exp_ID, so loading one after another never reuses the same
    // experiment.
    dipping.exp = {{"Exp_ID", fixtures::kExpId + 1}, {"Program_ID", lbdata::kDippingProgram}};
    dipping.dipPar = {{"UpperLimit", 12.5},  {"SpdUp", 6.5},       {"UpperDelay", 1.5},
                      {"LowerLimit", -31.5}, {"SpdDown", 7.5},     {"LowerDelay", 2.5},
                      {"NoOfLayers", 9},     {"IgnoreFirst", 3.5}, {"Averaging", 4.5},
                      {"Trough", 1},         {"Horizontal", true}};
    dipping.dipLay = layers;
    dipping.dipRes = records;
    ExperimentContent alternate;
    alternate.exp = {{"Exp_ID", fixtures::kExpId + 2},
                     {"Program_ID", lbdata::kAlternateDippingProgram}};
    alternate.altPar = {
        {"Method_ID", 1},   {"TroughDown1", 1}, {"SpdDown1", 11.5},   {"WaitDown1", 12.5},
        {"TroughUp1", 2},   {"SpdUp1", 13.5},   {"WaitUp1", 14.5},    {"NoOfCycles1", 15},
        {"TroughDown2", 2}, {"SpdDown2", 16.5}, {"WaitDown2", 17.5},  {"TroughUp2", 1},
        {"SpdUp2", 18.5},   {"WaitUp2", 19.5},  {"NoOfCycles2", 20},  {"ManSpdDown", 21.5},
        {"ManSpdUp", 22.5}, {"Averaging", 8.5}, {"IgnoreFirst", 9.5}, {"AutoFile", "seq.txt"}};
    alternate.dipLay = layers;
    alternate.dipRes = records;
    // The view is built before any load and is expected to follow each experiment loaded
    // afterwards.
    TFormDipper0Ctrls view(*module);
    // Empty edits are left out, so each expected list holds only the fields filled for the loaded
    // run.
    const auto shown = [&view] {
        std::vector<std::pair<QString, QString>> texts;
        for (const dbwidgets::DbEdit* edit : view.findChildren<dbwidgets::DbEdit*>()) {
            if (!edit->text().isEmpty())
                texts.emplace_back(edit->objectName(), edit->text());
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    using Texts = std::vector<std::pair<QString, QString>>;
    load(dipping);
    EXPECT_EQ(shown(), (Texts{{"DBEAveraging", "4.5"},
                              {"DBEIgnoreFirst", "3.5"},
                              {"DBELowerDelay", "2.5"},
                              {"DBELowerLimit", "-31.5"},
                              {"DBENoOfLayers", "9"},
                              {"DBESpdDown", "7.5"},
                              {"DBESpdUp", "6.5"},
                              {"DBEUpperDelay", "1.5"},
                              {"DBEUpperLimit", "12.5"}}));
    EXPECT_TRUE(child<dbwidgets::DbCheckBox>(view, "DBCBHorizontal")->isChecked());
    // The same run lifting vertically.
    dipping.exp[0].second = fixtures::kExpId + 3;
    dipping.dipPar.back().second = false;
    load(dipping);
    EXPECT_FALSE(child<dbwidgets::DbCheckBox>(view, "DBCBHorizontal")->isChecked());
    EXPECT_EQ(child<dbwidgets::DbEdit>(view, "DBEUpperLimit")->text(), "12.5");
    load(alternate);
    // AltPar's Averaging 8.5 and IgnoreFirst 9.5 each appear on three pages, as the Auto, Man and
    // Rep edits.
    EXPECT_EQ(shown(), (Texts{{"DBEAutoAveraging", "8.5"},   {"DBEAutoFile", "seq.txt"},
                              {"DBEAutoIgnoreFirst", "9.5"}, {"DBEManAveraging", "8.5"},
                              {"DBEManIgnoreFirst", "9.5"},  {"DBEManSpdDown", "21.5"},
                              {"DBEManSpdUp", "22.5"},       {"DBENoOfCycles1", "15"},
                              {"DBENoOfCycles2", "20"},      {"DBERepAveraging", "8.5"},
                              {"DBERepIgnoreFirst", "9.5"},  {"DBESpdDown1", "11.5"},
                              {"DBESpdDown2", "16.5"},       {"DBESpdUp1", "13.5"},
                              {"DBESpdUp2", "18.5"},         {"DBETroughDown1", "1"},
                              {"DBETroughDown2", "2"},       {"DBETroughUp1", "2"},
                              {"DBETroughUp2", "1"},         {"DBEWaitDown1", "12.5"},
                              {"DBEWaitDown2", "17.5"},      {"DBEWaitUp1", "14.5"},
                              {"DBEWaitUp2", "19.5"}}));
    // The alternate run sets no Horizontal, so the box is cleared from the dipping run before it.
    EXPECT_FALSE(child<dbwidgets::DbCheckBox>(view, "DBCBHorizontal")->isChecked());
}

TEST_F(SetupForms, ShapeChoiceSetsTheParameterLabels) {
    load({});
    TFormExpSetup form(*module, *common);
    form.show();
    // Indices 0 to 4 pick shapes; -1 clears the choice, and both labels are then expected empty.
    const std::pair<int, std::pair<const char*, const char*>> shapes[] = {
        {0, {"Width :", "Thickness :"}}, {1, {"Diam. :", "Thickness :"}},
        {2, {"Perim. :", ""}},           {3, {"Diam. :", ""}},
        {4, {"Diam. :", "Thickness :"}}, {-1, {"", ""}}};
    for (const auto& [shape, labels] : shapes) {
        child<QComboBox>(form, "CBSubstrateShape")->setCurrentIndex(shape);
        form.CBSubstrateShapeChange();
        EXPECT_EQ(child<QLabel>(form, "LSubstrateHeader1")->text(), labels.first) << shape;
        EXPECT_EQ(child<QLabel>(form, "LSubstrateHeader2")->text(), labels.second) << shape;
    }
    // Clearing with -1 does not store a shape, so the field keeps 4, the last real choice.
    EXPECT_EQ(module->TblExp.value("Substrate_shape").toInt(), 4);
    child<QPushButton>(form, "BtCancel")->click();
}

TEST_F(SetupForms, TroughViewHidesExpansionForOneCycleAndUnusedParameters) {
    ExperimentContent content;
    // Compression type 1 with one cycle: no expansion, and only the first compression parameter in
    // use.
    content.tr0Par = {{"CompType", 1}, {"NoOfCycles", 1}};
    content.tr0Res = fixtures::isothermRows({0, 1}, {-0.0001, -0.0002}, {0.10, 0.11});
    load(content);
    ASSERT_EQ(module->TblTr0Par.recordCount(), 1);
    ASSERT_EQ(module->TblTr0Par.value("NoOfCycles").toInt(), 1);
    TFormBarrier0Ctrls view(*module);
    EXPECT_EQ(view.windowTitle(), "Trough1 Parameters");
    // One cycle hides the whole expansion group.
    EXPECT_TRUE(child<QWidget>(view, "GBExpPar")->isHidden());
    EXPECT_FALSE(child<QWidget>(view, "DBECPar1")->isHidden());
    EXPECT_TRUE(child<QWidget>(view, "DBECPar2")->isHidden());
    // Edits posted to the table update the open view without rebuilding it.
    module->TblTr0Par.edit();
    module->TblTr0Par.setValue("NoOfCycles", 3);
    module->TblTr0Par.setValue("CompType", 3);
    module->TblTr0Par.post();
    EXPECT_FALSE(child<QWidget>(view, "GBExpPar")->isHidden());
    EXPECT_FALSE(child<QWidget>(view, "DBECPar1")->isHidden());
    EXPECT_FALSE(child<QWidget>(view, "DBECPar3")->isHidden());
    EXPECT_TRUE(child<QWidget>(view, "DBEEPar1")->isHidden());
    // The cycles alone decide on the expansion.
    module->TblTr0Par.edit();
    module->TblTr0Par.setValue("NoOfCycles", 1);
    module->TblTr0Par.post();
    EXPECT_TRUE(child<QWidget>(view, "GBExpPar")->isHidden());

    // Each compression type shows its own parameters, with their headers.
    const struct Case {
        int compType;
        bool par1, morePars, expansionPar1;
    } cases[] = {
        {0, false, false, false},
        {1, true, false, true},
        {2, false, false, false},
        {3, true, true, false},
    };
    for (const Case& c : cases) {
        module->TblTr0Par.edit();
        module->TblTr0Par.setValue("CompType", c.compType);
        module->TblTr0Par.post();
        const std::pair<const char*, bool> shown[] = {
            {"DBEPar1Hdr", c.par1},           {"DBECPar1", c.par1},
            {"DBEPar2Hdr", c.morePars},       {"DBECPar2", c.morePars},
            {"DBEPar3Hdr", c.morePars},       {"DBECPar3", c.morePars},
            {"DBEPar1Hdr2", c.expansionPar1}, {"DBEEPar1", c.expansionPar1}};
        for (const auto& [edit, visible] : shown)
            EXPECT_EQ(child<QWidget>(view, edit)->isHidden(), !visible) << c.compType << edit;
    }
}

TEST_F(SetupForms, DipperViewShowsTheChosenPageAndAboutBoxItsTexts) {
    TFormDipper0Ctrls dipper(*module);
    // showPage selects the tab whose label is Repeat.
    dipper.showPage(TFormDipper0Ctrls::Repeat);
    EXPECT_EQ(child<QTabWidget>(dipper, "PCDipMethod")
                  ->tabText(child<QTabWidget>(dipper, "PCDipMethod")->currentIndex()),
              "Repeat");
    TAboutBox about;
    // The about box title is expected with a leading space.
    EXPECT_EQ(about.windowTitle(), " About");
    EXPECT_EQ(child<QLabel>(about, "ProductName")->text(), "LB Analysis Software");
    EXPECT_EQ(child<QLabel>(about, "Version")->text(), "Version 3.80");
    about.show();
    child<QPushButton>(about, "OKButton")->click();
    // OK closes the about box as accepted.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

} // namespace
