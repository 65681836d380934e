#pragma once
// Numbers as the manual-control program reads them from edits and from the circulator, and
// writes them to its readouts and wires: always with a decimal point, whatever the locale.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace qdx::manlogic {

// The number at the start of a text as "%lf" reads it: blanks skipped, an optional sign, the
// longest number that follows; the rest is ignored. Nothing when no number starts there;
// "inf", "nan" and an overflow give infinity or NaN, as they do for "%lf".
std::optional<double> scanDouble(std::string_view text);

// An edit's number, the one way every edit of the program is read: NaN for an empty text, one
// that holds no number or one whose number is not finite ("inf", "nan", "1e400"); a ',' counts
// as '.'.
double ParseNumber(const QString& text);

// "%.<digits>f" and "%.<digits>g" in the C locale.
std::string formatFixed(double value, int digits);
std::string formatGeneral(double value, int digits);
// A readout: "%.<digits>f", or empty for a value that is no number.
QString readoutText(double value, int digits);

} // namespace qdx::manlogic
