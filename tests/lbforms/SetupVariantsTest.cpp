// The trough monitor's reduced "Experimental Setup" and "Device Parameters" on the installed
// common data: what they show, the checks of Start, the hand-over to the program, and closing
// without Start.

#include "lbcontrol/forms/TFormArea.h"
#include "lbcontrol/forms/TFormExpSetup.h"
#include "lbcontrol/forms/TFormInstrument.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/lbforms/LBFormsSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace qdx;
using namespace qdx::lbforms;

namespace {

// Counts how often the dialog reports a started set-up and an abandoned one.
class RecordingProgram : public ExpSetupProgram {
public:
    void setupStarted() override { ++started; }
    void setupAbandoned() override { ++abandoned; }
    int started = 0;
    int abandoned = 0;
};

class SetupVariant : public ::testing::Test {
protected:
    // The experiment row is put into editing and given a different probe for each balance before
    // the dialog is built, so the dialog shows these values.
    SetupVariant() {
        data.createExperiment();
        data.exp->TblExp.edit();
        // Each balance its own probe.
        data.exp->TblExp.setValue("Bal0Probe", "Wilhelmy");
        data.exp->TblExp.setValue("Bal1Probe", "Ring");
        data.exp->TblExp.setValue("Bal1Wetted_length", 59.69);
        data.exp->TblExp.setValue("Program_ID", -1);
        // Built in an optional only after the row is filled. As the last member it is destroyed
        // first, before the program, the area and the data it refers to.
        dialog.emplace(*data.exp, *data.common, area, nullptr, troughMonitorSetup());
        dialog->setProgram(&program);
        dialog->setFillingNewExp(true);
        dialog->show();
    }
    // Throws with the widget's name so that a missing child fails the test by name rather than
    // through a null pointer.
    template <class T> T* c(const char* name) {
        T* found = dialog->findChild<T*>(QLatin1String(name));
        if (!found)
            throw std::runtime_error(name);
        return found;
    }
    // Visibility is judged relative to the dialog, so a group that this variant hides reads as
    // false.
    bool shown(const char* name) { return c<QWidget>(name)->isVisibleTo(&*dialog); }
    QVariant exp(const char* field) { return data.exp->TblExp.value(field); }

    ScriptedPrompt prompt;
    fixture::LBData data;
    TFormArea area;
    RecordingProgram program;
    std::optional<TFormExpSetup> dialog;
};

TEST_F(SetupVariant, ShowsOneSubstanceAndTheBalancesProbesReadOnly) {
    // Substance 2, the substrate and the level-o-matic box are hidden in this variant, and the
    // only substance group is titled without a number.
    for (const char* name : {"GBSubstance2", "GBSubstrate", "CBLevelOMatic"})
        EXPECT_FALSE(shown(name)) << name;
    EXPECT_EQ(c<QGroupBox>("GBSubstance1")->title(), " Substance ");
    EXPECT_EQ(c<QGroupBox>("GBProbe0")->title(), " Probe for Balance1");
    EXPECT_EQ(c<QGroupBox>("GBProbe1")->title(), " Probe for Balance2");
    for (const char* name : {"GBProbe0", "GBProbe1"}) {
        EXPECT_TRUE(shown(name)) << name;
        EXPECT_FALSE(c<QWidget>(name)->isEnabled()) << name;
    }
    // The probe edits show the fixture's wetted lengths with three decimals.
    const std::pair<const char*, const char*> probes[] = {{"DBEBal0Probe", "Wilhelmy"},
                                                          {"DBEBal0Wetted_length", "39.240"},
                                                          {"DBEBal1Probe", "Ring"},
                                                          {"DBEBal1Wetted_length", "59.690"}};
    for (const auto& [edit, text] : probes)
        EXPECT_EQ(c<QLineEdit>(edit)->text(), text) << edit;
    // Entering and then leaving viewing enables the trough group again but leaves the probe groups
    // disabled.
    dialog->setViewing(true);
    dialog->setViewing(false);
    EXPECT_FALSE(c<QWidget>("GBProbe0")->isEnabled());
    EXPECT_TRUE(c<QWidget>("GBTrough")->isEnabled());
}

TEST_F(SetupVariant, TheProbeGroupsTakeNoTypingWhenFillingInOrViewing) {
    const char* const probes[] = {"DBEBal0Probe", "DBEBal0Wetted_length", "DBEBal1Probe",
                                  "DBEBal1Wetted_length"};
    // In both states each probe edit is read-only: typing a 7 and Return leaves its text as it
    // was.
    for (const bool viewing : {true, false}) {
        dialog->setViewing(viewing);
        for (const char* name : probes) {
            auto* edit = c<dbwidgets::DbEdit>(name);
            EXPECT_TRUE(edit->isReadOnly()) << name;
            const QString shown = edit->text();
            QTest::keyClicks(edit, "7");
            QTest::keyClick(edit, Qt::Key_Return);
            EXPECT_EQ(edit->text(), shown) << name << (viewing ? " viewing" : "");
        }
    }
    // After Start and SaveParameters, the common data file holds one row whose probes and wetted
    // lengths are the fixture's, unchanged by the typing.
    ASSERT_TRUE(dialog->BtStartClick());
    data.exp->SaveParameters();
    const std::vector<QVariantList> stored = lbdata::testing::rawQuery(
        lbdata::testing::commonDataPath() + "LBParameters.abs",
        "SELECT Bal0Probe, Bal0Wetted_length, Bal1Probe, Bal1Wetted_length FROM LBExp");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0].toString(), "Wilhelmy");
    EXPECT_DOUBLE_EQ(stored[0][1].toDouble(), 39.24);
    EXPECT_EQ(stored[0][2].toString(), "Ring");
    EXPECT_DOUBLE_EQ(stored[0][3].toDouble(), 59.69);
}

