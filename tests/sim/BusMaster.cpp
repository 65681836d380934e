/*
 * Talks to a chain of simulated devices over a serial port from the test side. encodeFrame turns
 * per-address commands into one frame, BusMaster writes it after a two-byte preamble and collects
 * the answer, and parseReply splits that answer back into one part per address in the order asked.
 * ChainSession's start finds the devices and reads their version, scale, limits and item texts,
 * and cycle then sends frames where every device gets a command. The order of devices_ sets the
 * order of every later frame, so reply parts line up with devices_ by index.
 */
#include "tests/sim/BusMaster.h"

#include "platform/ipc/Deadline.h"

#include <algorithm>
#include <charconv>
#include <chrono>

namespace qdx::test {

// Each part is its address byte, the command character, every argument followed by a comma, and
// then the byte 0x18; for example, {0x81, '=', {"3", ""}} gives 0x81, '=', "3,," and 0x18.
std::string encodeFrame(const std::vector<FramePart>& parts) {
    std::string frame;
    for (const FramePart& p : parts) {
        frame.push_back(char(p.address));
        frame.push_back(p.command);
        for (const std::string& a : p.arguments)
            frame += a + ",";
        frame.push_back(0x18);
    }
    return frame;
}

std::vector<FramePart> sameForAll(const std::vector<int>& addresses, char command,
                                  std::vector<std::string> arguments) {
    std::vector<FramePart> parts;
    for (int a : addresses)
        parts.push_back({a, command, arguments});
    return parts;
}

std::optional<std::vector<ReplyPart>> parseReply(std::string_view reply,
                                                 const std::vector<int>& addresses) {
    std::vector<ReplyPart> parts;
    std::size_t at = 0;
    // A mark starts the next part or ends the reply: it is either a byte with its top bit set, as
    // every address has, or '@'.
    auto isMark = [&](std::size_t i) {
        return (static_cast<unsigned char>(reply[i]) & 0x80) || reply[i] == '@';
    };
    // Reads up to a comma or a mark into text and steps past the comma; a field that is absent
    // leaves text empty.
    auto readText = [&](std::string& text) {
        while (at < reply.size() && reply[at] != ',' && !isMark(at))
            text.push_back(reply[at++]);
        if (at < reply.size() && reply[at] == ',')
            ++at;
    };
    for (int address : addresses) {
        // The expected address must come next, with its status byte after it; a wrong or missing
        // address rejects the whole reply.
        if (at + 1 >= reply.size() || static_cast<unsigned char>(reply[at]) != address)
            return std::nullopt;
        ReplyPart p;
        p.address = address;
        const auto status = static_cast<unsigned char>(reply[at + 1]);
        // The status keeps every bit below the top one, 0x40 included; when 0x40 is set the part
        // carries no text fields.
        p.status = status & 0x7F;
        p.noFields = (status & 0x40) != 0;
        at += 2;
        if (!p.noFields) {
            readText(p.text0);
            readText(p.text1);
        }
        // Anything after the two texts, up to the next mark, is skipped; bytes after the last
        // expected part, such as the closing '@', are never checked.
        while (at < reply.size() && !(static_cast<unsigned char>(reply[at]) & 0x80) &&
               reply[at] != '@')
            ++at;
        parts.push_back(p);
    }
    return parts;
}

// Reads an optional sign and then hex digits up to the first other character: "1A" gives 26, "-ff"
// gives -255, and empty or non-hex text gives 0.
long long hexValue(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
        if (d < 0)
            break;
        v = v * 16 + d;
    }
    return negative ? -v : v;
}

BusMaster::BusMaster(const std::string& path) : port_(path) {}

bool BusMaster::writeRaw(std::string_view bytes) {
    return port_.write(bytes.data(), bytes.size(), 2000);
}

