// A port that did not open, in words a technician can act on. The window's box says only
// "Open COM Port Failed!"; the reason goes to standard error beside it.
#pragma once

#include <string>

#include "platform/SerialLine.h"

// The port and the device it reaches: "COM1 (/dev/ttyS0)",
// "COM1 (/home/u/.config/upsfw/ports/com1 -> /dev/ttyUSB0)", "/dev/ttyUSB0".
std::string PortAndDevice(const platform::PortReport& report);

// "COM2 (/dev/ttyS1): the device is missing (No such file or directory)"; empty for a port
// that opened.
std::string PortFailureText(const platform::PortReport& report);

// What one of the system's own terminals is, and that it is no serial port: "the
// pseudo-terminal multiplexer (/dev/ptmx), not a serial port: ...".
std::string SystemTerminalText(platform::SystemTerminal terminal);

// Writes the reason why the serial port object's last open failed to standard error, as
// "PROGRAM: REASON".
void ReportPortFailure();
void ReportPortFailure(const platform::PortReport& report);
