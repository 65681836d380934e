#pragma once
// The live values as the MQTT publisher sends them, read back by tests: ten doubles of eight
// bytes each, little-endian.

#include "platform/mqtt/Subscriber.h"
#include "tests/support/PumpEvents.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <optional>

namespace qdx::lblinks::testing {

inline constexpr qsizetype kPublishedBytes = 80;

// A payload of kPublishedBytes as its ten values.
inline std::array<double, 10> decoded(const QByteArray& payload) {
    std::array<double, 10> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = 0;
        for (int b = 7; b >= 0; --b)
            bits = bits << 8 | quint8(payload[qsizetype(i * 8 + std::size_t(b))]);
        values[i] = std::bit_cast<double>(bits);
    }
    return values;
}

// What a new reader of "qdxlb" on the broker at port has after three payloads (the broker's
// stored one first, then one a second), with the events running; nullopt when they do not come
// within bound.
inline std::optional<std::array<double, 10>> thirdPublished(int port,
                                                            std::chrono::milliseconds bound) {
    mqtt::Subscriber reader(QStringLiteral("127.0.0.1"), port, QStringLiteral("qdxlb"));
    std::array<double, 10> published{};
    int messages = 0;
    const bool arrived = test::pumpUntil(
        [&] {
            if (const auto message = reader.next(std::chrono::milliseconds(5));
                message && message->payload.size() == kPublishedBytes) {
                published = decoded(message->payload);
                ++messages;
            }
            return messages >= 3;
        },
        bound);
    if (!arrived)
        return std::nullopt;
    return published;
}

} // namespace qdx::lblinks::testing
