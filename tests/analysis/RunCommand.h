#pragma once
// Runs a browser's command by its menu action or tool button and tells what it opened.

#include "tests/analysis/FormChild.h"
#include "tests/support/ModalAnswer.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace qdx::test {

struct Opened {
    QWidget* modal = nullptr; // closed again at once
    bool preview = false;     // the preview dialog is gone when the command returns
};

inline Opened runCommand(QWidget& form, const char* control) {
    Opened opened;
    // A command may open a modal dialog, or a window of its own that is not.
    const ModalAnswer answer(
        [&opened](QWidget& modal) {
            opened.modal = &modal;
            opened.preview = modal.inherits("QPrintPreviewDialog");
            modal.close();
        },
        nullptr, ModalAnswer::Shows::Maybe);
    if (QAction* action = form.findChild<QAction*>(control)) {
        EXPECT_TRUE(action->isEnabled()) << control;
        action->trigger();
    } else if (QToolButton* button = child<QToolButton>(form, control)) {
        EXPECT_TRUE(button->isEnabled()) << control;
        button->click();
    }
    QCoreApplication::processEvents();
    return opened;
}

// A command's window: the print preview where none is named, else the modal or shown window.
inline void expectOpened(const Opened& opened, QWidget* window) {
    if (!window)
        EXPECT_TRUE(opened.preview);
    else if (opened.modal)
        EXPECT_EQ(opened.modal, window);
    else
        EXPECT_TRUE(window->isVisible());
}

} // namespace qdx::test
