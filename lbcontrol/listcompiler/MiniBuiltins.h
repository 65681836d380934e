#pragma once
// The ten builtin functions of the sequence language, found by their lower-case names.

#include "lbcontrol/listcompiler/TMiniEngine.h"

#include <string_view>

namespace qdx::listcompiler {

// The builtin of that exact name, or nullptr ("Log" is no builtin).
MiniFunc findBuiltin(std::string_view name);

} // namespace qdx::listcompiler
