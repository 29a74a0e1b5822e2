// The form of a COM name, the same on every system; how names reach devices is the backend's.
#include "platform/PortNames.h"

#include <algorithm>
#include <charconv>

namespace platform {

std::optional<int> ComNumber(std::string_view name) {
  if (name.size() < 4) return std::nullopt;
  const std::string_view prefix = name.substr(0, 3);
  if (!std::equal(prefix.begin(), prefix.end(), "COM", [](char a, char b) {
        return (a & ~0x20) == b;  // ASCII, case-blind
      })) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(3);
  int number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc{} || end != digits.data() + digits.size() || number < 1) {
    return std::nullopt;
  }
  return number;
}

}  // namespace platform