std::string BusMaster::readUntilAt(int timeoutMs) {
    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Stops once the last byte kept is '@', when the deadline has passed, or on a read error; a
    // read of zero bytes tries again with the time left.
    while (reply.empty() || reply.back() != '@') {
        const int left = ipc::millisecondsLeft(deadline);
        if (left == 0)
            break;
        char buffer[1024];
        const long n = port_.read(buffer, sizeof buffer, left);
        if (n < 0)
            break;
        // Bytes after an "@" belong to nothing; the server reads one byte at a time and stops.
        for (long i = 0; i < n && (reply.empty() || reply.back() != '@'); ++i)
            reply.push_back(buffer[i]);
    }
    return reply;
}

std::string BusMaster::transact(const std::string& frame, int timeoutMs) {
    // Input left from an earlier exchange is dropped so it is not taken as part of this reply.
    port_.discardInput();
    // The string is built with an explicit length because its second byte is zero.
    const std::string preamble("\xFA\x00", 2);
    writeRaw(preamble + frame);
    return readUntilAt(timeoutMs);
}

std::string BusMaster::transactUntilQuiet(const std::string& frame, int quietMs) {
    port_.discardInput();
    const std::string preamble("\xFA\x00", 2);
    writeRaw(preamble + frame);
    // Reads until one read returns nothing. The first wait is kReplyWait_ms and every later one
    // quietMs, so the reply ends at the first silence of quietMs after data has begun, and no
    // closing '@' is needed.
    std::string reply;
    char buffer[1024];
    // A simulator that is slow to begin its answer has not ended it.
    for (long n;
         (n = port_.read(buffer, sizeof buffer, reply.empty() ? kReplyWait_ms : quietMs)) > 0;)
        reply.append(buffer, std::size_t(n));
    return reply;
}

