#pragma once
// A stand-in for the BAM image service (org.qdx.Bam at /Bam): records each Grab(file, format)
// and sends BamServerEvent when the test says. See FakeService for failures, hangs and the
// recorded calls. A signal from a connection that does not own the name is sent with
// qdx::dbus::Connection::emitSignal on a connection of the test's own.

#include "tests/support/FakeService.h"

namespace qdx::test {

class FakeBamService : public FakeService {
public:
    // Serves on $DBUS_SESSION_BUS_ADDRESS (a PrivateSessionBus); throws std::runtime_error
    // when it cannot take the name.
    FakeBamService();
    ~FakeBamService() override;

    // Sends BamServerEvent from the name's owner.
    void emitBamServerEvent();
};

} // namespace qdx::test
