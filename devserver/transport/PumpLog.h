#pragma once
// The external dispenser's log "0ISMLOG$.TXT": every command sent to the pump and what came
// back, with the tick count, kept only when the operator has created the file in the working
// folder and it is still small.

#include "devserver/transport/LogFile.h"

#include <QString>

#include <cstdint>
#include <string_view>

namespace qdx::transport {

class PumpLog {
public:
    static constexpr const char* kFileName = "0ISMLOG$.TXT";
    static constexpr std::int64_t kMaxSizeAtOpen = 3'000'000;

    // Appends to the file when it exists in folder (empty: the working folder) and holds at
    // most kMaxSizeAtOpen bytes, starting with the heading.
    explicit PumpLog(const QString& folder = {});

    bool isOpen() const { return file_.isOpen(); }

    // Line ends of the texts are left out, so that each exchange gives two lines.
    void sending(std::string_view command);
    void received(std::string_view reply);
    void failed(std::int32_t status);

private:
    void line(const char* what, std::string_view text);

    LogFile file_;
};

} // namespace qdx::transport
