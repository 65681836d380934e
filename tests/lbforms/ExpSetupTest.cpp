// "Experimental Setup" on the engine and a scripted device server: Start's checks in order,
// the substrate labels, the "Area" buttons, what Start stamps, resets and opens for each kind
// of experiment, the levelling tool, the close-ups and closing without Start.

#include "lbcontrol/forms/TFormArea.h"
#include "lbcontrol/forms/TFormBarrierCtrls.h"
#include "lbcontrol/forms/TFormExpSetup.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/dbwidgets/DbLookupComboBox.h"
#include "platform/dbwidgets/DbMemo.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/lbengine/EngineRig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <clocale>

using namespace qdx;
using namespace qdx::lbforms;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;

namespace {

// Keeps what Start asked of the main window.
class RecordingHost : public ExpSetupHost {
public:
    // Counts Start's calls to the main window; StartStamps checks it is 1, and the file-name test
    // checks it stays 0 when Start is stopped.
    void experimentStarted() override { ++started; }
    void showTrough2Captions(const QString& controlsItem, const QString& graphItem,
                             const QString& graphCaption) override {
        // Each call replaces the captions, so only the last call is checked.
        captions = {controlsItem, graphItem, graphCaption};
    }
    // Keeps every graph shown, in order, so a test can compare the whole sequence, such as {1, 0}
    // for the levelling tool.
    void showGraph(int graph) override { graphs.push_back(graph); }

    int started = 0;
    QStringList captions;
    std::vector<int> graphs;
};

class ExpSetup : public ::testing::Test {
protected:
    // Built in this order: look-up rows first, then the two barrier windows, then the dialog wired
    // to the engine, the host and both windows, and finally the row opened for filling.
    ExpSetup() {
        // Every field of a look-up row its own value: a field copied from its neighbour shows.
        lbdata::testing::appendRows({
            {&rig.common->TblTroughs,
             {{"Trough", "Wide"},
              {"Width", 100.0},
              {"Area", 30000.0},
              {"Symmetric_compression", false}}},
            {&rig.common->TblSubphases,
             {{"Subphase", "Water"},
              {"Surface_tension", 72.8},
              {"Density", 0.9982},
              {"Viscocity", 1.002},
              {"MW", 18.02}}},
            {&rig.common->TblSubstances,
             {{"Substance", "Stearic acid"}, {"Density", 0.94}, {"MW", 284.48}}},
            {&rig.common->TblSubstances,
             {{"Substance", "Arachidic acid"}, {"Density", 0.824}, {"MW", 312.53}}},
            {&rig.common->TblAdditions,
             {{"Substance", "CdCl2"}, {"Density", 4.08}, {"MW", 183.32}}},
            {&rig.common->TblSubstrates,
             {{"Substrate", "Glass"}, {"Sfe", 40.0}, {"Density", 2.5}, {"MW", 60.08}}},
        });
        // Window 0 is the one the isotherm Start opens, and window 1 the one a two-sided dipping
        // or the levelling tool opens.
        for (int i = 0; i < 2; ++i) {
            windows[i] = std::make_unique<TFormBarrierCtrls>(kBarrierTwins[i], *rig.dm);
            windows[i]->setModule(rig.engine.get());
        }
        dialog.emplace(*rig.dm, *rig.common, area);
        dialog->setModule(rig.engine.get(), &host, {windows[0].get(), windows[1].get()});
        // Cleared so that Start's setting of ExpReady, or its absence when Start is stopped, can
        // be seen.
        rig.engine->SetExpReady(false);
        fillIn();
    }
    // As the main window's fill-in leaves the row: in edit, the dialog filling.
    void fillIn(const std::vector<std::pair<QString, QVariant>>& values = {}) {
        // Values are set only after edit() has opened the row, so that they land in the pending
        // edit that Start or Cancel then posts or drops.
        rig.dm->TblExp.edit();
        for (const auto& [field, value] : values)
            rig.dm->TblExp.setValue(field, value);
        dialog->setFillingNewExp(true);
        dialog->show();
    }
    // Throws with the widget name so that a renamed or missing child fails the test by name.
    template <class T> T* c(const char* name) {
        T* found = dialog->findChild<T*>(QLatin1String(name));
        if (!found)
            throw std::runtime_error(name);
        return found;
    }
    static void choose(QComboBox* box, int item) {
        box->setCurrentIndex(item);
        // setCurrentIndex alone does not emit activated, since Qt sends that signal only for user
        // choices. It is emitted here so that the dialog reacts as it would to a click.
        emit box->activated(item);
    }
    QVariant exp(const char* field) { return rig.dm->TblExp.value(field); }
    QString panel1() { return rig.views().mainWindow.panels[kPanelExperiment]; }

