// The system's own terminals where their device numbers are not known in advance: the device
// is compared with the nodes /dev/tty, /dev/console and /dev/ptmx. Virtual consoles are not
// told apart here.
#include <sys/stat.h>

#include "platform/SystemTerminals.h"

namespace platform {

namespace {
bool IsNode(dev_t device, const char* path) {
  struct stat st {};
  return stat(path, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}
}  // namespace

SystemTerminal SystemTerminalOf(dev_t device) {
  if (IsNode(device, "/dev/tty")) return SystemTerminal::kControlling;
  if (IsNode(device, "/dev/console")) return SystemTerminal::kConsole;
  if (IsNode(device, "/dev/ptmx")) return SystemTerminal::kPtyMultiplexer;
  return SystemTerminal::kNone;
}

}  // namespace platform
