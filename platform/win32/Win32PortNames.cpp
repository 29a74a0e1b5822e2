// Port names on Windows: the system names its serial ports COMn itself, so there is no port
// folder. A COM name opens \\.\COMn, the device namespace's name of the port (the only one
// under which COM10 and above open); a path opens itself.
#include "platform/PortNames.h"

namespace platform {

std::string PortFolder() { return {}; }

bool IsDevicePath(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

std::optional<PortPath> ResolvePort(std::string_view name) {
  if (IsDevicePath(name)) return PortPath{std::string(name), false, {}};
  const auto number = ComNumber(name);
  if (!number) return std::nullopt;
  return PortPath{"\\\\.\\COM" + std::to_string(*number), false, {}};
}

std::string PortNamesAccepted() {
  return "COMn, such as COM3, or a device path such as \\\\.\\COM12";
}

std::string MissingDeviceAdvice() {
  return "is the adapter plugged in, and is this its COM number? (upsfw-cli ports lists the "
         "ports Windows has)";
}

}  // namespace platform