    EngineRig rig;
    TFormArea area;
    RecordingHost host;
    std::unique_ptr<TFormBarrierCtrls> windows[2];
    std::optional<TFormExpSetup> dialog;
};

TEST_F(ExpSetup, StartChecksTheRowInOrder) {
    struct Case {
        std::vector<std::pair<QString, QVariant>> values;
        const char* message;
    };
    // Order matters. The first case zeroes both wetted length and trough width, yet only the
    // wetted-length warning is expected, so that check comes first. The second case zeroes only
    // the width. The third case reaches the substrate check only because Program_ID 1 is a
    // dipping.
    const Case cases[] = {
        {{{"Bal1Wetted_length", 0.0}, {"Trough_width", 0.0}},
         "Wetted length cannot be less or equal to zero."},
        {{{"Trough_width", 0.0}}, "Trough width or area cannot be less or equal to zero."},
        {{{"Program_ID", 1}, {"Substrate_par1", 0.0}, {"Substrate_par2", 0.0}},
         "Substrate perimeter cannot be less or equal to zero."},
    };
    for (const Case& k : cases) {
        // Drops the previous case's edit before fillIn opens a fresh one, so no value carries over
        // between cases.
        dialog->reject();
        fillIn(k.values);
        rig.prompt.clear();
        // A failed check returns false after one "Warning !" prompt. The dialog stays open and the
        // row stays in edit, so the user can correct it.
        EXPECT_FALSE(dialog->BtStartClick());
        ASSERT_EQ(rig.prompt.shown().size(), 1u);
        EXPECT_EQ(rig.prompt.shown()[0].caption, "Warning !");
        EXPECT_EQ(rig.prompt.shown()[0].text, k.message);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(rig.dm->TblExp.isEditing());
    }
    // An isotherm needs no substrate; a dipping substrate needs one dimension, either of them.
    const std::vector<std::pair<QString, QVariant>> accepted[] = {
        {{"Program_ID", 0}, {"Substrate_par1", 0.0}, {"Substrate_par2", 0.0}},
        {{"Program_ID", 1}, {"Substrate_par1", 0.0}, {"Substrate_par2", 5.0}},
    };
    for (const auto& values : accepted) {
        dialog->reject();
        // Program 0 with both substrate dimensions at zero passes. Program 1 passes with
        // Substrate_par1 at zero as long as Substrate_par2 is 5.
        fillIn(values);
        rig.prompt.clear();
        EXPECT_TRUE(dialog->BtStartClick());
        EXPECT_TRUE(rig.prompt.shown().empty()) << rig.prompt.messages().join("|").toStdString();
    }
}

// The boxes take the loaded row's choices, each its own.
TEST_F(ExpSetup, TheChoiceBoxesShowTheRowsTypesAndShape) {
    const std::tuple<const char*, const char*, int> choices[] = {
        {"CBAdditionConcUnit", "Addition_conctype", 1},
        {"CBSubstance1ConcUnit", "Substance1_conctype", 2},
        {"CBSubstance2ConcUnit", "Substance2_conctype", 0},
        {"CBSubstrateShape", "Substrate_shape", 3},
    };
    for (const auto& [box, field, item] : choices) {
        rig.dm->TblExp.setValue(field, item);
        // Moves each box away from the row's value before showChoices: item 1 puts the box on 2,
        // and any other item puts it on 1. A box left untouched by showChoices therefore shows the
        // wrong index.
        c<QComboBox>(box)->setCurrentIndex(item == 1 ? 2 : 1);
    }
    dialog->showChoices(rig.dm->TblExp.currentRecord());
    for (const auto& [box, field, item] : choices)
        EXPECT_EQ(c<QComboBox>(box)->currentIndex(), item) << box;
}

TEST_F(ExpSetup, TheShapeNamesTheSubstratesDimensions) {
    // A fresh dialog starts on shape 0. Shapes 2 and 3 have one dimension, so the second label is
    // emptied.
    EXPECT_EQ(c<QComboBox>("CBSubstrateShape")->currentIndex(), 0);
    const std::tuple<int, const char*, const char*> cases[] = {
        {0, "Width :", "Thickness :"}, {2, "Perim. :", ""}, {3, "Diam. :", ""}};
    for (const auto& [shape, first, second] : cases) {
        choose(c<QComboBox>("CBSubstrateShape"), shape);
        EXPECT_EQ(c<QLabel>("LSubstrateHeader1")->text(), first);
        EXPECT_EQ(c<QLabel>("LSubstrateHeader2")->text(), second);
    }
}

TEST_F(ExpSetup, TheAreaButtonsShowTheStartingMolecularAreaOfTheUnitChosen) {
    // German locale in both C and Qt. The expected "40.35" keeps a dot, so the molecular-area text
    // does not follow the locale. Only non-fatal checks sit between here and the restore below, so
    // a failed check does not leave the locale changed for later tests.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    rig.dm->TblExp.setValue("Substance1_conctype", 2);
    rig.dm->TblExp.setValue("Substance1_conc", 1.0);
    rig.dm->TblExp.setValue("Substance1_volume", 100.0);
    // The row holds unit 2 but the box is chosen to 1. The Area button uses the box's current
    // unit, not the stored field.
    choose(c<QComboBox>("CBSubstance1ConcUnit"), 1);
    c<QPushButton>("BtCalc0")->click();
    EXPECT_EQ(area.EMma()->text(), "40.35");
    EXPECT_TRUE(area.isVisible());
    EXPECT_EQ(area.windowTitle(), "Mma Calculation");
    rig.dm->TblExp.setValue("Substance2_conc", 1.0);
    rig.dm->TblExp.setValue("Substance2_MW", 750.0);
    rig.dm->TblExp.setValue("Substance2_volume", 50.0);
    choose(c<QComboBox>("CBSubstance2ConcUnit"), 2);
    c<QPushButton>("BtCalc1")->click();
    EXPECT_EQ(area.EMma()->text(), "60.52");
    // With unit 0 the same substance gives "0.00", a different result from unit 2's "60.52" for
    // identical concentration, MW and volume.
    choose(c<QComboBox>("CBSubstance2ConcUnit"), 0);
    c<QPushButton>("BtCalc1")->click();
    EXPECT_EQ(area.EMma()->text(), "0.00");
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}

TEST_F(ExpSetup, StartStampsTheRowsResetsTheEngineAndOpensTheIsothermWindows) {
    // Set to 1 so that Start's reset to 0 can be seen.
    rig.engine->ExpWasRunning = 1;
    // Trough 0's compression type is set to 3 before Start; the SBGoHold check below, marked as
    // oscillation, depends on it.
    rig.setPar(0, {{"CompType", 3}});
    // Each box its own choice, each different from what the row held.
    const std::tuple<const char*, const char*, int, int> choices[] = {
        {"CBAdditionConcUnit", "Addition_conctype", 2, 1},
        {"CBSubstance1ConcUnit", "Substance1_conctype", 0, 2},
        {"CBSubstance2ConcUnit", "Substance2_conctype", 1, 0},
        {"CBSubstrateShape", "Substrate_shape", 1, 4},
    };
    // Each row field holds one value while its box is chosen to another. For example,
    // Substrate_shape holds 1 while the box shows 4. After Start the field must equal the box, so
    // Start writes the boxes' choices into the row.
    for (const auto& [box, field, held, chosen] : choices) {
        rig.dm->TblExp.setValue(field, held);
        choose(c<QComboBox>(box), chosen);
    }
    // A passing Start hides the dialog, ends filling and posts the row.
    ASSERT_TRUE(dialog->BtStartClick());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->fillingNewExp());
    EXPECT_FALSE(rig.dm->TblExp.isEditing());
    // All four parameter tables get the experiment's ID.
    for (db::Table* t :
         {&rig.dm->TblTr0Par, &rig.dm->TblTr1Par, &rig.dm->TblDipPar, &rig.dm->TblAltPar})
        EXPECT_EQ(t->value("Exp_ID").toLongLong(), kExpId) << t->tableName().toStdString();
    for (const auto& [box, field, held, chosen] : choices)
        EXPECT_EQ(exp(field).toInt(), chosen) << field;
    EXPECT_EQ(panel1(), "Waiting for Start");
    EXPECT_EQ(host.started, 1);
    EXPECT_TRUE(rig.engine->ExpReady);
    // ExpWasRunning returns to 0 while ExpReady becomes true.
    EXPECT_EQ(rig.engine->ExpWasRunning, 0);
    EXPECT_TRUE(windows[0]->isVisible());
    // An isotherm opens only barrier window 0 and graph 0. The dipper page stays at 0 and the
    // DipExp condition stays false.
    EXPECT_FALSE(windows[1]->isVisible());
    EXPECT_EQ(host.graphs, std::vector<int>{0});
    EXPECT_EQ(host.captions, (QStringList{"Trough&2", "Trough&2 Graph", "Trough2 Isotherm Data"}));
    EXPECT_TRUE(windows[0]->findChild<QWidget*>("SBGo")->isEnabled());
    EXPECT_FALSE(windows[0]->findChild<QWidget*>("SBGoHold")->isEnabled()); // oscillation
    const auto& dipper = rig.views().dipperWindow.conditions;
    EXPECT_FALSE(dipper.at({DipperEnabler::Method, "DipExp"}));
    EXPECT_TRUE(dipper.at({DipperEnabler::Dipper1, "ExpType"}));
    EXPECT_EQ(rig.views().dipperWindow.pages, 0);
}

