/*
 * Lists and links the port names COM1 to COM4 that the window opens. ListPorts prints the port
 * folder, then for each COM name the path platform::ResolvePort gives, where it leads and how it
 * can be accessed, then the serial devices found under dev and sys. LinkPort checks the COM name,
 * the folder and that the device is a character device. It then points the folder's comN entry at
 * the device's stable name, and refuses to replace an entry that leads elsewhere unless force is
 * given.
 */
#include "shell/PortsCommand.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "platform/PortNames.h"
#include "platform/SerialDevices.h"

namespace fs = std::filesystem;

namespace {

// The names of the window's ports.
constexpr int kWindowPorts = 4;

// A missing path says only "missing"; a present one gives both its read and write access.
std::string AccessText(const platform::PathAccess& access) {
  if (!access.present) return "missing";
  return std::string("present, ") + (access.readable ? "readable" : "not readable") + ", " +
         (access.writable ? "writable" : "not writable");
}

// Resolves every link and dot component; any error, such as a link whose target is gone, gives an
// empty string that callers read as "leads nowhere".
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
    // Pads name and target to 48 columns so the access column lines up; a longer line is left
    // whole and pushes it right.
    if (line.size() < 48) line.resize(48, ' ');
    const platform::PathAccess access = platform::AccessOf(path->path);
    // Only a present path that is not a character device gets the note; a missing one is already
    // reported as missing.
    const bool serial = !access.present || platform::IsCharacterDevice(path->path);
    out << line << "  " << AccessText(access) << (serial ? "" : ", not a serial device") << "\n";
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
             std::ostream& err, const std::string& dev) {
  const auto number = platform::ComNumber(port);
  const std::string folder = platform::PortFolder();
  // With both the name and the folder wrong, the message names the port problem.
  if (!number || folder.empty()) {
    err << "upsfw-cli: ports link: "
        << (number ? "no port folder: neither $UPSFW_PORTS nor $HOME is set"
                   : "'" + port + "' is not a COM name")
        << "\n";
    return 1;
  }
  const std::string name = "COM" + std::to_string(*number);
  if (!platform::AccessOf(device).present) {
    err << "upsfw-cli: ports link: " << device << ": no such device\n";
    return 1;
  }
  if (!platform::IsCharacterDevice(device)) {
    err << "upsfw-cli: ports link: " << device
        << ": not a serial device (not a character device)\n";
    return 1;
  }
  std::error_code error;
  // Prefers the stable name found under dev, else the absolute form of the path given; the
  // value_or argument is computed even when a stable name is found.
  const std::string target =
      platform::StableDeviceName(device, dev).value_or(fs::absolute(device, error).string());

  const std::string entry = folder + "/com" + std::to_string(*number);
  struct stat st {};
  // lstat examines the entry itself, not what it links to; an absent entry skips these checks.
  if (lstat(entry.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      err << "upsfw-cli: ports link: " << entry << " is a folder; it is left alone\n";
      return 1;
    }
    // The entry counts as the same only when it is a link resolving to the same file as the
    // target; then it is rewritten without --force.
    const bool same = S_ISLNK(st.st_mode) && Canonical(entry) == Canonical(target);
    if (!same && !force) {
      std::string leads = Canonical(entry);
      // Canonical fails for a link whose target is gone, and the wording then depends on whether
      // the entry is a link.
      if (leads.empty()) leads = S_ISLNK(st.st_mode) ? "a device that is gone" : "no device";
      err << "upsfw-cli: ports link: " << name << " already leads elsewhere (" << entry << " -> "
          << leads << "); give --force to replace it\n";
      return 1;
    }
  }

  // Its error is not checked here; a folder that could not be made makes symlink fail below.
  fs::create_directories(folder, error);
  // A new link under a passing name, then renamed over the entry: COMn never goes missing.
  const std::string passing = entry + ".new-" + std::to_string(getpid());
  // Removes a leftover from an earlier run with the same process ID, so symlink does not fail on
  // an existing name.
  unlink(passing.c_str());
  if (symlink(target.c_str(), passing.c_str()) != 0 ||
      rename(passing.c_str(), entry.c_str()) != 0) {
    // errno is kept before unlink, which may change it.
    const int cause = errno;
    unlink(passing.c_str());
    err << "upsfw-cli: ports link: cannot make " << entry << ": " << std::strerror(cause) << "\n";
    return 1;
  }
  out << name << ": " << entry << " -> " << target;
  const std::string canonical = Canonical(target);
  // The resolved path is added only when it differs from the stored target.
  if (!canonical.empty() && canonical != target) out << " (" << canonical << ")";
  out << "\n";
  return 0;
}
