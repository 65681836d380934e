#pragma once
// A remote-control client for end-to-end tests: one request at a time over a real socket to the
// program's remote control, its answer read back from the wire.

#include "tests/lblinks/RemoteTestSupport.h"
#include "tests/support/PumpEvents.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <chrono>
#include <cmath>
#include <optional>

namespace qdx::lblinks::testing {

class RemoteClient {
public:
    explicit RemoteClient(quint16 port, std::chrono::milliseconds bound = std::chrono::seconds(60))
        : bound_(bound) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        test::pumpUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; },
                        bound_);
    }
    Answer ask(const QByteArray& request) {
        socket_.write(framed("<LB_packet>" + request + "</LB_packet>"));
        std::optional<Answer> answer;
        test::pumpUntil(
            [&] {
                received_ += socket_.readAll();
                const Unpacked u = UnpackPacket(received_);
                if (u.kind != Unpacked::Kind::Packet)
                    return false;
                answer = readAnswer(received_.left(u.consumed));
                received_.remove(0, u.consumed);
                return true;
            },
            bound_);
        return answer.value_or(Answer{});
    }
    QString state() {
        return ask("<ControlRequest id=\"q\"><QueryBarrierState/></ControlRequest>").text;
    }
    // A data item's value; NaN when the answer has none.
    double value(const char* item) {
        const Answer a = ask("<DataRequest id=\"d\"><" + QByteArray(item) + "/></DataRequest>");
        return a.items.empty() ? std::nan("") : a.items[0].second.toDouble();
    }

private:
    std::chrono::milliseconds bound_;
    QTcpSocket socket_;
    QByteArray received_;
};

} // namespace qdx::lblinks::testing