TEST_F(ExpSetup, StartOfADippingExperimentHandsOverToTheDipperWindow) {
    // The dipper window's page equals the program number, 1 or 2. Barrier window 1 appears only
    // for program 2. In both cases window 0's Go button and cycles group are disabled, because the
    // dipper drives the barriers.
    for (int program : {1, 2}) {
        dialog->reject();
        // Substrate_par1 is set to 25 so that the substrate check passes for a dipping program.
        fillIn({{"Program_ID", program}, {"Substrate_par1", 25.0}});
        ASSERT_TRUE(dialog->BtStartClick());
        const auto& dipper = rig.views().dipperWindow;
        EXPECT_TRUE(dipper.conditions.at({DipperEnabler::Method, "DipExp"}));
        EXPECT_TRUE(dipper.conditions.at({DipperEnabler::Method, "KeepBrr0"}));
        EXPECT_TRUE(dipper.conditions.at({DipperEnabler::Method, "KeepBrr1"}));
        EXPECT_EQ(dipper.pages, program);
        EXPECT_FALSE(windows[0]->findChild<QWidget*>("SBGo")->isEnabled());
        EXPECT_FALSE(windows[0]->findChild<QWidget*>("GBCycles")->isEnabled());
        EXPECT_EQ(windows[1]->isVisible(), program == 2);
    }
}

