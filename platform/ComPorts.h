// The COM ports that Windows has, as `upsfw-cli ports` lists them there. Only the Windows
// backend has this: on POSIX systems ports are devices (SerialDevices.h).
#pragma once

#include <string>
#include <vector>

namespace platform {

struct ComPort {
  std::string name;         // "COM3"
  std::string device;       // the driver's device: "\Device\Serial0", "\Device\VCP0"
  std::string description;  // what the system calls it: "USB Serial Port (COM3)"; "" if nothing
};

// The COM ports present, by their numbers (names of another form after them, by name).
std::vector<ComPort> ListComPorts();

}  // namespace platform
