#pragma once
// What the simulated instrument is made of: its chain of bus devices in chain order and the
// troughs that tie barriers, balances and dippers together. Written as a chain file, one
// declaration a line:
//
//   # comment
//   device A0 speed_mm_min=200 travel_mm=0:150
//   trough 0 barrier=A0 balance=90 dipper=A8 area_mm2=24300 width_mm=75 molecules=2e16
//
// Values with blanks go in double quotes (model="Adda 3916"). The presets are chain files too.

#include "sim/Options.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::sim {

struct DeviceEntry {
    int address = 0;
    Options options;
};

struct TroughEntry {
    int index = 0;
    Options options;
};

struct ChainLayout {
    std::vector<DeviceEntry> devices; // chain order
    std::vector<TroughEntry> troughs;
};

// Reads a chain file's text; nullopt with the line and reason in error.
std::optional<ChainLayout> parseChain(std::string_view text, std::string& error);

// The text of a named preset ("default", "single-trough", "no-trough"); empty when unknown.
std::string_view presetChainText(std::string_view name);
std::vector<std::string> presetNames();

// A preset by name, or else a chain file by path.
std::optional<ChainLayout> loadChain(const std::string& nameOrPath, std::string& error);

} // namespace qdx::sim
