/*
 * Turns the raw byte stream from the bus master into frames and builds the chain's replies. feed
 * strips out the two-byte preamble, which restarts the frame through startFrame, and passes every
 * other byte to byte, a state machine that walks Address, Command and Arguments for each part.
 * byte hands each finished part to partArrived, which runs the addressed device and keeps at most
 * one Answer per device. Once the LAST device or the whole chain has answered, assemble writes the
 * reply in chain order and applies any bus faults. After a reply the responder sits Idle and
 * ignores bytes until the next preamble.
 */
#include "sim/BusResponder.h"

#include "sim/BusDevice.h"
#include "sim/Instrument.h"

#include <algorithm>

namespace qdx::sim {

namespace {

constexpr unsigned char kPreamble1 = 0xFA;
constexpr unsigned char kPreamble2 = 0x00;
constexpr unsigned char kEndOfPart = 0x18;
// An argument text that grows past this many bytes drops the whole part, and no device sees it.
constexpr std::size_t kLongestArguments = 256;

// The argument texts of a part: each one is followed by ",".
std::vector<std::string> splitArguments(const std::string& text) {
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto comma = text.find(',', start);
        if (comma == std::string::npos) {
            args.push_back(text.substr(start));
            break;
        }
        args.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return args;
}

// Reply fields are 7-bit text: a byte with bit 7 set would read as the next device's address.
void appendField(std::string& bytes, const std::string& field) {
    for (char c : field)
        bytes.push_back((static_cast<unsigned char>(c) & 0x80) ? '?' : c);
}

} // namespace

BusResponder::BusResponder(Instrument& instrument, std::function<void()> frameStarted)
    : instrument_(instrument), frameStarted_(std::move(frameStarted)) {}

// The responder holds back an 0xFA in pendingFA_ until the next byte shows whether a preamble has
// begun. That flag survives between calls, so a preamble split across two reads is still seen.
std::vector<BusReply> BusResponder::feed(std::string_view bytes) {
    std::vector<BusReply> out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (pendingFA_) {
            pendingFA_ = false;
            if (b == kPreamble2) {
                startFrame();
                continue;
            }
            // The held 0xFA was not a preamble, so it goes in as data before the current byte. For
            // 0xFA 0xFA 0x00, the first 0xFA is data and the second opens the frame.
            byte(kPreamble1, out);
        }
        if (b == kPreamble1) {
            pendingFA_ = true;
            continue;
        }
        byte(b, out);
    }
    return out;
}

void BusResponder::startFrame() {
    // A new preamble ends whatever frame was under way without a reply.
    answers_.clear();
    arguments_.clear();
    // Two counts the preamble bytes, because byte() only counts from the first byte after them.
    frameBytes_ = 2;
    state_ = State::Address;
    if (frameStarted_)
        frameStarted_();
}

void BusResponder::byte(unsigned char b, std::vector<BusReply>& out) {
    // Bytes before the first preamble, or after a reply has gone out, are neither counted nor
    // acted on.
    if (state_ == State::Idle)
        return;
    ++frameBytes_;
    switch (state_) {
    case State::Address:
        // Bytes without bit 7 set are skipped here, though still counted in frameBytes_, until an
        // address byte arrives.
        if (b & 0x80) {
            address_ = b;
            state_ = State::Command;
        }
        break;
    case State::Command:
        command_ = char(b);
        arguments_.clear();
        state_ = State::Arguments;
        break;
    case State::Arguments:
        if (b == kEndOfPart) {
            // The state is set back to Address before partArrived runs, so partArrived can still
            // override it with Idle once the reply is complete.
            state_ = State::Address;
            partArrived(out);
        } else if (arguments_.size() < kLongestArguments) {
            arguments_.push_back(char(b));
        } else {
            state_ = State::Address; // not a part any device would take
        }
        break;
    case State::Idle:
        break;
    }
}

