#pragma once
// A program the launcher starts and watches: the start callback, the program started with
// its file's full path, then a thread that waits for its end and runs the end callback on the
// window thread. The waiting thread looks at a stop flag between short waits, so the server
// never hangs in its end on a program that runs on.

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QWidget;

namespace qdx {
class ChildProcess;
}

namespace qdx::serverui {

class TExecThread : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> starting; // on the window thread, before the program starts
        std::function<void()> ended;    // on the window thread, once it ended or did not start
    };

    // window: the parent of the "Program execute failed" box.
    TExecThread(const QString& program, bool startMinimized, Callbacks callbacks, QWidget* window);
    // The program lives on; the waiting thread stops at once.
    ~TExecThread() override;

    // On the window thread. False when the program could not be started: the box was shown
    // (captioned with the file name) and the end callback has run.
    bool Start();
    // From the start until the end callback ran.
    bool running() const { return running_.load(); }

protected:
    // Asks the program to close, as closing its window would (SIGTERM).
    void closeProgram();

private:
    void waitForEnd();

    QString program_;
    bool startMinimized_;
    Callbacks callbacks_;
    QWidget* window_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::mutex childLock_;
    std::unique_ptr<ChildProcess> child_;
    std::thread thread_;
};

// The manual-control program, which the server also closes when it closes.
class TExecCtlThread : public TExecThread {
    Q_OBJECT
public:
    using TExecThread::closeProgram;
    using TExecThread::TExecThread;
};

} // namespace qdx::serverui
