#include "sim/Panels.h"

#include "sim/WireText.h"

namespace qdx::sim {

namespace {

// Where each key of a channel sits: key byte and bit, -1 when the channel has no such key.
struct KeyBit {
    int byte;
    int bit;
};

struct ChannelKeys {
    KeyBit negative, positive, fast, stop;
};

constexpr ChannelKeys kChannels[7] = {
    {{2, 1}, {3, 1}, {2, 2}, {2, 0}},  {{1, 0}, {2, 3}, {1, 1}, {2, 4}},
    {{1, 2}, {3, 0}, {0, 1}, {-1, 0}}, {{1, 3}, {0, 2}, {0, 1}, {-1, 0}},
    {{1, 4}, {0, 3}, {0, 1}, {-1, 0}}, {{0, 0}, {0, 4}, {0, 1}, {-1, 0}},
    {{3, 4}, {3, 2}, {1, 1}, {3, 3}},
};

// Key characters carry their bits in 0-4 with 0x60 added, so no key state can ever be read as
// ",", "@", a NUL or a byte with bit 7 set.
constexpr std::uint8_t kKeyCharacterBase = 0x60;

} // namespace

Reply DisplayDevice::mode(const std::string& name, const std::string& value) {
    if (!name.empty() && name[0] == 'U')
        unit_ = name.substr(1);
    return BusDevice::mode(name, value);
}

std::string DisplayDevice::describe() const {
    return BusDevice::describe() + " unit=" + unit_ + " text=" + text_;
}

bool ManualBox::setKey(int channel, Key key, bool pressed) {
    if (channel < 0 || channel > 6)
        return false;
    const ChannelKeys& c = kChannels[channel];
    const KeyBit where = key == Key::Negative   ? c.negative
                         : key == Key::Positive ? c.positive
                         : key == Key::Fast     ? c.fast
                                                : c.stop;
    if (where.byte < 0)
        return false;
    std::uint8_t& byte = keys_[std::size_t(where.byte)];
    byte =
        pressed ? std::uint8_t(byte | (1u << where.bit)) : std::uint8_t(byte & ~(1u << where.bit));
    return true;
}

void ManualBox::setKeyBytes(const std::array<std::uint8_t, 4>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys_[i] = std::uint8_t(keys[i] & 0x1F);
}

void ManualBox::move(const MoveArgs& args) {
    lamp1_ = args.first;
    lamp2_ = args.second;
}

Reply ManualBox::readoutReply() {
    std::string keys;
    for (std::uint8_t k : keys_)
        keys.push_back(char(kKeyCharacterBase | k));
    return Reply::withFields(status(), {keys, "0"});
}

std::string ManualBox::describe() const {
    std::string bytes;
    for (std::uint8_t k : keys_)
        bytes += (k < 16 ? "0" : "") + hexUnsigned(k);
    return BusDevice::describe() + " keys=" + bytes + " lamp1=" + std::to_string(lamp1_) +
           " lamp2=" + std::to_string(lamp2_);
}

} // namespace qdx::sim
