#pragma once
// An instrument and its bus responder in the test's own process: frames in, reply bytes out,
// simulated time moving by a fixed tick per frame.

#include "sim/BusResponder.h"
#include "sim/Chain.h"
#include "sim/Instrument.h"
#include "tests/sim/BusMaster.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::test {

std::unique_ptr<sim::Instrument> makeInstrument(std::string_view chainText);
std::string withPreamble(const std::string& frame);
std::string searchFrame();

struct SimHarness {
    explicit SimHarness(std::string_view chainText, double tick_s = 0.1);

    // Feeds the bytes in one go; the replies they completed.
    std::vector<std::string> feed(const std::string& bytes);
    // The reply to one frame (empty when there was none or more than one).
    std::string exchange(const std::vector<FramePart>& parts);
    // Search and LAST, as the server's bus start begins.
    void start();
    // One cycle: WHERE for every device but those given a command; the parsed reply.
    std::vector<ReplyPart> cycle(const std::vector<FramePart>& commands = {});
    ReplyPart cycleFor(int address, const std::vector<FramePart>& commands = {});

    std::unique_ptr<sim::Instrument> instrument;
    double tick_s;
    sim::BusResponder responder;
    std::vector<int> chain;
};

} // namespace qdx::test
