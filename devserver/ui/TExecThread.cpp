#include "devserver/ui/TExecThread.h"

#include "platform/process/Process.h"
#include "platform/prompt/Prompt.h"

#include <QFileInfo>

namespace qdx::serverui {

namespace {

// How long the waiting thread waits before it looks at its stop flag again.
constexpr int kEndPoll_ms = 50;

} // namespace

TExecThread::TExecThread(const QString& program, bool startMinimized, Callbacks callbacks,
                         QWidget* window)
    : program_(program), startMinimized_(startMinimized), callbacks_(std::move(callbacks)),
      window_(window) {}

TExecThread::~TExecThread() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool TExecThread::Start() {
    if (callbacks_.starting)
        callbacks_.starting();
    running_ = true;
    QStringList arguments;
    if (startMinimized_)
        arguments << QStringLiteral("-m");
    auto child = std::make_unique<ChildProcess>(program_, arguments);
    if (child->error() != 0) {
        Prompt::instance().message(window_, QFileInfo(program_).fileName(),
                                   QStringLiteral("Program execute failed"), PromptIcon::Error,
                                   PromptButton::Ok, PromptButton::Ok);
        running_ = false;
        if (callbacks_.ended)
            callbacks_.ended();
        return false;
    }
    child_ = std::move(child);
    thread_ = std::thread([this] { waitForEnd(); });
    return true;
}

void TExecThread::closeProgram() {
    std::lock_guard guard(childLock_);
    if (child_)
        child_->terminate();
}

void TExecThread::waitForEnd() {
    for (;;) {
        if (stop_.load())
            return;
        std::lock_guard guard(childLock_);
        if (child_->waitForExit(kEndPoll_ms))
            break;
    }
    // Running until the end callback has run, so that no new program replaces this one while
    // its end is on its way to the window thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            running_ = false;
            if (callbacks_.ended)
                callbacks_.ended();
        },
        Qt::QueuedConnection);
}

} // namespace qdx::serverui
