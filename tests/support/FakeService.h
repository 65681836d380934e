#pragma once
// A scripted service on the test's session bus, for tests of its clients. It runs on a thread
// of its own with a connection of its own: a client on the test's main thread makes blocking
// calls, and a service on that same thread could not answer one until the call gave up (the
// trap of any in-process fake). Every call is recorded; a method can be made to fail with a
// text (an error reply, as when the real service throws) or to hang (never answered, so the
// client's time-out is what ends the call).

#include "platform/dbus/Connection.h"
#include "platform/dbus/Interface.h"

#include <QString>
#include <QThread>
#include <QVariantList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace qdx::dbus {
class ExportedObject;
}

namespace qdx::test {

struct RecordedCall {
    QString method;
    QVariantList arguments;
};

class FakeService {
public:
    virtual ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Calls of method answer with this error text from now on; an empty text ends that.
    void failWith(const QString& method, const QString& text);
    // Calls of method are never answered from now on (false: answered again).
    void hang(const QString& method, bool hung = true);

    std::vector<RecordedCall> calls() const;
    int callCount(const QString& method) const;
    // Waits until method has been called count times in all.
    bool waitForCalls(const QString& method, int count,
                      std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

    // The service's connection as clients see it as sender.
    QString uniqueName() const { return uniqueName_; }
    // Unexports the object, gives up the name and closes the connection, like a service that
    // ended; calls fail with "no owner" from then on.
    void leaveBus();

protected:
    // Answers of a method that neither fails nor hangs; runs on the service thread.
    using Answer = std::function<QVariantList(const QString& method, const QVariantList& args)>;

    FakeService(const dbus::Interface& interface, const QString& busName, const QString& path);
    // Exports the object and takes the name; the derived constructor calls it last, and the
    // derived destructor calls leaveBus() first, so no answer runs on a half-destroyed fake.
    void start(Answer answer);
    // Runs fn on the service thread and waits for it.
    void onServiceThread(const std::function<void()>& fn);
    // Null once the service left the bus.
    dbus::ExportedObject* object() { return object_.get(); }

private:
    dbus::Interface interface_;
    QString busName_;
    QString path_;
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_
    std::unique_ptr<dbus::Connection> connection_;
    std::unique_ptr<dbus::ExportedObject> object_;
    QString uniqueName_;

    mutable std::mutex mutex_;
    mutable std::condition_variable called_;
    std::map<QString, QString> failures_;
    std::set<QString> hung_;
    std::vector<RecordedCall> calls_;
};

} // namespace qdx::test
