// Line speeds where the system has no number-carrying calls of its own: through
// cfsetspeed, which on the BSDs and macOS takes the number itself (speed_t is bits per
// second there). A system whose speed_t is a code refuses numbers that are no code.
#include <termios.h>

#include <cerrno>

#include "platform/LineSpeed.h"

namespace platform {

int SetLineSpeed(int fd, int32_t baud) {
  if (baud <= 0) return EINVAL;
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return errno;
  if (cfsetspeed(&tio, static_cast<speed_t>(baud)) != 0) return errno;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return errno;
  return 0;
}

std::optional<int32_t> LineSpeed(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return std::nullopt;
  const speed_t speed = cfgetospeed(&tio);
  if (speed == 0 || speed > 0x7FFFFFFF) return std::nullopt;
  return static_cast<int32_t>(speed);
}

}  // namespace platform
