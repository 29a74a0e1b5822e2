/*
 * Carries out the ports commands on POSIX systems. ListPorts resolves each of COM1 to COM4 through
 * the port folder and prints what it reaches, its access and, when present, what kind of device it
 * is; it then lists the serial devices found under `dev` and `sys`. LinkPort checks the COM name
 * and the port folder, and it refuses a device that is the entry itself or no usable serial
 * device. It then points the entry at the device's stable name, never replacing a folder and
 * replacing a regular file or a link elsewhere only with `force`. The link is made under a passing
 * name and renamed over the entry.
 */
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>

#include "apps/upsfw-cli/PortsCommand.h"
#include "platform/PortNames.h"
#include "platform/SerialDevices.h"
#include "platform/SystemErrorText.h"
#include "platform/SystemTerminals.h"
#include "upgrade/PortFailure.h"

namespace fs = std::filesystem;

namespace {

// The names of the window's ports.
constexpr int kWindowPorts = 4;

std::string AccessText(const platform::PathAccess& access) {
  if (!access.present) return "missing";
  return std::string("present, ") + (access.readable ? "readable" : "not readable") + ", " +
         (access.writable ? "writable" : "not writable");
}

// What a present port's device is, when it is no working serial device.
std::string KindText(platform::DeviceKind kind) {
  // An unknown or terminal kind adds nothing to the line; only the two failing kinds append a
  // note.
  switch (kind) {
    case platform::DeviceKind::kNoUart:
      return ", no serial port hardware behind it";
    case platform::DeviceKind::kNotTerminal:
      return ", not a serial device";
    case platform::DeviceKind::kUnknown:
    case platform::DeviceKind::kTerminal:
      break;
  }
  return {};
}

// What the device at `path` is; the system's own terminals are no serial devices.
platform::DeviceKind KindOf(const std::string& path, const std::string& sys) {
  // One of the system's own terminals is reported as not a serial device before KindOfDevice is
  // asked; a failed stat falls through to it.
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
      platform::SystemTerminalOf(st.st_rdev) != platform::SystemTerminal::kNone) {
    return platform::DeviceKind::kNotTerminal;
  }
  return platform::KindOfDevice(path, sys);
}

// `path` as one spelling: its folder resolved, its last name kept (a link is not followed).
fs::path Spelled(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  // Only the folder is canonicalized, so a final link stays itself and can be compared with the
  // port entry; for example, `./com1` run inside the folder spells the same as `<folder>/com1`.
  return fs::weakly_canonical(absolute.parent_path(), error) / absolute.filename();
}

// Whether `path`, or a link on the way from it to what it finally leads to, is `entry`.
bool LeadsThrough(const std::string& path, const std::string& entry) {
  // Reaching 40 steps is taken as a loop and counts as leading through the entry, so LinkPort
  // refuses such a device.
  constexpr int kMaxLinks = 40;  // as the system follows them
  const fs::path wanted = Spelled(entry);
  fs::path current = Spelled(path);
  for (int step = 0; step < kMaxLinks; ++step) {
    if (current == wanted) return true;
    std::error_code error;
    // A path that is not a link, or is missing, ends the walk without meeting the entry.
    if (!fs::is_symlink(fs::symlink_status(current, error))) return false;
    const fs::path next = fs::read_symlink(current, error);
    if (error) return false;
    // A relative link target is taken from the link's own folder, as the system resolves it.
    current = Spelled(next.is_absolute() ? next : current.parent_path() / next);
  }
  return true;  // a loop of links
}

// Why `device` cannot serve as a port; empty when it may.
std::string NotASerialDevice(const std::string& device, const std::string& sys) {
  struct stat st {};
  // The checks run from the plain file types to the device probes: missing, regular file, folder,
  // other non-character node, the system's own terminals, then KindOfDevice.
  if (stat(device.c_str(), &st) != 0) return "no such device";
  if (S_ISREG(st.st_mode)) return "a regular file, not a serial device";
  if (S_ISDIR(st.st_mode)) return "a folder, not a serial device";
  if (!S_ISCHR(st.st_mode)) return "not a serial device (not a character device)";
  if (const auto terminal = platform::SystemTerminalOf(st.st_rdev);
      terminal != platform::SystemTerminal::kNone) {
    return SystemTerminalText(terminal);
  }
  switch (platform::KindOfDevice(device, sys)) {
    case platform::DeviceKind::kNoUart:
      return "no serial port hardware behind it; see the serial devices that `upsfw-cli ports` "
             "lists, or use a USB serial adapter";
    case platform::DeviceKind::kNotTerminal:
      return "not a serial device (a character device that is no terminal)";
    case platform::DeviceKind::kUnknown:
      // An unknown kind is settled by trying to open the device as a terminal; only a failure to
      // open refuses it.
      if (!platform::OpensAsTerminal(device)) {
        return "not a serial device (it does not open as a terminal)";
      }
      break;
    case platform::DeviceKind::kTerminal:
      break;
  }
  return {};
}

// Gives the fully resolved path, or empty when it cannot be resolved, so a dangling link compares
// as empty.
std::string Canonical(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::canonical(path, error);
  return error ? std::string() : canonical.string();
}

}  // namespace

