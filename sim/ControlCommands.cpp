/*
 * Parses and runs control-channel lines against the instrument and the simulated clock. execute
 * first brings the instrument up to the clock's time, then splits the line on whitespace and
 * dispatches on the first word. Helpers handle the manual box's keys and fault injection. Each
 * command returns a single line starting with "ok" or "error", and argument counts are checked
 * exactly, so extra words give a usage error.
 */
#include "sim/ControlCommands.h"

#include "sim/Instrument.h"
#include "sim/Panels.h"
#include "sim/SimClock.h"
#include "sim/WireText.h"

#include <limits>
#include <sstream>
#include <vector>

namespace qdx::sim {

namespace {

// One command moves the clock by at most a day: the model steps 50 ms at a time while the
// command holds the instrument, and no test needs more.
constexpr double kLongestAdvance_s = 86400;
// This is the upper bound for whole-number arguments such as trough numbers and fault counts.
constexpr int kMostInt = std::numeric_limits<int>::max();

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

std::string error(const std::string& why) {
    return "error " + why;
}

// Returns the first ManualBox in chain order, or nullptr when the chain has none.
ManualBox* manualBox(const Instrument& instrument) {
    for (const auto& d : instrument.chain())
        if (auto* box = dynamic_cast<ManualBox*>(d.get()))
            return box;
    return nullptr;
}

// The position comes from scanning the chain for d, so d must belong to this instrument's chain;
// callers pass devices found through deviceAt.
std::string deviceState(const Instrument& instrument, const BusDevice& d) {
    std::size_t position = 0;
    while (instrument.chain()[position].get() != &d)
        ++position;
    return "ok address=" + hexUnsigned(unsigned(d.address())) +
           " factory=" + hexUnsigned(unsigned(d.factoryAddress())) +
           " type=" + std::string(d.type().name) + " chain_position=" + std::to_string(position) +
           " last=" + (d.isLast() ? "1" : "0") + d.describe();
}

std::string keyCommand(Instrument& instrument, const std::vector<std::string>& w) {
    ManualBox* box = manualBox(instrument);
    if (!box)
        return error("no manual box in the chain");
    // A channel is only parsed when there are at least three words, and it must fall in 0 to 6.
    const auto channel = w.size() >= 3 ? parseWhole(w[1], 0, 6) : std::nullopt;
    if (!channel)
        return error("usage: key <channel 0-6> neg|pos|stop|fast|release [fast]");
    const int c = *channel;
    const std::string& what = w[2];
    // The optional fourth word only matters for neg and pos, where it sets or clears Fast.
    const bool fast = w.size() >= 4 && w[3] == "fast";
    using Key = ManualBox::Key;
    if (what == "release") {
        for (Key k : {Key::Negative, Key::Positive, Key::Fast, Key::Stop})
            box->setKey(c, k, false);
    } else if (what == "neg" || what == "pos") {
        // Negative and Positive exclude each other, and pressing either releases Stop.
        box->setKey(c, Key::Negative, what == "neg");
        box->setKey(c, Key::Positive, what == "pos");
        box->setKey(c, Key::Stop, false);
        box->setKey(c, Key::Fast, fast);
    } else if (what == "stop") {
        box->setKey(c, Key::Negative, false);
        box->setKey(c, Key::Positive, false);
        // setKey returns false when the channel has no such key. By then Negative and Positive are
        // already released.
        if (!box->setKey(c, Key::Stop, true))
            return error("channel " + w[1] + " has no stop key");
    } else if (what == "fast") {
        box->setKey(c, Key::Fast, true);
    } else {
        return error("unknown key " + what);
    }
    return "ok" + box->describe();
}

std::string keysCommand(Instrument& instrument, const std::vector<std::string>& w) {
    ManualBox* box = manualBox(instrument);
    if (!box)
        return error("no manual box in the chain");
    // The text must be exactly eight characters that parse as hex with no sign, so "+1234567" is
    // refused even though it might parse.
    if (w.size() != 2 || w[1].size() != 8 || !parseHex(w[1]) || w[1][0] == '-' || w[1][0] == '+')
        return error("usage: keys <8 hex digits K0K1K2K3>");
    std::array<std::uint8_t, 4> keys{};
    // Each pair of hex digits becomes one key byte: "01020304" gives {0x01, 0x02, 0x03, 0x04}.
    for (std::size_t i = 0; i < 4; ++i)
        keys[i] = std::uint8_t(scanHex(std::string_view(w[1]).substr(2 * i, 2)));
    box->setKeyBytes(keys);
    return "ok" + box->describe();
}

std::string faultCommand(Instrument& instrument, const std::vector<std::string>& w) {
    Faults& faults = instrument.faults();
    if (w.size() == 2 && w[1] == "clear") {
        faults.clear();
        return "ok";
    }
    // The kind is overwritten by faultKindFromName. Line, address and count keep the Fault
    // defaults unless the words set them.
    Fault f{FaultKind::Silence};
    if (w.size() < 2 || w.size() > 4 || !faultKindFromName(w[1], f.kind))
        return error("usage: fault silence|wrong-address|flood|at-in-text|cut-short "
                     "[bus|pump|circulator|<address>] [count], or fault clear");
    if (w.size() >= 3) {
        if (w[2] == "pump")
            f.line = FaultLine::Pump;
        else if (w[2] == "circulator")
            f.line = FaultLine::Circulator;
        else if (w[2] != "bus") {
            // A word other than a line name must be a bus address. The fault then stays on the bus
            // line and targets that one address.
            const auto a = parseAddress(w[2]);
            if (!a)
                return error("no line or bus address " + w[2]);
            f.address = *a;
        }
    }
    if (w.size() == 4) {
        // A count of 0 is accepted; the header describes it as lasting until cleared.
        const auto n = parseWhole(w[3], 0, kMostInt);
        if (!n)
            return error("count " + w[3] + " is not a whole number");
        f.remaining = *n;
    }
    // Wrong-address and at-in-text only make sense inside a bus reply, so they are refused on the
    // pump and circulator lines.
    if (f.line != FaultLine::Bus &&
        (f.kind == FaultKind::WrongAddress || f.kind == FaultKind::AtInText))
        return error(std::string(faultKindName(f.kind)) + " is a fault of the bus");
    faults.add(f);
    return "ok" + faults.describe();
}

} // namespace

std::string ControlCommands::execute(const std::string& line) {
    // Catching up first means every state read, key press or fault applies at the clock's current
    // time.
    instrument_.advanceTo(clock_.now_s());
    const std::vector<std::string> w = words(line);
    if (w.empty())
        return error("empty command");
    const std::string& command = w[0];

    if (command == "ping")
        return "ok";
    if (command == "quit") {
        quit_ = true;
        return "ok";
    }
    if (command == "time")
        return "ok time=" + formatG(instrument_.now(), 12);
    if (command == "advance") {
        // advance takes exactly one finite number from 0 to 86400 seconds.
        const auto s = w.size() == 2 ? parseFinite(w[1]) : std::nullopt;
        if (!s || *s < 0 || *s > kLongestAdvance_s)
            return error("usage: advance <seconds>, 0 to 86400");
        clock_.advance(*s);
        // The instrument runs up to the new clock time before the reply, so "time" reports the
        // moved clock.
        instrument_.advanceTo(clock_.now_s());
        return "ok time=" + formatG(instrument_.now(), 12);
    }
    if (command == "devices") {
        std::string list = "ok";
        for (const auto& d : instrument_.chain())
            list += " " + hexUnsigned(unsigned(d->address()));
        return list;
    }
    if (command == "state") {
        if (w.size() == 2 && w[1] == "pump")
            return "ok" + instrument_.pump().describe();
        if (w.size() == 2 && w[1] == "circulator")
            return "ok" + instrument_.circulator().describe();
        if (w.size() == 3 && w[1] == "trough") {
            const auto n = parseWhole(w[2], 0, kMostInt);
            // A trough number that parses but names no trough gives a null pointer and the "no
            // trough" error.
            const Trough* t = n ? instrument_.trough(*n) : nullptr;
            return t ? "ok trough=" + w[2] + t->describe() : error("no trough " + w[2]);
        }
        // With any word count other than two, this falls through to the usage error.
        const auto a = w.size() == 2 ? parseAddress(w[1]) : std::nullopt;
        if (!a)
            return error("usage: state <address>|pump|circulator|trough <n>");
        const BusDevice* d = instrument_.deviceAt(*a);
        return d ? deviceState(instrument_, *d) : error("no device at " + w[1]);
    }
    if (command == "key")
        return keyCommand(instrument_, w);
    if (command == "keys")
        return keysCommand(instrument_, w);
    if (command == "spread") {
        const auto n = w.size() == 3 ? parseWhole(w[1], 0, kMostInt) : std::nullopt;
        const auto molecules = w.size() == 3 ? parseFinite(w[2]) : std::nullopt;
        Trough* t = n ? instrument_.trough(*n) : nullptr;
        // One usage error covers a wrong word count, an unknown trough and a negative or
        // unparsable molecule count.
        if (!t || !molecules || *molecules < 0)
            return error("usage: spread <trough> <molecules>, on a trough of the chain");
        t->spread(*molecules);
        return "ok trough=" + w[1] + t->describe();
    }
    if (command == "input") {
        const auto a = w.size() == 3 ? parseAddress(w[1]) : std::nullopt;
        const auto v = w.size() == 3 ? parseFinite(w[2]) : std::nullopt;
        if (!a || !v)
            return error("usage: input <address> <value>");
        BusDevice* d = instrument_.deviceAt(*a);
        if (!d)
            return error("no device at " + w[1]);
        // setInput returns false for devices that have no settable quantity.
        if (!d->setInput(*v))
            return error(std::string(d->type().name) + " has no input");
        return deviceState(instrument_, *d);
    }
    if (command == "circulator") {
        if (w.size() != 2 || (w[1] != "remote" && w[1] != "local"))
            return error("usage: circulator remote|local");
        instrument_.circulator().setRemote(w[1] == "remote");
        return "ok" + instrument_.circulator().describe();
    }
    if (command == "fault")
        return faultCommand(instrument_, w);
    if (command == "faults")
        return "ok" + instrument_.faults().describe();
    return error("unknown command " + command);
}

} // namespace qdx::sim
