#pragma once
// Pure: the bytes of a fixed-size field in a record, and back. Paradox stores numbers
// big-endian with the sign bit flipped, so that bytes compare like values: a non-negative value
// gets its top bit set, a negative double is stored with every bit inverted, a negative integer
// with its top bit cleared. All-zero bytes are NULL, which is why 0 is stored as 0x80 00 ...
// A BCD field is 17 bytes: a head byte (0x80 positive, 0x40 always, low six bits the
// decimals) and 32 decimal digits, every nibble of a negative value inverted.

#include <cstdint>
#include <optional>

namespace qdx::paradox::codec {

bool isNull(const unsigned char* bytes, int length);

std::int16_t decodeShort(const unsigned char* bytes);
std::int32_t decodeLong(const unsigned char* bytes);
double decodeDouble(const unsigned char* bytes);
bool decodeLogical(const unsigned char* bytes);
// Nothing when the head byte disagrees with the declared decimals or a digit is no digit.
std::optional<double> decodeBcd(const unsigned char* bytes, int decimals);

inline constexpr int kBcdBytes = 17;
inline constexpr int kBcdDigits = 32;
// False when the value needs more integer digits than 32 - decimals.
bool encodeBcd(unsigned char* bytes, double value, int decimals);

} // namespace qdx::paradox::codec
