/*
 * Reads a serial mode string into line settings, and holds the process's choice of ports: the
 * ports a test installs through SetPorts, or the system's when none is installed.
 */
#include "platform/SerialLine.h"

#include <charconv>

namespace platform {

std::optional<LineSettings> ParseModeString(std::string_view mode) {
  const auto comma = mode.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  int32_t baud = 0;
  const auto digits = mode.substr(0, comma);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), baud);
  // The speed must fill all the text before the comma and be positive: "2400x", "0" and "-5" each
  // give nothing.
  if (ec != std::errc{} || end != digits.data() + digits.size() || baud <= 0) return std::nullopt;
  const auto rest = mode.substr(comma);
  // `rest` starts at the comma, so "2400,N,8,1" is compared as ",N,8,1"; only the parity letter
  // may be lower-case.
  if (rest != ",N,8,1" && rest != ",n,8,1") return std::nullopt;
  return LineSettings{baud};
}

namespace {
SerialPorts* current_ports = nullptr;
}

SerialPorts& CurrentPorts() { return current_ports != nullptr ? *current_ports : SystemPorts(); }

void SetPorts(SerialPorts* ports) { current_ports = ports; }

}  // namespace platform
