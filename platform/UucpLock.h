// UUCP lock files, as terminal programs keep them: a port whose device is /dev/ttyUSB0 is
// held by the process whose id stands in <lock folder>/LCK..ttyUSB0 (ten ASCII digits, right
// aligned, and a newline). A program that finds a lock of a live process keeps off the port;
// a lock whose process is gone is stale and removed. A device in a folder under /dev names
// its lock with '_' for '/' (/dev/pts/3: LCK..pts_3).
//
// The lock folder is $UPSFW_LOCK_DIR when that is set (for tests), else /var/lock. Where the
// user may not write the lock folder, ports are opened without a lock of their own; a live
// lock of another program keeps them out all the same.
//
// Every user may write the lock folder, so what stands at a lock path is read with care: a
// path that is no regular file (a named pipe, a folder, a symbolic link) is nobody's lock and
// is never opened (reading a named pipe would wait for ever); a lock naming the id this
// process has now is stale (ids come round again; in a container every run of the entry
// program is pid 1), as this process opens each port once and keeps others off by the device's
// own locks.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace platform {

std::string LockFolder();

// The lock file of `device` (a path, resolved to the device it leads to); "" when the device
// cannot be resolved.
std::string LockFilePath(const std::string& device);

// The lock of this process on one device; the file goes when the lock does (if it still
// names this process).
class UucpLock {
 public:
  explicit UucpLock(std::string path) : path_(std::move(path)) {}
  ~UucpLock();
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A path in a lock file's place that is no regular file, as lstat tells it.
struct NotALockFile {
  std::string path;
  mode_t mode = 0;  // its type and permission bits
  uid_t owner = 0;
};

struct LockAttempt {
  std::unique_ptr<UucpLock> lock;  // the lock taken; none when the folder is not writable
  pid_t holder = 0;                // the live process that holds the device; 0 when none does
  std::optional<NotALockFile> in_the_way;  // what stands at the lock path instead of a lock
};

// Takes the lock of `device`, removing a stale one on the way; a path that is no lock file is
// left as it is and reported.
LockAttempt TakeUucpLock(const std::string& device);

// The live process (not this one) whose lock file names `device`; 0 when there is none.
pid_t UucpLockHolder(const std::string& device);

// "name (pid N)" of a running process, the name as /proc tells it ("a program" when it does
// not).
std::string DescribeProcess(pid_t pid);

}  // namespace platform
