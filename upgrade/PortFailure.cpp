/*
 * Turns a platform::PortReport into one line a technician can act on. PortFailureText picks the
 * words by the report's problem and starts each with PortAndDevice, while helpers render the
 * report's POSIX mode bits as ls-style text or a kind of file. ReportPortFailure writes that line
 * to standard error after the program name, and prints nothing when the text is empty.
 */
#include "upgrade/PortFailure.h"

#include <iostream>

#include "platform/PortNames.h"
#include "platform/SystemErrorText.h"
#include "platform/ThisProcess.h"
#include "serial/TRIComm.h"

namespace {

// Only a nonzero error number adds its system text in parentheses, so a report without one reads
// "cannot open" rather than "cannot open ()".
std::string SystemError(int error) {
  return error != 0 ? " (" + platform::SystemErrorText(error) + ")" : std::string();
}

// The type and permission bits of a POSIX file mode, as the port's report gives them: the
// same numbers on every system that has them.
constexpr uint32_t kTypeBits = 0170000;
// Type values overlap in their bits (a socket, 0140000, contains the folder's 0040000 and the
// regular file's 0100000), so a type is recognised only by comparing the whole masked field.
constexpr uint32_t kSocket = 0140000, kLink = 0120000, kRegular = 0100000, kBlockDevice = 0060000,
                   kFolder = 0040000, kCharacterDevice = 0020000, kFifo = 0010000;
constexpr uint32_t kGroupRead = 0040, kGroupWrite = 0020;

// Equality on the masked field, not a bit test: IsA(0140755, kFolder) is false although the folder
// bit is set.
bool IsA(uint32_t mode, uint32_t type) { return (mode & kTypeBits) == type; }

// The group's advice helps only where the group may read and write the device.
bool GroupMayReadAndWrite(uint32_t mode) {
  // Both bits must be set: 0660 passes, while 0640 (group read only) fails.
  return (mode & (kGroupRead | kGroupWrite)) == (kGroupRead | kGroupWrite);
}

// "crw-rw----", as ls shows a mode.
std::string ModeText(uint32_t mode) {
  std::string text = IsA(mode, kCharacterDevice) ? "c"
                     : IsA(mode, kRegular)       ? "-"
                     : IsA(mode, kFolder)        ? "d"
                     : IsA(mode, kFifo)          ? "p"
                     : IsA(mode, kLink)          ? "l"
                     : IsA(mode, kSocket)        ? "s"
                     : IsA(mode, kBlockDevice)   ? "b"
                                                 : "?";
  const char* letters = "rwxrwxrwx";
  for (int bit = 0; bit < 9; ++bit) {
    // Bit 0 tests 0400 (owner read) and bit 8 tests 0001 (others execute), so a character device
    // of mode 020660 reads "crw-rw----".
    text += (mode & (0400u >> bit)) != 0 ? letters[bit] : '-';
  }
  return text;
}

// What stands at a lock path that is no regular file.
std::string FileKind(uint32_t mode) {
  if (IsA(mode, kFifo)) return "a named pipe (FIFO)";
  if (IsA(mode, kFolder)) return "a folder";
  if (IsA(mode, kLink)) return "a symbolic link";
  if (IsA(mode, kSocket)) return "a socket";
  if (IsA(mode, kCharacterDevice)) return "a character device";
  if (IsA(mode, kBlockDevice)) return "a block device";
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
  // kNone has no text, so the empty string comes back.
  return {};
}

std::string PortAndDevice(const platform::PortReport& report) {
  std::string where = report.port;
  // The device is named only when it differs from the port: port "/dev/ttyUSB0" with the same
  // device and no target gives just "/dev/ttyUSB0", while a link target is still added as " ->
  // target".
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
    // Empty for a port that opened, which ReportPortFailure takes as nothing to print.
    case PortProblem::kNone:
      return {};
    case PortProblem::kNotAPortName:
      return where + "not a port name: give " + platform::PortNamesAccepted();
    case PortProblem::kMissing:
      return where + "the device is missing" + SystemError(report.error_number) + "; " +
             platform::MissingDeviceAdvice();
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
    // The removal command carries sudo only when the lock's owner is not the current user, and -r
    // only for a folder.
    case PortProblem::kLockNotAFile:
      return where + "the lock file " + report.lock_file + " is " + FileKind(report.mode) + " (" +
             ModeText(report.mode) + ") owned by " + report.owner +
             ", not a lock file of any program; it must be removed (" +
             (report.owner == platform::UserName() ? "" : "sudo ") + "rm " +
             (IsA(report.mode, kFolder) ? "-r " : "") + report.lock_file +
             ") before the port can be used";
    case PortProblem::kPermissionDenied:
      // With no owning group known the advice is general; a group lacking read or write cannot
      // help, so only the owner or a udev rule can; otherwise joining the group is enough.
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
             "' that owns the device (sudo adduser " + platform::UserName() + " " + report.group +
             ", then log in again)";
    case PortProblem::kSpeed:
      // A speed of zero or less names no speed; a positive taken_speed means the driver put
      // another speed in its place; otherwise the refusal is reported with the driver's error, if
      // any.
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
  // kOther ends here in the general "cannot open".
  return where + "cannot open" + SystemError(report.error_number);
}

// Reports the serial port object's last open, so it belongs right after the open that failed.
void ReportPortFailure() { ReportPortFailure(RIComm->LastOpen()); }

void ReportPortFailure(const platform::PortReport& report) {
  const std::string reason = PortFailureText(report);
  if (!reason.empty()) std::cerr << platform::ProgramName() << ": " << reason << std::endl;
}
