/*
 * Builds a simulated instrument from chain text and wraps it in a bus responder, so a test can
 * push frame bytes into the same process and get reply bytes back. The responder's callback
 * advances the instrument's clock by tick_s, so each frame moves simulated time by one tick.
 * start() must run before cycle() or cycleFor(), because it fills chain from the search reply and
 * cycle() builds one frame part for each address in chain.
 */
#include "tests/sim/SimHarness.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qdx::test {

// Throws std::invalid_argument with the parser's message when the text does not parse.
std::unique_ptr<sim::Instrument> makeInstrument(std::string_view chainText) {
    std::string error;
    auto chain = sim::parseChain(chainText, error);
    if (!chain)
        throw std::invalid_argument(error);
    return std::make_unique<sim::Instrument>(std::move(*chain), 1, false);
}

std::string withPreamble(const std::string& frame) {
    // The length 2 is given so the NUL second byte stays in the string; a plain literal would end
    // before it.
    return std::string("\xFA\x00", 2) + frame;
}

std::string searchFrame() {
    // Every address from 0x80 to 0xF3 inclusive (116 of them), each with command '0'.
    std::vector<int> all;
    for (int a = 0x80; a <= 0xF3; ++a)
        all.push_back(a);
    return encodeFrame(sameForAll(all, '0'));
}

// instrument is declared before responder, so it is already built when the responder takes
// *instrument.
SimHarness::SimHarness(std::string_view chainText, double tick)
    : instrument(makeInstrument(chainText)), tick_s(tick),
      responder(*instrument, [this] { instrument->advanceTo(instrument->now() + tick_s); }) {}

std::vector<std::string> SimHarness::feed(const std::string& bytes) {
    std::vector<std::string> replies;
    for (const sim::BusReply& r : responder.feed(bytes))
        replies.push_back(r.bytes);
    return replies;
}

std::string SimHarness::exchange(const std::vector<FramePart>& parts) {
    const auto replies = feed(withPreamble(encodeFrame(parts)));
    return replies.size() == 1 ? replies.front() : std::string();
}

void SimHarness::start() {
    chain.clear();
    const auto found = feed(withPreamble(searchFrame()));
    ASSERT_EQ(found.size(), 1u);
    // The search reply is read as two bytes per device, and the first byte of each pair is the
    // address; a 6-byte reply gives three addresses.
    for (std::size_t i = 0; i < found[0].size(); i += 2)
        chain.push_back(static_cast<unsigned char>(found[0][i]));
    std::vector<FramePart> last = sameForAll(chain, '0');
    last.back().command = '1';
    // Two bytes per device plus one: a chain of two devices should give 5.
    ASSERT_EQ(exchange(last).size(), 2 * chain.size() + 1);
}

std::vector<ReplyPart> SimHarness::cycle(const std::vector<FramePart>& commands) {
    std::vector<FramePart> parts;
    for (int a : chain) {
        // Every chain address defaults to WHERE ('7') with no texts. A command for the same
        // address replaces it, and the last match wins; commands for addresses outside chain are
        // ignored.
        FramePart p{a, '7', {}};
        for (const FramePart& c : commands)
            if (c.address == a)
                p = c;
        parts.push_back(p);
    }
    const auto reply = parseReply(exchange(parts), chain);
    return reply ? *reply : std::vector<ReplyPart>{};
}

ReplyPart SimHarness::cycleFor(int address, const std::vector<FramePart>& commands) {
    for (const ReplyPart& p : cycle(commands))
        if (p.address == address)
            return p;
    // A default ReplyPart when the address is absent or the reply did not parse.
    return {};
}

} // namespace qdx::test
