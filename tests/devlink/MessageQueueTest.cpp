/*
 * Exercises MessageQueue, a two-way channel between the process that creates it and processes that
 * open it by name: requests travel from opener to creator and replies come back. Most tests run
 * the opener in a forked child, pass progress to the parent through a Beacon, and read results as
 * strings, so a failed receive shows its numeric code as "<n>". They cover cutting to the receive
 * buffer, the single message slot, refused lengths, abandoned guards, processes killed
 * mid-transfer through the test hook, replies left for dead or other requesters, and closing by
 * the creator.
 */
#include "devlink/MessageQueue.h"
#include "devlink/LinkError.h"
#include "devlink/Messages.h"
#include "devlink/SharedMem.h"
#include "platform/ipc/ReadWriteGuard.h"
#include "platform/ipc/Semaphore.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qdx::devlink;
using qdx::ipc::kWaitTimeout;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

namespace {
// Milliseconds, as the closing test's ten-second wait shows; long enough that a wait ends early
// only when something is wrong.
constexpr std::int32_t kTimeout = 10000;

std::int32_t send(MessageQueue& channel, const std::string& text,
                  std::uint32_t timeout = kTimeout) {
    // The bytes go without a terminator, so the receiver's length equals the text's size.
    return channel.SendToServer(text.data(), static_cast<std::int32_t>(text.size()), timeout);
}

// The text received within the time-out, or "<result>" when the receive failed.
std::string receive(MessageQueue& channel, std::int32_t size = 256,
                    std::uint32_t timeout = kTimeout) {
    std::vector<char> buffer(static_cast<std::size_t>(size));
    std::int32_t length = -1;
    const std::int32_t result = channel.ReceiveFromServer(buffer.data(), size, length, timeout);
    if (result != 0)
        return "<" + std::to_string(result) + ">";
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}
} // namespace

