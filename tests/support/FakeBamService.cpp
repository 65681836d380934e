/*
 * Serves the image-service interface under its well-known name and path, answering every call with
 * an empty reply list. It emits the event signal from the service's own thread when asked.
 */
#include "tests/support/FakeBamService.h"

#include "platform/dbus/ExportedObject.h"
#include "platform/dbus/SystemInterfaces.h"

namespace qdx::test {

using namespace qdx::dbus;

FakeBamService::FakeBamService()
    : FakeService(bamInterface(), QLatin1String(bam::kService), QLatin1String(bam::kPath)) {
    start([](const QString&, const QVariantList&) { return QVariantList(); });
}

FakeBamService::~FakeBamService() {
    leaveBus();
}

void FakeBamService::emitBamServerEvent() {
    onServiceThread([this] {
        if (ExportedObject* served = object())
            served->emitSignal(QLatin1String(bam::kEventSignal));
    });
}

} // namespace qdx::test
