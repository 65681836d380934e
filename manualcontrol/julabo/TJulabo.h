#pragma once
// The Julabo circulator as the manual-control program speaks to it: status (2 or 3 = remote
// control, 3 = running), start and stop, set point and bath temperature. Open refuses a
// circulator that does not answer or is not in remote mode, with a message saying why; the
// commands of an open circulator throw std::runtime_error with the system's texts.

#include "manualcontrol/julabo/JulaboComIo.h"

#include <memory>
#include <optional>
#include <string>

namespace qdx::julabo {

// The current user's integer value under "\SOFTWARE\Qdx\Orvel\1.0": the circulator's COM port.
inline constexpr const char* kJulaboComPortValue = "JulaboComPort";

class TJulabo {
public:
    static constexpr int kNoStatus = -100;

    TJulabo() = default;
    // Closes the circulator.
    ~TJulabo();
    TJulabo(const TJulabo&) = delete;
    TJulabo& operator=(const TJulabo&) = delete;

    // "status": true with status() and reply() when the reply starts with a number.
    bool QueryStatus();
    // Opens port "COM<n>", or without a name the port of the registry's "JulaboComPort" (none
    // or 0: false, nothing changed). The second and third status query run in fast mode.
    bool Open(std::optional<std::string> portName = std::nullopt);
    // One last status query, and the port goes.
    bool Close();
    // Starts or stops the circulator; nothing is sent when it already is so.
    void SetRunning(bool on);
    bool IsRunning();
    // "out_sp_00" with "%.1f" of value.
    void SetSetPoint(double value);
    // Channel's set point ('s') or bath temperature ('v'); false with message() on a bad reply.
    bool ReadValue(int channel, char kind, double& value);
    double BathTemperature();

    int status() const { return status_; }
    const std::string& reply() const { return reply_; }
    bool failed() const { return failed_; }
    const std::string& message() const { return message_; }
    bool isOpen() const { return open_; }
    // The open port, or null.
    JulaboComIo* port() const { return port_.get(); }

private:
    static std::optional<int> registryPort();
    void requireOpen(const char* text) const;
    bool queryUntilAnswered();
    bool refuse(std::string message);

    int status_ = kNoStatus;
    std::string reply_;
    bool failed_ = false;
    std::string message_;
    bool open_ = false;
    std::unique_ptr<JulaboComIo> port_;
};

} // namespace qdx::julabo
