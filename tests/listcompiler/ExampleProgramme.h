#pragma once
// The dipping programme the language is usually shown with; the compiler's and the editor's
// tests both run it (the fuzzer's seed corpus holds the same text).

namespace qdx::test {

inline constexpr const char* kExampleProgramme =
    "// two layers at speed 5, then ten at rising speed\n"
    "speed = 5\n"
    "FOR 2 { { 1 speed 10 2 speed 10 } }\n"
    "FOR i = 1 TO 10 STEP 1 {\n"
    "  { 1 (speed * i) 5 2 (speed * i) 5 }\n"
    "  speed += 0.5\n"
    "}\n";

} // namespace qdx::test
