// Systems without a way to ask a serial driver for its UART: tcgetattr alone tells.
#include "platform/SerialHardware.h"

namespace platform {

std::optional<int> UartType(int /*fd*/) { return std::nullopt; }

}  // namespace platform
