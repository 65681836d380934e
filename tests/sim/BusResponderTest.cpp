// The chain's side of the bus protocol, in process: frame boundaries, reply layout, the
// device commands every firmware answers, faults and new identities.

#include "sim/Faults.h"
#include "sim/Panels.h"
#include "sim/Trough.h"
#include "tests/sim/SimHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace qdx::test {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::FaultLine;

constexpr std::string_view kTwoDevices = "device 90\ndevice A0\n";

// Each frame is fed one byte per call, so any reply before the final byte would mean the responder
// answered a frame it had not fully read. Both frames must get nothing until their last byte, then
// exactly one reply. The first frame's reply is address, status 0 for 0x90 and 4 for 0xA0, then
// the "@" end mark. The WHERE frame's reply also has "0,0" after each part.
TEST(BusResponder, FrameFedByteByByteIsAnsweredOnlyWhenItsLastPartHasArrived) {
    SimHarness h(kTwoDevices);
    const std::vector<std::pair<std::string, std::string>> frames = {
        {withPreamble(encodeFrame({{0x90, '0', {}}, {0xA0, '1', {}}})),
         std::string("\x90\x00\xA0\x00@", 5)},
        {withPreamble(encodeFrame({{0x90, '7', {}}, {0xA0, '7', {}}})), std::string("\x90\x00"
                                                                                    "0,0\xA0\x04"
                                                                                    "0,0@",
                                                                                    11)},
    };
    // The frames share one harness, so the second frame also checks that nothing is left over from
    // the first once its reply has gone out.
    for (const auto& [frame, expected] : frames) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const auto replies = h.feed(frame.substr(i, 1));
            if (i + 1 < frame.size()) {
                ASSERT_TRUE(replies.empty()) << "reply after byte " << i;
            } else {
                ASSERT_EQ(replies.size(), 1u);
                EXPECT_EQ(replies[0], expected);
            }
        }
    }
}

// Devices are declared A0, 90, F0, and the reply keeps that order rather than sorting by address.
// Each device gives only its address and a zero byte. No "@" follows, which is why
// BusMaster::transactUntilQuiet waits for the line to go quiet instead.
TEST(BusResponder, SearchIsAnsweredInChainOrderWithoutEndMark) {
    SimHarness h("device A0\ndevice 90\ndevice F0\n");
    const auto replies = h.feed(withPreamble(searchFrame()));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], std::string("\xA0\x00\x90\x00\xF0\x00", 6));
}

// The responder must stay silent on bytes without a preamble and must resynchronise after noise. A
// half frame cut off by a new preamble is dropped, so only the second, whole frame is answered.
TEST(BusResponder, LineNoiseAndAbandonedFramesGetNoReply) {
    SimHarness h(kTwoDevices);
    h.start();
    const std::string where = encodeFrame({{0x90, '7', {}}, {0xA0, '7', {}}});
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t replies;
    };
    // The last field is how many replies each byte string must produce. Two complete frames in one
    // read must give two separate replies, not one merged reply.
    const Case cases[] = {
        {"bytes without a preamble", where, 0},
        {"a lone 0xFA is no preamble", "\xFA" + where, 0},
        {"noise before the preamble", "1-\r\x90\x37" + withPreamble(where), 1},
        {"a new preamble abandons a half frame",
         withPreamble(where.substr(0, 4)) + withPreamble(where), 1},
        {"two frames in one read", withPreamble(where) + withPreamble(where), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.feed(c.bytes).size(), c.replies) << c.what;
}

