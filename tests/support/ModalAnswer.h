#pragma once
// Answers a modal dialog from inside its own event loop, as an operator would: once the dialog
// shows, `act` runs on it, once. Both waits have a bound: a dialog that never shows is a test
// failure (unless it may not show at all), and one that the answer left open is closed with a
// failure, so no test hangs in a dialog's loop; nothing is acted on after the answer's owner
// ends, so a later dialog is never answered by mistake.

#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace qdx::test {

class ModalAnswer {
public:
    enum class Shows { Surely, Maybe };

    // `dialog` is the one expected; nullptr takes whichever modal widget shows first.
    explicit ModalAnswer(std::function<void(QWidget&)> act, QWidget* dialog = nullptr,
                         Shows shows = Shows::Surely,
                         std::chrono::milliseconds bound = std::chrono::seconds(30));
    ~ModalAnswer();
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    bool answered() const { return answered_; }
    // The dialog acted on; nullptr before, or once it is gone.
    QWidget* shown() const { return shown_; }

private:
    void look();

    std::function<void(QWidget&)> act_;
    QPointer<QWidget> dialog_;
    bool anyDialog_;
    Shows shows_;
    std::chrono::milliseconds bound_;
    QDeadlineTimer deadline_;
    QTimer timer_;
    bool answered_ = false;
    QPointer<QWidget> shown_;
};

// Closes the dialog at once.
void closeIt(QWidget& dialog);

} // namespace qdx::test
