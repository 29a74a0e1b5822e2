// The claim of a port among the programs of this session, beside the exclusive open of the
// device: Wine lets a second open of a COM port through where Windows refuses it with "access
// denied", so a port is taken only with its claim, a named kernel object that exists while
// its holder has the port open. The object keeps the holder's process id and program name,
// so that the one refused can tell who holds the port.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

class PortClaim {
 public:
  PortClaim() = default;
  ~PortClaim();
  PortClaim(PortClaim&& other) noexcept;
  PortClaim& operator=(PortClaim&& other) noexcept;
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;

  // Claims the device at `device` (\\.\COM3, COM3 and \\?\COM3 claim the same port). A claim
  // that the system cannot make at all is no claim but not refused either (Windows' own
  // exclusive open still keeps others out).
  static PortClaim Take(const std::string& device);

  // Another program (or this one) holds the port.
  bool refused() const { return refused_; }
  // The holder as "name (pid N)", when refused; "" when it could not be read.
  const std::string& holder() const { return holder_; }

 private:
  HANDLE mapping_ = nullptr;
  bool refused_ = false;
  std::string holder_;
};

}  // namespace platform
