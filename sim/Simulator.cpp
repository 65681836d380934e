/*
 * Runs the simulated instrument behind three pseudo-terminals and an optional local control
 * socket. start builds the Instrument from the chain file, loads saved state and checks each line.
 * It then launches one thread per line plus one that accepts control clients, each client getting
 * a thread of its own; stop joins them all. Each thread touches the instrument only while holding
 * its mutex, advancing the model to the clock's time before answering. It sends the reply after
 * releasing the mutex, paced to the line's baud rate unless fast mode is on.
 */
#include "sim/Simulator.h"

#include "sim/BusResponder.h"
#include "sim/Faults.h"
#include "sim/TextFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace qdx::sim {

namespace {

constexpr int kBusBaud = 9600;
constexpr int kPumpBaud = 9600;
constexpr int kCirculatorBaud = 4800; // 7E1: still ten bits a character
constexpr int kPollMs = 50;
constexpr int kWriteTimeoutMs = 2000;
// Paced replies leave in chunks of eight characters, each chunk written when the wire would have
// finished carrying it.
constexpr std::size_t kPacedChunk = 8;

using SteadyClock = std::chrono::steady_clock;

std::chrono::duration<double> byteTime(int baud) {
    // Ten bit times per character (start, eight data bits, stop): at 9600 baud about 1.04 ms.
    return std::chrono::duration<double>(10.0 / baud);
}

// What a text line's fault makes of a reply.
std::optional<std::string> spoilText(Faults& faults, FaultLine line,
                                     std::optional<std::string> reply) {
    // Only the first matching fault takes effect, in the order silence, flood, cut short, and only
    // that fault is marked used.
    if (const Fault* f = faults.find(FaultKind::Silence, line)) {
        faults.used(f);
        return std::nullopt;
    }
    if (const Fault* f = faults.find(FaultKind::Flood, line)) {
        faults.used(f);
        return floodBytes();
    }
    if (const Fault* f = faults.find(FaultKind::CutShort, line); f && reply) {
        faults.used(f);
        // Cutting short needs a reply and keeps its first half rounded down: a 7-byte reply keeps
        // 3.
        reply->resize(reply->size() / 2);
    }
    return reply;
}

} // namespace

Simulator::Simulator(SimulatorSettings settings)
    : settings_(std::move(settings)), clock_(settings_.tick_s, settings_.timeScale) {}

Simulator::~Simulator() {
    stop();
}

bool Simulator::start(std::string& error) {
    auto chain = loadChain(settings_.chain, error);
    if (!chain)
        return false;
    try {
        instrument_ =
            std::make_unique<Instrument>(std::move(*chain), settings_.seed, settings_.noise);
    } catch (const std::invalid_argument& e) {
        error = settings_.chain + ": " + e.what();
        return false;
    }
    if (!settings_.stateFile.empty()) {
        // State is restored before any thread starts, so the first request already sees the saved
        // items.
        state_.emplace(settings_.stateFile);
        if (!state_->load(*instrument_, error))
            return false;
    }
    commands_ = std::make_unique<ControlCommands>(*instrument_, clock_);
    for (const PtyMaster* line : {&bus_, &pump_, &circulator_})
        if (!line->isOpen()) {
            error = "cannot open a pseudo-terminal: " + std::string(std::strerror(line->error()));
            return false;
        }
    if (!settings_.controlPath.empty()) {
        control_ = std::make_unique<LocalServer>(settings_.controlPath);
        if (!control_->isListening()) {
            error = "cannot listen on " + settings_.controlPath + ": " +
                    std::strerror(control_->error());
            return false;
        }
    }
    threads_.emplace_back(&Simulator::serveBus, this);
    threads_.emplace_back(&Simulator::serveText, this, TextLine::Pump);
    threads_.emplace_back(&Simulator::serveText, this, TextLine::Circulator);
    if (control_)
        threads_.emplace_back(&Simulator::serveControl, this);
    // The ports file is written only once every thread runs; if writing fails, the threads already
    // started are stopped before the error is returned.
    if (!settings_.portsFile.empty() && !writePortsFile(error)) {
        stop();
        return false;
    }
    return true;
}

std::string Simulator::portsText() const {
    return "bus=" + bus_.slavePath() + "\npump=" + pump_.slavePath() +
           "\ncirculator=" + circulator_.slavePath() + "\n";
}

bool Simulator::writePortsFile(std::string& error) const {
    // Whoever waits for the file sees all lines or none.
    return replaceTextFile(settings_.portsFile, portsText(), error);
}

void Simulator::stop() {
    stop_ = true;
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
    // serveControl was joined with threads_ above, so no new client thread can appear while these
    // are joined.
    std::lock_guard lock(clientsMutex_);
    for (std::thread& t : clients_)
        if (t.joinable())
            t.join();
    clients_.clear();
}

