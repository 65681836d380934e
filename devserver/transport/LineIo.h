#pragma once
// What the two bus transports share: a line of one kind (a serial port, an FTDI chip) opened
// once, the last error, the exchange's timings, and the line operations the exchange needs.
// Both kinds of line offer purge, write, setDtr and a timed read; drain where the line has one.

#include "devserver/transport/ComIo.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>

namespace qdx::transport {

template <typename Line> class LineIo : public ComIo, private ExchangeLine {
public:
    bool IsOpen() const override { return open_; }
    int Transact(std::span<const std::uint8_t> frame, std::span<std::uint8_t> reply,
                 int& replyLength) override {
        return error_ = runExchange(*this, open_, timings_, frame, reply, replyLength,
                                    [this] { return replyCut(); });
    }
    int Error() const override { return error_; }
    void discardStale() override {
        using Steady = std::chrono::steady_clock;
        const auto givenUp = Steady::now() + std::chrono::milliseconds(kStaleDiscardMost_ms);
        std::array<std::uint8_t, 64> dropped{};
        const int quiet = timings_.staleQuiet_ms;
        while (Steady::now() < givenUp &&
               line_.read(dropped.data(), dropped.size(), quiet, quiet).count > 0) {
        }
        line_.purge();
    }

protected:
    explicit LineIo(const ExchangeTimings& timings) : timings_(timings) {}

    // The last step of a transport's constructor: with the line opened (openError 0) the
    // settings; the line is closed again when either failed.
    void finishOpen(int openError) {
        error_ = openError != 0 ? openError : Configure();
        open_ = error_ == 0;
        if (!open_)
            line_.close();
    }

    Line line_;

private:
    void purgeLine() override { line_.purge(); }
    bool writeLine(std::span<const std::uint8_t> bytes) override {
        return line_.write(bytes.data(), bytes.size()) == 0;
    }
    void drainLine() override {
        // A failure here shows in the next write.
        if constexpr (requires(Line & line) { line.drain(); })
            line_.drain();
    }
    int setLineDtr(bool raised) override { return line_.setDtr(raised); }
    bool readLineByte(std::uint8_t& byte) override {
        return line_.read(&byte, 1, timings_.readInterval_ms, timings_.readTotal_ms).count == 1;
    }

    ExchangeTimings timings_;
    bool open_ = false;
    int error_ = 0;
};

} // namespace qdx::transport
