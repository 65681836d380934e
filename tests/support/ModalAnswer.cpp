#include "tests/support/ModalAnswer.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace qdx::test {

namespace {

// Often enough that a dialog is answered at once, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kLook(5);

} // namespace

ModalAnswer::ModalAnswer(std::function<void(QWidget&)> act, QWidget* dialog, Shows shows,
                         std::chrono::milliseconds bound)
    : act_(std::move(act)), dialog_(dialog), anyDialog_(dialog == nullptr), shows_(shows),
      bound_(bound), deadline_(bound) {
    timer_.setInterval(kLook);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
}

ModalAnswer::~ModalAnswer() {
    timer_.stop();
    if (!answered_ && shows_ == Shows::Surely)
        ADD_FAILURE() << "no modal dialog showed to be answered";
}

void ModalAnswer::look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (answered_) {
        // The answer is given; the dialog must not outlive the bound.
        if (!shown_ || !shown_->isVisible()) {
            timer_.stop();
        } else if (deadline_.hasExpired()) {
            timer_.stop();
            ADD_FAILURE() << "the answered dialog stayed open";
            shown_->close();
        }
        return;
    }
    if (modal && (anyDialog_ || modal == dialog_)) {
        answered_ = true;
        shown_ = modal;
        deadline_.setRemainingTime(bound_);
        act_(*modal);
        // A failed assertion inside the answer leaves it early: close what it left open.
        if (shown_ && shown_->isVisible() && ::testing::Test::HasFatalFailure())
            shown_->close();
    } else if (deadline_.hasExpired()) {
        timer_.stop();
    }
}

void closeIt(QWidget& dialog) {
    dialog.close();
}

} // namespace qdx::test
