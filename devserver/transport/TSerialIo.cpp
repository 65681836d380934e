#include "devserver/transport/TSerialIo.h"

#include "devlink/LinkError.h"
#include "platform/ipc/WinError.h"
#include "platform/serial/PortMap.h"

#include <QFile>

namespace qdx {

namespace {

int openPort(SerialLine& port, const QString& portName, std::unique_ptr<LineControl> lines) {
    const auto n = comPortNumber(portName);
    if (!n)
        return ipc::kErrorFileNotFound;
    return port.open(QFile::encodeName(serialPortPath(*n)).toStdString(), std::move(lines));
}

} // namespace

TSerialIo::TSerialIo(const QString& portName, const ExchangeTimings& timings,
                     std::unique_ptr<LineControl> lines)
    : timings_(timings) {
    error_ = openPort(port_, portName, std::move(lines));
    if (error_ == 0)
        error_ = Configure();
    open_ = error_ == 0;
    if (!open_)
        port_.close();
}

int TSerialIo::Configure() {
    // The event character ("@") of the Windows port has no use here: replies are read byte
    // by byte. RTS stays low, DTR is raised only around the frame-start byte.
    if (const int err = port_.configure(kLine9600_8N1))
        return err;
    if (const int err = port_.setRts(false))
        return err;
    return port_.setDtr(false);
}

int TSerialIo::Transact(std::span<const std::uint8_t> frame, std::span<std::uint8_t> reply,
                        int& replyLength) {
    replyLength = 0;
    if (!open_)
        return error_ = devlink::leClosedPort;
    return error_ = runExchange(*this, timings_, frame, reply, replyLength);
}

void TSerialIo::purgeLine() {
    port_.purge();
}

bool TSerialIo::writeLine(std::span<const std::uint8_t> bytes) {
    return port_.write(bytes.data(), bytes.size()) == 0;
}

void TSerialIo::drainLine() {
    // A failure here shows in the next write.
    port_.drain();
}

int TSerialIo::setLineDtr(bool raised) {
    return port_.setDtr(raised);
}

bool TSerialIo::readLineByte(std::uint8_t& byte) {
    return port_.read(&byte, 1, timings_.readInterval_ms, timings_.readTotal_ms).count == 1;
}

bool ComPortExists(int n) {
    SerialLine port;
    return port.open(QFile::encodeName(serialPortPath(n)).toStdString()) == 0;
}

} // namespace qdx