// Each case runs as its own cycle against 0xA0; 0xF0 gets WHERE. The three SCALE cases must stay
// last and in this order, because each '9' moves on to the next round.
TEST(BusResponder, CommandsEveryDeviceAnswers) {
    SimHarness h("device A0\ndevice F0\n");
    h.start();
    struct Case {
        FramePart part;
        int status;
        std::string text0, text1;
    };
    // In the EER cases " 6" parses like "6", and 160 is 0xA0 in decimal. EEW strips the leading
    // 's' or 'd' type mark and echoes the rest.
    const Case cases[] = {
        {{0xA0, ';', {}}, 4, "2", ""},                     // VERS
        {{0xA0, '>', {}}, 4, "10", ""},                    // DEVCAP
        {{0xA0, '=', {"12", ""}}, 4, "Barrier", ""},       // EER model text
        {{0xA0, '=', {" 6", ""}}, 4, "160", ""},           // EER identity, leading blank
        {{0xA0, '=', {"40", ""}}, 4, "", ""},              // beyond the EEPROM
        {{0xA0, '6', {"FL", "1.0"}}, 4, "FL", "1.0"},      // MODE echoes its texts
        {{0xA0, '8', {"64", "-A"}}, 4, "64", "-A"},        // LIMIT
        {{0xA0, '<', {"14", "sspare"}}, 4, "14", "spare"}, // EEW keeps the text
        {{0xA0, '<', {"15", "d42"}}, 4, "15", "42"},       // EEW of a decimal
        {{0xA0, '9', {}}, 4, "%f3.2e+06", ""},             // SCALE round 0
        {{0xA0, '9', {}}, 4, "%f2e-06", ""},               // SCALE round 1
        {{0xA0, '9', {}}, 4, "%X29AB", ""},                // SCALE round 2
    };
    for (const Case& c : cases) {
        const ReplyPart p = h.cycleFor(0xA0, {c.part});
        EXPECT_EQ(p.status, c.status) << c.part.command;
        EXPECT_EQ(p.text0, c.text0) << c.part.command;
        EXPECT_EQ(p.text1, c.text1) << c.part.command;
    }
    // An unknown command: status only, bit 6 set.
    const std::string reply = h.exchange({{0xA0, 'Z', {}}, {0xF0, '7', {}}});
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(reply[1]), 0x44);
}

// With the harness's 0.5 step, the command cycle, three empty cycles and cycleFor give five
// cycles, which is 2 s of motion. 0x3E8 is 1000 drive units, about 238.42 counts/s, so after 2 s
// the position is -477, which is -1DD.
TEST(BusResponder, PositionsAreSignedHexadecimalAndPositionedMovesStop) {
    SimHarness h("device A8\n", 0.5);
    h.start();
    // 1000 drive units = 1000 / 4.194304 counts per second downwards.
    h.cycle({{0xA8, '5', {"-3E8", "0"}}});
    for (int i = 0; i < 3; ++i)
        h.cycle();
    const ReplyPart down = h.cycleFor(0xA8);
    EXPECT_EQ(down.text0, "-1DD"); // 2 s at 238.42 counts/s: -477
    // Back up to position -100 (counts) at the same speed, and stop there.
    h.cycle({{0xA8, '5', {"3E8", "Pos:-64"}}});
    for (int i = 0; i < 6; ++i)
        h.cycle();
    const ReplyPart held = h.cycleFor(0xA8);
    EXPECT_EQ(held.text0, "-64");
    EXPECT_EQ(held.text1, "0");
}

// Film goes onto the substrate only under water: a stroke in the air above the surface takes
// none off the trough.
TEST(BusResponder, ADipperTakesFilmOffTheTroughOnlyBelowTheSurface) {
    // 4.05e16 molecules are spread on trough 0, with A8 as its dipper. The assertion below checks
    // that this leaves enough pressure for transfer to happen at all.
    SimHarness h("device A8\ntrough 0 dipper=A8 molecules=4.05e16\n", 0.5);
    h.start();
    const sim::Trough& trough = *h.instrument->trough(0);
    const double spread_A2 = trough.molecularArea_A2();
    ASSERT_GT(trough.pressure_mNpm(), 5.0) << "a film that transfers";
    h.cycle({{0xA8, '5', {"3E8", "0"}}}); // up from the surface
    for (int i = 0; i < 4; ++i)
        h.cycle();
    // Exact equality: a stroke that stays above the surface must not change the film at all.
    EXPECT_EQ(trough.molecularArea_A2(), spread_A2);
    h.cycle({{0xA8, '5', {"-3E8", "0"}}}); // down through the surface
    for (int i = 0; i < 8; ++i)
        h.cycle();
    // When the dipper takes film away, fewer molecules remain on the same area, so the area per
    // molecule goes up.
    EXPECT_GT(trough.molecularArea_A2(), spread_A2);
}