// The barriers still keep the pressure of the last dipping: the next one is run from the
// dipper window and the dipping graph, the barrier windows stay as they are.
TEST_F(ExpSetup, StartWhileThePressureIsKeptOpensTheDippingWindows) {
    // With the pressure kept, Start shows graph 2 and the dipper window and opens neither barrier
    // window.
    rig.engine->KeepPressureControl = true;
    dialog->reject();
    fillIn({{"Program_ID", 1}, {"Substrate_par1", 25.0}});
    ASSERT_TRUE(dialog->BtStartClick());
    EXPECT_EQ(host.graphs, std::vector<int>{2});
    EXPECT_TRUE(rig.views().dipperWindow.shown);
    EXPECT_FALSE(windows[0]->isVisible());
    EXPECT_FALSE(windows[1]->isVisible());
}

TEST_F(ExpSetup, TheLevellingToolOpensTrough2AsTheTool) {
    // The levelling check box alone changes Start: trough 2's captions, graph 1's axes items 0, 8
    // and 2, graphs shown in order 1 then 0, and window 1 opened in levelling mode.
    c<QCheckBox>("CBLevelOMatic")->setChecked(true);
    ASSERT_TRUE(dialog->BtStartClick());
    EXPECT_EQ(host.captions, (QStringList{"Surface Levelling Tool", "Surface Levelling Tool Graph",
                                          "Surface Levelling Data"}));
    const GraphAxes& axes = rig.views().isoGraph[1].lastAxes;
    EXPECT_EQ(axes.xItem, 0);
    EXPECT_EQ(axes.yItem, 8);
    EXPECT_EQ(axes.y2Item, 2);
    EXPECT_EQ(host.graphs, (std::vector<int>{1, 0}));
    EXPECT_TRUE(windows[1]->isVisible());
    EXPECT_TRUE(windows[1]->levellingMode());
    EXPECT_EQ(windows[1]->windowTitle(), "Surface Levelling Tool");
}

