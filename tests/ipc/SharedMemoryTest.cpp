/*
 * Tests named shared memory between a parent and forked children. An opener sees the creator's
 * size and bytes and is not the creator, and a second create, or an open after the creator has
 * ended, fails with the Windows-style codes. A name left by a killed creator stays until it is
 * removed, and the backing object has mode 0600.
 */
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/ObjectNames.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using namespace qdx::ipc;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

TEST(SharedMemory, ACreatorAndAnOpenerInAnotherProcessShareTheBytes) {
    SharedMemory created = SharedMemory::create("shm-share", 100);
    ASSERT_TRUE(created.isOpen()) << created.error();
    ForkedChild child([] {
        SharedMemory opened = SharedMemory::open("shm-share", SharedMemory::Access::ReadWrite);
        if (!opened.isOpen() || opened.size() != 100 || opened.isCreator())
            return 1;
        // 15 bytes include the terminating zero, which EXPECT_STREQ in the parent needs.
        std::memcpy(opened.data(), "from the child", 15);
        return 0;
    });
    ASSERT_EQ(child.wait(), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(created.data()), "from the child");
}

TEST(SharedMemory, ASecondCreatorGets183) {
    SharedMemory first = SharedMemory::create("shm-twice", 64);
    ASSERT_TRUE(first.isOpen());
    SharedMemory second = SharedMemory::create("shm-twice", 64);
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(second.error(), kErrorAlreadyExists);
}

TEST(SharedMemory, AnOpenerAfterTheCreatorHasEndedGets2) {
    ForkedChild creator([] {
        SharedMemory memory = SharedMemory::create("shm-gone", 64);
        return memory.isOpen() ? 0 : 1;
    });
    // The child's creator ended normally, and as the next open shows, its name went with it.
    ASSERT_EQ(creator.wait(), 0);
    SharedMemory opened = SharedMemory::open("shm-gone", SharedMemory::Access::ReadOnly);
    EXPECT_FALSE(opened.isOpen());
    EXPECT_EQ(opened.error(), kErrorFileNotFound);
}

TEST(SharedMemory, ANameLeftByAKilledCreatorStaysUntilRemoved) {
    Beacon created;
    ForkedChild creator([&] {
        SharedMemory memory = SharedMemory::create("shm-stale", 64);
        created.send(memory.error());
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(created.receive(), 0);
    creator.kill();
    creator.wait();
    // The killed creator never ran its destructor, so the name stays and can still be opened until
    // remove.
    EXPECT_TRUE(SharedMemory::open("shm-stale", SharedMemory::Access::ReadOnly).isOpen());
    EXPECT_EQ(SharedMemory::remove("shm-stale"), 0);
    EXPECT_EQ(SharedMemory::open("shm-stale", SharedMemory::Access::ReadOnly).error(),
              kErrorFileNotFound);
    EXPECT_TRUE(SharedMemory::create("shm-stale", 64).isOpen());
}

TEST(SharedMemory, IsCreatedForTheUserAlone) {
    SharedMemory memory = SharedMemory::create("shm-mode", 64);
    ASSERT_TRUE(memory.isOpen());
    struct stat st {};
    // posixName starts with a slash, so appending it to /dev/shm gives the object's path there.
    ASSERT_EQ(stat(("/dev/shm" + posixName("shm-mode")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