// Five devices, one per calibration kind. 0x91 is given a different model text, and the
// self-calibrating balance below needs that.
TEST(BusResponder, CalibrationsOfTheDiagnosticsProgramLandInTheDevices) {
    SimHarness h("device 90\ndevice 91 model=\"Sartelo WB 220\"\ndevice 98\ndevice B0\ndevice E0\n",
                 0.5);
    h.start();
    // Balance: "PG2" and the newtons per count, length-prefixed ("@%f..." with its length).
    h.cycle({{0x90, '6', {"PG2", ";%f9.81e-07"}}});
    // EER item 1 of the balance now holds the calibration text without its length character.
    EXPECT_EQ(h.cycleFor(0x90, {{0x90, '=', {"1", ""}}}).text0, "%f9.81e-07");
    EXPECT_TRUE(h.instrument->takeItemsChanged());
    // A balance that calibrates itself reports status 1 while it works.
    EXPECT_EQ(h.cycleFor(0x91, {{0x91, '6', {"PG2", "4%f1"}}}).status, 1);
    EXPECT_EQ(h.cycleFor(0x91).status, 1);
    for (int i = 0; i < 8; ++i)
        h.cycle();
    EXPECT_EQ(h.cycleFor(0x91).status, 0);
    // pH: erasing the offset shows the raw counts (50 + 100 per pH unit at pH 7); a numbered
    // parameter sets the offset (hexadecimal) and the units per count.
    h.cycle({{0x98, '6', {"0", ""}}});
    // 50 + 100 × 7 = 750 = 0x2EE raw counts at pH 7.
    EXPECT_EQ(h.cycleFor(0x98).text0, "2EE");
    h.cycle({{0x98, '6', {"32", "6%f0.01"}}});
    // The offset 0x32 = 50 is subtracted: 750 − 50 = 700 = 0x2BC. Item 14 stores the offset in
    // decimal.
    EXPECT_EQ(h.cycleFor(0x98).text0, "2BC");
    EXPECT_EQ(h.instrument->deviceAt(0x98)->item(14), "50");
    // Alternate head: "PG2" with front << 16 | rear << 8 | centre; it then turns to the new stops.
    h.cycle({{0xE0, '6', {"PG2", "32C864"}}});
    h.cycle({{0xE0, '5', {"2", ""}}});
    for (int i = 0; i < 12; ++i)
        h.cycle();
    const ReplyPart head = h.cycleFor(0xE0);
    EXPECT_EQ(head.text0, "32");
    EXPECT_EQ(hexValue(head.text1) & 3, 2);
    // Elevator: speed code 8 and lift 1 up ("80"): 4 mm/s.
    h.cycle({{0xB0, '5', {"8", "80"}}});
    for (int i = 0; i < 3; ++i)
        h.cycle();
    const ReplyPart lift = h.cycleFor(0xB0);
    // 4 mm/s for 2 s is 8000 µm, which is 0x1F40. text1 echoes the "80" lift code.
    EXPECT_EQ(lift.text0, "1F40"); // 2 s: 8000 micrometres
    EXPECT_EQ(lift.text1, "80");
}

TEST(BusResponder, EachFaultSpoilsTheReplyItIsMeantFor) {
    struct Case {
        Fault fault;
        std::function<void(const std::string&)> check;
    };
    // The unspoilt WHERE reply, 11 bytes. The CutShort case expects its first 11 / 2 = 5 bytes.
    const std::string normal = std::string("\x90\x00"
                                           "0,0\xA0\x04"
                                           "0,0@",
                                           11);
    // The third field is -1 or a device address. A fault aimed at 0xA0 changes only 0xA0's part.
    // With -1, Silence removes the whole reply and WrongAddress raises the first address from 0x90
    // to 0x91. AtInText puts an "@" before 0xA0's texts, so a reader that stops at the first "@"
    // ends too early.
    const Case cases[] = {
        {{FaultKind::Silence, FaultLine::Bus, -1, 1},
         [](const std::string& r) {
             EXPECT_TRUE(r.empty());
         }},
        {{FaultKind::Silence, FaultLine::Bus, 0xA0, 1},
         [](const std::string& r) {
             EXPECT_EQ(r, std::string("\x90\x00"
                                      "0,0",
                                      5));
         }},
        {{FaultKind::WrongAddress, FaultLine::Bus, -1, 1},
         [](const std::string& r) {
             EXPECT_EQ(static_cast<unsigned char>(r[0]), 0x91);
         }},
        {{FaultKind::WrongAddress, FaultLine::Bus, 0xA0, 1},
         [](const std::string& r) {
             // Index 5 is 0xA0's address byte, after 0x90's 2-byte header and "0,0". Here it
             // becomes 0xA1.
             EXPECT_EQ(static_cast<unsigned char>(r[5]), 0xA1);
         }},
        {{FaultKind::Flood, FaultLine::Bus, -1, 1},
         [](const std::string& r) {
             // A flood is at least 1024 bytes and never has an end mark.
             EXPECT_GE(r.size(), 1024u);
             EXPECT_EQ(r.find('@'), std::string::npos);
         }},
        {{FaultKind::AtInText, FaultLine::Bus, 0xA0, 1},
         [](const std::string& r) {
             EXPECT_EQ(r, std::string("\x90\x00"
                                      "0,0\xA0\x04"
                                      "@0,0@",
                                      12));
         }},
        {{FaultKind::CutShort, FaultLine::Bus, -1, 1},
         [&](const std::string& r) {
             EXPECT_EQ(r, normal.substr(0, normal.size() / 2));
         }},
    };
    // A new harness for each case keeps one fault from leaking into the next case.
    for (const Case& c : cases) {
        SimHarness h(kTwoDevices);
        h.start();
        h.instrument->faults().add(c.fault);
        const auto where = withPreamble(encodeFrame({{0x90, '7', {}}, {0xA0, '7', {}}}));
        const auto spoilt = h.feed(where);
        // A silenced frame gives no reply at all, so an empty string stands in for it and every
        // check still runs.
        c.check(spoilt.empty() ? std::string() : spoilt[0]);
        // A fault given a count of one is gone after that reply.
        const auto next = h.feed(where);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0], normal) << sim::faultKindName(c.fault.kind);
    }
}

