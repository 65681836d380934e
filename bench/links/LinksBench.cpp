// What the links cost the per-sample handler and a remote client:
// - a remote DataRequest's round trip over 127.0.0.1, 10,000 times (goal: median <= 1 ms,
//   p99 <= 5 ms);
// - one reading of the surface-potential meter client against the scripted meter on a
//   private session bus (goal: median <= 2 ms);
// - one SendData of the live values with the broker up and with none listening (goal:
//   <= 0.1 ms).
// Run: build/bench-bin/bench_links

#include "lbcontrol/links/Plimadapter.h"
#include "lbcontrol/links/RemotePacket.h"
#include "lbcontrol/links/TFormLBComm.h"
#include "lbcontrol/links/TFormSender.h"
#include "tests/support/FakeSpmService.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace qdx;
using namespace qdx::lblinks;
using Clock = std::chrono::steady_clock;

namespace {

// Trough 1 as the remote control sees it when idle; data requests never touch it.
class IdleTrough : public RemoteTrough {
public:
    // Each query answers as an idle trough that is neither running nor paused, and each button
    // reports enabled while clicks and presses do nothing, so the server has a trough to hold
    // whose state never changes.
    bool Tr0Running() const override { return false; }
    bool Tr0Paused() const override { return false; }
    int Tr0State() const override { return 0; }
    int Tr0BarrierState() override { return 0; }
    bool isEnabled(Trough1Button) const override { return true; }
    void click(Trough1Button) override {}
    void showPressed(Trough1Button) override {}
    bool setTr0Par(const QString&, double) override { return true; }
};

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the samples by value so sorting leaves the caller's vector alone; it needs at least one
// sample, since it reads back() and indexes from size() - 1.
void report(const char* what, std::vector<double> samples_ms) {
    std::sort(samples_ms.begin(), samples_ms.end());
    // Nearest-lower-rank quantile clamped to the last element: with 10,000 samples, 0.5 picks
    // index 5000 and 0.99 picks index 9900.
    const auto at = [&](double q) {
        return samples_ms[std::min(samples_ms.size() - 1, std::size_t(q * samples_ms.size()))];
    };
    std::printf("%-44s n=%6zu  median %8.4f ms  p99 %8.4f ms  max %8.4f ms\n", what,
                samples_ms.size(), at(0.5), at(0.99), samples_ms.back());
}

// The client runs on a thread of its own with blocking reads; the server answers on the main
// thread's event loop, as in the program.
void remoteRoundTrip() {
    IdleTrough trough;
    TFormLBComm server(trough, RemoteControlSettings{{QStringLiteral("127.0.0.1")}, 0});
    // Eight values, one for each of the eight fields the client's request names.
    server.SetValues({15.2, 120.5, 21000, 2400, 21.5, 0.35, 6.9, 1.25});
    // The port is read back from the server after it starts listening rather than fixed here, and
    // handed to the client thread.
    const quint16 port = server.serverPort();
    std::vector<double> samples;
    // Atomic because the client thread writes it while the main thread polls it; every exit path
    // of the client sets it, so the polling loop always ends.
    std::atomic<bool> done = false;
    std::thread client([&] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket.waitForConnected(10000)) {
            done = true;
            return;
        }
        // Turns off send coalescing so each small request leaves at once instead of waiting behind
        // unacknowledged data, which would inflate the round trip.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        std::uint32_t counter = 0;
        QByteArray request;
        PackPacket("<LB_packet><DataRequest id=\"b\"><SurfacePressure/><BarrierPosition/>"
                   "<Area/><Mma/><Temperature/><SurfacePotential/><pH/><ADC/></DataRequest>"
                   "</LB_packet>",
                   counter, request);
        QByteArray buffer;
        for (int i = 0; i < 10000; ++i) {
            const auto start = Clock::now();
            socket.write(request);
            socket.flush();
            for (;;) {
                // Bytes already buffered are tried first, since one read may carry more than one
                // packet; only when no whole packet is there does it block for more, up to 5 s,
                // and leftover bytes stay for the next round.
                const Unpacked u = UnpackPacket(buffer);
                if (u.kind == Unpacked::Kind::Packet) {
                    buffer.remove(0, u.consumed);
                    break;
                }
                if (!socket.waitForReadyRead(5000)) {
                    done = true;
                    return;
                }
                buffer += socket.readAll();
            }
            samples.push_back(ms(Clock::now() - start));
        }
        done = true;
    });
    // The server answers only while the main thread's event loop runs, so the main thread pumps
    // events in 1 ms slices until the client finishes.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    client.join();
    // Fewer than 10,000 samples means the client stopped early on a connect or read timeout.
    if (samples.size() != 10000)
        std::printf("remote round trip: the client lost its connection\n");
    else
        report("remote DataRequest round trip", samples);
}

void meterReading() {
    test::PrivateSessionBus bus;
    test::FakeSpmService meter;
    meter.setStatus(1);
    meter.setSpmValue(0.42);
    Plimadapter client;
    client.SpmConnect();
    std::vector<double> samples;
    for (int i = 0; i < 2000; ++i) {
        const auto start = Clock::now();
        // Each reading is timed whole, including its exchange with the scripted meter on the
        // private session bus.
        client.SpmGetValue();
        samples.push_back(ms(Clock::now() - start));
    }
    report("meter client SpmGetValue (scripted meter)", samples);
}

void sendData(const char* what, int port, const std::function<bool(TFormSender&)>& ready) {
    TFormSender sender(port);
    // Waits up to 10 s for ready to hold, running the event loop so the sender's connection can
    // progress; timing starts regardless once the deadline passes.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!ready(sender) && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    lbengine::SenderValues values{};
    std::vector<double> samples;
    for (int i = 0; i < 10000; ++i) {
        values[0] = i;
        const auto start = Clock::now();
        sender.SendData(values);
        samples.push_back(ms(Clock::now() - start));
    }
    report(what, samples);
}

} // namespace

int main(int argc, char** argv) {
    qdx::test::TestEnvironment environment;
    // Set before QApplication is built, since the platform plugin is chosen during its
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    remoteRoundTrip();
    meterReading();
    {
        // The broker lives only in this block, so it is gone before the second run, which aims at
        // a free port with nothing listening and whose ready check passes at once.
        test::MosquittoBroker broker;
        sendData("SendData, broker up", broker.port(), [](TFormSender& s) {
            return s.statusText().startsWith(QStringLiteral("Connected"));
        });
    }
    sendData("SendData, no broker", test::MosquittoBroker::freePort(),
             [](TFormSender&) { return true; });
    return 0;
}
