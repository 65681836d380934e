#pragma once
// The controller settings dialog's seven vertical bars as data: each binds a bar (0..100, the
// top, position 0, the high end) and its value label to a settings entry over a range, on a
// logarithmic scale when both ends are above 0. Pure: positions and values convert both ways.

#include <QString>

#include <span>

namespace qdx::plim {

struct SetupBinding {
    const char* trackBar;
    const char* label;
    const char* entry;
    double low;
    double high;

    bool logarithmic() const { return low > 0 && high > 0; }
};

inline constexpr int kSetupMin = 0;
inline constexpr int kSetupMax = 100;

// In the order of the bars' Tag: PLevel, PCGain, PCI, PCP, SGain, SCI, SCP.
std::span<const SetupBinding> setupBindings();

// The value a position stands for; positions outside 0..100 are held to it.
double positionToValue(const SetupBinding& binding, int position);
// The position of a value, held to 0..100; a value the scale cannot show (not finite, or not
// above 0 on a logarithmic one) sits at the low end.
int valueToPosition(const SetupBinding& binding, double value);
// What the value label shows: "%.2f".
QString setupValueText(double value);

} // namespace qdx::plim