int ListPorts(std::ostream& out, const std::string& dev, const std::string& sys) {
  const std::string folder = platform::PortFolder();
  out << "Port folder: "
      << (folder.empty() ? "(none: neither $UPSFW_PORTS nor $HOME is set)" : folder) << "\n";
  for (int number = 1; number <= kWindowPorts; ++number) {
    const std::string name = "COM" + std::to_string(number);
    const auto path = platform::ResolvePort(name);
    std::string reaches = path->path;
    if (!path->target.empty()) reaches += " -> " + path->target;
    std::string line = name + "  " + reaches;
    // Padding to 48 columns aligns the access text; a longer line, such as one of 60 characters,
    // is left as it is.
    if (line.size() < 48) line.resize(48, ' ');
    const platform::PathAccess access = platform::AccessOf(path->path);
    out << line << "  " << AccessText(access);
    if (access.present) out << KindText(KindOf(path->path, sys));
    out << "\n";
  }
  out << "\nSerial devices:\n";
  const auto devices = platform::ListSerialDevices(dev, sys);
  if (devices.empty()) out << "  (none)\n";
  for (const platform::SerialDevice& device : devices) {
    out << "  " << device.path;
    if (!device.target.empty()) out << " -> " << device.target;
    out << "\n";
  }
  return 0;
}

int LinkPort(const std::string& port, const std::string& device, bool force, std::ostream& out,
             std::ostream& err, const std::string& dev, const std::string& sys) {
  const auto number = platform::ComNumber(port);
  const std::string folder = platform::PortFolder();
  // The COM name is judged first; the message speaks of the folder only when the name was valid.
  if (!number || folder.empty()) {
    err << "upsfw-cli: ports link: "
        << (number ? "no port folder: neither $UPSFW_PORTS nor $HOME is set"
                   : "'" + port + "' is not a COM name")
        << "\n";
    return 1;
  }
  const std::string name = "COM" + std::to_string(*number);
  // The name and entry are rebuilt from the number, so messages and the entry always use the COMn
  // and comn spellings.
  const std::string entry = folder + "/com" + std::to_string(*number);
  // A device given as the entry, or as a chain of links through it, would make the entry point at
  // itself.
  if (LeadsThrough(device, entry)) {
    err << "upsfw-cli: ports link: " << device << " is " << name
        << "'s own entry of the port folder (" << entry
        << "); a link to itself reaches nothing; give the device " << name
        << " is to reach, such as /dev/ttyUSB0\n";
    return 1;
  }
  if (const std::string why = NotASerialDevice(device, sys); !why.empty()) {
    err << "upsfw-cli: ports link: " << device << ": " << why << "\n";
    return 1;
  }
  std::error_code error;
  // The stable name is linked when there is one; otherwise the device's absolute path is linked.
  const std::string target =
      platform::StableDeviceName(device, dev).value_or(fs::absolute(device, error).string());

  struct stat st {};
  // lstat looks at the entry itself, not at what it links to; a missing entry skips all these
  // checks.
  if (lstat(entry.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      err << "upsfw-cli: ports link: " << entry << " is a folder; it is left alone\n";
      return 1;
    }
    // A dangling link resolves to empty and so counts as the same only when the target cannot be
    // resolved either.
    const bool same = S_ISLNK(st.st_mode) && Canonical(entry) == Canonical(target);
    if (S_ISREG(st.st_mode) && !force) {
      err << "upsfw-cli: ports link: " << entry
          << " is a regular file, not a link to a device; give --force to replace it\n";
      return 1;
    }
    // Without `force`, anything but a link to this same device is refused; a link already to it is
    // simply remade.
    if (!same && !force) {
      std::string leads = Canonical(entry);
      // An entry that resolves to nothing is described as a gone device when it is a link, and as
      // no device otherwise.
      if (leads.empty()) leads = S_ISLNK(st.st_mode) ? "a device that is gone" : "no device";
      err << "upsfw-cli: ports link: " << name << " already leads elsewhere (" << entry << " -> "
          << leads << "); give --force to replace it\n";
      return 1;
    }
  }

  // A failure here is not reported by itself; it shows up as the symlink failure below.
  fs::create_directories(folder, error);
  // A new link under a passing name, then renamed over the entry: COMn never goes missing.
  const std::string passing = entry + ".new-" + std::to_string(getpid());
  unlink(passing.c_str());
  if (symlink(target.c_str(), passing.c_str()) != 0 ||
      rename(passing.c_str(), entry.c_str()) != 0) {
    // errno is saved before unlink can change it.
    const int cause = errno;
    unlink(passing.c_str());
    err << "upsfw-cli: ports link: cannot make " << entry << ": "
        << platform::SystemErrorText(cause) << "\n";
    return 1;
  }
  out << name << ": " << entry << " -> " << target;
  const std::string canonical = Canonical(target);
  // When the target resolves elsewhere, for example a by-id link to /dev/ttyUSB0, the resolved
  // device is shown in parentheses.
  if (!canonical.empty() && canonical != target) out << " (" << canonical << ")";
  out << "\n";
  return 0;
}
