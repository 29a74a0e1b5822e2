// UUCP lock files, as terminal programs keep them: a port whose device is /dev/ttyUSB0 is
// held by the process whose id stands in <lock folder>/LCK..ttyUSB0 (ten ASCII digits, right
// aligned, and a newline). A program that finds a lock of a live process keeps off the port;
// a lock whose process is gone is stale and removed. A device in a folder under /dev names
// its lock with '_' for '/' (/dev/pts/3: LCK..pts_3).
//
// The lock folder is $UPSFW_LOCK_DIR when that is set (for tests), else /var/lock. Where the
// user may not write the lock folder, ports are opened without a lock of their own; a live
// lock of another program keeps them out all the same.
#pragma once

#include <sys/types.h>

#include <memory>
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

struct LockAttempt {
  std::unique_ptr<UucpLock> lock;  // the lock taken; none when the folder is not writable
  pid_t holder = 0;                // the live process that holds the device; 0 when none does
};

// Takes the lock of `device`, removing a stale one on the way.
LockAttempt TakeUucpLock(const std::string& device);

// The live process whose lock file names `device`; 0 when there is none.
pid_t UucpLockHolder(const std::string& device);

// "name (pid N)" of a running process, the name as /proc tells it ("a program" when it does
// not).
std::string DescribeProcess(pid_t pid);

}  // namespace platform
