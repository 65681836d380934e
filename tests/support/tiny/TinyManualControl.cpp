// A stand-in for the manual-control program: it appends its name and arguments as a line to
// $QDX_TINY_LOG, runs until it is asked to close (SIGTERM, as the server closes it; at most
// 120 s), then appends "closed" and ends.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t closeAsked = 0;

extern "C" void onClose(int) {
    closeAsked = 1;
}

void log(const std::string& line) {
    if (const char* file = std::getenv("QDX_TINY_LOG"))
        std::ofstream(file, std::ios::app) << line << '\n';
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, onClose);
    std::string line = std::filesystem::path(argv[0]).filename().string();
    for (int i = 1; i < argc; ++i)
        line += std::string(" ") + argv[i];
    log(line);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!closeAsked && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log("closed");
    return 0;
}
