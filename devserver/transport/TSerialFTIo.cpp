#include "devserver/transport/TSerialFTIo.h"

#include "devlink/LinkError.h"

namespace qdx {

namespace {
constexpr int kLatency_ms = 2;
} // namespace

TSerialFTIo::TSerialFTIo(OpenBy by, const std::string& text, const ExchangeTimings& timings)
    : timings_(timings) {
    const int opened = by == OpenBy::Description ? device_.openByDescription(text)
                                                 : device_.openBySerialNumber(text);
    if (opened != 0) {
        error_ = devlink::leNoPort;
        return;
    }
    error_ = Configure();
    open_ = error_ == 0;
    if (!open_)
        device_.close();
}

int TSerialFTIo::Configure() {
    if (const int err = device_.setLatencyTimer(kLatency_ms))
        return err;
    if (const int err = device_.configure(kLine9600_8N1))
        return err;
    if (const int err = device_.setRts(false))
        return err;
    return device_.setDtr(false);
}

int TSerialFTIo::Transact(std::span<const std::uint8_t> frame, std::span<std::uint8_t> reply,
                          int& replyLength) {
    replyLength = 0;
    if (!open_)
        return error_ = devlink::leClosedPort;
    return error_ = runExchange(*this, timings_, frame, reply, replyLength);
}

void TSerialFTIo::purgeLine() {
    device_.purge();
}

bool TSerialFTIo::writeLine(std::span<const std::uint8_t> bytes) {
    return device_.write(bytes.data(), bytes.size()) == 0;
}

int TSerialFTIo::setLineDtr(bool raised) {
    return device_.setDtr(raised);
}

bool TSerialFTIo::readLineByte(std::uint8_t& byte) {
    return device_.read(&byte, 1, timings_.readInterval_ms, timings_.readTotal_ms).count == 1;
}

} // namespace qdx
