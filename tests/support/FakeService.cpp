/*
 * Runs a scripted bus service on a QThread of its own. A QObject living on that thread is the
 * target of blocking queued invocations, so exporting, unexporting and answering all happen there
 * while the calling thread waits. start opens a fresh connection and gives each interface method a
 * deferred handler that records the call and then fails, hangs or answers through the derived
 * class's Answer. failures_, hung_ and calls_ are shared under mutex_, and called_ wakes
 * waitForCalls. leaveBus undoes start and does nothing once the connection is gone.
 */
#include "tests/support/FakeService.h"

#include "platform/dbus/ExportedObject.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace qdx::test {

FakeService::FakeService(const dbus::Interface& interface, const QString& busName,
                         const QString& path)
    : interface_(interface), busName_(busName), path_(path) {
    thread_.setObjectName(QStringLiteral("fake ") + busName);
    thread_.start();
    // The context is created after the thread starts and is then moved onto it, so everything
    // invoked on it runs on thread_.
    context_ = new QObject;
    context_->moveToThread(&thread_);
}

FakeService::~FakeService() {
    leaveBus();
    thread_.quit();
    thread_.wait();
    delete context_;
}

void FakeService::onServiceThread(const std::function<void()>& fn) {
    // Blocks the caller until fn has run on thread_. Calling it from thread_ itself would
    // deadlock.
    QMetaObject::invokeMethod(context_, fn, Qt::BlockingQueuedConnection);
}

void FakeService::start(Answer answer) {
    // The counter is shared by every fake in the process and gives each connection a distinct
    // name, for example qdx-fake-0 and then qdx-fake-1.
    static std::atomic<int> counter{0};
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    connection_ = std::make_unique<dbus::Connection>(
        dbus::Connection::open(address, QStringLiteral("qdx-fake-%1").arg(counter++)));
    if (!connection_->isConnected())
        throw std::runtime_error("the fake service cannot reach the bus at " +
                                 address.toStdString());
    uniqueName_ = connection_->uniqueName();

    QString error;
    // error is captured by reference; the blocking invocation has finished the lambda before error
    // is read below.
    onServiceThread([&] {
        object_ = std::make_unique<dbus::ExportedObject>(interface_);
        for (const dbus::Member& method : interface_.methods()) {
            const QString name = method.name;
            // name is captured by value because method is a loop variable that goes out of scope.
            object_->handleDeferred(name, [this, name, answer](const QVariantList& arguments,
                                                               dbus::DeferredReply reply) {
                QString failure;
                bool hung = false;
                {
                    std::lock_guard lock(mutex_);
                    calls_.push_back({name, arguments});
                    if (const auto f = failures_.find(name); f != failures_.end())
                        failure = f->second;
                    hung = hung_.count(name) > 0;
                }
                called_.notify_all();
                if (hung)
                    return;
                // A failure wins over the answer: answer is never called for a failing method.
                if (!failure.isEmpty())
                    throw std::runtime_error(failure.toStdString());
                reply.send(answer(name, arguments));
            });
        }
        // If export fails, the name is not requested; error is left set, and start then calls
        // leaveBus and throws.
        if (!object_->exportAt(*connection_, path_, &error))
            return;
        connection_->requestName(busName_, &error);
    });
    if (!error.isEmpty()) {
        leaveBus();
        throw std::runtime_error("the fake service " + busName_.toStdString() +
                                 " cannot serve: " + error.toStdString());
    }
}

void FakeService::leaveBus() {
    if (!connection_)
        return;
    // The object is destroyed on the service thread, where it was made and where its handlers run,
    // before the name is given up.
    onServiceThread([this] { object_.reset(); });
    connection_->releaseName(busName_);
    connection_->close();
    connection_.reset();
}

void FakeService::failWith(const QString& method, const QString& text) {
    std::lock_guard lock(mutex_);
    // An empty text removes the entry; the handler treats an empty failure as none in any case.
    if (text.isEmpty())
        failures_.erase(method);
    else
        failures_[method] = text;
}

void FakeService::hang(const QString& method, bool hung) {
    std::lock_guard lock(mutex_);
    if (hung)
        hung_.insert(method);
    else
        hung_.erase(method);
}

std::vector<RecordedCall> FakeService::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

int FakeService::callCount(const QString& method) const {
    std::lock_guard lock(mutex_);
    return int(std::count_if(calls_.begin(), calls_.end(),
                             [&](const RecordedCall& c) { return c.method == method; }));
}

bool FakeService::waitForCalls(const QString& method, int count,
                               std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    // The predicate is checked again after every wake. It counts every call ever recorded, so
    // count is a total, not a number of new calls.
    return called_.wait_for(lock, bound, [&] {
        return std::count_if(calls_.begin(), calls_.end(),
                             [&](const RecordedCall& c) { return c.method == method; }) >= count;
    });
}

} // namespace qdx::test