void BusResponder::partArrived(std::vector<BusReply>& out) {
    // Command '0' finds the device through deviceForId; every other command goes through deviceAt
    // with the same address byte.
    BusDevice* device =
        command_ == '0' ? instrument_.deviceForId(address_) : instrument_.deviceAt(address_);
    if (!device) {
        // Only the initial search asks for addresses where nobody answers: the chain is being
        // found anew, so the old end mark must not cut its reply short.
        for (const auto& d : instrument_.chain())
            d->forgetLast();
        return;
    }
    // Each device acts as its part arrives, so device effects happen in bus order before any reply
    // is built.
    const Reply reply = device->handle(command_, splitArguments(arguments_));
    const Answer answer{device, address_, reply.fields, reply.statusByte};
    // A second part for the same device within one frame replaces its earlier answer, so each
    // device appears at most once in the reply.
    const auto same = std::find_if(answers_.begin(), answers_.end(),
                                   [device](const Answer& a) { return a.device == device; });
    if (same != answers_.end())
        *same = answer;
    else
        answers_.push_back(answer);

    // This compares distinct devices answered against the chain size. With three devices and none
    // marked LAST, the reply goes out after parts for three different devices.
    const bool everyone = answers_.size() == instrument_.chain().size();
    if (!device->isLast() && !everyone)
        return;
    // The end mark is sent only if the LAST device is among the answers, so a chain with no LAST
    // device never ends its reply with "@".
    const bool lastAnswered = std::any_of(answers_.begin(), answers_.end(),
                                          [](const Answer& a) { return a.device->isLast(); });
    out.push_back({assemble(lastAnswered), frameBytes_});
    answers_.clear();
    state_ = State::Idle;
}

// A Flood fault replaces the whole reply, and a Silence fault without an address empties it. Every
// other fault applies at most once per reply through hits. A fault with an address only applies to
// that device's part, and used is called only for faults that were actually applied, after the
// bytes are built.
std::string BusResponder::assemble(bool endsWithAt) {
    Faults& faults = instrument_.faults();
    if (const Fault* f = faults.find(FaultKind::Flood, FaultLine::Bus)) {
        faults.used(f);
        return floodBytes();
    }
    const Fault* silence = faults.find(FaultKind::Silence, FaultLine::Bus);
    if (silence && silence->address < 0) {
        faults.used(silence);
        return {};
    }
    const Fault* wrong = faults.find(FaultKind::WrongAddress, FaultLine::Bus);
    const Fault* at = faults.find(FaultKind::AtInText, FaultLine::Bus);
    std::vector<const Fault*> applied;
    auto hits = [&applied](const Fault* f, int address) {
        if (!f || (f->address >= 0 && f->address != address) ||
            std::find(applied.begin(), applied.end(), f) != applied.end())
            return false;
        applied.push_back(f);
        return true;
    };

    std::string bytes;
    for (const auto& device : instrument_.chain()) {
        const auto answer = std::find_if(answers_.begin(), answers_.end(),
                                         [&](const Answer& a) { return a.device == device.get(); });
        if (answer == answers_.end())
            continue;
        if (silence && silence->address == answer->address && hits(silence, answer->address)) {
            if (device->isLast())
                endsWithAt = false; // the "@" would have come from this device
            continue;
        }
        std::vector<std::string> fields = answer->fields;
        int address = answer->address;
        // Flipping bit 0 turns an address of 0xA0 into 0xA1.
        if (hits(wrong, answer->address))
            address ^= 0x01;
        // The mark goes into the middle of the first field: "12.5" has size 4, so "@" goes in at
        // index 2 and gives "12@.5".
        if (!fields.empty() && hits(at, answer->address))
            fields[0].insert(fields[0].size() / 2, 1, '@');
        bytes.push_back(char(address));
        // Masking to 7 bits keeps the status byte from reading as an address byte.
        bytes.push_back(char(answer->statusByte & 0x7F));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                bytes.push_back(',');
            appendField(bytes, fields[i]);
        }
    }
    if (endsWithAt)
        bytes.push_back('@');
    // The cut halves the finished bytes, "@" included, rounding down: 9 bytes become 4. On an
    // empty reply the fault is left unused.
    if (const Fault* cut = faults.find(FaultKind::CutShort, FaultLine::Bus);
        cut && !bytes.empty()) {
        bytes.resize(bytes.size() / 2);
        applied.push_back(cut);
    }
    for (const Fault* f : applied)
        faults.used(f);
    return bytes;
}

} // namespace qdx::sim
