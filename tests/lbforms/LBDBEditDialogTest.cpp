/*
 * Tests of the database-editing dialog over freshly installed common data. It has one tab per
 * lookup table, each with its own navigator, and OK or Cancel closes it. A trough inserted or
 * edited through the navigator gets its symmetric-compression flag ticked before posting. A
 * required field left empty is reported and nothing reaches the file. Results are read back from
 * the file with rawQuery, apart from the table state.
 */
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/forms/TLBDBEditDialog.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/dbwidgets/DbGrid.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <optional>

using namespace qdx;
using namespace qdx::lbdata;
using namespace qdx::lbforms;
using namespace qdx::lbdata::testing;
using Button = dbwidgets::DbNavigator::Button;

class EditDialogTest : public ::testing::Test {
protected:
    // The data files are reinstalled before each test, so every test starts with the single stock
    // trough.
    void SetUp() override {
        installCommonData();
        dm.emplace();
        dialog.emplace(*dm);
        dialog->show();
    }
    QWidget* page(const QString& name) { return dialog->pageControl()->findChild<QWidget*>(name); }
    // Rows come in insertion order by rowid, so a new trough is the last row.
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
    for (int i = 0; i < dialog->pageControl()->count(); ++i)
        titles << dialog->pageControl()->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Users", "Probes", "Troughs", "Subphases", "Additions",
                                   "Substances", "Substrates"}));
    for (const QString& title : titles)
        EXPECT_TRUE(dialog->navigator(title)) << title.toStdString();
    // The dialog is shown again before each button, because the first click hides it.
    for (const QString button : {"OK", "Cancel"}) {
        dialog->show();
        for (QPushButton* each : dialog->findChildren<QPushButton*>()) {
            if (each->text() == button)
                each->click();
        }
        EXPECT_FALSE(dialog->isVisible()) << button.toStdString();
    }
}

TEST_F(EditDialogTest, ANewTroughStartsSymmetricAndIsPostedToTheFile) {
    dialog->pageControl()->setCurrentWidget(page("Troughs"));
    dialog->navigator("Troughs")->button(Button::Insert)->click();
    auto* symmetric = page("Troughs")->findChild<QCheckBox*>("EditSymmetric_compression");
    ASSERT_TRUE(symmetric);
    EXPECT_TRUE(symmetric->isChecked());

    auto* grid = page("Troughs")->findChild<dbwidgets::DbGrid*>("Grid");
    // Row 1 is the inserted record after the stock one; column 0 holds its Trough name.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(1, 0), "Wide"));
    for (const char* field : {"EditWidth", "EditArea"}) {
        auto* edit = page("Troughs")->findChild<dbwidgets::DbEdit*>(field);
        ASSERT_TRUE(edit) << field;
        edit->setText(field == QString("EditWidth") ? "150" : "60000");
        // setText alone does not emit textEdited, and the edit passes the value to its field only
        // on textEdited.
        emit edit->textEdited(edit->text()); // as typing does
    }
    dialog->navigator("Troughs")->button(Button::Post)->click();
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
    dialog->navigator("Troughs")->button(Button::Edit)->click();
    dialog->navigator("Troughs")->button(Button::Post)->click();
    EXPECT_EQ(troughs()[0][3].toInt(), 1);
}

TEST_F(EditDialogTest, ARequiredFieldLeftEmptyIsReportedAndNothingIsWritten) {
    ScriptedPrompt prompt;
    dialog->navigator("Troughs")->button(Button::Insert)->click();
    dialog->navigator("Troughs")->button(Button::Post)->click();
    // Posting without a Trough name raises one message naming that field, and the record stays in
    // insert state.
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages()[0].contains("Trough")) << prompt.messages()[0].toStdString();
    EXPECT_EQ(dm->TblTroughs.state(), db::TableState::Insert);
    // Cancel drops the insert, so the file still has only the stock trough.
    dialog->navigator("Troughs")->button(Button::Cancel)->click();
    EXPECT_EQ(troughs().size(), 1u);
}
