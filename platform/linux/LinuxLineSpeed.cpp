// Line speeds on Linux: struct termios2 through TCSETS2 and TCGETS2, which carry the speed
// as a number. A speed with a constant of its own is set by that constant (so that
// tcgetattr and cfgetospeed still tell it), any other one as BOTHER with the number.
//
// <asm/termbits.h> defines its own struct termios, which clashes with the C library's
// <termios.h>: this file includes the kernel's header alone.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/LineSpeed.h"

namespace platform {

namespace {

struct SpeedCode {
  int32_t baud;
  tcflag_t code;
};

constexpr SpeedCode kSpeedCodes[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

tcflag_t CodeFor(int32_t baud) {
  for (const SpeedCode& speed : kSpeedCodes) {
    if (speed.baud == baud) return speed.code;
  }
  return BOTHER;
}

}  // namespace

int SetLineSpeed(int fd, int32_t baud) {
  if (baud <= 0) return EINVAL;
  termios2 tio{};
  if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
  // No input speed of its own (CIBAUD clear, as the C library leaves it): the input speed
  // follows the output speed.
  tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= CodeFor(baud);
  tio.c_ispeed = static_cast<speed_t>(baud);
  tio.c_ospeed = static_cast<speed_t>(baud);
  if (ioctl(fd, TCSETS2, &tio) != 0) return errno;
  return 0;
}

std::optional<int32_t> LineSpeed(int fd) {
  termios2 tio{};
  if (ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
  if (tio.c_ospeed == 0 || tio.c_ospeed > 0x7FFFFFFFu) return std::nullopt;
  return static_cast<int32_t>(tio.c_ospeed);
}

}  // namespace platform