double decimalValue(const std::string& text) {
    double v = 0;
    // from_chars reads the longest number at the start and leaves v at 0 on failure, so "12.5x"
    // gives 12.5 and "x" gives 0.
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

double scaleValue(const std::string& text) {
    // Only text beginning with %x or %X (hex) or %f or %F (decimal) carries a value: "%x1F" gives
    // 31, "%f2.5" gives 2.5, and anything else gives 0.
    if (text.size() < 2 || text[0] != '%')
        return 0;
    if (text[1] == 'x' || text[1] == 'X')
        return double(hexValue(text.substr(2)));
    if (text[1] == 'f' || text[1] == 'F')
        return decimalValue(text.substr(2));
    return 0;
}

std::vector<int> ChainSession::addresses() const {
    std::vector<int> a;
    for (const DeviceInfo& d : devices_)
        a.push_back(d.address);
    return a;
}

const DeviceInfo& ChainSession::device(int address) const {
    for (const DeviceInfo& d : devices_)
        if (d.address == address)
            return d;
    // An unknown address gets a default DeviceInfo that lives for the whole program, so the
    // returned reference stays valid.
    static const DeviceInfo none;
    return none;
}

std::optional<std::vector<ReplyPart>> ChainSession::exchange(const std::vector<FramePart>& parts) {
    // parseReply expects the parts in devices_ order, and every frame built from addresses() or by
    // cycle keeps that order.
    return parseReply(master_.transact(encodeFrame(parts)), addresses());
}

bool ChainSession::start(std::string& why) {
    // A failed start leaves devices_ with whatever was found so far, and why names the step that
    // failed.
    devices_.clear();
    std::vector<int> all;
    // Every address from 0x80 to 0xF3 is asked with command '0', and the reply is read until the
    // line goes quiet.
    for (int a = 0x80; a <= 0xF3; ++a)
        all.push_back(a);
    const std::string found = master_.transactUntilQuiet(encodeFrame(sameForAll(all, '0')));
    // Each device found answers with two bytes, its address and a zero, so the reply must be a
    // non-empty even length: 3 devices give 6 bytes.
    if (found.size() < 2 || found.size() % 2 != 0) {
        why = "search: " + std::to_string(found.size()) + " bytes";
        return false;
    }
    for (std::size_t i = 0; i < found.size(); i += 2) {
        if (!(static_cast<unsigned char>(found[i]) & 0x80) || found[i + 1] != 0) {
            why = "search: bad pair";
            return false;
        }
        DeviceInfo d;
        d.address = static_cast<unsigned char>(found[i]);
        devices_.push_back(d);
    }
    // The same command goes to the devices found, with '1' for the last of them; the reply must be
    // two bytes per device plus a closing '@', which is 7 bytes for 3 devices.
    std::vector<FramePart> last = sameForAll(addresses(), '0');
    last.back().command = '1';
    const std::string lastReply = master_.transact(encodeFrame(last));
    if (lastReply.size() != 2 * devices_.size() + 1 || lastReply.back() != '@') {
        why = "LAST: " + std::to_string(lastReply.size()) + " bytes";
        return false;
    }
    const auto versions = exchange(sameForAll(addresses(), ';'));
    if (!versions) {
        why = "VERS";
        return false;
    }
    for (std::size_t i = 0; i < devices_.size(); ++i)
        devices_[i].version = decimalValue((*versions)[i].text0);
    // Each of the six '9' rounds reads one scale text per device, and the round number decides
    // which field it fills. Rounds 0 and 1 also store the reciprocal, or 0 when the value is 0.
    for (int round = 0; round < 6; ++round) {
        const auto scale = exchange(sameForAll(addresses(), '9'));
        if (!scale) {
            why = "SCALE " + std::to_string(round);
            return false;
        }
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            DeviceInfo& d = devices_[i];
            const double v = scaleValue((*scale)[i].text0);
            switch (round) {
            case 0:
                d.siToDrive0 = v;
                d.dataToSi1 = v != 0 ? 1 / v : 0;
                break;
            case 1:
                d.dataToSi0 = v;
                d.siToDrive1 = v != 0 ? 1 / v : 0;
                break;
            case 2:
                // Rounds 2 to 5 keep whole numbers, cut toward zero.
                d.positiveDrive = (long long)v;
                break;
            case 3:
                d.negativeDrive = (long long)v;
                break;
            case 4:
                d.positiveOutput = (long long)v;
                break;
            default:
                d.negativeOutput = (long long)v;
                break;
            }
        }
    }
    const auto caps = exchange(sameForAll(addresses(), '>'));
    if (!caps) {
        why = "DEVCAP";
        return false;
    }
    // most is the largest itemCount, and the loop below asks r from 0 to most inclusive, which is
    // most + 1 rounds.
    int most = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        devices_[i].itemCount = int(hexValue((*caps)[i].text0));
        most = std::max(most, devices_[i].itemCount);
    }
    for (int r = 0; r <= most; ++r) {
        std::vector<FramePart> parts;
        for (const DeviceInfo& d : devices_)
            parts.push_back(d.itemCount >= 1 ? FramePart{d.address, '=', {std::to_string(r), ""}}
                                             : FramePart{d.address, '0', {}});
        const auto items = exchange(parts);
        if (!items) {
            why = "EER " + std::to_string(r);
            return false;
        }
        // Texts are stored only for r below 32.
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].itemCount >= 1 && r < 32)
                devices_[i].items[std::size_t(r)] = (*items)[i].text0;
    }
    return true;
}

std::optional<std::vector<ReplyPart>> ChainSession::cycle(const std::vector<FramePart>& commands) {
    std::vector<FramePart> parts;
    for (const DeviceInfo& d : devices_) {
        // A device with no command in commands gets '7' with no arguments. If commands names an
        // address twice, the later one wins, and commands for addresses not in devices_ are
        // dropped.
        FramePart p{d.address, '7', {}};
        for (const FramePart& c : commands)
            if (c.address == d.address)
                p = c;
        parts.push_back(p);
    }
    return exchange(parts);
}

ReplyPart ChainSession::cycleFor(int address, const std::vector<FramePart>& commands) {
    const auto reply = cycle(commands);
    if (reply)
        for (const ReplyPart& p : *reply)
            if (p.address == address)
                return p;
    // A failed exchange and an address missing from the reply both give a default ReplyPart.
    return {};
}

} // namespace qdx::test
