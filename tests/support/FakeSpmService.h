#pragma once
// A stand-in for vexel's ISpm object (org.qdx.Vexel at /Spm) with readings the test sets. Like
// an idle meter it starts with Status 0 and every reading 0.0; Restart answers 1; Freq fails
// with "SetParam: Bad parameter" as the meter's does. See FakeService for failures, hangs and
// the recorded calls.

#include "tests/support/FakeService.h"

namespace qdx::test {

class FakeSpmService : public FakeService {
public:
    // Serves on $DBUS_SESSION_BUS_ADDRESS (a PrivateSessionBus); throws std::runtime_error
    // when it cannot take the name.
    FakeSpmService();
    ~FakeSpmService() override;

    void setStatus(int status);
    void setSpmValue(double volts);
    void setPlateLevel(double level);
    void setSignalLevel(double level);
    void setRestartResult(int result);

private:
    QVariantList answer(const QString& method);

    mutable std::mutex readingsMutex_;
    int status_ = 0;
    double spmValue_ = 0, plateLevel_ = 0, signalLevel_ = 0;
    int restartResult_ = 1;
};

} // namespace qdx::test
