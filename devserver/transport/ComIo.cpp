#include "devserver/transport/ComIo.h"

#include "devlink/LinkError.h"
#include "devserver/transport/BusLog.h"
#include "devserver/transport/DebugCounters.h"
#include "platform/clock/Clock.h"

#include <chrono>
#include <thread>

namespace qdx::transport {

namespace {

// The chain listens for a frame after a 0xFA wake-up byte and a 0x00 byte sent while DTR is up.
constexpr std::uint8_t kWakeUp = 0xFA;
constexpr std::uint8_t kFrameStart = 0x00;
// The chain's last device ends every reply with it.
constexpr std::uint8_t kReplyEnd = '@';
// What a client is told when its port's line failed before the chain answered.
constexpr std::int32_t kWriteFault = 29;

int handshakeAndFrame(ExchangeLine& line, const ExchangeTimings& timings,
                      std::span<const std::uint8_t> frame) {
    line.purgeLine();
    if (!line.writeLine({&kWakeUp, 1}))
        throw TransportError::writeFailed();
    line.drainLine();
    std::this_thread::sleep_for(std::chrono::milliseconds(timings.preamblePause_ms));
    if (const int err = line.setLineDtr(true))
        return err;
    if (!line.writeLine({&kFrameStart, 1})) {
        line.setLineDtr(false);
        throw TransportError::writeFailed();
    }
    line.drainLine();
    if (const int err = line.setLineDtr(false))
        return err;
    if (!line.writeLine(frame))
        throw TransportError::writeFailed();
    // The reply's wait starts once the frame has left; a cut wait leaves it written whole.
    line.drainLine();
    return 0;
}

// Byte by byte, since a reply ends at the LAST device's "@" and read boundaries mean nothing
// on a serial line.
int readReply(ExchangeLine& line, const ExchangeTimings& timings, std::span<std::uint8_t> reply,
              int& replyLength, const ReplyCut& cut) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timings.replyTimeout_ms);
    for (;;) {
        if (cut())
            return devlink::leSerialTimeout;
        if (Steady::now() >= deadline) {
            BusLog::logSerialTimeout();
            DebugCounters::instance().addTimeout();
            return devlink::leSerialTimeout;
        }
        if (replyLength >= int(reply.size()))
            throw TransportError::replyOverflow();
        std::uint8_t byte = 0;
        if (!line.readLineByte(byte))
            continue;
        reply[std::size_t(replyLength++)] = byte;
        if (byte == kReplyEnd)
            return 0;
    }
}

} // namespace

TransportError TransportError::writeFailed() {
    return TransportError(kUsbWriteText, kWriteFault);
}

TransportError TransportError::replyOverflow() {
    return TransportError(kReadBufferExceededText, devlink::leReceiverOverflow);
}

bool TransportError::overflowed() const {
    return code_ == devlink::leReceiverOverflow;
}

int runExchange(ExchangeLine& line, bool open, const ExchangeTimings& timings,
                std::span<const std::uint8_t> frame, std::span<std::uint8_t> reply,
                int& replyLength, const ReplyCut& cut) {
    replyLength = 0;
    if (!open)
        return devlink::leClosedPort;
    DebugCounters& counters = DebugCounters::instance();
    int result = 0;
    try {
        result = handshakeAndFrame(line, timings, frame);
        if (result == 0)
            result = readReply(line, timings, reply, replyLength, cut);
    } catch (const TransportError&) {
        counters.exchangeFailed();
        throw;
    }
    if (result == 0)
        counters.exchangeSucceeded(Clock::instance().monotonicMs());
    else
        counters.exchangeFailed();
    return result;
}

} // namespace qdx::transport
