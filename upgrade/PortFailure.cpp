#include "upgrade/PortFailure.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "serial/TRIComm.h"

namespace {

std::string SystemError(int error) {
  return error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string();
}

std::string UserName() {
  if (const passwd* user = getpwuid(getuid())) return user->pw_name;
  return "$USER";
}

// The group's advice helps only where the group may read and write the device.
bool GroupMayReadAndWrite(uint32_t mode) {
  return (mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
}

// "crw-rw----", as ls shows a mode.
std::string ModeText(uint32_t mode) {
  std::string text = S_ISCHR(mode)    ? "c"
                     : S_ISREG(mode)  ? "-"
                     : S_ISDIR(mode)  ? "d"
                     : S_ISFIFO(mode) ? "p"
                     : S_ISLNK(mode)  ? "l"
                     : S_ISSOCK(mode) ? "s"
                     : S_ISBLK(mode)  ? "b"
                                      : "?";
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) {
    text += (mode & (0400u >> bit)) != 0 ? letters[bit] : '-';
  }
  return text;
}

// What stands at a lock path that is no regular file.
std::string FileKind(uint32_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "no regular file";
}

}  // namespace

std::string SystemTerminalText(platform::SystemTerminal terminal) {
  using platform::SystemTerminal;
  switch (terminal) {
    case SystemTerminal::kControlling:
      return "the terminal of the program that opens it (/dev/tty), not a serial port: the "
             "UPS's requests would go to the technician's own terminal";
    case SystemTerminal::kConsole:
      return "the system console, not a serial port; name the serial device itself, such as "
             "/dev/ttyS0";
    case SystemTerminal::kPtyMultiplexer:
      return "the pseudo-terminal multiplexer (/dev/ptmx), not a serial port: each open makes "
             "a new pseudo-terminal that nothing answers on";
    case SystemTerminal::kVirtualConsole:
      return "a virtual console of the screen and keyboard, not a serial port";
    case SystemTerminal::kNone:
      break;
  }
  return {};
}

std::string PortAndDevice(const platform::PortReport& report) {
  std::string where = report.port;
  if (report.device.empty() || report.device == report.port) {
    if (!report.target.empty()) where += " -> " + report.target;
    return where;
  }
  where += " (" + report.device;
  if (!report.target.empty()) where += " -> " + report.target;
  return where + ")";
}

std::string PortFailureText(const platform::PortReport& report) {
  using platform::PortProblem;
  const std::string where = PortAndDevice(report) + ": ";
  switch (report.problem) {
    case PortProblem::kNone:
      return {};
    case PortProblem::kNotAPortName:
      return where + "not a port name: give COMn or the path of a device such as /dev/ttyUSB0";
    case PortProblem::kMissing:
      return where + "the device is missing" + SystemError(report.error_number) +
             "; is the adapter plugged in and the port linked to it? (upsfw-cli ports)";
    case PortProblem::kNotATerminal:
      return where + "not a serial device (not a terminal)";
    case PortProblem::kSystemTerminal:
      return where + SystemTerminalText(report.system_terminal);
    case PortProblem::kNoHardware:
      return where +
             "no serial port hardware behind it (the system has the device node, but no "
             "serial port answers there); see upsfw-cli ports for the serial devices present, "
             "or use a USB serial adapter";
    case PortProblem::kHeld:
      return where + "held by another program" +
             (report.holder.empty() ? std::string() : ": " + report.holder) +
             "; end that program or wait until it lets the port go";
    case PortProblem::kLockNotAFile:
      return where + "the lock file " + report.lock_file + " is " + FileKind(report.mode) + " (" +
             ModeText(report.mode) + ") owned by " + report.owner +
             ", not a lock file of any program; it must be removed (" +
             (report.owner == UserName() ? "" : "sudo ") + "rm " +
             (S_ISDIR(report.mode) ? "-r " : "") + report.lock_file +
             ") before the port can be used";
    case PortProblem::kPermissionDenied:
      if (report.group.empty()) {
        return where + "permission denied" + SystemError(report.error_number) +
               "; the user needs read and write access to the device";
      }
      if (!GroupMayReadAndWrite(report.mode)) {
        return where + "permission denied; the device is " + ModeText(report.mode) + " owned by " +
               report.owner + ":" + report.group +
               ", so its group may not read and write it either; the device's owner (or a udev "
               "rule) must give the user read and write access";
      }
      return where + "permission denied; the user must be in the group '" + report.group +
             "' that owns the device (sudo adduser " + UserName() + " " + report.group +
             ", then log in again)";
    case PortProblem::kSpeed:
      if (report.speed <= 0) return where + "the line cannot take the speed the UPS asked for";
      if (report.taken_speed > 0) {
        return where + "the line cannot take " + std::to_string(report.speed) +
               " baud: its driver set " + std::to_string(report.taken_speed) + " baud instead";
      }
      return where + "the line cannot take " + std::to_string(report.speed) + " baud" +
             (report.error_number != 0 ? ": its driver refused it" : "") +
             SystemError(report.error_number);
    case PortProblem::kOther:
      break;
  }
  return where + "cannot open" + SystemError(report.error_number);
}

void ReportPortFailure() { ReportPortFailure(RIComm->LastOpen()); }

void ReportPortFailure(const platform::PortReport& report) {
  const std::string reason = PortFailureText(report);
  if (!reason.empty()) std::cerr << program_invocation_short_name << ": " << reason << std::endl;
}