void Simulator::send(PtyMaster& line, const std::string& bytes, std::size_t requestBytes,
                     int baud) {
    if (bytes.empty())
        return;
    if (settings_.fast) {
        line.write(bytes.data(), bytes.size(), kWriteTimeoutMs);
        return;
    }
    // The request took its wire time to arrive although the pseudo-terminal delivered it at
    // once; the reply then leaves one character time after another.
    const auto start = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                byteTime(baud) * double(requestBytes));
    for (std::size_t sent = 0; sent < bytes.size() && !stop_;) {
        const std::size_t n = std::min(kPacedChunk, bytes.size() - sent);
        std::this_thread::sleep_until(start + std::chrono::duration_cast<SteadyClock::duration>(
                                                  byteTime(baud) * double(sent + n)));
        // A failed or timed-out write abandons the rest of the reply.
        if (!line.write(bytes.data() + sent, n, kWriteTimeoutMs))
            return;
        sent += n;
    }
}

void Simulator::saveState() {
    // Runs under the instrument mutex held by serveBus; nothing is written when items are
    // unchanged or no state file was given.
    if (!instrument_->takeItemsChanged() || !state_)
        return;
    std::string error;
    if (!state_->save(*instrument_, error))
        std::cerr << "qdxsim: " << error << std::endl;
}

void Simulator::serveBus() {
    // The callback advances a stepped clock by one tick and brings the model up to the clock's
    // time.
    BusResponder responder(*instrument_, [this] {
        clock_.frame();
        instrument_->advanceTo(clock_.now_s());
    });
    char buffer[1024];
    while (!stop_) {
        const long n = bus_.read(buffer, sizeof buffer, kPollMs);
        if (n <= 0)
            continue;
        std::vector<BusReply> replies;
        {
            std::lock_guard lock(instrument_->mutex());
            // Feeding and saving happen under the mutex; the paced sends below run after it is
            // released, so the other lines are not held up for the wire time.
            replies = responder.feed(std::string_view(buffer, std::size_t(n)));
            saveState();
        }
        for (const BusReply& r : replies)
            send(bus_, r.bytes, r.frameBytes, kBusBaud);
    }
}

void Simulator::serveText(TextLine which) {
    PtyMaster& line = which == TextLine::Pump ? pump_ : circulator_;
    const int baud = which == TextLine::Pump ? kPumpBaud : kCirculatorBaud;
    const FaultLine faultLine = which == TextLine::Pump ? FaultLine::Pump : FaultLine::Circulator;
    std::string pending;
    char buffer[256];
    while (!stop_) {
        const long n = line.read(buffer, sizeof buffer, kPollMs);
        if (n <= 0)
            continue;
        pending.append(buffer, std::size_t(n));
        // A command ends with a carriage return (a line feed is taken as well).
        for (std::size_t end; (end = pending.find_first_of("\r\n")) != std::string::npos;) {
            const std::string command = pending.substr(0, end);
            // A CR LF pair leaves an empty command after the CR, which is skipped.
            pending.erase(0, end + 1);
            if (command.empty())
                continue;
            std::optional<std::string> reply;
            {
                std::lock_guard lock(instrument_->mutex());
                instrument_->advanceTo(clock_.now_s());
                reply = which == TextLine::Pump ? instrument_->pump().command(command)
                                                : instrument_->circulator().command(command);
                reply = spoilText(instrument_->faults(), faultLine, std::move(reply));
            }
            if (reply)
                send(line, *reply, command.size() + 1, baud);
        }
        if (pending.size() > 4096)
            pending.clear(); // no line end in sight: not a command
    }
}

void Simulator::serveControl() {
    while (!stop_) {
        std::unique_ptr<LocalStream> client = control_->accept(kPollMs);
        if (!client)
            continue;
        std::lock_guard lock(clientsMutex_);
        // Each client gets its own thread, kept in clients_ until stop joins it.
        clients_.emplace_back(&Simulator::serveClient, this, std::move(client));
    }
}

void Simulator::serveClient(std::unique_ptr<LocalStream> client) {
    std::string line;
    while (!stop_) {
        const LocalStream::LineStatus s = client->readLine(line, kPollMs);
        if (s == LocalStream::LineStatus::Closed)
            return;
        if (s == LocalStream::LineStatus::TimedOut)
            continue;
        std::string reply;
        {
            std::lock_guard lock(instrument_->mutex());
            reply = commands_->execute(line);
            if (commands_->quitRequested())
                quit_ = true;
        }
        // A closed connection or a failed write ends this client's thread.
        if (!client->write(reply + "\n", kWriteTimeoutMs))
            return;
    }
}

} // namespace qdx::sim
