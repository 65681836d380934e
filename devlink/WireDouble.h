#pragma once
// A double at an offset that the wire fixes and that need not be aligned for a double: it is
// read and written byte-wise, never through a double*. The link is little-endian, like every
// machine this builds for.

#include <bit>
#include <cstring>

namespace qdx::devlink {

static_assert(std::endian::native == std::endian::little, "the link's layouts are little-endian");

class WireDouble {
public:
    WireDouble() = default;
    WireDouble(double value) { *this = value; }
    WireDouble& operator=(double value) {
        std::memcpy(bytes_, &value, sizeof value);
        return *this;
    }
    operator double() const {
        double value;
        std::memcpy(&value, bytes_, sizeof value);
        return value;
    }

private:
    unsigned char bytes_[8];
};

static_assert(sizeof(WireDouble) == 8 && alignof(WireDouble) == 1);

} // namespace qdx::devlink
