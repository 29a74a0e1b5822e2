// The open files of processes as /proc tells them: /proc/PID/fd/N leads to each, and
// /proc/PID/fdinfo/N of a pseudo-terminal's multiplexer side names its pseudo-terminal
// ("tty-index:"). A process whose folders the user may not read (another user's, without
// root) is not seen.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DeviceOpeners.h"

namespace platform {

namespace {

// Device numbers Linux fixes: the pseudo-terminals' device ends are majors 136 to 143, minor
// by minor; their multiplexer is /dev/ptmx, major 5 minor 2.
constexpr unsigned kPtySlaveMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;
constexpr unsigned kMinorsPerMajor = 256;
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;

// The number N of /dev/pts/N when `device` is a pseudo-terminal's device end.
std::optional<unsigned> PtyIndex(dev_t device) {
  const unsigned number = major(device);
  if (number < kPtySlaveMajor || number >= kPtySlaveMajor + kPtySlaveMajors) return std::nullopt;
  return (number - kPtySlaveMajor) * kMinorsPerMajor + minor(device);
}

bool IsPtmx(dev_t device) { return major(device) == kPtmxMajor && minor(device) == kPtmxMinor; }

// The pseudo-terminal that the multiplexer file `fd_name` of process `pid` stands for; nothing
// when fdinfo does not tell (kernels before 5.14).
std::optional<unsigned> PtyOfMultiplexer(const std::string& pid, const std::string& fd_name) {
  std::ifstream info("/proc/" + pid + "/fdinfo/" + fd_name);
  constexpr std::string_view kKey = "tty-index:";
  for (std::string line; std::getline(info, line);) {
    if (!line.starts_with(kKey)) continue;
    try {
      return static_cast<unsigned>(std::stoul(line.substr(kKey.size())));
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Whether process `pid` has `device` open, and whether it holds the far end of it.
struct Use {
  bool opens = false;
  bool far_end = false;
};

Use UseOf(const std::string& pid, dev_t device, std::optional<unsigned> pty) {
  Use use;
  const std::string fds = "/proc/" + pid + "/fd";
  DIR* dir = opendir(fds.c_str());
  if (dir == nullptr) return use;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!AllDigits(name)) continue;
    const std::string link = fds + "/" + name;
    // Only what lies under /dev is looked at more closely: a stat of another program's file
    // on a network or user file system could wait for as long as that system does.
    char target[32];
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    if (n < 5 || std::string_view(target, 5) != "/dev/") continue;
    struct stat st {};
    if (stat(link.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
    if (st.st_rdev == device) use.opens = true;
    if (pty && IsPtmx(st.st_rdev)) {
      const auto index = PtyOfMultiplexer(pid, name);
      if (!index || *index == *pty) use.far_end = true;
    }
  }
  closedir(dir);
  return use;
}

}  // namespace

pid_t OtherOpenerOf(dev_t device) {
  const auto pty = PtyIndex(device);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  const std::string self = std::to_string(getpid());
  pid_t found = 0;
  while (const dirent* process = readdir(proc)) {
    const std::string pid = process->d_name;
    if (!AllDigits(pid) || pid == self) continue;
    const Use use = UseOf(pid, device, pty);
    if (use.opens && !use.far_end) {
      found = static_cast<pid_t>(std::stol(pid));
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace platform
