// qdxsim as a separate program, driven through its pseudo-terminals by a small bus master and
// through its control channel: what the device server and the instrument programs will meet.

#include "platform/process/Process.h"
#include "platform/pty/PtyPort.h"
#include "platform/serial/SerialLine.h"
#include "tests/sim/BusMaster.h"
#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>

namespace qdx::test {
namespace {

// The addresses, in order, that the bus start should find for the default chain. The restart test
// copies this list and changes its second entry.
const std::vector<int> kDefaultChain = {0x90, 0x91, 0xA0, 0xA1, 0xA8, 0xA9, 0xAA, 0xE0, 0xC0,
                                        0x98, 0x9C, 0xC1, 0xAC, 0xA4, 0xB0, 0x80, 0x81, 0xF0};

// Upper-case hexadecimal with a leading minus, so -255 gives "-FF" and 10 gives "A".
std::string hexText(long long v) {
    char buffer[24];
    const bool negative = v < 0;
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, negative ? -v : v, 16);
    std::string text(buffer, end);
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return (negative ? "-" : "") + text;
}

// The number after "key=" in a control reply.
double field(const std::string& reply, const std::string& key) {
    // NaN for a missing key, so later numeric checks on it fail instead of passing on zero.
    const auto text = replyField(reply, key);
    return text ? decimalValue(*text) : NAN;
}

// EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns a
// value; a failed start is reported and the session is still returned.
std::unique_ptr<ChainSession> startedSession(const SimulatorProcess& sim) {
    auto s = std::make_unique<ChainSession>(sim.busPath());
    std::string why;
    EXPECT_TRUE(s->start(why)) << why;
    return s;
}

SimulatorOptions options(double tick_s, const std::string& chain = "default", bool fast = true) {
    SimulatorOptions o;
    o.tick_s = tick_s;
    o.chain = chain;
    o.fast = fast;
    return o;
}

TEST(SimulatorWire, BusStartFindsTheDefaultChainAndReadsItsScalesAndItems) {
    SimulatorProcess sim;
    const auto s = startedSession(sim);
    ASSERT_EQ(s->addresses(), kDefaultChain);
    struct Expected {
        int address;
        const char* model;
        double version;
        int items;
        double siToDrive0, dataToSi0;
        long long positiveDrive;
    };
    const Expected table[] = {
        {0xA0, "Barrier", 2, 16, 3.2e6, 2e-6, 0x29AB},
        {0xA8, "Stepping dipper", 2, 16, 4.194e6, 1e-6, 8389},
        {0xAA, "Stepping lift", 2, 16, 4.194e6, 1e-6, 4194},
        {0x90, "Balance", 2, 16, 0, 9.81e-8, 0},
        {0xC0, "TempCtl", 2, 16, 1000, 0.001, 10000},
        {0xC1, "Adda 3916", 2, 16, 3277, 0.0003052, 0x7FFF},
        {0x98, "pH meter", 2, 16, 0, 0.01, 0},
        {0xE0, "Altern head", 2, 16, 1, 1, 0xFF},
        {0xA4, "Dispenser", 5, 16, 6.4e9, 1e-9, 64000},
        {0xF0, "", 3, 0, 0, 0, 0},
        {0x80, "", 1, 0, 0, 0, 0},
    };
    for (const Expected& e : table) {
        const DeviceInfo& d = s->device(e.address);
        SCOPED_TRACE(hexText(e.address));
        EXPECT_EQ(d.items[12], e.model);
        EXPECT_EQ(d.version, e.version);
        EXPECT_EQ(d.itemCount, e.items);
        EXPECT_DOUBLE_EQ(d.siToDrive0, e.siToDrive0);
        EXPECT_DOUBLE_EQ(d.dataToSi0, e.dataToSi0);
        EXPECT_EQ(d.positiveDrive, e.positiveDrive);
        // dataToSi1 should be the reciprocal of siToDrive0, or 0 where that scale is 0; for 0xC0
        // that is 1/1000.
        EXPECT_DOUBLE_EQ(d.dataToSi1, e.siToDrive0 != 0 ? 1 / e.siToDrive0 : 0);
        // Devices with no items have only their scalar fields checked.
        if (e.items > 0) {
            EXPECT_EQ(d.items[6], std::to_string(e.address));
            EXPECT_EQ(d.items[13], "0");
        }
    }
    EXPECT_EQ(s->device(0xA1).items[10], "160");
    EXPECT_EQ(s->device(0xA1).items[11], "163");
}

TEST(SimulatorWire, BarrierMovesAtTheCommandedSpeedAndStopsAtItsEndSwitch) {
    SimulatorProcess sim(options(0.5));
    const auto s = startedSession(sim);
    const DeviceInfo& barrier = s->device(0xA0);
    // 100 per minute over 60000 gives 0.00166667 m/s. With the 3.2e6 scale expected above, that is
    // 5333.33, truncated to 5333 drive units. The checks therefore use actual_mps, 5333/3.2e6, and
    // not speed_mps.
    const double speed_mps = 100.0 / 60000.0;
    const long long drive = (long long)(speed_mps * barrier.siToDrive0);
    const double actual_mps = double(drive) / barrier.siToDrive0;

    // The MOVE is sent once; the cycles after it carry WHERE only.
    ReplyPart p = s->cycleFor(0xA0, {{0xA0, '5', {hexText(drive), "0"}}});
    EXPECT_EQ(p.status, 4) << "the reply to MOVE tells where it starts";
    p = s->cycleFor(0xA0);
    EXPECT_EQ(p.status, 0) << "left the expansion end switch";
    for (int i = 0; i < 18; ++i)
        s->cycle();
    p = s->cycleFor(0xA0); // 20 ticks: 10 s of travel
    // The position may be off by one data unit.
    EXPECT_NEAR(hexValue(p.text0) * barrier.dataToSi0, actual_mps * 10, barrier.dataToSi0);
    EXPECT_NEAR(hexValue(p.text1) * barrier.dataToSi1, actual_mps, 1e-9);

    int ticks = 20;
    // Bounded at 400 ticks (200 s), so a barrier that never stops ends the loop and the checks
    // below fail.
    while (p.status == 0 && ticks < 400) {
        p = s->cycleFor(0xA0);
        ++ticks;
    }
    EXPECT_EQ(p.status, 2) << "compression end switch";
    EXPECT_NEAR(hexValue(p.text0) * barrier.dataToSi0, 0.150, 1e-9);
    EXPECT_EQ(hexValue(p.text1), 0) << "held by the switch";
    // At about 0.0016666 m/s, 0.150 m takes about 90 s, which is about 180 ticks of 0.5 s; the 0.5
    // s slack allows one tick.
    EXPECT_NEAR(ticks * 0.5, 0.150 / actual_mps, 0.5);

    // The reverse move's own reply is discarded, and its status is judged on the next cycle.
    p = s->cycleFor(0xA0, {{0xA0, '5', {hexText(-drive), "0"}}});
    p = s->cycleFor(0xA0);
    EXPECT_EQ(p.status, 0) << "moving away from the switch";
    // ticks keeps counting from the first leg, so this bound allows about as many ticks again.
    while (p.status == 0 && ticks < 800) {
        p = s->cycleFor(0xA0);
        ++ticks;
    }
    EXPECT_EQ(p.status, 4) << "expansion end switch";
    EXPECT_EQ(hexValue(p.text0), 0);
}

TEST(SimulatorWire, CompressingTheTroughRaisesThePressureThroughThePhasesToCollapse) {
    SimulatorProcess sim(options(1.0));
    const auto s = startedSession(sim);
    const std::string trough = sim.control("state trough 0");
    const double area0 = field(trough, "area0_mm2"), width = field(trough, "width_mm");
    const double k = field(trough, "symmetric") != 0 ? 2 : 1,
                 molecules = field(trough, "molecules");
    const double perimeter = field(sim.control("state 90"), "plate_perimeter_mm");
    ASSERT_GT(molecules, 0);
    const DeviceInfo& barrier = s->device(0xA0);
    const DeviceInfo& balance = s->device(0x90);

    struct Sample {
        double area_A2, pressure;
    };
    std::vector<Sample> samples;
    // Sent on the first cycle only; clear() leaves every later cycle at WHERE for all devices.
    std::vector<FramePart> command = {{0xA0, '5', {hexText(barrier.positiveDrive), "0"}}};
    for (int i = 0; i < 120; ++i) {
        const auto reply = s->cycle(command);
        command.clear();
        ASSERT_TRUE(reply);
        // Reply indexes follow chain order, so in the default chain index 2 is 0xA0 and index 0 is
        // 0x90.
        const double position_mm = hexValue((*reply)[2].text0) * barrier.dataToSi0 * 1000;
        const double force_N = hexValue((*reply)[0].text0) * balance.dataToSi0;
        samples.push_back(
            {(area0 - width * k * position_mm) * 1e14 / molecules, -1e6 * force_N / perimeter});
        // Stops at the compression end switch, or after 120 cycles otherwise.
        if ((*reply)[2].status == 2)
            break;
    }
    // The pressure of the sample whose area is nearest the one given; on a tie the earlier sample
    // is kept.
    auto near = [&](double area) {
        const Sample* best = &samples.front();
        for (const Sample& x : samples)
            if (std::abs(x.area_A2 - area) < std::abs(best->area_A2 - area))
                best = &x;
        return best->pressure;
    };
    EXPECT_GT(samples.front().area_A2, 110);
    EXPECT_LT(samples.front().pressure, 0.3) << "gas";
    // From one sample to the next, the pressure may drop by no more than 0.02.
    for (std::size_t i = 1; i < samples.size(); ++i)
        EXPECT_GE(samples[i].pressure, samples[i - 1].pressure - 0.02) << samples[i].area_A2;
    EXPECT_GT(near(85), 1);
    EXPECT_LT(near(85), 7) << "liquid-expanded";
    EXPECT_GT(near(65), 7);
    EXPECT_LT(near(60) - near(68), 1.5) << "coexistence plateau";
    EXPECT_GT(near(44) - near(48), 10) << "condensed";
    EXPECT_LT(samples.back().area_A2, 20);
    EXPECT_GT(samples.back().pressure, 57);
    EXPECT_LT(samples.back().pressure - near(35), 4) << "collapse";
}

TEST(SimulatorWire, EepromWritesSurviveARestart) {
    SimulatorProcess sim;
    {
        const auto first = startedSession(sim);
        // The reply's second text is the value written without its leading letter.
        EXPECT_EQ(first->cycleFor(0xA0, {{0xA0, '<', {"1", "s%f3e-06"}}}).text1, "%f3e-06");
        EXPECT_EQ(first->cycleFor(0x91, {{0x91, '<', {"6", "d146"}}}).text1, "146");
    }
    // The first session's block has ended before the state file is checked and the process
    // restarted.
    EXPECT_TRUE(std::filesystem::exists(sim.stateFile()));
    sim.restart();
    const auto s = startedSession(sim);
    std::vector<int> expected = kDefaultChain;
    // Item 6 of 0x91 held its decimal address, and 146 written there is 0x92, so that device
    // answers at 0x92 after the restart.
    expected[1] = 0x92;
    EXPECT_EQ(s->addresses(), expected);
    // The 3e-06 written to item 1 of 0xA0 becomes its dataToSi0 after the restart.
    EXPECT_DOUBLE_EQ(s->device(0xA0).dataToSi0, 3e-6);
    EXPECT_EQ(s->device(0xA0).items[1], "%f3e-06");
    EXPECT_EQ(s->device(0x92).items[6], "146");
}

TEST(SimulatorWire, EachInjectedFaultShowsOnTheWire) {
    // Without sensor noise every whole reply to the same frame is the same, whatever the seed,
    // so a spoiled one is compared with a whole one byte for byte.
    SimulatorOptions quiet = options(0, "single-trough");
    quiet.extraArguments = {"--no-noise"};
    SimulatorProcess sim(quiet);
    const auto s = startedSession(sim);
    std::vector<FramePart> where = sameForAll(s->addresses(), '7');
    const std::string frame = encodeFrame(where);
    const std::string normal = s->master().transact(frame);
    // The checks below compare against this reply, so it must be whole, which means it ends with
    // '@'.
    ASSERT_EQ(normal.back(), '@');
    // Each spoiled reply is waited for as long as a whole one, so that none of it is left for
    // the next cycle; silence, where nothing comes, costs a short wait.
    constexpr int kWhole_ms = BusMaster::kReplyWait_ms;
    struct Case {
        const char* command;
        int wait_ms;
        std::function<void(const std::string&)> check;
    };
    const Case cases[] = {
        {"fault silence bus 1", 300,
         [](const std::string& r) {
             EXPECT_TRUE(r.empty());
         }},
        {"fault wrong-address A0 1", kWhole_ms,
         [](const std::string& r) {
             EXPECT_EQ(r.find('\xA0'), std::string::npos);
             EXPECT_NE(r.find('\xA1'), std::string::npos);
         }},
        {"fault flood bus 1", kWhole_ms,
         [](const std::string& r) {
             // At least 512 bytes and no '@', so a reader that waits for '@' never sees an end.
             EXPECT_GE(r.size(), 512u);
             EXPECT_EQ(r.find('@'), std::string::npos);
         }},
        {"fault at-in-text 98 1", kWhole_ms,
         [&](const std::string& r) {
             ASSERT_FALSE(r.empty());
             EXPECT_EQ(r.back(), '@');
             EXPECT_LT(r.size(), normal.size()) << "the reply seems to end inside a text";
         }},
        {"fault cut-short bus 1", kWhole_ms,
         [&](const std::string& r) {
             // Integer halving: a 37-byte reply is cut to its first 18 bytes.
             EXPECT_EQ(r, normal.substr(0, normal.size() / 2)) << "the first half of the reply";
         }},
    };
    for (const Case& c : cases) {
        // The control channel answers with text that starts with "ok" when it takes the fault.
        ASSERT_EQ(sim.control(c.command).substr(0, 2), "ok") << c.command;
        c.check(s->master().transact(frame, c.wait_ms));
        // Spent after one reply: the next cycle is whole again.
        const auto next = parseReply(s->master().transact(frame), s->addresses());
        EXPECT_TRUE(next) << c.command;
    }
}

// One pump or circulator command and its reply: a lone "*", "#", "+" or "-", or a line. A reply
// is waited for as long as a bus reply; a command that gets none costs a short wait.
std::string ask(PtyPort& port, const std::string& command, bool answered = true) {
    // Only the first read, and only when a reply is expected, waits the full bus reply time. Every
    // later read, and the first read when no reply is expected, waits 200 ms, so the loop ends
    // once the line goes quiet.
    constexpr int kQuiet_ms = 200;
    // Leftover input is dropped, so a late reply to an earlier command is not taken for this one.
    port.discardInput();
    const std::string line = command + "\r";
    port.write(line.data(), line.size(), 1000);
    std::string reply;
    char buffer[256];
    for (long n;
         (n = port.read(buffer, sizeof buffer,
                        reply.empty() && answered ? BusMaster::kReplyWait_ms : kQuiet_ms)) > 0;) {
        reply.append(buffer, std::size_t(n));
        // A lone '*' or '#' ends the read at once, and so does a line end. A lone '+' or '-' ends
        // only through the quiet timeout.
        if (reply == "*" || reply == "#" || reply.back() == '\n')
            break;
    }
    return reply;
}

TEST(SimulatorWire, PumpAnswersItsCommandTable) {
    SimulatorProcess sim(options(1.0));
    PtyPort pump(sim.pumpPath());
    ASSERT_TRUE(pump.isOpen());
    const std::pair<const char*, const char*> table[] = {
        {"1-", "*"},       {"1B", "*"},         {"1DAQDX ULDO", "*"}, {"1x!", "150\r\n"},
        {"1J", "*"},       {"1S006000", "*"},   {"1S1234567", "#"},   {"1L", "*"},
        {"1r400001", "*"}, {"1!", "6e-06\r\n"}, {"1W", "*"},          {"1H", "*"},
        {"1?", "#"},       {"2-", ""},
    };
    for (const auto& [command, reply] : table)
        EXPECT_EQ(ask(pump, command, *reply != '\0'), reply) << command;
    sim.control("advance 60"); // 150 head counts of 40 microlitres
    EXPECT_EQ(ask(pump, "1:"), "6m\r\n");
    EXPECT_EQ(ask(pump, "1I"), "*");
    sim.control("advance 60");
    EXPECT_EQ(ask(pump, "1:"), "6m\r\n") << "stopped";
    EXPECT_EQ(ask(pump, "1W"), "*");
    EXPECT_EQ(ask(pump, "1:"), "0u\r\n");
    EXPECT_NE(sim.control("state pump").find("display=AQDX ULDO"), std::string::npos);
    // The silence fault is used up by one command: the first '1-' gets nothing and the second gets
    // '*'.
    ASSERT_EQ(sim.control("fault silence pump 1").substr(0, 2), "ok");
    EXPECT_EQ(ask(pump, "1-", false), "");
    EXPECT_EQ(ask(pump, "1-"), "*");
}

TEST(SimulatorWire, CirculatorAnswersItsCommandTable) {
    SimulatorProcess sim(options(1.0));
    PtyPort circulator(sim.circulatorPath());
    ASSERT_TRUE(circulator.isOpen());
    const std::pair<const char*, const char*> table[] = {
        {"status", "02 REMOTE STOP\r\n"},
        {"in_pv_00", "22.00\r\n"},
        {"out_sp_00 30.0", ""},
        {"in_sp_00", "30.00\r\n"},
        {"out_mode_05 1", ""},
        {"status", "03 REMOTE START\r\n"},
    };
    for (const auto& [command, reply] : table)
        EXPECT_EQ(ask(circulator, command, *reply != '\0'), reply) << command;
    sim.control("advance 600"); // five time constants
    // From 22 towards 30, five time constants leave 8·e⁻⁵ ≈ 0.054 of the step, giving 29.946,
    // which is shown as "29.95".
    EXPECT_EQ(ask(circulator, "in_pv_00"), "29.95\r\n");
    sim.control("circulator local");
    EXPECT_EQ(ask(circulator, "status"), "01 MANUAL START\r\n");
    // In manual mode the set-point command gets no reply and has no effect.
    EXPECT_EQ(ask(circulator, "out_sp_00 10.0", false), "");
    EXPECT_EQ(ask(circulator, "in_sp_00"), "30.00\r\n") << "not taken in manual mode";
}

TEST(SimulatorWire, AlternateHeadTurnsAndClipsAfterAFewCycles) {
    SimulatorProcess sim(options(0.5));
    const auto s = startedSession(sim);
    auto bits = [](const ReplyPart& p) {
        return hexValue(p.text1);
    };
    EXPECT_EQ(bits(s->cycleFor(0xE0)), 3 | 8 | 16) << "centre, clip 1 closed, clip 2 open";
    ReplyPart p = s->cycleFor(0xE0, {{0xE0, '5', {"C1", ""}}});
    EXPECT_EQ(bits(p) & 3, 0) << "turning";
    int cycles = 0;
    // While the head turns, the low two bits are 0. The loop is bounded at 20 cycles, so a head
    // that never arrives still ends it.
    while ((bits(p) & 3) == 0 && cycles < 20) {
        p = s->cycleFor(0xE0);
        ++cycles;
    }
    EXPECT_EQ(bits(p), 1 | 8 | 16) << "at the rear";
    EXPECT_GE(cycles, 2);
    // The text 20 is hexadecimal for 32, the bit that appears in the reply two cycles later.
    p = s->cycleFor(0xE0, {{0xE0, '5', {"20", ""}}});
    EXPECT_EQ(bits(p), 1 | 8) << "clip 2 on its way";
    p = s->cycleFor(0xE0);
    p = s->cycleFor(0xE0);
    EXPECT_EQ(bits(p), 1 | 8 | 32);
}

TEST(SimulatorWire, TemperatureFollowsTheControllerOutputWithALag) {
    SimulatorProcess sim(options(1.0));
    const auto s = startedSession(sim);
    const DeviceInfo& tc = s->device(0xC0);
    // Output 0.5: the bath settles 5 degrees above its rest of 20.
    s->cycle({{0xC0, '5', {hexText((long long)(0.5 * tc.siToDrive0)), "0"}}});
    for (int i = 0; i < 59; ++i)
        s->cycle();
    ReplyPart p = s->cycleFor(0xC0);
    // After about 60 one-second ticks, the check expects 20 + 5(1 − e⁻¹) ≈ 23.16. That is the
    // reading scaled by dataToSi0 and then by 10.
    EXPECT_NEAR(hexValue(p.text0) * tc.dataToSi0 * 10, 20 + 5 * (1 - std::exp(-1.0)), 0.15);
    EXPECT_DOUBLE_EQ(hexValue(p.text1) * tc.dataToSi1, 0.5);
    sim.control("advance 600");
    p = s->cycleFor(0xC0);
    // After 600 more seconds, the reading should be within 0.1 of the settled 25.
    EXPECT_NEAR(hexValue(p.text0) * tc.dataToSi0 * 10, 25, 0.1);
}

TEST(SimulatorWire, ControlChannelSetsWhatTheDevicesMeasureAndPress) {
    SimulatorProcess sim(options(0.5));
    const auto s = startedSession(sim);
    EXPECT_EQ(sim.control("input 98 4.00").substr(0, 2), "ok");
    // The pH reading scaled to SI should be within 0.02 of the value input.
    EXPECT_NEAR(hexValue(s->cycleFor(0x98).text0) * s->device(0x98).dataToSi0, 4.0, 0.02);
    EXPECT_EQ(sim.control("input 9C -0.25").substr(0, 2), "ok");
    EXPECT_NEAR(hexValue(s->cycleFor(0x9C).text0) * s->device(0x9C).dataToSi0, -0.25, 0.003);
    EXPECT_EQ(sim.control("spread 0 0").substr(0, 2), "ok");
    EXPECT_NEAR(hexValue(s->cycleFor(0x90).text0) * s->device(0x90).dataToSi0, 0, 1e-6);
    // A weight on the balance reads until ZERO tares it off.
    EXPECT_EQ(sim.control("input 90 250").substr(0, 2), "ok");
    // The check expects 250e-6 × 9.81 ≈ 2.45e-3 in SI units for the input 250.
    EXPECT_NEAR(hexValue(s->cycleFor(0x90).text0) * s->device(0x90).dataToSi0, 250e-6 * 9.81, 1e-6);
    // The '4' sent to 0x90 is the ZERO that tares the weight off.
    s->cycle({{0x90, '4', {}}});
    EXPECT_NEAR(hexValue(s->cycleFor(0x90).text0) * s->device(0x90).dataToSi0, 0, 1e-6);
    EXPECT_EQ(sim.control("key 0 pos fast").substr(0, 2), "ok");
    const std::string keys = s->cycleFor(0xF0).text0;
    ASSERT_EQ(keys.size(), 4u);
    // Only the low five bits of each key byte are compared.
    EXPECT_EQ(keys[2] & 0x1F, 0x04) << "fast key of channel 0";
    EXPECT_EQ(keys[3] & 0x1F, 0x02) << "positive key of channel 0";
    s->cycle({{0x80, '5', {"-", ""}}});
    EXPECT_NE(sim.control("state 80").find("text=-"), std::string::npos);
}

TEST(SimulatorWire, PacedRepliesStillComeWhole) {
    SimulatorProcess sim(options(0, "single-trough", false));
    BusMaster master(sim.busPath());
    std::vector<int> all;
    for (int a = 0x80; a <= 0xF3; ++a)
        all.push_back(a);
    // With fast off the replies are paced, so the reply is gathered until the line has been quiet
    // for 600 ms rather than taken from one read.
    const std::string found = master.transactUntilQuiet(encodeFrame(sameForAll(all, '0')), 600);
    EXPECT_EQ(found, std::string("\x90\x00\xA0\x00\xA8\x00\xC4\x00\x98\x00\x80\x00\xF0\x00", 14));
}

// The device server's own transport on the simulator's lines: exclusive open, line settings,
// DTR pulses that a pseudo-terminal cannot carry, purge and timed reads.
TEST(SimulatorWire, TheSerialTransportTalksToEveryLine) {
    SimulatorProcess sim;
    SerialLine bus;
    ASSERT_EQ(bus.open(sim.busPath()), 0);
    ASSERT_EQ(bus.configure(kLine9600_8N1), 0);
    // Each frame goes out after purge, an 0xFA byte, drain, and a NUL written while DTR is held
    // high. These are the same two bytes withPreamble puts in front of a frame.
    auto exchange = [&bus](const std::string& frame) {
        EXPECT_EQ(bus.purge(), 0);
        EXPECT_EQ(bus.write("\xFA", 1), 0);
        EXPECT_EQ(bus.drain(), 0);
        EXPECT_EQ(bus.setDtr(true), 0);
        EXPECT_EQ(bus.write("\0", 1), 0);
        EXPECT_EQ(bus.setDtr(false), 0);
        EXPECT_EQ(bus.write(frame.data(), frame.size()), 0);
        std::string reply;
        char buffer[512];
        // At most 40 reads, stopping once the reply ends with '@'.
        for (int i = 0; i < 40 && (reply.empty() || reply.back() != '@'); ++i) {
            const LineRead r = bus.read(buffer, sizeof buffer, 20, 50);
            EXPECT_EQ(r.error, 0);
            reply.append(buffer, std::size_t(r.count));
        }
        return reply;
    };
    std::vector<int> chain = kDefaultChain;
    std::vector<FramePart> last = sameForAll(chain, '0');
    last.back().command = '1';
    // 18 devices in the default chain give 2·18 + 1 = 37 bytes.
    EXPECT_EQ(exchange(encodeFrame(last)).size(), 2 * chain.size() + 1);
    const auto reply = parseReply(exchange(encodeFrame(sameForAll(chain, '7'))), chain);
    ASSERT_TRUE(reply);
    // Index 2 is 0xA0 in the default chain.
    EXPECT_EQ((*reply)[2].status, 4) << "barrier at its expansion end switch";

    SerialLine circulator;
    ASSERT_EQ(circulator.open(sim.circulatorPath()), 0);
    ASSERT_EQ(circulator.configure(kLine4800_7E1), 0);
    ASSERT_EQ(circulator.write("status\r", 7), 0);
    std::string status;
    char buffer[64];
    for (int i = 0; i < 20 && (status.empty() || status.back() != '\n'); ++i)
        status.append(buffer, std::size_t(circulator.read(buffer, sizeof buffer, 100, 200).count));
    EXPECT_EQ(status, "02 REMOTE STOP\r\n");

    SerialLine pump;
    ASSERT_EQ(pump.open(sim.pumpPath()), 0);
    ASSERT_EQ(pump.configure(kLine9600_8N1), 0);
    ASSERT_EQ(pump.write("1-\r", 3), 0);
    // A single read: the pump's '*' is expected to come whole within it.
    const LineRead probe = pump.read(buffer, sizeof buffer, 20, 1000);
    EXPECT_EQ(std::string(buffer, std::size_t(probe.count)), "*");
}

TEST(SimulatorWire, RefusesAStartNumberThatIsNoneOrDoesNotFitItsInteger) {
    const struct {
        const char* option;
        const char* value;
    } cases[] = {{"--seed", "inf"},   {"--seed", "1e300"}, {"--seed", "2.5"},
                 {"--parent", "nan"}, {"--tick", "inf"},   {"--time-scale", "nan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        ChildProcess sim(QDX_BIN_DIR "/qdxsim", {c.option, c.value});
        ASSERT_EQ(sim.error(), 0);
        const auto status = sim.waitForExit(10000);
        // A program still running after 10 s is killed so none is left behind. status is then
        // empty and the check fails.
        if (!status)
            sim.kill();
        EXPECT_EQ(status, 2);
    }
}

} // namespace
} // namespace qdx::test
