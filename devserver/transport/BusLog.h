#pragma once
// The bus log "0QDXLOG$.TXT" of one bus master: a trace of every exchange and of the bus start,
// kept only when the operator has created the file in the working folder and it is still small.
// The first bus master to open while none is registered also receives every port's serial
// time-out lines, until it is freed.

#include "devserver/transport/LogFile.h"

#include <QString>

#include <cstdint>
#include <span>
#include <string>

namespace qdx::transport {

class BusLog {
public:
    static constexpr const char* kFileName = "0QDXLOG$.TXT";
    static constexpr std::int64_t kMaxSizeAtOpen = 5'000'000;

    // Appends to the file when it exists in folder (empty: the working folder) and holds at
    // most kMaxSizeAtOpen bytes, starting with the port's heading.
    explicit BusLog(const QString& portName, const QString& folder = {});
    // Ends the file with the termination line.
    ~BusLog();
    BusLog(const BusLog&) = delete;
    BusLog& operator=(const BusLog&) = delete;

    bool isOpen() const { return file_.isOpen(); }

    // One exchange: the frame and the reply split into their device parts.
    void LogExchange(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> reply);
    // A bus-start message with the devices found so far and a dump of the last reply.
    void LogText(int deviceCount, const std::string& message, std::span<const std::uint8_t> reply);

    // "\n*** SERIAL TIMEOUT after:" into the registered bus master's log.
    static void logSerialTimeout();

    // ctime's local date and time, then " (<tick count> ticks)".
    static std::string timeText();

private:
    LogFile file_;
    int run_ = 0;
};

} // namespace qdx::transport