// The server side takes the request and answers it by either name of its transfers: those of
// the client's side, which turn into its own, or its own.
TEST(MessageQueue, ARequestAndItsReplyCrossBetweenClientAndServer) {
    using Receive =
        std::int32_t (MessageQueue::*)(void*, std::int32_t, std::int32_t&, std::uint32_t);
    using Send = std::int32_t (MessageQueue::*)(const void*, std::int32_t, std::uint32_t);
    // Each case names which pair of methods the creator uses; the child always uses the to-server
    // pair, and a distinct device value per case shows which request the server read.
    const struct {
        const char* names;
        Receive receive;
        Send send;
        std::int32_t device;
    } cases[] = {
        {"the client's", &MessageQueue::ReceiveFromServer, &MessageQueue::SendToServer, 0xA0},
        {"its own", &MessageQueue::ReceiveFromClient, &MessageQueue::SendToClient, 0xA1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        CmdQueue server(1, 4096);
        ASSERT_TRUE(server.IsOpen()) << server.error();
        // The child opens the command queue of channel 1 by number, sends a hold request and
        // expects an 8-byte reply carrying leNoDevice; its exit status tells which step failed.
        ForkedChild client([device = c.device] {
            CmdQueue channel(1);
            if (!channel.IsOpen())
                return 1;
            const CommandRequest hold{rkDevice, rcHold, device};
            if (channel.SendToServer(&hold, sizeof hold, kTimeout) != 0)
                return 2;
            CommandReply reply{};
            std::int32_t length = 0;
            if (channel.ReceiveFromServer(&reply, sizeof reply, length, kTimeout) != 0)
                return 3;
            return length == 8 && reply.kind == rkDevice && reply.result == leNoDevice ? 0 : 4;
        });

        CommandRequest request{};
        std::int32_t length = 0;
        // The call goes through the member pointer; a length of 12 is the request's full wire
        // size.
        ASSERT_EQ((server.*c.receive)(&request, sizeof request, length, kTimeout), 0);
        EXPECT_EQ(length, 12);
        EXPECT_EQ(request.code, rcHold);
        EXPECT_EQ(request.param, c.device);
        // The request's kind is echoed so the child's check on reply.kind holds.
        const CommandReply reply{request.kind, leNoDevice};
        EXPECT_EQ((server.*c.send)(&reply, sizeof reply, kTimeout), 0);
        EXPECT_EQ(client.wait(), 0);
    }
}

TEST(MessageQueue, AMessageLongerThanTheBufferArrivesCutToTheBufferSize) {
    MessageQueue server("CUT", 4096, 1, 3);
    MessageQueue client("CUT");
    // Sixteen bytes meet a ten-byte buffer: the receive reports only the ten that fit.
    ASSERT_EQ(send(client, "0123456789abcdef"), 0);
    EXPECT_EQ(receive(server, 10), "0123456789");
    // The other way too.
    ASSERT_EQ(send(server, "reply text"), 0);
    EXPECT_EQ(receive(client, 5), "reply");
}

TEST(MessageQueue, AReceiveWithoutTimeOutOnAnEmptyChannelReturns258AtOnce) {
    MessageQueue server("EMPTY", 4096, 1, 3);
    MessageQueue client("EMPTY");
    // A timeout of 0 means no wait, so both directions report 258 at once while nothing is queued.
    EXPECT_EQ(receive(server, 256, 0), "<258>");
    EXPECT_EQ(receive(client, 256, 0), "<258>");
    ASSERT_EQ(send(client, "one"), 0);
    // A request waits for the server; it never comes back to its sender.
    EXPECT_EQ(receive(client, 256, 0), "<258>");
    EXPECT_EQ(receive(server, 256, 0), "one");
}

TEST(MessageQueue, ASecondSenderWaitsUntilTheFirstMessageIsTaken) {
    MessageQueue server("ONESLOT", 4096, 1, 3);
    Beacon progress;
    ForkedChild client([&] {
        MessageQueue channel("ONESLOT");
        // Timeout 0 on both sends: the first takes the only slot, the second finds it still taken
        // and hands its wait-timeout result to the parent instead of blocking.
        if (send(channel, "first", 0) != 0)
            return 1;
        progress.send(send(channel, "second", 0));
        // Blocks in the slot wait until the server has taken "first".
        return send(channel, "second") == 0 ? 0 : 2;
    });
    ASSERT_EQ(progress.receive(), static_cast<int>(kWaitTimeout));
    EXPECT_EQ(receive(server), "first");
    EXPECT_EQ(receive(server), "second");
    EXPECT_EQ(client.wait(), 0);
}

TEST(MessageQueue, AMessageThatDoesNotFitTheDataAreaIsRefusedAndNothingIsWritten) {
    MessageQueue server("TOOLONG", 4096, 1, 3);
    MessageQueue client("TOOLONG");
    // This channel's data area holds 8184 bytes and each message carries a 4-byte length word, so
    // 8180 bytes is the largest message and 8181 is refused.
    const std::int32_t capacity = 8184;
    const std::string tooLong(static_cast<std::size_t>(capacity - 4 + 1), 'x');
    EXPECT_EQ(send(client, tooLong), qdx::ipc::kErrorInvalidParameter);
    EXPECT_EQ(client.SendToServer("x", -1, kTimeout), qdx::ipc::kErrorInvalidParameter);
    EXPECT_EQ(receive(server, 256, 0), "<258>");
    // The slot was never taken: the largest message that fits still goes through whole.
    const std::string fits(static_cast<std::size_t>(capacity - 4), 'y');
    // Timeout 0 shows the slot is free at once, so the refused sends never took it.
    ASSERT_EQ(send(client, fits, 0), 0);
    EXPECT_EQ(receive(server, 10000), fits);
}

TEST(MessageQueue, AReceiverNeverReadsPastTheDataAreaWhateverTheLengthWordSays) {
    MessageQueue server("CLAMP", 4096, 1, 3);
    MessageQueue client("CLAMP");
    qdx::ipc::SharedMemory raw =
        qdx::ipc::SharedMemory::open("CLAMPI.SHM.SHM", qdx::ipc::SharedMemory::Access::ReadWrite);
    ASSERT_TRUE(raw.isOpen());
    const struct {
        std::int32_t lengthWord;
        std::size_t expected;
    } cases[] = {{0x7FFFFFFF, 8180}, {8181, 8180}, {-5, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(send(client, "short"), 0);
        std::memcpy(raw.data() + 8, &c.lengthWord, 4);
        EXPECT_EQ(receive(server, 20000).size(), c.expected) << c.lengthWord;
    }
}

TEST(MessageQueue, ASendWhoseWriteLockWasAbandonedRaisesAndAnnouncesNoMessage) {
    MessageQueue server("ABANDON", 4096, 1, 3);
    MessageQueue client("ABANDON");
    Beacon locked;
    ForkedChild holder([&] {
        // The child opens the request memory as a writer and takes its write guard, then is killed
        // while still holding it.
        SharedMem request("ABANDONI.SHM", "w");
        locked.send(static_cast<int>(request.WaitToWrite(5000)));
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(locked.receive(), 0);
    holder.kill();
    holder.wait();

    try {
        // This send meets the abandoned guard and throws GuardAbandoned with value 0, announcing
        // nothing.
        send(client, "stale");
        FAIL() << "no exception";
    } catch (const GuardAbandoned& abandoned) {
        EXPECT_EQ(abandoned.value(), 0);
    }
    EXPECT_EQ(receive(server, 256, 0), "<258>");
    // The slot came back and the guard is usable: the channel goes on.
    ASSERT_EQ(send(client, "fresh", 0), 0);
    EXPECT_EQ(receive(server, 256, 0), "fresh");
}

TEST(MessageQueue, AReceiveWhoseReadLockWasAbandonedRaisesAndLeavesTheMessageWaiting) {
    MessageQueue server("ABANDONR", 4096, 1, 3);
    MessageQueue client("ABANDONR");
    ASSERT_EQ(send(server, "pending"), 0);
    Beacon locked;
    ForkedChild holder([&] {
        // Here the held guard belongs to the reply memory, which the client reads.
        SharedMem reply("ABANDONRO.SHM", "w");
        locked.send(static_cast<int>(reply.WaitToWrite(5000)));
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(locked.receive(), 0);
    holder.kill();
    holder.wait();

    // The first receive throws on the abandoned guard; the second gets the reply, which the failed
    // attempt left in place.
    EXPECT_THROW(receive(client, 256, 0), GuardAbandoned);
    EXPECT_EQ(receive(client, 256, 0), "pending");
}

TEST(MessageQueue, AChannelThatIsNotOpenRefusesEveryTransfer) {
    MessageQueue missing("NOSUCH");
    EXPECT_FALSE(missing.IsOpen());
    // Opening a name nobody created records kErrorFileNotFound, and each of the four transfers
    // below then fails at once.
    EXPECT_EQ(missing.error(), qdx::ipc::kErrorFileNotFound);
    EXPECT_EQ(send(missing, "x"), qdx::ipc::kErrorInvalidHandle);
    EXPECT_EQ(receive(missing), "<6>");
    char buffer[4];
    std::int32_t length = 0;
    EXPECT_EQ(missing.ReceiveFromClient(buffer, 4, length, 0), qdx::ipc::kErrorInvalidHandle);
    EXPECT_EQ(missing.SendToClient("x", 1, 0), qdx::ipc::kErrorInvalidHandle);
}

namespace {
// Ends the process at the point of a transfer that a test chose.
MessageQueue::TransferPoint deathPoint;

void dieAtDeathPoint(MessageQueue::TransferPoint point) {
    // The hook runs at each transfer point; only the chosen one ends the child, with status 9,
    // which a normal return never gives.
    if (point == deathPoint)
        _exit(9);
}

struct DeathCase {
    const char* what;
    MessageQueue::TransferPoint point;
    bool childSends; // else the child receives what the parent sent
};
} // namespace

TEST(MessageQueue, AProcessKilledInTheMiddleOfATransferNeverTakesTheSlotWithIt) {
    const DeathCase cases[] = {
        {"sender between taking the slot and announcing its message",
         MessageQueue::TransferPoint::messageWritten, true},
        {"receiver between taking the message and freeing its slot",
         MessageQueue::TransferPoint::messageRead, false},
    };
    for (const DeathCase& c : cases) {
        SCOPED_TRACE(c.what);
        MessageQueue server("DEATH", 4096, 1, 3);
        ASSERT_TRUE(server.IsOpen());
        // For the receiving case the server queues a reply first, so the child has a message to
        // die in the middle of taking.
        if (!c.childSends) {
            ASSERT_EQ(send(server, "for the dead"), 0);
        }
        ForkedChild doomed([&] {
            deathPoint = c.point;
            MessageQueue::setTestHook(dieAtDeathPoint);
            MessageQueue channel("DEATH");
            if (c.childSends)
                send(channel, "lost");
            else
                receive(channel);
            return 0;
        });
        ASSERT_EQ(doomed.wait(), 9);

        // A live client finds the slot free again, and the channel carries both ways.
        MessageQueue client("DEATH");
        ASSERT_EQ(send(client, "request"), 0);
        EXPECT_EQ(receive(server), "request");
        ASSERT_EQ(send(server, "reply"), 0);
        EXPECT_EQ(receive(client), "reply");
        // No request is left pending, so the dying sender's "lost" was never announced and nothing
        // was delivered twice.
        EXPECT_EQ(receive(server, 256, 0), "<258>");
    }
}

TEST(MessageQueue, ASlotTakenByAProcessKilledInTheMiddleOfItsMoveIsCountedBackHome) {
    MessageQueue server("MOVE", 4096, 1, 3);
    ASSERT_TRUE(server.IsOpen());
    // Killed holding the lock of the slot's moves, the slot out of its semaphore and not yet
    // written down as its own.
    ForkedChild doomed([] {
        // The child takes the lock of the slot's moves and one count of the slot semaphore, then
        // exits holding both, as if killed mid-move.
        qdx::ipc::ReadWriteGuard lock = qdx::ipc::ReadWriteGuard::openOrCreate("MOVEC.SSA.LCK");
        qdx::ipc::Semaphore slotFree = qdx::ipc::Semaphore::open("MOVEC.SSA");
        if (lock.waitToWrite(5000) != 0 || slotFree.wait(0) != 0)
            return 1;
        _exit(9);
    });
    ASSERT_EQ(doomed.wait(), 9);
    // Counted back home, not announced as well: the server finds no request.
    EXPECT_EQ(receive(server, 256, 0), "<258>");

    MessageQueue client("MOVE");
    // A 2000 ms wait suffices only if the slot was counted back; had it stayed lost, this send
    // would time out.
    ASSERT_EQ(send(client, "request", 2000), 0);
    EXPECT_EQ(receive(server), "request");
}

TEST(MessageQueue, AReplyWhoseRequesterDiedIsDroppedToMakeRoomForTheNextOnesReply) {
    MessageQueue server("LETTER", 4096, 1, 3);
    ASSERT_TRUE(server.IsOpen());
    ForkedChild dead([] {
        MessageQueue channel("LETTER");
        return send(channel, "question of the dead");
    });
    ASSERT_EQ(dead.wait(), 0);
    EXPECT_EQ(receive(server), "question of the dead");
    // requesterAlive reads false once the process whose request was received last has exited.
    EXPECT_FALSE(server.requesterAlive());
    // Written all the same (the server might not have known yet): it waits for nobody.
    ASSERT_EQ(send(server, "answer for the dead"), 0);

    MessageQueue client("LETTER");
    // A living client's question and answer get through although the dead one's answer was
    // written, so that stale reply gave way.
    ASSERT_EQ(send(client, "question of the living"), 0);
    EXPECT_EQ(receive(server), "question of the living");
    EXPECT_TRUE(server.requesterAlive());
    ASSERT_EQ(send(server, "answer for the living"), 0);
    EXPECT_EQ(receive(client), "answer for the living");
    EXPECT_EQ(receive(client, 256, 0), "<258>");
}

TEST(MessageQueue, AReplyMeantForAnotherProcessIsNeverTakenButDropped) {
    MessageQueue server("LETTER", 4096, 1, 3);
    ASSERT_TRUE(server.IsOpen());
    Beacon asked;
    Beacon done;
    // A client that asked and gave up waiting, alive still.
    ForkedChild other([&] {
        MessageQueue channel("LETTER");
        asked.send(send(channel, "question of another"));
        // The child stays alive until the parent signals, so its pending reply is meant for a
        // living process.
        return done.receive() ? 0 : 1;
    });
    ASSERT_EQ(asked.receive(), 0);
    EXPECT_EQ(receive(server), "question of another");
    ASSERT_EQ(send(server, "answer for another"), 0);

    MessageQueue client("LETTER");
    // The other process's reply is pending, yet this client's receive does not take it.
    EXPECT_EQ(receive(client, 256, 0), "<258>");
    ASSERT_EQ(send(client, "own question"), 0);
    EXPECT_EQ(receive(server), "own question");
    ASSERT_EQ(send(server, "own answer"), 0);
    // The own answer arrives, so the other's reply was dropped to make room.
    EXPECT_EQ(receive(client), "own answer");
    done.send(0);
    EXPECT_EQ(other.wait(), 0);
}

TEST(MessageQueue, TransfersOfAnOpenerEndAtOnceWhenTheCreatorHasClosedTheChannel) {
    auto server = std::make_unique<MessageQueue>("GONE", 4096, 1, 3);
    MessageQueue client("GONE");
    ASSERT_TRUE(client.IsOpen());
    EXPECT_FALSE(client.closedByCreator());
    Beacon closing;
    // The creator is destroyed on a second thread while the main thread already waits in a
    // receive.
    std::thread closer([&] {
        closing.receive();
        server.reset();
    });
    closing.send(0);
    // A receiver waiting for its reply hears of it instead of waiting out its ten seconds.
    EXPECT_EQ(receive(client), "<109>");
    closer.join();
    // Once the creator has closed, the opener records it, and a later send returns kEnded at once.
    EXPECT_TRUE(client.closedByCreator());
    EXPECT_EQ(send(client, "late"), MessageQueue::kEnded);
}
