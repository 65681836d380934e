// Feeds arbitrary bytes to the sequence compiler and runs what compiles for a bounded number
// of steps. Besides crashes, hangs and leaks it traps on broken promises: a failed compile
// reports exactly one "line:" text, a compiled one none, and the engine never reports an
// internal inconsistency.

#include "lbcontrol/listcompiler/MiniTree.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int messages = 0;
    bool wellFormed = true;
    auto parser = qdx::listcompiler::compileSequenceText(text, [&](const std::string& message) {
        ++messages;
        wellFormed = wellFormed && message.rfind("line:", 0) == 0;
    });
    if (!parser) {
        if (messages != 1 || !wellFormed) {
            __builtin_trap();
        }
        return 0;
    }
    if (messages != 0) {
        __builtin_trap();
    }
    parser->engine().setStepBudget(10000);
    qdx::listcompiler::TMiniResult record;
    for (int run = 0; run < 2; ++run) {
        parser->Rewind();
        try {
            for (int n = 0; n < 16 && parser->NextRecord(&record); ++n) {
            }
        } catch (const qdx::listcompiler::SequenceError& e) {
            std::string_view message = e.what();
            if (message.find("Internal error") != std::string_view::npos ||
                message.find(" line:") == std::string_view::npos) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
