/*
 * Finds no UART when tcgetattr failed with EIO or the reported type is 0; a type that is absent
 * does not count.
 */
#include "platform/SerialHardware.h"

#include <cerrno>

namespace platform {

namespace {
constexpr int kUnknownUart = 0;
}

bool NoUartBehind(int tcgetattr_error, std::optional<int> uart_type) {
  return tcgetattr_error == EIO || uart_type == kUnknownUart;
}

}  // namespace platform