TEST_F(SetupVariant, StartChecksWettedLengthsThenTheTrough) {
    const std::pair<std::pair<const char*, double>, const char*> cases[] = {
        {{"Bal0Wetted_length", 0.0}, "Wetted length cannot be less or equal to zero."},
        {{"Trough_area", 0.0}, "Trough width or area cannot be less or equal to zero."},
    };
    // Each case zeroes one field. Start is refused with a single warning, the row stays in editing
    // and the program is not started.
    for (const auto& [value, message] : cases) {
        data.exp->TblExp.setValue(value.first, value.second);
        prompt.clear();
        EXPECT_FALSE(dialog->BtStartClick());
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].caption, "Warning !");
        EXPECT_EQ(prompt.shown()[0].text, message);
        EXPECT_TRUE(data.exp->TblExp.isEditing());
        EXPECT_EQ(program.started, 0);
        // Restores the field so the next case fails only on its own value: names starting with B
        // get 39.24, and the trough area gets 24300.
        data.exp->TblExp.setValue(value.first, value.first[0] == 'B' ? 39.24 : 24300.0);
    }
}

TEST_F(SetupVariant, StartStoresTheTwoUnitsAndHandsOverToTheProgram) {
    const QVariant tr0ParId = data.exp->TblTr0Par.value("Exp_ID");
    c<QComboBox>("CBSubstance1ConcUnit")->setCurrentIndex(2);
    ASSERT_TRUE(dialog->BtStartClick());
    // A successful Start hides the dialog, ends filling in and takes the row out of editing.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->fillingNewExp());
    EXPECT_FALSE(data.exp->TblExp.isEditing());
    // Start stores the addition's unit type as well. The hidden substance 2 and substrate fields
    // stay null, and the Tr0 parameters keep their experiment id.
    EXPECT_EQ(exp("Substance1_conctype").toInt(), 2);
    EXPECT_EQ(exp("Addition_conctype").toInt(), 0);
    EXPECT_TRUE(exp("Substance2_conctype").isNull());
    EXPECT_TRUE(exp("Substrate_shape").isNull());
    EXPECT_EQ(data.exp->TblTr0Par.value("Exp_ID"), tr0ParId);
    EXPECT_EQ(program.started, 1);
    EXPECT_EQ(program.abandoned, 0);
}

TEST_F(SetupVariant, TheAreaButtonShowsTheStartingMolecularArea) {
    data.exp->TblExp.setValue("Substance1_conc", 1.0);
    data.exp->TblExp.setValue("Substance1_volume", 100.0);
    c<QComboBox>("CBSubstance1ConcUnit")->setCurrentIndex(1);
    // With unit 1, concentration 1 and volume 100, the Area button gives 40.35, the same text the
    // rule test expects for those inputs.
    c<QPushButton>("BtCalc0")->click();
    EXPECT_EQ(area.EMma()->text(), "40.35");
}

