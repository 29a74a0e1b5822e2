#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/PortNames.h"

namespace platform {

std::string PortFolder() {
  const char* ports = std::getenv("UPSFW_PORTS");
  if (ports != nullptr && *ports != '\0') return ports;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != '\0') return std::string(config) + "/upsfw/ports";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config/upsfw/ports";
  return {};
}

bool IsDevicePath(std::string_view name) { return name.find('/') != std::string_view::npos; }

namespace {
// Where a symbolic link finally leads: its canonical path, or the link's own text when it leads
// nowhere. Empty for a path that is no link.
std::string LinkTarget(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    std::string canonical = resolved;
    std::free(resolved);
    return canonical;
  }
  std::string target(4096, '\0');
  const ssize_t n = readlink(path.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<size_t>(n) >= target.size()) return {};
  target.resize(static_cast<size_t>(n));
  return target;
}
}  // namespace

std::optional<PortPath> ResolvePort(std::string_view name) {
  if (IsDevicePath(name)) return PortPath{std::string(name), false, LinkTarget(std::string(name))};
  const auto number = ComNumber(name);
  if (!number) return std::nullopt;
  const std::string folder = PortFolder();
  if (!folder.empty()) {
    const std::string entry = folder + "/com" + std::to_string(*number);
    struct stat st {};
    // The entry itself decides, even a link to a device that is gone.
    if (lstat(entry.c_str(), &st) == 0) return PortPath{entry, true, LinkTarget(entry)};
  }
  return PortPath{"/dev/ttyS" + std::to_string(*number - 1), false, {}};
}

std::string PortNamesAccepted() { return "COMn or the path of a device such as /dev/ttyUSB0"; }

std::string MissingDeviceAdvice() {
  return "is the adapter plugged in and the port linked to it? (upsfw-cli ports)";
}

}  // namespace platform
