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
  std::string text = S_ISCHR(mode) ? "c" : S_ISREG(mode) ? "-" : S_ISDIR(mode) ? "d" : "?";
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) {
    text += (mode & (0400u >> bit)) != 0 ? letters[bit] : '-';
  }
  return text;
}

}  // namespace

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
    case PortProblem::kNoHardware:
      return where +
             "no serial port hardware behind it (the system has the device node, but no "
             "serial port answers there); see upsfw-cli ports for the serial devices present, "
             "or use a USB serial adapter";
    case PortProblem::kHeld:
      return where + "held by another program" +
             (report.holder.empty() ? std::string() : ": " + report.holder) +
             "; end that program or wait until it lets the port go";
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
