/*
 * Builds a ChainLayout from chain-file text, taken either from a built-in preset or from a file on
 * disk. parseChain reads the text line by line: it cuts everything after "#" and a trailing CR,
 * splits the rest into words with splitWords, and hands each declaration to readLine. readLine
 * checks the device address or trough number, rejects duplicates and collects key=value options
 * through readOptions. The first bad line stops parsing and puts its line number in the error.
 * loadChain tries the preset names before treating its argument as a path.
 */
#include "sim/Chain.h"

#include "sim/DeviceTypes.h"
#include "sim/WireText.h"

#include <fstream>
#include <map>
#include <sstream>

namespace qdx::sim {

namespace {

// The full instrument: two troughs with balance, barrier and dipper each, a BAM lift, the
// alternate head and every auxiliary device the programs handle.
constexpr std::string_view kDefault = R"(# default: the full instrument
device 90
device 91
device A0
device A1
device A8
device A9
device AA model="Stepping lift" travel_mm=-25:25 speed_mm_min=60
device E0
device C0
device 98
device 9C
device C1
device AC
device A4
device B0
device 80
device 81
device F0
trough 0 barrier=A0 balance=90 dipper=A8 area_mm2=24300 width_mm=75 symmetric=1 molecules=2e16
trough 1 barrier=A1 balance=91 dipper=A9 area_mm2=24300 width_mm=75 symmetric=1 molecules=2e16
)";

constexpr std::string_view kSingleTrough = R"(# single-trough: one trough with its dipper
device 90
device A0
device A8
device C4
device 98
device 80
device F0
trough 0 barrier=A0 balance=90 dipper=A8 area_mm2=24300 width_mm=75 symmetric=1 molecules=2e16
)";

constexpr std::string_view kNoTrough = R"(# no-trough: a balance and a dipper but no barrier
device 90
device A8
device 98
device 9C
device 80
device F0
trough 0 balance=90 dipper=A8 area_mm2=24300 width_mm=75 symmetric=1 molecules=0
)";

struct Preset {
    std::string_view name;
    std::string_view text;
};

// presetChainText looks names up in this order and presetNames lists them in the same order.
constexpr Preset kPresets[] = {
    {"default", kDefault}, {"single-trough", kSingleTrough}, {"no-trough", kNoTrough}};

// Splits a line into words; a double-quoted part keeps its blanks (quotes removed).
bool splitWords(std::string_view line, std::vector<std::string>& words) {
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return !quoted;
}

bool readOptions(const std::vector<std::string>& words, std::size_t from, Options& options,
                 std::string& error) {
    std::map<std::string, std::string> values;
    for (std::size_t i = from; i < words.size(); ++i) {
        const auto eq = words[i].find('=');
        // A word starting with "=" has an empty key and is refused, while "speed=" is accepted
        // with an empty value.
        if (eq == std::string::npos || eq == 0) {
            error = "expected key=value, found " + words[i];
            return false;
        }
        if (!values.emplace(words[i].substr(0, eq), words[i].substr(eq + 1)).second) {
            error = "option " + words[i].substr(0, eq) + " given twice";
            return false;
        }
    }
    // The options are replaced only after every word has parsed, so a failing line leaves them
    // untouched.
    options = Options(std::move(values));
    return true;
}

bool readLine(const std::vector<std::string>& words, ChainLayout& chain, std::string& error) {
    // Both kinds of declaration need a keyword followed by an address or a number.
    if (words.size() < 2) {
        error = "incomplete declaration";
        return false;
    }
    if (words[0] == "device") {
        DeviceEntry d;
        const auto a = parseAddress(words[1]);
        // Any word parseAddress refuses is rejected, and so is any address above
        // kLastSearchAddress.
        if (!a || *a > kLastSearchAddress) {
            error = "device address " + words[1] + " is not one the bus master searches (80-F3)";
            return false;
        }
        d.address = *a;
        // Devices keep their declaration order, which becomes chain order, so duplicates are found
        // by a linear scan.
        for (const DeviceEntry& other : chain.devices)
            if (other.address == d.address) {
                error = "device " + words[1] + " declared twice";
                return false;
            }
        if (!readOptions(words, 2, d.options, error))
            return false;
        chain.devices.push_back(std::move(d));
        return true;
    }
    if (words[0] == "trough") {
        TroughEntry t;
        const auto n = parseDecimal(words[1]);
        if (!n || (*n != 0 && *n != 1)) {
            error = "trough number " + words[1] + " is not 0 or 1";
            return false;
        }
        t.index = int(*n);
        // This checks only for duplicate trough numbers; the devices a trough names are not looked
        // up here.
        for (const TroughEntry& other : chain.troughs)
            if (other.index == t.index) {
                error = "trough " + words[1] + " declared twice";
                return false;
            }
        if (!readOptions(words, 2, t.options, error))
            return false;
        chain.troughs.push_back(std::move(t));
        return true;
    }
    error = "unknown declaration " + words[0];
    return false;
}

} // namespace

std::optional<ChainLayout> parseChain(std::string_view text, std::string& error) {
    ChainLayout chain;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read, and a trailing newline adds no extra empty
        // line: "a\nb" gives two lines and "a\n" gives one.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The comment is cut before quotes are seen, so a "#" ends the line even inside a quoted
        // value.
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::vector<std::string> words;
        if (!splitWords(line, words)) {
            error = "line " + std::to_string(lineNo) + ": unbalanced quote";
            return std::nullopt;
        }
        // Blank and comment-only lines are skipped but still counted, so error line numbers match
        // the file.
        if (words.empty())
            continue;
        std::string why;
        if (!readLine(words, chain, why)) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return std::nullopt;
        }
    }
    // A layout needs at least one device; troughs alone are refused.
    if (chain.devices.empty()) {
        error = "the chain has no device";
        return std::nullopt;
    }
    return chain;
}

std::string_view presetChainText(std::string_view name) {
    for (const Preset& p : kPresets)
        if (p.name == name)
            return p.text;
    return {};
}

std::vector<std::string> presetNames() {
    std::vector<std::string> names;
    for (const Preset& p : kPresets)
        names.emplace_back(p.name);
    return names;
}

std::optional<ChainLayout> loadChain(const std::string& nameOrPath, std::string& error) {
    // An empty text means the name is not a preset, so a file whose name matches a preset cannot
    // be loaded by that bare name.
    if (const std::string_view preset = presetChainText(nameOrPath); !preset.empty())
        return parseChain(preset, error);
    // Reading in binary keeps the CR of CRLF files, which parseChain then removes.
    std::ifstream file(nameOrPath, std::ios::binary);
    if (!file) {
        error = "no preset and no chain file named " + nameOrPath;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string why;
    auto chain = parseChain(text.str(), why);
    if (!chain)
        error = nameOrPath + ": " + why;
    return chain;
}

} // namespace qdx::sim
