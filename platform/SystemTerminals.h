// Terminals of the system itself. They are terminals, but no serial line stands behind them:
// opened as a port, /dev/tty writes the UPS's requests into the technician's own terminal.
#pragma once

#include <sys/types.h>

namespace platform {

enum class SystemTerminal {
  kNone,            // none of these (a serial port, a pseudo-terminal's device end, ...)
  kControlling,     // /dev/tty: the terminal of whichever process opens it
  kConsole,         // /dev/console: the system's console
  kPtyMultiplexer,  // /dev/ptmx: every open of it makes a new pseudo-terminal
  kVirtualConsole,  // /dev/tty0, /dev/tty1, ...: the text consoles of the screen and keyboard
};

// Which of the system's own terminals the character device `device` (st_rdev) is.
SystemTerminal SystemTerminalOf(dev_t device);

}  // namespace platform
