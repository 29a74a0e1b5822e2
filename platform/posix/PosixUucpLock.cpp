#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "platform/UucpLock.h"

namespace platform {

namespace {

constexpr std::string_view kDeviceFolder = "/dev/";
constexpr int kPidDigits = 10;

// What stands at a lock path.
struct LockPath {
  bool exists = false;
  bool regular = false;  // a regular file, and so a lock to go by
  pid_t pid = 0;         // the process id it holds; 0 when it holds none or cannot be read
  mode_t mode = 0;
  uid_t owner = 0;
};

// Looks at the lock path without waiting and without following a link: only a regular file is
// opened, and only to read its first bytes.
LockPath Inspect(const std::string& path) {
  LockPath found;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return found;
  found.exists = true;
  found.mode = st.st_mode;
  found.owner = st.st_uid;
  if (!S_ISREG(st.st_mode)) return found;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Replaced by a link since lstat; a file that cannot be read names no process.
    if (errno == ELOOP) {
      found.mode = S_IFLNK | (found.mode & 07777);
      return found;
    }
    found.regular = true;
    return found;
  }
  // Replaced by something else since lstat: that is what is there.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    found.mode = st.st_mode;
    found.owner = st.st_uid;
    ::close(fd);
    return found;
  }
  found.regular = true;
  char text[kPidDigits + 8] = {};
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return found;
  text[length] = '\0';
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  if (end != text && pid > 0 && pid <= std::numeric_limits<pid_t>::max()) {
    found.pid = static_cast<pid_t>(pid);
  }
  return found;
}

// A process that has ended but whose parent has not yet collected it (a zombie) still
// answers kill(), but holds no port any more.
bool Zombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // "PID (NAME) STATE ...": the name may hold blanks and parentheses, the state follows the
  // last ')'.
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH) && !Zombie(pid); }

// A lock of a live process other than this one.
bool HeldByAnother(pid_t pid) { return pid != getpid() && Alive(pid); }

// Writes "%10d\n" of this process to a new file; false when it cannot be created.
bool CreateLockFile(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    return false;
  }
  char text[kPidDigits + 2];
  const int length =
      std::snprintf(text, sizeof text, "%*d\n", kPidDigits, static_cast<int>(getpid()));
  const bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
  error = written ? 0 : errno;
  ::close(fd);
  if (!written) ::unlink(path.c_str());
  return written;
}

}  // namespace

std::string LockFolder() {
  const char* folder = std::getenv("UPSFW_LOCK_DIR");
  if (folder != nullptr && *folder != '\0') return folder;
  return "/var/lock";
}

std::string LockFilePath(const std::string& device) {
  char* resolved = realpath(device.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string name = resolved;
  std::free(resolved);
  if (name.starts_with(kDeviceFolder)) name.erase(0, kDeviceFolder.size());
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  if (!name.empty() && name.front() == '_') name.erase(0, 1);
  return LockFolder() + "/LCK.." + name;
}

UucpLock::~UucpLock() {
  const LockPath found = Inspect(path_);
  if (found.regular && found.pid == getpid()) ::unlink(path_.c_str());
}

LockAttempt TakeUucpLock(const std::string& device) {
  LockAttempt attempt;
  const std::string path = LockFilePath(device);
  if (path.empty()) return attempt;
  // Twice at most: a stale lock found the first time is removed before the second.
  for (int round = 0; round < 2; ++round) {
    int error = 0;
    if (CreateLockFile(path, error)) {
      attempt.lock = std::make_unique<UucpLock>(path);
      return attempt;
    }
    if (error != EEXIST) return attempt;  // the folder is not ours to write: go on without
    const LockPath found = Inspect(path);
    if (!found.exists) continue;  // removed meanwhile
    if (!found.regular) {
      attempt.in_the_way = NotALockFile{path, found.mode, found.owner};
      return attempt;
    }
    if (HeldByAnother(found.pid)) {
      attempt.holder = found.pid;
      return attempt;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return attempt;
  }
  return attempt;
}

pid_t UucpLockHolder(const std::string& device) {
  const std::string path = LockFilePath(device);
  if (path.empty()) return 0;
  const LockPath found = Inspect(path);
  return found.regular && HeldByAnother(found.pid) ? found.pid : 0;
}

std::string DescribeProcess(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return (name.empty() ? std::string("a program") : name) + " (pid " + std::to_string(pid) + ")";
}

}  // namespace platform