// Each choice writes its own name and copies its row's values; nothing else of the row changes.
TEST_F(ExpSetup, ALookupChoiceCopiesItsRowsValuesAndNothingElse) {
    // Set to 50 so that choosing the trough "Wide" row, width 100, changes the field visibly.
    rig.dm->TblExp.setValue("Trough_width", 50.0);
    using Values = std::vector<std::pair<QString, QVariant>>;
    const struct {
        const char* box;
        const char* item;
        Values written;
    } cases[] = {
        {"DBLCBTrough",
         "Wide",
         {{"Trough", "Wide"},
          {"Trough_width", 100.0},
          {"Trough_area", 30000.0},
          {"Symmetric_compression", false}}},
        {"DBLCBSubphase", "Water", {{"Subphase", "Water"}, {"Subphase_ST", 72.8}}},
        {"DBLCBSubstance1",
         "Arachidic acid",
         {{"Substance1", "Arachidic acid"}, {"Substance1_MW", 312.53}}},
        {"DBLCBSubstance2",
         "Stearic acid",
         {{"Substance2", "Stearic acid"}, {"Substance2_MW", 284.48}}},
        {"DBLCBAddition", "CdCl2", {{"Addition", "CdCl2"}}},
        {"DBLCBSubstrate", "Glass", {{"Substrate", "Glass"}}},
    };
    // For each choice, the expected record is the current one with only the written fields
    // replaced. Comparing every field then catches both a missing copy and a copy into the wrong
    // field.
    const db::Table& e = rig.dm->TblExp;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.box);
        db::Record expected = e.currentRecord();
        for (const auto& [field, value] : k.written) {
            // Guards the test itself: a written value already equal to the old one would pass
            // without any copying.
            ASSERT_NE(expected.value(field), value) << field.toStdString();
            expected.setValue(field, value);
        }
        auto* box = c<dbwidgets::DbLookupComboBox>(k.box);
        // choose returns false when the item is not found; findText gives -1 for a missing name.
        ASSERT_TRUE(box->choose(box->findText(k.item)));
        // Compares field by field, so a failure names the field and both values.
        for (int f = 0; f < e.fields().count(); ++f) {
            const QVariant& value = e.currentRecord().value(f);
            EXPECT_EQ(value, expected.value(f))
                << e.fields().at(f).name.toStdString() << ": " << value.toString().toStdString()
                << " for " << expected.value(f).toString().toStdString();
        }
    }
}

