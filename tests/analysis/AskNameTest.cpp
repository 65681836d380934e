/*
 * Checks TAskName's AskForName against a real dialog. The edit box starts with the name passed in,
 * and Button1 writes the edited text back and returns true. Button2 returns false and leaves the
 * caller's name untouched. Each answer is armed before the call that opens the dialog.
 */
#include "analysis/common/forms/TAskName.h"

#include "tests/analysis/FormChild.h"
#include "tests/support/ModalAnswer.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

using qdx::commonforms::TAskName;
using qdx::test::child;

TEST(AskName, OkReturnsTheEditedNameAndCancelKeepsIt) {
    TAskName dlg;
    QString name = "Stearic";
    const qdx::test::ModalAnswer accepted(
        [&](QWidget&) {
            EXPECT_EQ(child<QLineEdit>(dlg, "edtName")->text(), "Stearic");
            child<QLineEdit>(dlg, "edtName")->setText("Stearic copy");
            child<QPushButton>(dlg, "Button1")->click();
        },
        &dlg);
    EXPECT_TRUE(dlg.AskForName(name));
    EXPECT_EQ(name, "Stearic copy");

    const qdx::test::ModalAnswer cancelled(
        [&](QWidget&) {
            child<QLineEdit>(dlg, "edtName")->setText("other");
            child<QPushButton>(dlg, "Button2")->click();
        },
        &dlg);
    // The text typed before Button2 ("other") is discarded, so the name still holds what the
    // first, accepted round wrote.
    EXPECT_FALSE(dlg.AskForName(name));
    EXPECT_EQ(name, "Stearic copy");
}
