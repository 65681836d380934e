/*
 * Answers the Spm interface from readings the test sets. The base class records each call and
 * applies failures and hangs, then answer picks the reply by method name. The readings have a
 * mutex of their own because answer runs on the service thread while the setters run on the
 * test's.
 */
#include "tests/support/FakeSpmService.h"

#include "platform/dbus/SystemInterfaces.h"

namespace qdx::test {

using namespace qdx::dbus;

FakeSpmService::FakeSpmService()
    : FakeService(spmInterface(), QLatin1String(spm::kService), QLatin1String(spm::kPath)) {
    // Set before start so that Freq fails from its first call; failWith with an empty text lifts
    // it.
    failWith(QStringLiteral("Freq"), QStringLiteral("SetParam: Bad parameter"));
    start([this](const QString& method, const QVariantList&) { return answer(method); });
}

FakeSpmService::~FakeSpmService() {
    // Leaving the bus first keeps any answer from reading the readings while this object's members
    // are destroyed.
    leaveBus();
}

QVariantList FakeSpmService::answer(const QString& method) {
    std::lock_guard lock(readingsMutex_);
    if (method == QLatin1String("Restart"))
        return {restartResult_};
    if (method == QLatin1String("Status"))
        return {status_};
    if (method == QLatin1String("SpmValue"))
        return {spmValue_};
    if (method == QLatin1String("PlateLevel"))
        return {plateLevel_};
    if (method == QLatin1String("SignalLevel"))
        return {signalLevel_};
    // Not reached while the failure set in the constructor stands.
    if (method == QLatin1String("Freq"))
        return {0.0};
    return {}; // Stop, Zero, Show, Hide
}

void FakeSpmService::setStatus(int status) {
    std::lock_guard lock(readingsMutex_);
    status_ = status;
}

void FakeSpmService::setSpmValue(double volts) {
    std::lock_guard lock(readingsMutex_);
    spmValue_ = volts;
}

void FakeSpmService::setPlateLevel(double level) {
    std::lock_guard lock(readingsMutex_);
    plateLevel_ = level;
}

void FakeSpmService::setSignalLevel(double level) {
    std::lock_guard lock(readingsMutex_);
    signalLevel_ = level;
}

void FakeSpmService::setRestartResult(int result) {
    std::lock_guard lock(readingsMutex_);
    restartResult_ = result;
}

} // namespace qdx::test