// Each box of the dialog is bound to its own field: every field of the row its own value.
TEST_F(ExpSetup, EachBoxShowsItsOwnFieldOfTheRow) {
    // Each entry gives the value written and the text the box must show. Some fields show two
    // decimals ("5.50", "60.50") and others the shortest form ("71.5"), so each box uses its
    // field's own display format.
    const std::tuple<const char*, const char*, QVariant, QString> boxes[] = {
        {"DBEName", "Name", "Palmitic", "Palmitic"},
        {"DBEExpDate", "ExpDate", QDateTime(QDate(2024, 3, 7), QTime(14, 25, 36)),
         "2024-03-07 14:25:36"},
        {"DBETrough_width", "Trough_width", 71.5, "71.5"},
        {"DBETrough_area", "Trough_area", 24100.5, "24100.5"},
        {"DBESubphase_temperature", "Subphase_temperature", 21.5, "21.5"},
        {"DBESubphase_pH", "Subphase_pH", 5.5, "5.50"},
        {"DBEAddition_conc", "Addition_conc", 0.25, "0.25"},
        {"DBESubstance1_conc", "Substance1_conc", 1.5, "1.5"},
        {"DBESubstance1_MW", "Substance1_MW", 284.5, "284.5"},
        {"DBESubstance1_volume", "Substance1_volume", 60.5, "60.50"},
        {"DBESubstance2_conc", "Substance2_conc", 2.5, "2.5"},
        {"DBESubstance2_MW", "Substance2_MW", 312.5, "312.5"},
        {"DBESubstance2_volume", "Substance2_volume", 70.5, "70.50"},
        {"DBESubstrate_height", "Substrate_height", 40.5, "40.50"},
        {"DBESubstrate_par1", "Substrate_par1", 25.5, "25.50"},
        {"DBESubstrate_par2", "Substrate_par2", 1.25, "1.25"},
    };
    const std::tuple<const char*, const char*, const char*> lookups[] = {
        {"DBLCBTrough", "Trough", "Wide"},
        {"DBLCBSubphase", "Subphase", "Water"},
        {"DBLCBAddition", "Addition", "CdCl2"},
        {"DBLCBSubstance1", "Substance1", "Arachidic acid"},
        {"DBLCBSubstance2", "Substance2", "Stearic acid"},
        {"DBLCBSubstrate", "Substrate", "Glass"},
    };
    // All values are written before any box is read, each field with its own value, so a box bound
    // to the wrong field shows a neighbour's text.
    for (const auto& [box, field, value, shown] : boxes)
        rig.dm->TblExp.setValue(field, value);
    for (const auto& [box, field, item] : lookups)
        rig.dm->TblExp.setValue(field, item);
    rig.dm->TblExp.setValue("Comments", "spread at 9");
    for (const auto& [box, field, value, shown] : boxes)
        EXPECT_EQ(c<QLineEdit>(box)->text(), shown) << box;
    for (const auto& [box, field, item] : lookups)
        EXPECT_EQ(c<QComboBox>(box)->currentText(), item) << box;
    EXPECT_EQ(c<dbwidgets::DbMemo>("DBMComments")->toPlainText(), "spread at 9");
    // The user and Symmetric boxes are not written here; they show the fixture row's values.
    EXPECT_EQ(c<QComboBox>("DBLCBUser")->currentText(), "anna");
    EXPECT_TRUE(c<dbwidgets::DbCheckBox>("DBCBSymmetric")->isChecked());
}

// The index keeps the file name in 128 characters: Start stops before the engine is touched.
TEST_F(ExpSetup, AFileNameTooLongForTheIndexStopsStart) {
    QString folder = lbdata::testing::programRoot() + "Data";
    // Pads the data folder to 120 characters, so the file name Start builds in it passes the
    // index's 128-character limit.
    folder += QString(120 - folder.size(), QChar('d'));
    ASSERT_TRUE(QDir().mkpath(folder));
    db::Table& users = rig.common->TblUsers;
    users.append();
    users.setValue("User", "bob");
    users.setValue("DataPath", folder);
    // Posted so that Start finds the new user's DataPath when the row names that user.
    users.post();
    rig.dm->TblExp.setValue("User", "bob");
    // Start fails with one "ERROR" prompt. ExpReady stays false, filling continues and the host is
    // never told of a start, so the check happens before the engine is changed.
    EXPECT_FALSE(dialog->BtStartClick());
    ASSERT_EQ(rig.prompt.shown().size(), 1u);
    EXPECT_EQ(rig.prompt.shown()[0].caption, "ERROR");
    EXPECT_FALSE(rig.engine->ExpReady);
    EXPECT_TRUE(dialog->fillingNewExp());
    EXPECT_EQ(host.started, 0);
}

