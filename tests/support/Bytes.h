#pragma once
// Byte strings of a wire in tests: the bytes of a text, and of a literal with its NULs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qdx::test {

inline std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

template <std::size_t N> std::string raw(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

template <std::size_t N> std::vector<std::uint8_t> bytes(const char (&literal)[N]) {
    return bytes(raw(literal));
}

} // namespace qdx::test
