// The modal answer acts on the dialog that shows, once, and bounds both of its waits.
#include "tests/support/ModalAnswer.h"

#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using qdx::test::ModalAnswer;

namespace {

// A short bound keeps the tests that wait it out quick.
constexpr std::chrono::milliseconds kShort(200);

} // namespace

TEST(ModalAnswer, ActsOnceOnTheExpectedDialogFromInsideItsLoop) {
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    int acted = 0;
    // The act runs from inside dialog.exec; accept ends that loop, so exec returns Accepted.
    ModalAnswer answer(
        [&](QWidget& shown) {
            ++acted;
            EXPECT_EQ(&shown, &dialog);
            edit->setText("typed");
            dialog.accept();
        },
        &dialog);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.shown(), &dialog);
    EXPECT_EQ(edit->text(), "typed");

    // A second showing is not answered again: the test bound closes it.
    QDialog later;
    // The first answer has already acted, so it does not act on later. closeIt, under its own 200
    // ms bound, is what closes it, which leaves acted at 1.
    ModalAnswer bound(qdx::test::closeIt, &later, ModalAnswer::Shows::Surely, kShort);
    EXPECT_EQ(later.exec(), QDialog::Rejected);
    EXPECT_EQ(acted, 1);
}

TEST(ModalAnswer, ADialogThatNeverShowsFailsOnlyWhereItMustShow) {
    // The answer is destroyed before any dialog shows, and with Surely its destructor reports the
    // failure.
    EXPECT_NONFATAL_FAILURE(
        { ModalAnswer answer(qdx::test::closeIt, nullptr, ModalAnswer::Shows::Surely, kShort); },
        "no modal dialog showed");
    // With Maybe, the same situation passes without a failure.
    ModalAnswer maybe(qdx::test::closeIt, nullptr, ModalAnswer::Shows::Maybe, kShort);
    EXPECT_FALSE(maybe.answered());
}

TEST(ModalAnswer, ADialogTheAnswerLeavesOpenIsClosedWithAFailureAtTheBound) {
    QDialog dialog;
    // The empty act leaves the dialog open. After 200 ms, look reports that it stayed open and
    // closes it, which ends exec.
    EXPECT_NONFATAL_FAILURE(
        {
            ModalAnswer answer([](QWidget&) {}, &dialog, ModalAnswer::Shows::Surely, kShort);
            dialog.exec();
        },
        "stayed open");
    EXPECT_FALSE(dialog.isVisible());
}
