// Whether a terminal device has serial port hardware behind it. Most PCs have the nodes
// /dev/ttyS0 to ttyS3 whether or not a UART answers there; where none does, the driver fails
// tcgetattr with EIO, or reports the UART type as unknown.
#pragma once

#include <optional>

namespace platform {

// The UART type that the serial driver reports for terminal `fd` (0: unknown, no UART);
// nothing when the driver reports none (a pseudo-terminal, a USB modem or adapter) or the
// system cannot ask.
std::optional<int> UartType(int fd);

// The verdict from what a terminal's probe found: the errno of tcgetattr (0 when it
// succeeded) and the reported UART type.
bool NoUartBehind(int tcgetattr_error, std::optional<int> uart_type);

}  // namespace platform
