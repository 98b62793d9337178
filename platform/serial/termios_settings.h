// How the system's line settings map onto a terminal device's termios
// flags; internal to the serial facility, apart so its tests can check every
// flag on a plain termios record (a pseudo-terminal keeps only some of them).
//
// Pure functions; safe from any thread.
#pragma once

#include <termios.h>

#include "platform/serial/serial_port.h"

namespace platform::serial {

// What a line can take: a rate a terminal knows, 5 to 8 bits, the five
// parities, one and a half stop bits only with 5 bits and two only with more.
bool IsValidLineSettings(const LineSettings& settings);

// Sets `t` for raw transfers with the settings' rate, byte format, parity
// checking and flow control; the modem lines and the switches a terminal has
// no notion of are not in termios. The settings must be valid.
void ApplyLineSettings(const LineSettings& settings, termios* t);

}  // namespace platform::serial