TEST_F(ExpSetup, ClosingWithoutStartDropsTheEdit) {
    rig.dm->TblExp.setValue("Name", "Changed");
    // Cancel cancels the edit, so Name returns to the fixture's stored value and the panel asks
    // for a new experiment.
    c<QPushButton>("BtCancel")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(rig.dm->TblExp.isEditing());
    EXPECT_EQ(exp("Name").toString(), "Stearic");
    EXPECT_EQ(panel1(), "Select a new Experiment");
}

TEST_F(ExpSetup, ViewingTakesNoTypingAndTheStoredSetupStaysAsStarted) {
    // A started experiment is posted first. Everything after this tries to change it through the
    // viewing dialog.
    ASSERT_TRUE(dialog->BtStartClick());
    const db::Table& e = rig.dm->TblExp;
    // Snapshots every field of the current record, in field order, for a before-and-after
    // comparison.
    const auto values = [&e] {
        QVariantList all;
        for (int f = 0; f < e.fields().count(); ++f)
            all << e.currentRecord().value(f);
        return all;
    };
    const QVariantList started = values();
    dialog->setViewing(true);
    dialog->show();
    // Typing, Return, arrow keys and a click are tried on every bound widget. None may change the
    // shown text or put the row in edit.
    for (dbwidgets::DbEdit* edit : dialog->findChildren<dbwidgets::DbEdit*>()) {
        const QString shown = edit->text();
        QTest::keyClicks(edit, "7");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text(), shown) << edit->objectName().toStdString();
    }
    for (dbwidgets::DbMemo* memo : dialog->findChildren<dbwidgets::DbMemo*>()) {
        const QString shown = memo->toPlainText();
        QTest::keyClicks(memo, "7");
        EXPECT_EQ(memo->toPlainText(), shown) << memo->objectName().toStdString();
    }
    for (dbwidgets::DbLookupComboBox* box : dialog->findChildren<dbwidgets::DbLookupComboBox*>()) {
        const QString shown = box->currentText();
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(box->currentText(), shown) << box->objectName().toStdString();
    }
    auto* symmetric = c<dbwidgets::DbCheckBox>("DBCBSymmetric");
    const bool checked = symmetric->isChecked();
    symmetric->click();
    EXPECT_EQ(symmetric->isChecked(), checked);
    EXPECT_FALSE(e.isEditing());
    EXPECT_EQ(values(), started);
    dialog->close();
    // After saving, the parameter file's LBExp table must hold exactly one row, with the Name and
    // Trough shown, so viewing added or altered nothing on disk.
    rig.dm->SaveParameters();
    const std::vector<QVariantList> stored = lbdata::testing::rawQuery(
        lbdata::testing::commonDataPath() + "LBParameters.abs", "SELECT Name, Trough FROM LBExp");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], QVariantList({exp("Name"), exp("Trough")}));
}

// The control program's set-up: both substances, the substrate and the levelling tool; the probe
// groups belong to the trough monitor.
TEST_F(ExpSetup, ShowsTheControlProgramsGroupsOnly) {
    // isVisibleTo checks each group's own visibility against the dialog, whether or not the dialog
    // itself is on screen.
    for (const char* name : {"GBSubstance2", "GBSubstrate", "CBLevelOMatic"})
        EXPECT_TRUE(c<QWidget>(name)->isVisibleTo(&*dialog)) << name;
    for (const char* name : {"GBProbe0", "GBProbe1"})
        EXPECT_FALSE(c<QWidget>(name)->isVisibleTo(&*dialog)) << name;
}

TEST_F(ExpSetup, ViewingDisablesEverything) {
    dialog->setViewing(true);
    // Viewing disables Start, Edit and the input groups, and turning it off re-enables Start.
    for (const char* name : {"BtStart", "BtEdit", "GBTrough", "GBComments", "PanelGeneralInfo"})
        EXPECT_FALSE(c<QWidget>(name)->isEnabled()) << name;
    dialog->setViewing(false);
    EXPECT_TRUE(c<QWidget>("BtStart")->isEnabled());
}

} // namespace
