// The device-link operations of the diagnostics program: EEPROM writes, raw moves, device
// types, whole records and the device table, over a scripted server that records every byte.

#include "devlink/DeviceType.h"
#include "devlink/client/Device.h"
#include "devlink/client/QdxSystem.h"
#include "tests/support/FakeDeviceServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qdx::devlink;
using qdx::test::FakeDeviceServer;
using qdx::test::ReceivedRequest;

namespace {
// Starts serving only when the fake server came up, and each test then asserts isUp itself.
struct Attached {
    explicit Attached(std::vector<int> chain) : server(std::move(chain)) {
        if (server.isUp())
            server.start();
    }
    FakeDeviceServer server;
};

// Collects the first count 32-bit words of a request, read at byte offsets 0, 4, 8 and onward.
std::vector<std::int32_t> words(const ReceivedRequest& request, int count) {
    std::vector<std::int32_t> result;
    for (int i = 0; i < count; ++i)
        result.push_back(request.word(4 * static_cast<std::size_t>(i)));
    return result;
}

// Reads a text at the given byte offset, stopping at its NUL or after 24 bytes when there is none.
std::string textAt(const ReceivedRequest& request, std::size_t offset) {
    const char* text = reinterpret_cast<const char*>(request.bytes.data() + offset);
    return std::string(text, strnlen(text, 24));
}

// The requests sent after `before` of them.
std::vector<ReceivedRequest> sentSince(const FakeDeviceServer& server, std::size_t before) {
    // Slicing from before drops the attach exchanges, so a test sees only what its own calls sent.
    const auto all = server.requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
}
} // namespace

TEST(DeviceWrites, AnEepromWriteCarriesTheItemAndTheTypedValueAsTwoTexts) {
    Attached fake({0xA0, 0x90});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices());
    Device& barrier = *link.FindDevice("Barrier0");
    // The count taken after attaching is the baseline for what the writes below send.
    const std::size_t before = fake.server.requests().size();

    const std::int32_t number = -5000;
    // The third argument points at the value, and the type letter says how it is read: 'd' for an
    // int32, 's' for a text.
    EXPECT_EQ(barrier.WriteEE(13, 'd', &number), 0);
    EXPECT_EQ(barrier.WriteEE(12, 's', "Barrier"), 0);
    EXPECT_EQ(barrier.WriteEE(12, 's', "Stepping barrier 20x"), 0);
    // WriteId goes out as an EEPROM write of item 6 with the id as a 'd' value, as the fourth
    // request shows.
    EXPECT_EQ(barrier.WriteId(162), 0);

    const auto sent = sentSince(fake.server, before);
    ASSERT_EQ(sent.size(), 4u);
    for (const ReceivedRequest& request : sent) {
        // All four requests share a size of 72 and the same six leading words, so they differ only
        // in their texts at bytes 24 and 48.
        EXPECT_EQ(request.bytes.size(), 72u);
        EXPECT_EQ(words(request, 6), (std::vector<std::int32_t>{1, 10, 1, 0xA0, 2, 0x3C}));
    }
    EXPECT_EQ(textAt(sent[0], 24), "13");
    // The value text is the type letter followed by the value, with -5000 written in decimal.
    EXPECT_EQ(textAt(sent[0], 48), "d-5000");
    EXPECT_EQ(textAt(sent[1], 24), "12");
    EXPECT_EQ(textAt(sent[1], 48), "sBarrier");
    // A device keeps 14 characters of a text item.
    EXPECT_EQ(textAt(sent[2], 48), "sStepping barri");
    EXPECT_EQ(textAt(sent[3], 24), "6");
    EXPECT_EQ(textAt(sent[3], 48), "d162");
}

TEST(DeviceWrites, WhatTheChainCouldNotCarryIsRefusedBeforeAnythingIsSent) {
    Attached fake({0xA0});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices());
    Device& barrier = *link.FindDevice("Barrier0");
    const std::size_t before = fake.server.requests().size();

    const std::int32_t number = 1;
    // Only lowercase 'd' and 's' are accepted here, so 'x' and 'D' both return -1.
    EXPECT_EQ(barrier.WriteEE(1, 'x', &number), -1);
    EXPECT_EQ(barrier.WriteEE(1, 'D', &number), -1);
    // A null value pointer is refused in the same way.
    EXPECT_EQ(barrier.WriteEE(1, 'd', nullptr), -1);
    // The bus splits reply fields at ',' and ends a reply at '@': such an item would cut every
    // later EEPROM reply of the bus start.
    for (const char* text : {"1,5", "Sart@", "tab\there", "\x7F", "caf\xC3\xA9"})
        EXPECT_EQ(barrier.WriteEE(12, 's', text), -1) << text;
    // None of the refused writes produced a request.
    EXPECT_TRUE(sentSince(fake.server, before).empty());

    // What lies beyond the 14 characters kept is never sent, so it cannot refuse the text.
    EXPECT_EQ(barrier.WriteEE(12, 's', "Barrier 123456@"), 0);
    ASSERT_EQ(sentSince(fake.server, before).size(), 1u);
    EXPECT_EQ(textAt(sentSince(fake.server, before)[0], 48), "sBarrier 123456");
}

