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

// What the system tells of the device at `path` (symbolic links followed) through
// <sys>/dev/char/MAJOR:MINOR, without opening it (an open raises the modem lines of a port).
enum class DeviceKind {
  kUnknown,     // sysfs says nothing of it (a pseudo-terminal, a system without sysfs)
  kTerminal,    // a terminal device of a driver that has it
  kNoUart,      // a serial port node whose driver found no UART behind it
  kNotTerminal  // no terminal: another kind of device, or no device at all
};
DeviceKind KindOfDevice(const std::string& path, const std::string& sys = "/sys");

// Whether `path` opens as a terminal. Opens the device: only for a device of kind kUnknown.
bool OpensAsTerminal(const std::string& path);

}  // namespace platform
