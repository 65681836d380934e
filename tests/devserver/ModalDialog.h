#pragma once
// A modal dialog opened the operator's way and answered once it shows, for the window tests.

#include <QDialog>
#include <QTimer>

#include <functional>

namespace qdx::test {

// Runs `open`, which should show `dialog` modally, and `answer` once it shows; false when it did
// not show. A dialog the answer leaves open is rejected after a few seconds, so that a dead
// button fails the test instead of leaving it waiting.
inline bool answerDialog(QDialog& dialog, const std::function<void()>& open,
                         const std::function<void()>& answer) {
    bool shown = false;
    QTimer answering;
    answering.setSingleShot(true);
    QObject::connect(&answering, &QTimer::timeout, &dialog, [&] {
        shown = dialog.isVisible();
        answer();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &dialog, &QDialog::reject);
    answering.start(0);
    bound.start(5000);
    open();
    return shown;
}

} // namespace qdx::test
