#include "analysis/common/forms/TAskName.h"

#include "tests/analysis/FormChild.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using qdx::commonforms::TAskName;
using qdx::test::child;

TEST(AskName, OkReturnsTheEditedNameAndCancelKeepsIt) {
    TAskName dlg;
    QString name = "Stearic";
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_EQ(child<QLineEdit>(dlg, "edtName")->text(), "Stearic");
        child<QLineEdit>(dlg, "edtName")->setText("Stearic copy");
        child<QPushButton>(dlg, "Button1")->click();
    });
    EXPECT_TRUE(dlg.AskForName(name));
    EXPECT_EQ(name, "Stearic copy");

    QTimer::singleShot(0, &dlg, [&] {
        child<QLineEdit>(dlg, "edtName")->setText("other");
        child<QPushButton>(dlg, "Button2")->click();
    });
    EXPECT_FALSE(dlg.AskForName(name));
    EXPECT_EQ(name, "Stearic copy");
}
