#pragma once
// A transport of the instrument bus: the line to the device chain, a serial port or an FTDI
// USB adapter, and the one exchange every bus cycle makes on it.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace qdx::transport {

// The bus master's reply buffer.
inline constexpr int kReplyBufferSize = 512;

// The waits of an exchange. Production uses these values; unit tests shorten them.
struct ExchangeTimings {
    int replyTimeout_ms = 3000; // from the end of the frame to the chain's "@"
    int readTotal_ms = 50;      // one read's longest wait for its first byte
    int readInterval_ms = 20;   // one read's longest gap between bytes
    int preamblePause_ms = 20;  // between the 0xFA byte and the 0x00 byte
    int staleQuiet_ms = 500;    // a quiet line brings no more answers to earlier frames
};

// A line that is never quiet (noise) is taken as it is after this.
inline constexpr int kStaleDiscardMost_ms = 2000;

inline constexpr const char* kUsbWriteText = "USB Write";
inline constexpr const char* kReadBufferExceededText = "Read buffer exceeded.";

// A line that cannot be written, or a reply that overruns its buffer. A line that cannot be
// written ends the port that raised it (as a failed start), never the server; the port's client
// is told its code. An overrun reply is noise on a line that still works: a running port counts
// it as a failed cycle, a bus start fails with it.
class TransportError : public std::runtime_error {
public:
    // kUsbWriteText; the client is told 29, a write fault.
    static TransportError writeFailed();
    // kReadBufferExceededText; the client is told 0x20000002.
    static TransportError replyOverflow();

    std::int32_t code() const { return code_; }
    // The reply overran its buffer (the line itself still works).
    bool overflowed() const;

private:
    TransportError(const char* text, std::int32_t code) : std::runtime_error(text), code_(code) {}

    std::int32_t code_;
};

// How a helper process reaches a bus line once the server has ended: the open line's
// descriptor, which it inherits (a serial port), or the adapter it opens again (an FTDI adapter:
// its USB handle lives in the server's USB library and does not pass to another process).
struct LineHandOver {
    enum class Kind { None, Descriptor, FtdiBySerialNumber, FtdiByDescription };
    Kind kind = Kind::None;
    int descriptor = -1;
    std::string ftdiText; // the adapter's serial number or description

    bool operator==(const LineHandOver&) const = default;
};

// Looked at while an exchange waits for its reply: once it holds, the wait ends at once (the
// frame has been written whole), as if no "@" had come in time. A port that is stopping does
// not wait out a silent chain before its stop frame.
using ReplyCut = std::function<bool()>;

class ComIo {
public:
    virtual ~ComIo() = default;
    virtual bool IsOpen() const = 0;
    // One exchange: the handshake, the frame, and the reply up to the chain's "@" (stored and
    // counted). 0, 0x20000003 when closed, 0x20000001 when no "@" came in time (the bytes read
    // stay in the reply), or the error of a failing DTR change. Throws TransportError.
    virtual int Transact(std::span<const std::uint8_t> frame, std::span<std::uint8_t> reply,
                         int& replyLength) = 0;
    // The last error: why the transport did not open, or the last exchange's result.
    virtual int Error() const = 0;
    // Sets the bus line settings and time-outs and lowers DTR; 0 or the error.
    virtual int Configure() = 0;
    // How a helper reaches this line after the server's end; Kind::None when it cannot.
    virtual LineHandOver handOver() const { return {}; }
    // Every later exchange's reply wait ends once the cut holds.
    virtual void setReplyCut(ReplyCut cut) { cut_ = std::move(cut); }
    // Drops what the line brings until it has been quiet for a while: the answer to another bus
    // master's last frame (a server before this one, or its guard) may still be on its way,
    // and must not be taken for the answer to ours. A played line has nothing stale.
    virtual void discardStale() {}

protected:
    bool replyCut() const { return cut_ && cut_(); }

private:
    ReplyCut cut_;
};

// The line operations the exchange needs from a transport.
class ExchangeLine {
public:
    virtual ~ExchangeLine() = default;
    virtual void purgeLine() = 0;
    virtual bool writeLine(std::span<const std::uint8_t> bytes) = 0;
    // Waits until written bytes have left: a serial port needs it, an FTDI chip does not.
    virtual void drainLine() {}
    virtual int setLineDtr(bool raised) = 0;
    // One byte within one read time-out; false when none came.
    virtual bool readLineByte(std::uint8_t& byte) = 0;
};

// The exchange of both transports, with the time-out line of the bus log and the debug
// counters; 0x20000003 at once when the line is not open. A wait that the cut ends returns
// 0x20000001 without the time-out line.
int runExchange(ExchangeLine& line, bool open, const ExchangeTimings& timings,
                std::span<const std::uint8_t> frame, std::span<std::uint8_t> reply,
                int& replyLength, const ReplyCut& cut);

} // namespace qdx::transport
