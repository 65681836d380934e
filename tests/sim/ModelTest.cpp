// The simulator's models without any line: the isotherm, chain files, the EEPROM file, the
// control commands and locale-free numbers.

#include "sim/Chain.h"
#include "sim/ControlCommands.h"
#include "sim/Instrument.h"
#include "sim/Isotherm.h"
#include "sim/SimClock.h"
#include "sim/StateStore.h"
#include "sim/WireText.h"
#include "tests/sim/SimHarness.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <locale>

namespace qdx::test {
namespace {

// Walks the area down from 400 to 10 Å² in 0.25 steps. Pressure may only rise, with 1e-12 of slack
// for rounding.
TEST(Isotherm, PressureNeverFallsAsTheAreaShrinksAndEachRegionHasItsSlope) {
    const sim::Isotherm isotherm;
    double previous = 0;
    for (double a = 400; a > 10; a -= 0.25) {
        const double p = isotherm.pressure_mNpm(a);
        ASSERT_GE(p, previous - 1e-12) << a;
        previous = p;
    }
    // A central difference over 1 Å². Each region's bound below is set on this value.
    auto slope = [&](double a) { // mN/m per square angstrom of compression
        return isotherm.pressure_mNpm(a - 0.5) - isotherm.pressure_mNpm(a + 0.5);
    };
    EXPECT_LT(isotherm.pressure_mNpm(150), 0.2); // gas
    EXPECT_GT(slope(85), 0.1);                   // liquid-expanded
    EXPECT_LT(slope(62), 0.15);                  // coexistence plateau
    EXPECT_GT(slope(45), 3.0);                   // condensed
    EXPECT_LT(slope(30), 0.5);                   // collapse
    EXPECT_NEAR(isotherm.pressure_mNpm(40), 58, 1e-9);
}

// Every preset must both parse and build. The bad texts must fail in parseChain with exactly these
// messages, each naming the line where one applies.
TEST(ChainFile, PresetsBuildAndBadFilesSayWhichLine) {
    for (const std::string& name : sim::presetNames()) {
        std::string error;
        auto chain = sim::loadChain(name, error);
        ASSERT_TRUE(chain) << name << ": " << error;
        EXPECT_NO_THROW(sim::Instrument(std::move(*chain))) << name;
    }
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"device 90\nmachine 91\n", "line 2: unknown declaration machine"},
        {"device 90\ndevice 90\n", "line 2: device 90 declared twice"},
        {"device F5\n", "line 1: device address F5 is not one the bus master searches (80-F3)"},
        {"device 90 speed\n", "line 1: expected key=value, found speed"},
        {"device 90 model=\"open\n", "line 1: unbalanced quote"},
        {"trough 2 barrier=A0\n", "line 1: trough number 2 is not 0 or 1"},
        {"# nothing\n", "the chain has no device"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::parseChain(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // These texts parse, but the Instrument constructor rejects what they declare by throwing
    // invalid_argument.
    const char* const unbuildable[] = {
        "device 90 speeed=3\n",
        "device A0 travel_mm=150:0\n",
        "device 90\ntrough 0 barrier=A0 balance=90\n",
        "device 90\ntrough 0 balance=90 area=5\n",
    };
    for (const char* text : unbuildable) {
        std::string error;
        auto chain = sim::parseChain(text, error);
        ASSERT_TRUE(chain) << error;
        EXPECT_THROW(sim::Instrument(std::move(*chain)), std::invalid_argument) << text;
    }
}

TEST(StateStore, ItemsComeBackExactlyAndForeignLinesAreSkipped) {
    const auto file = scratchDir() / "state";
    {
        auto instrument = makeInstrument("device 90\ndevice A0\n");
        // A backslash, a control byte and a high byte, to check that the file's escaping
        // round-trips exactly.
        instrument->chain()[1]->setItem(12, "Bar\\rier \x01\xE9");
        instrument->chain()[1]->setItem(5, "");
        instrument->chain()[0]->setItem(6, "146");
        std::string error;
        ASSERT_TRUE(sim::StateStore(file).save(*instrument, error)) << error;
    }
    {
        std::ofstream append(file, std::ios::app);
        // Lines appended after the saved state: one for C0, which is not in the chain, another
        // item line, and a line that is not an item. None of them may make the load fail.
        append << "item 7 C0 1 %f9\nitem 1 90 1 %f9\nnonsense\n";
    }
    auto instrument = makeInstrument("device 90\ndevice A0\n");
    std::string error;
    ASSERT_TRUE(sim::StateStore(file).load(*instrument, error)) << error;
    EXPECT_EQ(instrument->chain()[1]->item(12), "Bar\\rier \x01\xE9");
    EXPECT_EQ(instrument->chain()[1]->item(5), "");
    // Item 1 of A0 still holds its built-in SCALE text after the load.
    EXPECT_EQ(instrument->chain()[1]->item(1), "%f2e-06");
    // Item 6 "146" of the first device is applied on load, which moves it to address 0x92.
    EXPECT_EQ(instrument->chain()[0]->address(), 0x92);
    // A missing state file is not an error, and the instrument is left as it is.
    EXPECT_TRUE(sim::StateStore(scratchDir() / "missing").load(*instrument, error));
}

TEST(ControlCommands, AnswerOneLineAndRefuseWhatTheyCannotDo) {
    auto instrument = makeInstrument(sim::presetChainText("default"));
    sim::SimClock clock(1.0, 1.0);
    sim::ControlCommands commands(*instrument, clock);
    struct Case {
        const char* line;
        const char* replyStart;
    };
    // Only the start of each reply is compared, so extra fields may follow. The fault replies list
    // every active fault so far, which makes their order matter. "fault clear" empties that list.
    const Case cases[] = {
        {"ping", "ok"},
        {"devices", "ok 90 91 A0 A1 A8 A9 AA E0 C0 98 9C C1 AC A4 B0 80 81 F0"},
        {"state A0", "ok address=A0 factory=A0 type=Barrier chain_position=2 last=0 status=4"},
        {"state 0xa0", "ok address=A0"},
        {"state 93", "error no device at 93"},
        {"state trough 1", "ok trough=1 area0_mm2=24300"},
        {"state trough 3", "error no trough 3"},
        {"spread 0 1e16", "ok trough=0 area0_mm2=24300 width_mm=75 symmetric=1 molecules=1e+16"},
        {"spread 4 1e16", "error usage"},
        {"input 98 4.5", "ok address=98"},
        {"input A0 4.5", "error Barrier has no input"},
        {"key 1 neg fast", "ok status=0 model= keys=00030000"},
        {"key 2 stop", "error channel 2 has no stop key"},
        {"key 1 release", "ok status=0 model= keys=00000000"},
        {"keys 1F000000", "ok status=0 model= keys=1F000000"},
        {"keys 123", "error usage"},
        {"fault flood", "ok flood@bus"},
        {"fault wrong-address pump", "error wrong-address is a fault of the bus"},
        {"fault silence circulator 2", "ok flood@bus silence@circulatorx2"},
        {"fault cut-short A0 0", "ok flood@bus silence@circulatorx2 cut-short@bus:A0"},
        {"fault clear", "ok"},
        {"faults", "ok"},
        {"fault sparks", "error usage"},
        {"circulator local", "ok remote=0"},
        {"advance 2.5", "ok time=2.5"},
        {"time", "ok time=2.5"},
        {"dance", "error unknown command dance"},
        {"", "error empty command"},
    };
    for (const Case& c : cases) {
        const std::string reply = commands.execute(c.line);
        EXPECT_EQ(reply.substr(0, std::string(c.replyStart).size()), c.replyStart) << c.line;
        // Every reply must be a single line, with no newline inside.
        EXPECT_EQ(reply.find('\n'), std::string::npos);
    }
    EXPECT_FALSE(commands.quitRequested());
    commands.execute("quit");
    EXPECT_TRUE(commands.quitRequested());
}

TEST(Circulator, WhileItRunsTheControllersWaterFollowsItsBathAndOtherwiseItsOwnRest) {
    // C4 rests at 18 °C. C0 has no rest_C, and the checks below expect 20 °C for it.
    auto instrument = makeInstrument("device C0\ndevice C4 rest_C=18\n");
    const auto water = [&](int address) {
        const std::string state = instrument->deviceAt(address)->describe();
        const std::size_t at = state.find(" temperature_C=");
        // 15 is the length of " temperature_C=". -1 is returned when describe() has no temperature
        // field.
        return at == std::string::npos ? -1.0 : std::stod(state.substr(at + 15));
    };
    sim::Circulator& circulator = instrument->circulator();
    // Setting the setpoint alone heats nothing: water stays at rest until mode 05 turns the
    // circulator on.
    circulator.command("out_sp_00 30.0");
    instrument->advanceTo(1200);
    EXPECT_NEAR(water(0xC0), 20.0, 0.1) << "a circulator at rest warms nothing";
    circulator.command("out_mode_05 1");
    instrument->advanceTo(2400); // ten of the bath's time constants
    EXPECT_NEAR(circulator.bath_C(), 30.0, 0.01);
    EXPECT_NEAR(water(0xC0), 30.0, 0.05);
    EXPECT_NEAR(water(0xC4), 30.0, 0.05);
    circulator.command("out_mode_05 0");
    instrument->advanceTo(3600);
    // Once the circulator stops, each controller returns to its own rest temperature, not to a
    // shared one.
    EXPECT_NEAR(water(0xC0), 20.0, 0.05);
    EXPECT_NEAR(water(0xC4), 18.0, 0.05);
}

TEST(WireText, NumbersIgnoreADecimalCommaLocale) {
    // Both the C locale and the global C++ locale are saved here and restored at the end, so later
    // tests do not run with a decimal comma.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    std::locale::global(std::locale("de_DE.UTF-8"));
    // Every number must be written with '.' and read back with '.' even while the decimal comma
    // locale is active.
    EXPECT_EQ(sim::formatG(9.81e-8, 4), "9.81e-08");
    EXPECT_EQ(sim::formatFixed(22.5, 2), "22.50");
    EXPECT_EQ(sim::parseDecimal("2.5"), 2.5);
    EXPECT_EQ(sim::hexSigned(-10), "-A");
    EXPECT_EQ(sim::parseCalibrationValue("4%f1.5"), 1.5);
    auto instrument = makeInstrument("device 90\n");
    EXPECT_EQ(instrument->circulator().command("in_pv_00"), "22.00\r\n");
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
} // namespace qdx::test
