// "Device Parameters" on the installed device settings: a show loads the choices without their
// handlers, each choice stores its index with its values, OK reaches the file, Cancel, Esc
// and a refused value lose nothing.

#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/forms/TFormInstrument.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/dbwidgets/DbLookupComboBox.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace qdx;
using namespace qdx::lbforms;
using lbdata::testing::commonDataPath;
using lbdata::testing::rawQuery;

namespace {

// The constructor order matters: common data files are installed first, then the data module, then
// the experiment module on it, which loads the device parameters. Three probes are added before
// the dialog is built on both modules.
class Instrument : public ::testing::Test {
protected:
    Instrument() {
        lbdata::testing::installCommonData();
        common.emplace();
        exp.emplace(*common);
        exp->LoadParameters();
        for (const auto& [probe, perimeter] :
             {std::pair{"Wilhelmy", 39.24}, {"Paper", 20.5}, {"Ring", 59.69}}) {
            common->TblProbes.append();
            common->TblProbes.setValue("Probe", probe);
            common->TblProbes.setValue("Perimeter", perimeter);
            common->TblProbes.post();
        }
        dialog.emplace(*exp, *common);
    }
    template <class T> T* child(const char* name) {
        T* found = dialog->findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    QComboBox* combo(const char* name) { return child<QComboBox>(name); }
    QRadioButton* radio(const char* name) { return child<QRadioButton>(name); }
    dbwidgets::DbEdit* edit(const char* name) { return child<dbwidgets::DbEdit>(name); }
    // A choice as the operator makes it.
    static void choose(QComboBox* box, int item) {
        box->setCurrentIndex(item);
        emit box->activated(item);
    }
    // The stored row, read through a connection of its own.
    QVariant stored(const QString& field) {
        const auto rows =
            rawQuery(commonDataPath() + "LBDeviceData.abs", "SELECT " + field + " FROM LBDev");
        return rows.empty() ? QVariant() : rows[0][0];
    }

    // Declared first, so it is destroyed last. The optionals go in reverse order: dialog, then
    // exp, then common.
    ScriptedPrompt prompt;
    std::optional<lbdata::TLBDataModule> common;
    std::optional<lbdata::TDMExp> exp;
    std::optional<TFormInstrument> dialog;
};

TEST_F(Instrument, OpenAndOkOnTheDefaultRowKeepsEveryGain) {
    dialog->show();
    // Showing selects the stored indexes without running their handlers. Barrier item 1 would
    // write a BrrBrrGain of 0.4, yet the stored 0.5 survives OK.
    EXPECT_EQ(combo("CBBarrier")->currentIndex(), 1);
    EXPECT_EQ(combo("CBAltUp")->currentIndex(), 1);
    EXPECT_EQ(combo("CBAltDown")->currentIndex(), 3);
    EXPECT_TRUE(radio("RBBalUsage0")->isChecked());
    child<QPushButton>("BtOK")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(stored("BrrBrrGain").toDouble(), 0.5);
    EXPECT_EQ(stored("BrrBalGain").toDouble(), 0.5);
    EXPECT_EQ(stored("DipGain").toDouble(), 0.3);
    EXPECT_EQ(stored("AltTurnSpdUp").toDouble(), 192);
    EXPECT_EQ(stored("AltTurnSpdDown").toDouble(), 64);
    // OK posts the row, so the table leaves edit state.
    EXPECT_FALSE(exp->TblDev.isEditing());
}

TEST_F(Instrument, EachChoiceStoresItsIndexWithItsValues) {
    struct Case {
        const char* box;
        int item;
        std::vector<std::pair<QString, double>> values;
    };
    const Case cases[] = {
        {"CBBarrier", 0, {{"BrrIndex", 0}, {"BrrBrrGain", 5.0}, {"BrrBalGain", 0.5}}},
        {"CBBarrier", 1, {{"BrrIndex", 1}, {"BrrBrrGain", 0.4}, {"BrrBalGain", 0.5}}},
        {"CBDipper", 0, {{"DipIndex", 0}, {"DipGain", 0.3}}},
        {"CBDipper", 1, {{"DipIndex", 1}, {"DipGain", 0.2}}},
        {"CBAltUp", 0, {{"AltUpIndex", 0}, {"AltTurnSpdUp", 0}}},
        {"CBAltUp", 1, {{"AltUpIndex", 1}, {"AltTurnSpdUp", 192}}},
        {"CBAltUp", 2, {{"AltUpIndex", 2}, {"AltTurnSpdUp", 128}}},
        {"CBAltDown", 3, {{"AltDownIndex", 3}, {"AltTurnSpdDown", 64}}},
        {"CBAltDown", 0, {{"AltDownIndex", 0}, {"AltTurnSpdDown", 0}}},
    };
    // Each gain and speed first holds a value of its own that no choice gives: a choice that
    // wrote its neighbour's field would show there.
    const std::pair<QString, double> before[] = {{"BrrBrrGain", 9.25},
                                                 {"BrrBalGain", 9.5},
                                                 {"DipGain", 9.75},
                                                 {"AltTurnSpdUp", 96},
                                                 {"AltTurnSpdDown", 48}};
    for (const Case& c : cases) {
        // Before each case, the row is reset to values no choice gives and posted, so each case
        // starts from the file.
        exp->TblDev.edit();
        for (const auto& [field, value] : before)
            exp->TblDev.setValue(field, value);
        exp->TblDev.post();
        dialog->show();
        choose(combo(c.box), c.item);
        // BtOKClick is called directly; true means the row was accepted and stored.
        ASSERT_TRUE(dialog->BtOKClick());
        for (const auto& [field, value] : c.values)
            EXPECT_EQ(stored(field).toDouble(), value) << field.toStdString() << " " << c.item;
        // Any field not in the case's list must still hold its value from before.
        for (const auto& [field, value] : before) {
            const bool written = std::any_of(c.values.begin(), c.values.end(),
                                             [&](const auto& v) { return v.first == field; });
            if (!written) {
                EXPECT_EQ(stored(field).toDouble(), value) << field.toStdString() << " " << c.item;
            }
        }
    }
}

TEST_F(Instrument, CancelAndEscapeDropTheEdit) {
    dialog->show();
    // Barrier item 0 would write a BrrBrrGain of 5.0, and RBBalUsage2 a BalUsage of 2; Cancel must
    // undo both.
    choose(combo("CBBarrier"), 0);
    QTest::mouseClick(radio("RBBalUsage2"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("BtCancel"), Qt::LeftButton);
    EXPECT_FALSE(exp->TblDev.isEditing());
    EXPECT_EQ(exp->TblDev.value("BrrBrrGain").toDouble(), 0.5);
    EXPECT_EQ(exp->TblDev.value("BalUsage").toInt(), 0);
    dialog->show();
    // Reopening shows the stored index again, not the cancelled choice.
    EXPECT_EQ(combo("CBBarrier")->currentIndex(), 1);
    choose(combo("CBDipper"), 1);
    // The optional's operator-> gives the dialog widget itself as the key target.
    QTest::keyClick(dialog.operator->(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(exp->TblDev.isEditing());
    // Dipper item 1 would store 0.2; Escape drops it like Cancel.
    EXPECT_EQ(stored("DipGain").toDouble(), 0.3);
}

TEST_F(Instrument, ABalanceUsageButtonStoresItsNumberAndAnUnknownOneSelectsNone) {
    dialog->show();
    QTest::mouseClick(radio("RBBalUsage1"), Qt::LeftButton);
    // The usage buttons are exclusive: checking 1 unchecks 0.
    EXPECT_FALSE(radio("RBBalUsage0")->isChecked()); // one usage at a time
    ASSERT_TRUE(dialog->BtOKClick());
    EXPECT_EQ(stored("BalUsage").toInt(), 1);
    exp->TblDev.edit();
    // A stored usage of 3 has no button, so showing must leave all three unchecked.
    exp->TblDev.setValue("BalUsage", 3);
    exp->TblDev.post();
    dialog->show();
    EXPECT_FALSE(radio("RBBalUsage0")->isChecked());
    EXPECT_FALSE(radio("RBBalUsage1")->isChecked());
    EXPECT_FALSE(radio("RBBalUsage2")->isChecked());
}

TEST_F(Instrument, AProbeChoiceCopiesItsPerimeterAndALaterEditStays) {
    dialog->show();
    // Each balance its own probe: the other balance's perimeter stays.
    auto* probe0 = child<dbwidgets::DbLookupComboBox>("DBLCBBal0Probe");
    // Choosing a probe copies its perimeter into the same balance only. Bal0's box shows three
    // decimals, as "59.690".
    ASSERT_TRUE(probe0->choose(probe0->findText("Ring")));
    EXPECT_EQ(edit("DBEBal0Perimeter")->text(), "59.690");
    EXPECT_EQ(edit("DBEBal1Perimeter")->text(), "39.24");
    // Paper is at index 1 in the balance-1 list.
    ASSERT_EQ(child<dbwidgets::DbLookupComboBox>("DBLCBBal1Probe")->findText("Paper"), 1);
    ASSERT_TRUE(child<dbwidgets::DbLookupComboBox>("DBLCBBal1Probe")->choose(1));
    EXPECT_EQ(edit("DBEBal1Perimeter")->text(), "20.5");
    EXPECT_EQ(edit("DBEBal0Perimeter")->text(), "59.690");
    // Focus, clear and key clicks type the value as an operator would, after the probe choice has
    // set 20.5.
    edit("DBEBal1Perimeter")->setFocus();
    edit("DBEBal1Perimeter")->clear();
    QTest::keyClicks(edit("DBEBal1Perimeter"), "21.25");
    ASSERT_TRUE(dialog->BtOKClick());
    EXPECT_EQ(stored("Bal1Probe").toString(), "Paper");
    EXPECT_EQ(stored("Bal1Perimeter").toDouble(), 21.25);
    EXPECT_EQ(stored("Bal0Probe").toString(), "Ring");
    // The typed 21.25 is stored, and the probe choice does not overwrite it later.
    EXPECT_EQ(stored("Bal0Perimeter").toDouble(), 59.69);
}

// Every box is bound to its own setting: each setting of the row its own value.
TEST_F(Instrument, EachBoxShowsItsOwnSetting) {
    // Each tuple holds a box, its field, the stored value and the expected text. Formats differ
    // per box: Bal0 has three decimals, the Alt_d boxes one.
    const std::tuple<const char*, const char*, double, const char*> edits[] = {
        {"DBEBal0Perimeter", "Bal0Perimeter", 39.24, "39.240"},
        {"DBEBal1Perimeter", "Bal1Perimeter", 20.5, "20.5"},
        {"DBEAlt_d_h", "Alt_d_h", 131, "131.0"},
        {"DBEAlt_d_d", "Alt_d_d", 152, "152.0"},
        {"DBEAlt_d_um", "Alt_d_um", 33, "33.0"},
        {"DBEAlt_d_lm", "Alt_d_lm", 14, "14.0"},
        {"DBEAlt_d_u", "Alt_d_u", 9, "9.0"},
        {"DBEAlt_d_umin", "Alt_d_umin", 36, "36.0"},
    };
    exp->TblDev.edit();
    for (const auto& [box, field, value, shown] : edits)
        exp->TblDev.setValue(field, value);
    exp->TblDev.setValue("Bal0Probe", "Wilhelmy");
    exp->TblDev.setValue("Bal1Probe", "Paper");
    exp->TblDev.setValue("ExtSpm", true);
    exp->TblDev.setValue("Bam", false);
    exp->TblDev.setValue("DataSocket", true);
    exp->TblDev.post();
    dialog->show();
    for (const auto& [box, field, value, shown] : edits)
        EXPECT_EQ(edit(box)->text(), shown) << box;
    // The probe boxes are read as plain combo boxes through their current text.
    EXPECT_EQ(child<QComboBox>("DBLCBBal0Probe")->currentText(), "Wilhelmy");
    EXPECT_EQ(child<QComboBox>("DBLCBBal1Probe")->currentText(), "Paper");
    const std::pair<const char*, bool> boxes[] = {
        {"DBCBExtSpm", true}, {"DBCBBam", false}, {"DBCBDataSocket", true}};
    for (const auto& [box, checked] : boxes)
        EXPECT_EQ(child<QCheckBox>(box)->isChecked(), checked) << box;
}

TEST_F(Instrument, ANonNumberKeepsTheDialogOpenWithTheRowInEdit) {
    dialog->show();
    edit("DBEAlt_d_h")->setFocus();
    edit("DBEAlt_d_h")->clear();
    QTest::keyClicks(edit("DBEAlt_d_h"), "abc");
    // A non-number in a bound edit is refused: OK returns false and the dialog stays open.
    EXPECT_FALSE(dialog->BtOKClick());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(exp->TblDev.isEditing());
    EXPECT_EQ(prompt.shown().size(), 1u);
    // The file keeps its earlier 137; the refused value never reaches it.
    EXPECT_EQ(stored("Alt_d_h").toDouble(), 137);
}

TEST_F(Instrument, TheFirstShowOnAnEmptyTableInsertsARowThatOkStores) {
    // first() then remove() empties the device table before the dialog is shown.
    exp->TblDev.first();
    exp->TblDev.remove();
    dialog->show();
    // Showing on an empty table starts an insert rather than an edit.
    EXPECT_EQ(exp->TblDev.state(), db::TableState::Insert);
    QTest::mouseClick(radio("RBBalUsage2"), Qt::LeftButton);
    ASSERT_TRUE(dialog->BtOKClick());
    EXPECT_EQ(stored("BalUsage").toInt(), 2);
}

} // namespace
