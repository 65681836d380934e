/*
 * Gives every tiny program the same run: if QDX_TINY_LOG names a file, one line with the program's
 * file name and its arguments is appended to it. If QDX_TINY_HOLD names a path, the program then
 * polls every 10 ms until that path exists or 120 s pass. It always returns 0.
 */
#include "tests/support/tiny/TinyMain.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qdx::test {

namespace {

constexpr auto kLongestHold = std::chrono::seconds(120);
constexpr auto kHoldPoll = std::chrono::milliseconds(10);

} // namespace

int runTinyProgram(int argc, char** argv) {
    if (const char* log = std::getenv("QDX_TINY_LOG")) {
        std::ofstream out(log, std::ios::app);
        out << std::filesystem::path(argv[0]).filename().string();
        for (int i = 1; i < argc; ++i)
            out << ' ' << argv[i];
        out << '\n';
    }
    if (const char* hold = std::getenv("QDX_TINY_HOLD")) {
        const auto until = std::chrono::steady_clock::now() + kLongestHold;
        while (!std::filesystem::exists(hold) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(kHoldPoll);
    }
    return 0;
}

} // namespace qdx::test
