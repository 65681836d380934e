#pragma once
// The terminal settings of a raw serial line with a given framing.

#include "platform/serial/LineSettings.h"

#include <termios.h>

namespace qdx::serial_detail {

// current with raw input and output, no flow control, no parity check, the receiver on and the
// modem status ignored, reads returning at once, and the settings' speed and framing.
// 0, or EINVAL for a speed or framing the line cannot make.
int rawTermios(const termios& current, const LineSettings& settings, termios& out);

} // namespace qdx::serial_detail
