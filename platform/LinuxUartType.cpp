// The UART type of a serial port as the Linux serial core reports it.
#include <linux/serial.h>
#include <sys/ioctl.h>

#include "platform/SerialHardware.h"

namespace platform {

std::optional<int> UartType(int fd) {
  serial_struct info{};
  if (ioctl(fd, TIOCGSERIAL, &info) != 0) return std::nullopt;
  return info.type;
}

}  // namespace platform
