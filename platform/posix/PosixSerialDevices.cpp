/*
 * Finds serial devices under a dev folder, and tells what a path is from the node's stat and the
 * kernel's sysfs entries under a sys folder. ListSerialDevices gives the by-id links first, each
 * with the device it leads to. It then gives ttyUSB, ttyACM and ttyS nodes in number order, ttyS
 * only where a UART was found. StableDeviceName goes the other way, from a device to a by-id link
 * that leads to it. The dev and sys roots are parameters, so other roots laid out alike can be
 * given.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/SerialDevices.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string canonical = resolved;
  std::free(resolved);
  return canonical;
}

// Entries of `folder` (sorted by name), or none when it cannot be read.
std::vector<std::string> EntryNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // Given an error_code, a missing or unreadable folder yields no entries instead of throwing.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The number at the end of "ttyUSB12", or nothing when the rest is not all digits.
std::optional<long> NumberAfter(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  const std::string digits = name.substr(prefix.size());
  // The unsigned char parameter keeps isdigit defined for bytes above 127.
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  return std::strtol(digits.c_str(), nullptr, 10);
}

// A ttyS node stands for a serial port only when the kernel found a UART behind it.
bool HasSerialPort(const std::string& sys, const std::string& name) {
  std::ifstream type(sys + "/class/tty/" + name + "/type");
  if (!type) return true;  // no sysfs to tell: the node itself is all there is to go by
  std::string value;
  std::getline(type, value);
  // Only a type of "0" means no UART; any other value, empty included, counts as a port.
  return value != "0";
}

}  // namespace

PathAccess AccessOf(const std::string& path) {
  PathAccess access;
  struct stat st {};
  access.present = stat(path.c_str(), &st) == 0;
  if (access.present) {
    // access() checks with the real user and group ids, not the effective ones.
    access.readable = ::access(path.c_str(), R_OK) == 0;
    access.writable = ::access(path.c_str(), W_OK) == 0;
  }
  return access;
}

bool IsCharacterDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

DeviceKind KindOfDevice(const std::string& path, const std::string& sys) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return DeviceKind::kNotTerminal;
  // A node with device number 4:64, for example, is looked up as sys/dev/char/4:64.
  const std::string node = sys + "/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                           std::to_string(minor(st.st_rdev));
  std::error_code error;
  if (!fs::exists(node, error)) return DeviceKind::kUnknown;
  const fs::path subsystem = fs::canonical(node + "/subsystem", error);
  // The subsystem link's last part names the class, so a character device outside tty is no
  // terminal.
  if (error || subsystem.filename() != "tty") return DeviceKind::kNotTerminal;
  std::ifstream type(node + "/type");
  std::string value;
  if (type && std::getline(type, value) && value == "0") return DeviceKind::kNoUart;
  return DeviceKind::kTerminal;
}

bool OpensAsTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Opened only to ask isatty; O_NONBLOCK keeps a serial open from waiting for carrier.
  const bool terminal = isatty(fd) != 0;
  ::close(fd);
  return terminal;
}

std::vector<SerialDevice> ListSerialDevices(const std::string& dev, const std::string& sys) {
  std::vector<SerialDevice> devices;
  const std::string by_id = dev + "/serial/by-id";
  for (const std::string& name : EntryNames(by_id)) {
    const std::string path = by_id + "/" + name;
    // A by-id link whose device is gone is left out.
    if (AccessOf(path).present) devices.push_back({path, Canonical(path)});
  }
  const std::vector<std::string> names = EntryNames(dev);
  for (const std::string prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
    std::vector<std::tuple<long, std::string>> found;
    for (const std::string& name : names) {
      const auto number = NumberAfter(name, prefix);
      if (!number) continue;
      if (prefix == "ttyS" && !HasSerialPort(sys, name)) continue;
      found.emplace_back(*number, name);
    }
    // Tuples sort by number first, so ttyUSB2 comes before ttyUSB10.
    std::sort(found.begin(), found.end());
    for (const auto& [number, name] : found) devices.push_back({dev + "/" + name, {}});
  }
  return devices;
}

std::optional<std::string> StableDeviceName(const std::string& device, const std::string& dev) {
  const std::string wanted = Canonical(device);
  if (wanted.empty()) return std::nullopt;
  const std::string by_id = dev + "/serial/by-id";
  for (const std::string& name : EntryNames(by_id)) {
    const std::string path = by_id + "/" + name;
    if (Canonical(path) == wanted) return path;
  }
  return std::nullopt;
}

}  // namespace platform
