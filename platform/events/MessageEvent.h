#pragma once
// A window message posted to an object's thread, as PostMessage did: a message number with two
// parameters, delivered through the receiver's event() once its thread's loop runs.

#include <QEvent>

#include <cstdint>

class QObject;

namespace qdx {

class MessageEvent : public QEvent {
public:
    MessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    // The event type of every posted message, registered once per process.
    static QEvent::Type eventType();

    std::uint32_t message() const { return message_; }
    std::uintptr_t wParam() const { return wParam_; }
    std::intptr_t lParam() const { return lParam_; }

private:
    std::uint32_t message_;
    std::uintptr_t wParam_;
    std::intptr_t lParam_;
};

// Safe from any thread; the receiver must outlive the delivery or be deleted with deleteLater.
void postMessage(QObject* receiver, std::uint32_t message, std::uintptr_t wParam = 0,
                 std::intptr_t lParam = 0);

// The message when the event is a posted message, else 0.
std::uint32_t postedMessage(const QEvent* event);

} // namespace qdx
