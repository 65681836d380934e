/*
 * Fixes the byte offsets of the wire structures that client and server share by reading fields
 * back through memcpy at absolute offsets, so any change of packing or field order fails here. It
 * also checks that DeviceCommand's argument forms all start at offset 12, and that the query
 * result packs both roles of PortClients into one integer.
 */
#include "devlink/DeviceRecord.h"
#include "devlink/Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace qdx::devlink;

namespace {
// memcpy avoids an unaligned double read, since several fields sit at offsets not divisible by 8.
template <typename T> double doubleAt(const T& wire, std::size_t offset) {
    double value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&wire) + offset, sizeof value);
    return value;
}

template <typename T> std::int32_t intAt(const T& wire, std::size_t offset) {
    std::int32_t value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&wire) + offset, sizeof value);
    return value;
}
} // namespace

// Offsets 12, 108 and 116 are not multiples of 8, so these doubles keep their places only if the
// record has no padding.
TEST(DeviceRecord, DoublesAtUnalignedOffsetsLandAtTheirWireOffsets) {
    DeviceRecord record{};
    record.version = 2.5;
    record.value0 = -0.125;
    record.value1 = 1e-6;
    record.setPoint = 30.0;
    record.lowerLimit = 4.0;
    record.upperLimit = 5.0;
    EXPECT_EQ(doubleAt(record, 12), 2.5);
    EXPECT_EQ(doubleAt(record, 108), -0.125);
    EXPECT_EQ(doubleAt(record, 116), 1e-6);
    EXPECT_EQ(doubleAt(record, 156), 30.0);
    EXPECT_EQ(doubleAt(record, 164), 4.0);
    EXPECT_EQ(doubleAt(record, 172), 5.0);
}

TEST(DeviceCommand, EachArgumentFormFillsItsOwnOffsets) {
    DeviceCommand command{};
    command.address = 0xA0;
    command.form = pfInts;
    command.code = '5';
    // Ints sit at 12 and 16, doubles at 12 and 20, texts at 12 and 36: every form starts at 12 and
    // overwrites the one before.
    command.setInts(-3, 0x7FFFFF);
    EXPECT_EQ(intAt(command, 12), -3);
    EXPECT_EQ(intAt(command, 16), 0x7FFFFF);
    EXPECT_EQ(command.intArg(0), -3);
    EXPECT_EQ(command.intArg(1), 0x7FFFFF);

    // NaN is checked with isnan because it never compares equal, even to itself.
    command.setDoubles(0.5, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(doubleAt(command, 12), 0.5);
    EXPECT_TRUE(std::isnan(doubleAt(command, 20)));
    // What the server reads back is what the client wrote.
    EXPECT_EQ(command.doubleArg(0), 0.5);
    EXPECT_TRUE(std::isnan(command.doubleArg(1)));
    command.setDoubles(-1.25, 2e-3);
    EXPECT_EQ(command.doubleArg(0), -1.25);
    EXPECT_EQ(command.doubleArg(1), 2e-3);

    command.setTexts("FL", "1.0");
    EXPECT_STREQ(reinterpret_cast<const char*>(&command) + 12, "FL");
    EXPECT_STREQ(reinterpret_cast<const char*>(&command) + 36, "1.0");
    EXPECT_EQ(command.textArg(0), "FL");
    EXPECT_EQ(command.textArg(1), "1.0");
}

TEST(DeviceCommand, ATextIsCutToItsFieldWithItsTerminator) {
    DeviceCommand command{};
    // The first text field is 24 bytes: 26 letters are cut to 23 with the terminator at offset 35,
    // and a null second text reads back empty.
    command.setTexts("ABCDEFGHIJKLMNOPQRSTUVWXYZ", nullptr);
    EXPECT_EQ(command.textArg(0), "ABCDEFGHIJKLMNOPQRSTUVW");
    EXPECT_EQ(reinterpret_cast<const char*>(&command)[12 + 23], '\0');
    EXPECT_EQ(command.textArg(1), "");
}

TEST(ControllerRequest, TheRegulatorFieldsSitAtTheirOffsets) {
    ControllerRequest request{};
    request.kind = rkController;
    request.code = rcInstallRegulator;
    request.target = 0xA0;
    request.source = 0x90;
    request.gain = 1.5;
    request.setPointFactor = 0.001;
    request.limitScale = 1.667e-05;
    request.b3 = -2.0;
    request.channel = 6;
    // Offsets 0 and 4 hold kind and code, so these pin rkController to 2 and rcInstallRegulator to
    // 21.
    EXPECT_EQ(intAt(request, 0), 2);
    EXPECT_EQ(intAt(request, 4), 21);
    EXPECT_EQ(doubleAt(request, 16), 1.5);
    EXPECT_EQ(doubleAt(request, 24), 0.001);
    EXPECT_EQ(doubleAt(request, 32), 1.667e-05);
    EXPECT_EQ(doubleAt(request, 64), -2.0);
    EXPECT_EQ(intAt(request, 72), 6);
}

TEST(SystemReply, TheQueryResultCarriesBothRolesThereAndBack) {
    // {0,1} encodes as 0x400000 and {1,0} as 1, so the second role is bit 22 and the first bit 0;
    // decoding each result restores its pair.
    const std::pair<PortClients, std::int32_t> cases[] = {
        {{0, 0}, 0},
        {{1, 0}, 1},
        {{0, 1}, 0x400000},
        {{1, 1}, 0x400001},
    };
    for (const auto& [clients, result] : cases) {
        EXPECT_EQ(encodeQueryResult(clients), result);
        EXPECT_EQ(decodeQueryResult(result), clients) << std::hex << result;
    }
}
