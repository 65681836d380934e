/*
 * Tests the named shared-memory blocks, their reader slots and the names link peers meet on.
 * SharedMem maps a block behind an 8-byte header holding its capacity; ShmRead is a port's data
 * block, and MessageQueue and CmdQueue build channels from such blocks plus semaphores, each found
 * again by name. The tests cover mapping sizes and clamped capacities, exact object names, refusal
 * of a second creator, cleanup after a killed creator, and the limit on reader slots with recovery
 * of dead openers' slots.
 */
#include "devlink/SharedMem.h"
#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devlink/MessageQueue.h"
#include "devlink/ShmRead.h"
#include "platform/ipc/ObjectNames.h"
#include "platform/ipc/Semaphore.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace qdx::devlink;
using qdx::ipc::kErrorAlreadyExists;
using qdx::ipc::kErrorFileNotFound;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

namespace {
// Existence is probed by a read-only open; a failure for any reason counts as absent.
bool memoryExists(const std::string& name) {
    return qdx::ipc::SharedMemory::open(name, qdx::ipc::SharedMemory::Access::ReadOnly).isOpen();
}

bool semaphoreExists(const std::string& name) {
    return qdx::ipc::Semaphore::open(name).isOpen();
}
} // namespace

TEST(SharedMem, TheMappingIsTheRequestedSizeAndItsHeaderRoundedUpToWholePages) {
    const struct {
        std::int32_t requested;
        std::int32_t mapping;
    } cases[] = {{1, 4096}, {4087, 4096}, {4088, 8192}, {4096, 8192}, {3 * 1536, 8192}};
    for (const auto& c : cases) {
        const std::string name = "SIZE" + std::to_string(c.requested);
        SharedMem memory(name, c.requested, 2);
        ASSERT_TRUE(memory.IsOk()) << memory.Error();
        EXPECT_EQ(SharedMem::mappingSize(c.requested), c.mapping) << c.requested;
        EXPECT_EQ(memory.capacity(), c.mapping - 8) << c.requested;
        struct stat st {};
        // The backing file under /dev/shm is checked directly, through the platform's own name
        // translation.
        ASSERT_EQ(stat(("/dev/shm" + qdx::ipc::posixName(name + ".SHM")).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, c.mapping) << c.requested;
        SharedMemHeader header;
        // The header lies in the 8 bytes just before Data().
        std::memcpy(&header, memory.Data() - 8, sizeof header);
        EXPECT_EQ(header.capacity, c.mapping - 8);
        EXPECT_EQ(header.reserved, 0);
        // An opener reads the capacity from the header.
        SharedMem opened(name);
        EXPECT_EQ(opened.capacity(), c.mapping - 8);
        EXPECT_FALSE(opened.IsCreator());
    }
}

TEST(SharedMem, AnOpenerNeverTakesACapacityLargerThanTheMapping) {
    SharedMem created("HEADER", 100, 3);
    qdx::ipc::SharedMemory raw =
        qdx::ipc::SharedMemory::open("HEADER.SHM", qdx::ipc::SharedMemory::Access::ReadWrite);
    ASSERT_TRUE(raw.isOpen());
    // The header gets a capacity the mapping cannot hold, then a negative one; a new opener clamps
    // the first to 4088, the 4096-byte mapping of a 100-byte request less its header, and the
    // second to 0.
    for (const std::int32_t capacity : {0x7FFFFFFF, -8}) {
        std::memcpy(raw.data(), &capacity, sizeof capacity);
        SharedMem opened("HEADER");
        ASSERT_TRUE(opened.IsOk());
        EXPECT_EQ(opened.capacity(), capacity < 0 ? 0 : 4088) << capacity;
    }
}

// The peers of the link meet on these names alone: each port's objects, its secondary client's
// numbered 8 above, and the system's own.
TEST(ChannelNames, EveryNamedObjectOfBothClientsOfAPort) {
    struct Names {
        int channel;
        std::string block, commands, liveness, sync;
        bool operator==(const Names&) const = default;
    };
    // A secondary client gets channel port + 8 but shares the port's data block; queue, liveness
    // lock and sync event follow the channel.
    const auto namesOf = [](int port, bool secondary) {
        const int channel = clientChannel(port, secondary);
        return Names{channel, DataBlockName(port), CommandQueueName(channel),
                     livenessLockName(channel), syncEventName(channel)};
    };
    const std::vector<Names> expected{
        {1, "QDXSGRD1", "QDXSCMQ1", "clntlive1.mtx", "QdxEvSyn.1"},
        {9, "QDXSGRD1", "QDXSCMQ9", "clntlive9.mtx", "QdxEvSyn.9"},
        {3, "QDXSGRD3", "QDXSCMQ3", "clntlive3.mtx", "QdxEvSyn.3"},
        {11, "QDXSGRD3", "QDXSCMQ11", "clntlive11.mtx", "QdxEvSyn.11"},
        {8, "QDXSGRD8", "QDXSCMQ8", "clntlive8.mtx", "QdxEvSyn.8"},
        {16, "QDXSGRD8", "QDXSCMQ16", "clntlive16.mtx", "QdxEvSyn.16"},
    };
    const std::vector<Names> named{namesOf(1, false), namesOf(1, true),  namesOf(3, false),
                                   namesOf(3, true),  namesOf(8, false), namesOf(8, true)};
    EXPECT_EQ(named, expected);

    EXPECT_STREQ(kSystemChannel, "QdxSystem");
    EXPECT_EQ(kSystemChannelSize, 4096);
    EXPECT_EQ(kSystemChannelOpeners, 8);
    EXPECT_STREQ(kServerInstanceLock, "OrvelServerInstance.mtx");
    EXPECT_EQ(kPorts, 8);
}

TEST(SharedMem, EveryObjectCarriesItsName) {
    EXPECT_EQ(DataBlockName(3), "QDXSGRD3");
    EXPECT_EQ(CommandQueueName(11), "QDXSCMQ11");

    // A data block creates its memory, a semaphore suffixed .SNI and a guard memory prefixed
    // SWMRGMutexNoWriter.
    ShmRead block(3, 1536);
    ASSERT_TRUE(block.IsOk());
    EXPECT_TRUE(memoryExists("QDXSGRD3.SHM"));
    EXPECT_TRUE(semaphoreExists("QDXSGRD3.SNI"));
    EXPECT_TRUE(memoryExists("SWMRGMutexNoWriterQDXSGRD3"));

    MessageQueue channel("QdxSystem", 4096, 1, 8);
    ASSERT_TRUE(channel.IsOpen());
    for (const char* name : {"QdxSystemC.SSA", "QdxSystemC.SNM", "QdxSystemS.SSA", "QdxSystemS.SNM",
                             "QdxSystemI.SHM.SNI", "QdxSystemO.SHM.SNI"})
        EXPECT_TRUE(semaphoreExists(name)) << name;
    for (const char* name :
         {"QdxSystemI.SHM.SHM", "QdxSystemO.SHM.SHM", "SWMRGMutexNoWriterQdxSystemI.SHM",
          "SWMRGMutexNoWriterQdxSystemO.SHM"})
        EXPECT_TRUE(memoryExists(name)) << name;

    CmdQueue command(9, 4096);
    EXPECT_TRUE(semaphoreExists("QDXSCMQ9C.SSA"));
    EXPECT_TRUE(memoryExists("QDXSCMQ9I.SHM.SHM"));
}

TEST(SharedMem, ASecondCreatorGets183AndLeavesTheFirstWhole) {
    ShmRead first(4, 1536);
    ASSERT_TRUE(first.IsOk());
    ShmRead second(4, 1536);
    // The second creator fails with kErrorAlreadyExists while the first stays usable, as the plain
    // opener after it shows.
    EXPECT_FALSE(second.IsOk());
    EXPECT_EQ(second.Error(), kErrorAlreadyExists);
    EXPECT_TRUE(ShmRead(4).IsOk());

    MessageQueue channel("TWICE", 4096, 1, 3);
    MessageQueue again("TWICE", 4096, 1, 3);
    EXPECT_FALSE(again.IsOpen());
    EXPECT_EQ(again.error(), kErrorAlreadyExists);
    EXPECT_TRUE(MessageQueue("TWICE").IsOpen());
}

TEST(SharedMem, OpeningADataBlockAfterItsCreatorHasEndedGets2) {
    ForkedChild server([] {
        ShmRead block(1, 2 * 1536);
        return block.IsOk() ? 0 : 1;
    });
    ASSERT_EQ(server.wait(), 0);
    // Once its creating process has ended the block is gone: opening fails with
    // kErrorFileNotFound, a null Data() and no devices.
    ShmRead block(1);
    EXPECT_FALSE(block.IsOk());
    EXPECT_EQ(block.Error(), kErrorFileNotFound);
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(block.DeviceCount(), 0);
}

TEST(SharedMem, ObjectsLeftByAKilledCreatorAreRemovedBeforeCreatingAgain) {
    Beacon created;
    ForkedChild server([&] {
        ShmRead block(2, 1536);
        CmdQueue command(2, 4096);
        // Killed in the middle of a publication.
        const bool writing = block.IsOk() && block.WaitToWrite(5000) == 0;
        created.send(writing && command.IsOpen() ? 0 : 1);
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(created.receive(), 0);
    server.kill();
    server.wait();

    // Without removal, creating again fails because the killed process's objects still exist.
    EXPECT_EQ(ShmRead(2, 1536).Error(), kErrorAlreadyExists);
    EXPECT_EQ(CmdQueue(2, 4096).error(), kErrorAlreadyExists);
    ShmRead::removeStale(2);
    CmdQueue::removeStale(2);
    ShmRead again(2, 1536);
    EXPECT_TRUE(again.IsOk());
    // Its guard is new: the first publication neither waits nor hears of the dead writer.
    std::uint32_t written = qdx::ipc::kWaitFailed;
    // A no-wait WaitToWrite succeeds without throwing, so the guard was made anew rather than
    // found abandoned.
    EXPECT_NO_THROW(written = again.WaitToWrite(0));
    EXPECT_EQ(written, qdx::ipc::kWaitObject0);
    // A robust lock unmapped while held would leave this thread's list of them pointing nowhere.
    if (written == qdx::ipc::kWaitObject0)
        again.DoneWriting();
    EXPECT_TRUE(CmdQueue(2, 4096).IsOpen());
}

TEST(MessageQueue, TheEighthOpenerOfAChannelWithSevenReaderSlotsFailsWith0x20000020) {
    Beacon created, finished;
    // The server runs in a child so that every opener in the parent is a plain opener of
    // QdxSystem.
    ForkedChild server([&] {
        MessageQueue channel("QdxSystem", 4096, 1, 8);
        created.send(channel.error());
        return finished.receive(std::chrono::minutes(1)) ? 0 : 2;
    });
    ASSERT_EQ(created.receive(), 0);

    std::vector<std::unique_ptr<MessageQueue>> openers;
    for (int i = 0; i < 7; ++i) {
        openers.push_back(std::make_unique<MessageQueue>("QdxSystem"));
        EXPECT_TRUE(openers.back()->IsOpen()) << i;
    }
    MessageQueue eighth("QdxSystem");
    EXPECT_FALSE(eighth.IsOpen());
    // Seven openers fill the seven reader slots, so the eighth gets leTooManyReaders, the
    // 0x20000020 of the test name.
    EXPECT_EQ(eighth.error(), leTooManyReaders);

    // A closed opener gives its slots back.
    openers.pop_back();
    EXPECT_TRUE(MessageQueue("QdxSystem").IsOpen());
    finished.send(0);
    EXPECT_EQ(server.wait(), 0);
}

TEST(MessageQueue, ReaderSlotsOfOpenersThatDiedComeBackButNeverMoreThanThereAre) {
    CmdQueue server(5, 4096);
    ASSERT_TRUE(server.IsOpen());
    // Nobody holds a slot: nothing comes back, the two slots stay two.
    server.ReleaseReaders();

    Beacon opened;
    ForkedChild client([&] {
        CmdQueue mine(5);
        opened.send(mine.error());
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(opened.receive(), 0);
    CmdQueue second(5);
    EXPECT_TRUE(second.IsOpen());
    // With the child and second both open, a further opener is refused: the queue has two reader
    // slots.
    EXPECT_EQ(CmdQueue(5).error(), leTooManyReaders); // the client lives and holds its slot
    client.kill();
    client.wait();

    // Two releases return only the dead child's slot, so exactly one new opener fits.
    server.ReleaseReaders();
    server.ReleaseReaders();
    CmdQueue third(5);
    EXPECT_TRUE(third.IsOpen());
    EXPECT_EQ(CmdQueue(5).error(), leTooManyReaders);
}

TEST(SharedMem, AReaderSlotOfAnOpenerThatDiedIsTakenBackByTheNextOpenerThatNeedsIt) {
    ShmRead block(6, 1536);
    ASSERT_TRUE(block.IsOk());
    std::vector<std::unique_ptr<ShmRead>> living;
    // The child leaks 90 slots through ShmRead objects never deleted and exits; the parent still
    // opens all 99, so dead openers' slots are taken back when needed, and the 100th is refused.
    ForkedChild holders([] {
        // Ninety of the 99 slots, and the process ends without giving them back.
        for (int i = 0; i < 90; ++i)
            if (!(new ShmRead(6))->IsOk())
                return 1;
        return 0;
    });
    ASSERT_EQ(holders.wait(), 0);
    for (int i = 0; i < 99; ++i) {
        living.push_back(std::make_unique<ShmRead>(6));
        ASSERT_TRUE(living.back()->IsOk()) << i;
    }
    EXPECT_EQ(ShmRead(6).Error(), leTooManyReaders);
}