// EEW item 6 as the decimal 146 = 0x92. The echo in text1 confirms it was stored.
TEST(BusResponder, NewIdentityIsTakenAtTheNextSearch) {
    SimHarness h("device 90\ndevice 91\n");
    h.start();
    // EE_ID of the second balance becomes 0x92 (146).
    EXPECT_EQ(h.cycleFor(0x91, {{0x91, '<', {"6", "d146"}}}).text1, "146");
    // Until the chain is searched again it answers where it was.
    EXPECT_EQ(h.cycleFor(0x91).address, 0x91);
    // The search lists 0x92 where 0x91 was. Chain order is unchanged.
    const auto found = h.feed(withPreamble(searchFrame()));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], std::string("\x90\x00\x92\x00", 4));
    EXPECT_TRUE(h.instrument->takeItemsChanged());
}

// Each case presses one key alone and names the single byte and bit it must light in the
// 4-character reply. Only the low five bits of each character are compared, so the other bits of
// each character are free.
TEST(BusResponder, ManualBoxSendsItsKeysAsFourCharacters) {
    SimHarness h("device A0\ndevice F0\n");
    h.start();
    auto* box = dynamic_cast<sim::ManualBox*>(h.instrument->deviceAt(0xF0));
    ASSERT_NE(box, nullptr);
    using Key = sim::ManualBox::Key;
    struct Case {
        int channel;
        Key key;
        int byte, bit;
    };
    const Case cases[] = {
        {0, Key::Negative, 2, 1}, {0, Key::Positive, 3, 1}, {0, Key::Fast, 2, 2},
        {0, Key::Stop, 2, 0},     {1, Key::Negative, 1, 0}, {1, Key::Positive, 2, 3},
        {1, Key::Fast, 1, 1},     {1, Key::Stop, 2, 4},     {2, Key::Negative, 1, 2},
        {2, Key::Positive, 3, 0}, {3, Key::Positive, 0, 2}, {4, Key::Negative, 1, 4},
        {4, Key::Positive, 0, 3}, {5, Key::Negative, 0, 0}, {5, Key::Positive, 0, 4},
        {5, Key::Fast, 0, 1},     {6, Key::Negative, 3, 4}, {6, Key::Positive, 3, 2},
        {6, Key::Fast, 1, 1},     {6, Key::Stop, 3, 3},
    };
    for (const Case& c : cases) {
        // Release all keys first, so that only this case's key is set.
        box->releaseAll();
        ASSERT_TRUE(box->setKey(c.channel, c.key, true));
        const std::string keys = h.cycleFor(0xF0).text0;
        ASSERT_EQ(keys.size(), 4u);
        for (int b = 0; b < 4; ++b) {
            const int expected = b == c.byte ? 1 << c.bit : 0;
            EXPECT_EQ(keys[std::size_t(b)] & 0x1F, expected)
                << "channel " << c.channel << " byte " << b;
        }
    }
    // Channel 2 has no stop key, so setKey refuses it and returns false.
    EXPECT_FALSE(box->setKey(2, Key::Stop, true));
}

TEST(BusResponder, DisplayShowsTheTextItIsSent) {
    SimHarness h("device 80\ndevice 90\n");
    h.start();
    // Command '5' sends the text to the 0x80 display and '6' with "U5" sets the unit. describe()
    // must show both.
    h.cycle({{0x80, '5', {"12.34", ""}}});
    h.cycle({{0x80, '6', {"U5", ""}}});
    const std::string state = h.instrument->deviceAt(0x80)->describe();
    EXPECT_NE(state.find("text=12.34"), std::string::npos) << state;
    EXPECT_NE(state.find("unit=5"), std::string::npos) << state;
}

} // namespace
} // namespace qdx::test
