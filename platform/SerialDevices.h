// The serial devices of this system, as `upsfw-cli ports` lists them and `ports link` names
// them. The roots of /dev and /sys are arguments so that a test can lay out its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// What the user can do with a path (symbolic links followed).
struct PathAccess {
  bool present = false;
  bool readable = false;
  bool writable = false;
};
PathAccess AccessOf(const std::string& path);

struct SerialDevice {
  std::string path;
  std::string target;  // where a /dev/serial/by-id name leads ("" for the others)
};

// The serial devices present: <dev>/serial/by-id/* first (by name), then ttyUSB*, ttyACM*
// and the ttyS* that have a serial port behind them (<sys>/class/tty/ttySn/type is not 0),
// each kind in the order of its numbers.
std::vector<SerialDevice> ListSerialDevices(const std::string& dev = "/dev",
                                            const std::string& sys = "/sys");

// The stable name of `device` under <dev>/serial/by-id (the entry that leads to the same
// device), or nothing when it has none.
std::optional<std::string> StableDeviceName(const std::string& device,
                                            const std::string& dev = "/dev");

// Whether `path` is a character device (symbolic links followed).
bool IsCharacterDevice(const std::string& path);

}  // namespace platform
