#include "platform/dbus/OwnerSignal.h"
#include "platform/dbus/SystemInterfaces.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeBamService.h"
#include "tests/support/PrivateSessionBus.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace qdx::dbus;
using namespace qdx::test;

namespace {

// Counts BamServerEvent signals as the LB program hears them.
struct Listener {
    Listener()
        : signal(Connection::session(), QLatin1String(bam::kService), QLatin1String(bam::kPath),
                 QLatin1String(bam::kInterface), QLatin1String(bam::kEventSignal)) {
        QObject::connect(&signal, &OwnerSignal::received, [this] { ++heard; });
    }
    // Waits, serving events, until count signals were heard.
    bool heardWithin(int count) {
        return eventually([&] {
            QCoreApplication::processEvents();
            return heard >= count;
        });
    }
    OwnerSignal signal;
    int heard = 0;
};

Connection openConnection(const PrivateSessionBus& bus, const char* name) {
    return Connection::open(QString::fromStdString(bus.address()), QLatin1String(name));
}

// Sends the BAM event from any connection, and makes sure the bus has routed it before going on:
// the bus handles one connection's messages in order, so a round trip after the send does.
void sendEventFrom(const Connection& sender) {
    ASSERT_TRUE(sender.emitSignal(QLatin1String(bam::kPath), QLatin1String(bam::kInterface),
                                  QLatin1String(bam::kEventSignal)));
    sender.nameOwner(QLatin1String(bam::kService));
}

} // namespace

TEST(OwnerSignal, OwnersSignalIsHeardAndAnotherSendersIsNot) {
    PrivateSessionBus bus;
    FakeBamService bam;
    Listener listener;
    ASSERT_TRUE(listener.signal.isSubscribed());
    EXPECT_EQ(listener.signal.owner(), bam.uniqueName());
    const Connection intruder = openConnection(bus, "intruder");

    sendEventFrom(intruder);
    bam.emitBamServerEvent();
    ASSERT_TRUE(listener.heardWithin(1));
    // The intruder's signal reached this process before the owner's: had it been taken, the
    // count would be 2 by now; one more from the owner shows the count moves only for it.
    bam.emitBamServerEvent();
    ASSERT_TRUE(listener.heardWithin(2));
    EXPECT_EQ(listener.heard, 2);
}

TEST(OwnerSignal, NothingIsHeardWhileTheNameHasNoOwner) {
    PrivateSessionBus bus;
    Listener listener;
    EXPECT_TRUE(listener.signal.owner().isEmpty());
    const Connection intruder = openConnection(bus, "intruder");
    sendEventFrom(intruder);

    FakeBamService bam;
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return listener.signal.owner() == bam.uniqueName();
    }));
    bam.emitBamServerEvent();
    ASSERT_TRUE(listener.heardWithin(1));
    EXPECT_EQ(listener.heard, 1);
}

TEST(OwnerSignal, HearingFollowsTheNameToItsNextOwner) {
    PrivateSessionBus bus;
    const Connection first = openConnection(bus, "first");
    const Connection second = openConnection(bus, "second");
    ASSERT_TRUE(first.requestName(QLatin1String(bam::kService)));
    Listener listener;
    sendEventFrom(first);
    ASSERT_TRUE(listener.heardWithin(1));

    ASSERT_TRUE(first.releaseName(QLatin1String(bam::kService)));
    ASSERT_TRUE(second.requestName(QLatin1String(bam::kService)));
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        return listener.signal.owner() == second.uniqueName();
    }));
    sendEventFrom(first); // still on the bus, no longer the owner
    sendEventFrom(second);
    ASSERT_TRUE(listener.heardWithin(2));
    EXPECT_EQ(listener.heard, 2);
}