TEST(DeviceWrites, ARawMoveSendsItsIntegerUnconverted) {
    Attached fake({0xA4});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices());
    const std::size_t before = fake.server.requests().size();

    EXPECT_EQ(link.FindDevice("Dispenser0")->MoveRaw(2000), 0);

    const auto sent = sentSince(fake.server, before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes.size(), 72u);
    // MoveRaw puts 2000 as a plain int32 at byte 24 and leaves the next word at zero, where Move
    // instead puts a double at that offset.
    EXPECT_EQ(words(sent[0], 8), (std::vector<std::int32_t>{1, 10, 1, 0xA4, 0, 0x35, 2000, 0}));
}

TEST(DeviceWrites, ADeviceTypeFollowsItsAddress) {
    // Each address gets a type that depends on the address alone, shown here for 0x90, 0xA5, 0xC1,
    // 0xE0 and 0xF9.
    Attached fake({0x90, 0xA5, 0xC1, 0xE0, 0xF9});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices());
    EXPECT_EQ(link.FindDevice("Balance0")->Type(), dtBalance);
    EXPECT_EQ(link.FindDevice("Dispenser0")->Type(), dtDispenser);
    EXPECT_EQ(link.FindDevice("Adda0")->Type(), dtAdda);
    EXPECT_EQ(link.FindDevice("Altern0")->Type(), dtAltern);
    EXPECT_EQ(link.FindDevice("Unknown0")->Type(), dtUnknown);
}

TEST(DeviceWrites, TheFullRecordHoldsTheClientAreaAndTheEepromTexts) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    DeviceRecord published{};
    published.address = 0x90;
    published.version = 2.5;
    published.eeItemCount = 16;
    std::strcpy(published.eeItems[12], "Sart balance");
    std::strcpy(published.eeItems[31], "last");
    // The record is published once after setRecord, so the client sees it without waiting for
    // cycles.
    fake.server.setRecord(0, published);
    fake.server.publishOnce();

    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices());
    Device& balance = *link.FindDevice("Balance0");
    // Waits until the published record is visible in the client's mapping before reading it.
    ASSERT_TRUE(fake.server.waitUntil([&] { return balance.Record()->eeItemCount == 16; }));
    // The client writes its own set point into the mapped record, and ReadFullRecord returns it
    // along with the server's fields.
    balance.Record()->setPoint = 7.25;

    DeviceRecord read{};
    ASSERT_EQ(balance.ReadFullRecord(read), 0);
    EXPECT_EQ(read.address, 0x90);
    EXPECT_EQ(double(read.version), 2.5);
    EXPECT_EQ(double(read.setPoint), 7.25);
    EXPECT_EQ(read.eeItemCount, 16);
    EXPECT_STREQ(read.eeItems[12], "Sart balance");
    EXPECT_STREQ(read.eeItems[31], "last");
    // With one device, index 1 and index -1 are out of range and return -1.
    EXPECT_EQ(link.dataBlock().ReadFullRecord(read, 1), -1);
    EXPECT_EQ(link.dataBlock().ReadFullRecord(read, -1), -1);
}

TEST(DeviceWrites, TheDeviceTableGivesSlotsByTypeInAddressOrderAndNeverAnUnknownDevice) {
    Attached fake({0x91, 0x90, 0xA1, 0xA0, 0xF9, 0x81});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices());

    // Type 0 is a type like the others.
    ASSERT_NE(link.DeviceAt(dtDisplay, 0), nullptr);
    EXPECT_EQ(link.DeviceAt(dtDisplay, 0)->Address(), 0x81);
    EXPECT_EQ(link.DeviceAt(dtDisplay, 1), nullptr);
    ASSERT_NE(link.DeviceAt(dtBalance, 0), nullptr);
    // Slots follow address order, not chain order: 0x91 comes first in the chain but 0x90 takes
    // slot 0.
    EXPECT_EQ(link.DeviceAt(dtBalance, 0)->Address(), 0x90);
    EXPECT_EQ(link.DeviceAt(dtBalance, 1)->Address(), 0x91);
    EXPECT_EQ(link.DeviceAt(dtBalance, 2), nullptr);
    EXPECT_EQ(link.DeviceAt(dtBarrier, 0)->Address(), 0xA0);
    // The 0xF9 device exists by name as Unknown0 but has no place in the table.
    EXPECT_NE(link.FindDevice("Unknown0"), nullptr);
    EXPECT_EQ(link.DeviceAt(dtUnknown, 0), nullptr);
    // A negative type, a negative slot, and slot 16 of a type that has only two devices all give
    // null.
    EXPECT_EQ(link.DeviceAt(-1, 0), nullptr);
    EXPECT_EQ(link.DeviceAt(dtBalance, -1), nullptr);
    EXPECT_EQ(link.DeviceAt(dtBalance, 16), nullptr);
}