TEST_F(SetupVariant, ClosingWithoutStartDiscardsTheEditsAndTellsTheProgram) {
    data.exp->TblExp.setValue("Name", "Changed");
    // Cancel while filling in a new experiment drops the edit, which brings back the fixture's
    // name, and reports one abandonment.
    c<QPushButton>("BtCancel")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(data.exp->TblExp.isEditing());
    EXPECT_EQ(exp("Name").toString(), "Stearic");
    EXPECT_EQ(program.abandoned, 1);
    // Closing a dialog that is not filling in a new experiment reports no further abandonment.
    dialog->setFillingNewExp(false);
    dialog->show();
    dialog->reject();
    EXPECT_EQ(program.abandoned, 1);
}

TEST_F(SetupVariant, TheUnitBoxesTakeTheRowsTypes) {
    const std::pair<const char*, int> units[] = {
        {"Addition_conctype", 2}, {"Substance1_conctype", 1}, {"Substance2_conctype", 0}};
    for (const auto& [field, unit] : units)
        data.exp->TblExp.setValue(field, unit);
    // Each box from another unit than its row's.
    c<QComboBox>("CBAdditionConcUnit")->setCurrentIndex(0);
    c<QComboBox>("CBSubstance1ConcUnit")->setCurrentIndex(2);
    c<QComboBox>("CBSubstance2ConcUnit")->setCurrentIndex(1);
    dialog->loadConcUnits();
    EXPECT_EQ(c<QComboBox>("CBAdditionConcUnit")->currentIndex(), 2);
    EXPECT_EQ(c<QComboBox>("CBSubstance1ConcUnit")->currentIndex(), 1);
    EXPECT_EQ(c<QComboBox>("CBSubstance2ConcUnit")->currentIndex(), 0);
}

TEST(InstrumentVariant, HoldsOnlyTheProbesTheMeterAndBam) {
    ScriptedPrompt prompt;
    fixture::LBData data;
    TFormInstrument dialog(*data.exp, *data.common, nullptr, InstrumentGroups::ProbesAndLinks);
    dialog.show();
    const auto shown = [&](const char* name) {
        return dialog.findChild<QWidget*>(name)->isVisibleTo(&dialog);
    };
    for (const char* name : {"GBBal0Probe", "GBBal1Probe", "GBSpm", "GBBam", "BtOK", "BtCancel"})
        EXPECT_TRUE(shown(name)) << name;
    for (const char* name : {"GBBarrier", "GBDipper", "GBBalUsage", "GBAltHead"})
        EXPECT_FALSE(shown(name)) << name;
    // Clicking the BAM box and then OK stores true in the device row.
    dialog.findChild<QCheckBox*>("DBCBBam")->click();
    ASSERT_TRUE(dialog.BtOKClick());
    EXPECT_TRUE(data.exp->TblDev.value("Bam").toBool());
}

TEST(InstrumentVariant, ItsProbeGroupsStayEditable) {
    ScriptedPrompt prompt;
    fixture::LBData data;
    TFormInstrument dialog(*data.exp, *data.common, nullptr, InstrumentGroups::ProbesAndLinks);
    dialog.show();
    auto* perimeter = dialog.findChild<dbwidgets::DbEdit*>("DBEBal1Perimeter");
    ASSERT_NE(perimeter, nullptr);
    // Unlike the set-up dialog's read-only probe groups, this variant's perimeter edit takes
    // typing.
    EXPECT_FALSE(perimeter->isReadOnly());
    perimeter->selectAll();
    QTest::keyClicks(perimeter, "41.5");
    EXPECT_EQ(perimeter->text(), "41.5");
    // OK writes the typed 41.5 both to the device row and to the device database file, which is
    // read directly.
    ASSERT_TRUE(dialog.BtOKClick());
    EXPECT_DOUBLE_EQ(data.exp->TblDev.value("Bal1Perimeter").toDouble(), 41.5);
    EXPECT_DOUBLE_EQ(lbdata::testing::rawQuery(data.exp->dbLBDeviceData.fileName(),
                                               "SELECT Bal1Perimeter FROM LBDev")[0][0]
                         .toDouble(),
                     41.5);
}

} // namespace
