// The UART type of a serial port as the Linux serial core tells it in sysfs
// (/sys/dev/char/MAJOR:MINOR/type). TIOCGSERIAL is not asked: drivers outside the serial
// core (USB modems) answer it with type 0 as well, for ports that work.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string>

#include "platform/SerialHardware.h"

namespace platform {

std::optional<int> UartType(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  std::ifstream type("/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                     std::to_string(minor(st.st_rdev)) + "/type");
  int value = 0;
  if (!(type >> value)) return std::nullopt;
  return value;
}

}  // namespace platform
