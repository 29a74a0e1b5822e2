// The system's own terminals by their device numbers, which Linux fixes: major 5 holds
// /dev/tty (0), /dev/console (1) and /dev/ptmx (2); minors 0 to 63 of major 4 are the virtual
// consoles (64 and on are the ttyS serial ports).
#include <sys/sysmacros.h>

#include "platform/SystemTerminals.h"

namespace platform {

namespace {
constexpr unsigned kTtyAuxMajor = 5;
constexpr unsigned kControllingMinor = 0;
constexpr unsigned kConsoleMinor = 1;
constexpr unsigned kPtmxMinor = 2;
constexpr unsigned kTtyMajor = 4;
constexpr unsigned kVirtualConsoles = 64;
}  // namespace

SystemTerminal SystemTerminalOf(dev_t device) {
  const unsigned number = minor(device);
  if (major(device) == kTtyAuxMajor) {
    if (number == kControllingMinor) return SystemTerminal::kControlling;
    if (number == kConsoleMinor) return SystemTerminal::kConsole;
    if (number == kPtmxMinor) return SystemTerminal::kPtyMultiplexer;
  }
  if (major(device) == kTtyMajor && number < kVirtualConsoles) {
    return SystemTerminal::kVirtualConsole;
  }
  return SystemTerminal::kNone;
}

}  // namespace platform
