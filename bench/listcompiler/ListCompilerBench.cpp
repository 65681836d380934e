// The sequence compiler on a long programme: 10,000 lines, about 72,000 instructions and 6,000
// records. Each sample runs in a fresh child process, as the editor's first listing or the
// automatic mode's first compile does, so the memory the compile takes is new to the process
// (goal: compile <= 10 ms). Reading the file is the floor beside it. The same steps repeated in
// one process follow, with the allocator's defaults (it hands the freed memory back) and with
// the allocator keeping it, which leaves the compile's work without first touches of memory.
// Run: build/bench-bin/bench_listcompiler [samples, default 15]

#include "lbcontrol/listcompiler/MiniTree.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace qdx::listcompiler;

namespace {

// Processor time of the process: on a shared machine the wall clock also counts the time the
// process waited for a processor, which says nothing about the code.
struct ProcessClock {
    using duration = std::chrono::microseconds;
    using time_point = std::chrono::time_point<ProcessClock>;
    static time_point now() {
        return time_point(duration(std::clock() * (1'000'000 / CLOCKS_PER_SEC)));
    }
};
using Steady = ProcessClock;

constexpr int kLines = 10'000;
constexpr double kGoalCompile_ms = 10.0;

// Five lines a layer: a speed, three lists and a counter.
std::string generatedProgramme() {
    std::string text;
    for (int line = 0; line < kLines; line += 5) {
        text += "speed = 5 + n / 4\n";
        for (int list = 0; list < 3; ++list)
            text += "{ 1 (speed * 2) 5 2 speed }\n";
        text += "n++\n";
    }
    return text;
}

int microseconds(Steady::time_point from, Steady::time_point to) {
    return int(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

// The steps of one sample, in microseconds.
struct Sample {
    int read = 0;
    int compile = 0;
    int run = 0;
    int free = 0;
    int compileFaults = 0; // pages the compile touched first
};

// Minor page faults so far: each is a page of memory the process touches for the first time,
// which costs a few microseconds on a virtual machine.
int pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int(usage.ru_minflt);
}

int readFile(const std::string& path) {
    const auto start = Steady::now();
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    const auto end = Steady::now();
    return text.size() > 0 ? microseconds(start, end) : -1;
}

// Compile, yield every record, free; the record count is checked so nothing is skipped.
Sample compileRunFree(const std::string& path, std::size_t& records, std::size_t& code) {
    Sample s;
    const int faults = pageFaults();
    const auto t0 = Steady::now();
    auto parser = CompileSequenceFile(path, {});
    const auto t1 = Steady::now();
    s.compileFaults = pageFaults() - faults;
    TMiniResult record;
    records = 0;
    while (parser && parser->NextRecord(&record))
        ++records;
    const auto t2 = Steady::now();
    code = parser ? parser->engine().codeSize() : 0;
    parser.reset();
    const auto t3 = Steady::now();
    s.compile = microseconds(t0, t1);
    s.run = microseconds(t1, t2);
    s.free = microseconds(t2, t3);
    return s;
}

// The values a fresh child process measured and sent.
std::vector<int> inChild(const std::function<std::vector<int>()>& measure, std::size_t count) {
    qdx::test::Beacon beacon;
    qdx::test::ForkedChild child([&] {
        for (const int value : measure())
            beacon.send(value);
        return 0;
    });
    std::vector<int> values;
    while (values.size() < count)
        values.push_back(beacon.receive(std::chrono::seconds(30)).value_or(-1));
    child.wait();
    return values;
}

Sample freshSample(const std::string& path) {
    Sample s;
    s.read = inChild([&] { return std::vector<int>{readFile(path)}; }, 1).front();
    const auto steps = inChild(
        [&] {
            std::size_t records = 0, code = 0;
            const Sample c = compileRunFree(path, records, code);
            return std::vector<int>{c.compile, c.run, c.free, c.compileFaults};
        },
        4);
    s.compile = steps[0];
    s.run = steps[1];
    s.free = steps[2];
    s.compileFaults = steps[3];
    return s;
}

int median(const std::vector<Sample>& samples, int Sample::*field) {
    std::vector<int> values;
    for (const Sample& s : samples)
        values.push_back(s.*field);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void print(const char* title, const std::vector<Sample>& samples) {
    std::printf("%-22s %8.2f %10.2f %8.2f %8.2f %14d\n", title,
                median(samples, &Sample::read) / 1000.0, median(samples, &Sample::compile) / 1000.0,
                median(samples, &Sample::run) / 1000.0, median(samples, &Sample::free) / 1000.0,
                median(samples, &Sample::compileFaults));
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    qdx::test::TestEnvironment environment;
    const std::string path = (qdx::test::scratchDir("bench") / "long.seq").string();
    const std::string text = generatedProgramme();
    std::ofstream(path, std::ios::binary) << text;

    std::size_t records = 0, code = 0;
    compileRunFree(path, records, code);
    std::printf("programme: %d lines, %zu bytes, %zu instructions, %zu records\n", kLines,
                text.size(), code, records);
    std::printf("medians of %d samples, processor ms (faults: pages)\n", count);
    std::printf("%-22s %8s %10s %8s %8s %14s\n", "", "read", "compile", "run", "free",
                "compile faults");

    std::vector<Sample> fresh;
    for (int i = 0; i < count; ++i)
        fresh.push_back(freshSample(path));
    print("fresh process", fresh);

    const auto repeated = [&] {
        std::vector<Sample> samples;
        for (int i = 0; i < count; ++i) {
            Sample s = compileRunFree(path, records, code);
            s.read = readFile(path);
            samples.push_back(s);
        }
        return samples;
    };
    const std::vector<Sample> returned = repeated();
    print("repeated in a process", returned);
    // The allocator then neither hands large blocks back nor trims its heap: what is left is
    // the compile's own work, without first touches.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    compileRunFree(path, records, code);
    const std::vector<Sample> kept = repeated();
    print("repeated, memory kept", kept);
    const int faults = median(returned, &Sample::compileFaults);
    const double perPage_us =
        faults > 0
            ? (median(returned, &Sample::compile) - median(kept, &Sample::compile)) / double(faults)
            : 0.0;
    std::printf("goal: compile <= %.0f ms (floor: reading the file); a page touched first costs "
                "about %.1f us here\n",
                kGoalCompile_ms, perPage_us);
    return 0;
}
