// The operating system's serial line, as the serial port object needs it.
//
// One open port is a SerialLine. Its operations keep the semantics that the utility was
// built on:
//  - Read of k bytes is one "platform read": it returns when k bytes are there, when more
//    than 10 ms pass between two bytes (counted from the first byte), or after 10 * k ms in
//    all, whichever comes first. It returns how many bytes it took (0 to k).
//  - HungUp tells that the device has gone away (a USB adapter unplugged, the far end of a
//    pseudo-terminal closed, an I/O error): nothing will come on this line any more, and a
//    Read returns no bytes at once. The port must be opened again once the device is back.
//  - Write of k bytes gives up after 10 * k ms; it reports whether all bytes went out.
//  - Purge drops what waits to be read; it follows every open, when the new handle has
//    nothing of its own to send.
//  - Configure applies 8 data bits, no parity, 1 stop bit, no flow control at a speed, any
//    number of bits per second; it fails when the line cannot take the speed, and
//    LastRefusal then tells what the driver did instead.
// Ports are opened by name ("COM1" ..., or a device path; see PortNames.h) through the
// SerialPorts of the process, which is the system's unless a test installs another (the fake
// line). An open names the device it tried and, when it fails, why: the reason is data for
// the caller to show, never printed here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/SystemTerminals.h"

namespace platform {

// Time-outs of one platform read and write.
inline constexpr std::chrono::milliseconds kReadIntervalTimeout{10};
inline constexpr std::chrono::milliseconds kReadTimeoutPerByte{10};
inline constexpr std::chrono::milliseconds kWriteTimeoutPerByte{10};

// The line settings that a mode string such as "2400,N,8,1" stands for.
struct LineSettings {
  int32_t baud = 0;
};

// Parses "%d,N,8,1". Anything else (another parity, word size or stop bits, a speed that is
// not a positive number) gives nothing.
std::optional<LineSettings> ParseModeString(std::string_view mode);

// Why a Configure did not take its speed.
struct SpeedRefusal {
  int32_t taken_baud = 0;  // the speed the driver set instead; 0 when it set none or it is unknown
  int error_number = 0;    // errno of the call that refused the speed; 0 when none did
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  virtual bool Configure(const LineSettings& settings) = 0;
  virtual void Purge() = 0;
  virtual size_t Read(uint8_t* dst, size_t count) = 0;
  virtual bool Write(const uint8_t* src, size_t count) = 0;
  virtual bool HungUp() const = 0;
  virtual SpeedRefusal LastRefusal() const { return {}; }
};

// Why a port did not open.
enum class PortProblem {
  kNone,              // it opened
  kNotAPortName,      // the name is neither COMn nor a device path
  kMissing,           // nothing answers at the path: no such file or device, a dangling link
  kNotATerminal,      // the path is no serial device (a regular file, a folder, ...)
  kSystemTerminal,    // one of the system's own terminals (/dev/tty, /dev/ptmx, ...): no line
  kNoHardware,        // a serial device node with no serial port hardware behind it
  kHeld,              // another program holds the port, or has it open
  kLockNotAFile,      // the port's lock path holds something else than a lock file
  kPermissionDenied,  // the user may not read and write the device
  kSpeed,             // the line cannot take the speed asked for
  kOther,             // another error of the system: see error_number
};

// What an open of a port found: the device it tried and, when it failed, why.
struct PortReport {
  std::string port;    // the name asked for: "COM1", "/dev/ttyUSB0"
  std::string device;  // the path opened: the port folder entry, /dev/ttyS<n-1>, the path
  std::string target;  // where `device` leads when it is a symbolic link ("" when it is none)
  PortProblem problem = PortProblem::kNone;
  int error_number = 0;     // errno of the call that failed (0 when no call did)
  int32_t speed = 0;        // kSpeed: the speed asked for
  int32_t taken_speed = 0;  // kSpeed: the speed the driver set instead, when it set another
  std::string group;        // kPermissionDenied: the group that owns the device, when known
  std::string owner;        // kPermissionDenied: the user that owns the device, when known;
                            // kLockNotAFile: the user that owns what is at the lock path
  uint32_t mode = 0;        // kPermissionDenied: the device's type and permission bits (st_mode);
                            // kLockNotAFile: those of what is at the lock path (lstat)
  std::string holder;       // kHeld: the program holding the port ("name (pid N)"), when known
  std::string lock_file;    // kLockNotAFile: the lock path
  SystemTerminal system_terminal = SystemTerminal::kNone;  // kSystemTerminal: which one
};

// The result of opening a port: the line, or nothing and why.
struct PortOpening {
  std::unique_ptr<SerialLine> line;
  PortReport report;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens the port exclusively; without a line when it cannot be had, the report says why.
  virtual PortOpening Open(std::string_view name) = 0;
};

// Ports reached under another name: opening `alias` opens `target` of `inner`; other names
// pass through. The window offers COM1 to COM4 only; this lets the command line put any
// port behind one of them.
class AliasPorts final : public SerialPorts {
 public:
  AliasPorts(SerialPorts& inner, std::string alias, std::string target)
      : inner_(inner), alias_(std::move(alias)), target_(std::move(target)) {}
  PortOpening Open(std::string_view name) override {
    return inner_.Open(name == alias_ ? std::string_view(target_) : name);
  }

 private:
  SerialPorts& inner_;
  std::string alias_;
  std::string target_;
};

// The ports of this machine, as its backend opens them (POSIX: see PosixSerial.cpp for how
// names map to devices; Windows: \\.\COMn).
SerialPorts& SystemPorts();

// The ports the serial port object opens: the system's unless a test installs others.
SerialPorts& CurrentPorts();
void SetPorts(SerialPorts* ports);  // nullptr restores the system's ports

class ScopedPorts {
 public:
  explicit ScopedPorts(SerialPorts& ports) { SetPorts(&ports); }
  ~ScopedPorts() { SetPorts(nullptr); }
  ScopedPorts(const ScopedPorts&) = delete;
  ScopedPorts& operator=(const ScopedPorts&) = delete;
};

}  // namespace platform
