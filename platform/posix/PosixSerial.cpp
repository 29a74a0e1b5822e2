// The serial line over POSIX termios. Port names reach devices as PortNames.h says.
//
// A port is held exclusively: an advisory lock (flock) keeps out every cooperating program,
// root included, TIOCEXCL keeps out other opens by ordinary users, and a UUCP lock file keeps
// out terminal programs that go by those (UucpLock.h). None of these keeps out a program that
// opened the device before; the port is not taken while one that can be seen has it open
// (DeviceOpeners.h).
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/DeviceOpeners.h"
#include "platform/Interrupt.h"
#include "platform/LineSpeed.h"
#include "platform/PortNames.h"
#include "platform/SerialHardware.h"
#include "platform/SerialLine.h"
#include "platform/SystemTerminals.h"
#include "platform/UucpLock.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Milliseconds for poll() until `deadline`, rounded up so that a wait never ends early.
int PollTimeout(SteadyClock::time_point deadline) {
  const auto left = deadline - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<decltype(ms)>(ms, 60'000));
}

class PosixLine final : public SerialLine {
 public:
  // The line settings found at the open are put back when the line is closed, so that a
  // port (say a link that now reaches someone's terminal) is left as it was found.
  PosixLine(int fd, std::unique_ptr<UucpLock> lock) : fd_(fd), lock_(std::move(lock)) {
    found_saved_ = tcgetattr(fd_, &found_) == 0;
    found_speed_ = LineSpeed(fd_);
  }
  ~PosixLine() override {
    if (found_saved_ && !hung_up_) {
      DrainOutput();
      tcsetattr(fd_, TCSANOW, &found_);
      // A speed without a constant of its own comes back only as the number.
      if (found_speed_) SetLineSpeed(fd_, *found_speed_);
    }
    ioctl(fd_, TIOCNXCL);  // root passes TIOCEXCL; leave the port open to others again
    close(fd_);            // also releases the lock; lock_ then removes the lock file
  }
  PosixLine(const PosixLine&) = delete;
  PosixLine& operator=(const PosixLine&) = delete;

  bool Configure(const LineSettings& settings) override {
    refusal_ = {};
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return Refuse(errno);
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return Refuse(errno);
    if (const int error = SetLineSpeed(fd_, settings.baud); error != 0) return Refuse(error);
    // The request succeeds when any part of it took; what counts is the speed the driver runs
    // at now.
    const auto taken = LineSpeed(fd_);
    if (!taken) return Refuse(errno);
    if (!SpeedTaken(settings.baud, *taken)) {
      refusal_.taken_baud = *taken;
      return false;
    }
    return true;
  }

  SpeedRefusal LastRefusal() const override { return refusal_; }

  // Drops what waits to be read. A port is purged right after it is opened, when this handle
  // has written nothing yet; flushing the output as well would, on a pseudo-terminal, drop
  // what an earlier handle wrote and the far end has not yet read (a request sent just
  // before a reopen), where a real line would long have sent it.
  void Purge() override { tcflush(fd_, TCIFLUSH); }

  size_t Read(uint8_t* dst, size_t count) override {
    if (count == 0 || hung_up_) return 0;
    const auto start = SteadyClock::now();
    const auto total_deadline = start + kReadTimeoutPerByte * static_cast<int64_t>(count);
    size_t got = 0;
    SteadyClock::time_point last_byte{};
    for (;;) {
      const auto deadline =
          got == 0 ? total_deadline : std::min(total_deadline, last_byte + kReadIntervalTimeout);
      if (SteadyClock::now() >= deadline) break;
      pollfd pfds[2] = {{fd_, POLLIN, 0}, {InterruptFd(), POLLIN, 0}};
      pollfd& pfd = pfds[0];
      const int ready = poll(pfds, pfds[1].fd >= 0 ? 2 : 1, PollTimeout(deadline));
      if (InterruptRequested()) break;  // the program is asked to stop waiting
      if (ready < 0) {
        if (errno == EINTR) continue;
        hung_up_ = true;
        break;
      }
      if (ready == 0) continue;  // the deadline is checked above
      if ((pfd.revents & POLLIN) != 0) {
        const ssize_t n = ::read(fd_, dst + got, count - got);
        if (n > 0) {
          got += static_cast<size_t>(n);
          last_byte = SteadyClock::now();
          if (got == count) break;
          continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // End of file or an error (EIO): the device has gone.
      } else if ((pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) {
        continue;
      }
      // The device has gone: nothing more comes on this handle.
      hung_up_ = true;
      break;
    }
    return got;
  }

  bool HungUp() const override { return hung_up_; }

  bool Write(const uint8_t* src, size_t count) override {
    const auto deadline = SteadyClock::now() + kWriteTimeoutPerByte * static_cast<int64_t>(count);
    size_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(fd_, src + done, count - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) {
        hung_up_ = true;  // EIO: the device has gone
        return false;
      }
      if (SteadyClock::now() >= deadline) return false;
      pollfd pfd{fd_, POLLOUT, 0};
      const int ready = poll(&pfd, 1, PollTimeout(deadline));
      if (ready < 0 && errno != EINTR) return false;
      if (ready > 0 && (pfd.revents & POLLOUT) == 0) {
        hung_up_ = true;
        return false;
      }
    }
    return true;
  }

 private:
  // Lets what was written go out at the speed it was written at before the settings change:
  // waits while the output queue empties, at most the write time-out of what it holds.
  void DrainOutput() const {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    const auto deadline = SteadyClock::now() + kWriteTimeoutPerByte * queued;
    while (SteadyClock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    }
  }

  bool Refuse(int error) {
    refusal_.error_number = error;
    return false;
  }

  int fd_;
  std::unique_ptr<UucpLock> lock_;
  bool hung_up_ = false;
  termios found_{};
  bool found_saved_ = false;
  std::optional<int32_t> found_speed_;
  SpeedRefusal refusal_;
};

// The process that holds the advisory lock (flock) on the device node `st`, as /proc/locks
// tells ("1: FLOCK  ADVISORY  WRITE 4242 00:19:6 0 EOF"); 0 when none is found.
pid_t FlockHolder(const struct stat& st) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, where;
    long pid = 0;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;  // "->" marks a waiter
    if (!(fields >> advisory >> mode >> pid >> where)) continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%lu", &major_number, &minor_number, &inode) != 3)
      continue;
    if (major_number == major(st.st_dev) && minor_number == minor(st.st_dev) &&
        inode == st.st_ino && pid > 0) {
      return static_cast<pid_t>(pid);
    }
  }
  return 0;
}

// Who holds the port `device` that could not be had: the process of a live UUCP lock, else
// that of the advisory lock, else (the port opened exclusively by a program without a lock)
// one that has it open. Many programs may have it open (a simulated UPS holds its
// pseudo-terminal's device end): this names an opener only where no lock tells.
std::string HolderOf(const std::string& device) {
  if (const pid_t pid = UucpLockHolder(device); pid != 0) return DescribeProcess(pid);
  struct stat st {};
  if (stat(device.c_str(), &st) != 0) return {};
  if (const pid_t pid = FlockHolder(st); pid != 0) return DescribeProcess(pid);
  if (const pid_t pid = OtherOpenerOf(st.st_rdev); pid != 0) return DescribeProcess(pid);
  return {};
}

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

// The owner, group and mode of `path`, names for the ids (numbers where they have none).
void DescribeOwnership(PortReport& report) {
  struct stat st {};
  if (stat(report.device.c_str(), &st) != 0) return;
  report.owner = UserName(st.st_uid);
  const group* owner = getgrgid(st.st_gid);
  report.group = owner != nullptr ? owner->gr_name : std::to_string(st.st_gid);
  report.mode = st.st_mode;
}

// Fills in why the open of `report.device` failed with `error`.
void Explain(PortReport& report, int error) {
  report.error_number = error;
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      report.problem = PortProblem::kMissing;
      break;
    case EIO:  // a ttyS without a serial port behind it
      report.problem = PortProblem::kNoHardware;
      break;
    case EACCES:
    case EPERM:
      report.problem = PortProblem::kPermissionDenied;
      DescribeOwnership(report);
      break;
    case EBUSY:
    case EWOULDBLOCK:
      report.problem = PortProblem::kHeld;
      report.holder = HolderOf(report.device);
      break;
    case ENOTTY:
    case EISDIR:
      report.problem = PortProblem::kNotATerminal;
      break;
    default:
      report.problem = PortProblem::kOther;
      break;
  }
}

class PosixSerialPorts final : public SerialPorts {
 public:
  PortOpening Open(std::string_view name) override {
    PortOpening opening;
    PortReport& report = opening.report;
    report.port = std::string(name);
    const auto path = ResolvePort(name);
    if (!path) {
      report.problem = PortProblem::kNotAPortName;
      return opening;
    }
    report.device = path->path;
    report.target = path->target;
    // The system's own terminals are refused unopened: they are no line to a UPS.
    if (struct stat st{}; stat(path->path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
      report.system_terminal = SystemTerminalOf(st.st_rdev);
      if (report.system_terminal != SystemTerminal::kNone) {
        report.problem = PortProblem::kSystemTerminal;
        return opening;
      }
    }
    const int fd = ::open(path->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      Explain(report, errno);
      return opening;
    }
    int error = 0;
    termios probe{};
    // A node without a UART fails tcgetattr (and so isatty) with EIO: it is told apart from
    // what is no terminal at all.
    const int probed = tcgetattr(fd, &probe) == 0 ? 0 : errno;
    if (NoUartBehind(probed, UartType(fd))) {
      error = EIO;
    } else if (probed != 0) {
      error = ENOTTY;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
      error = errno;
    }
    if (error != 0) {
      close(fd);
      Explain(report, error);
      return opening;
    }
    const auto release = [fd] {
      ioctl(fd, TIOCNXCL);
      close(fd);
    };
    LockAttempt lock = TakeUucpLock(path->path);
    if (lock.in_the_way) {
      release();
      report.problem = PortProblem::kLockNotAFile;
      report.lock_file = lock.in_the_way->path;
      report.owner = UserName(lock.in_the_way->owner);
      report.mode = lock.in_the_way->mode;
      return opening;
    }
    if (lock.holder != 0) {
      release();
      report.problem = PortProblem::kHeld;
      report.error_number = 0;
      report.holder = DescribeProcess(lock.holder);
      return opening;
    }
    // Exclusive from here on; a program that had the device open before (without a lock)
    // would read what the UPS answers: the port is not taken while one does.
    struct stat device {};
    if (fstat(fd, &device) == 0) {
      if (const pid_t opener = OtherOpenerOf(device.st_rdev); opener != 0) {
        release();
        report.problem = PortProblem::kHeld;
        report.holder = DescribeProcess(opener);
        return opening;  // lock goes with `lock`
      }
    }
    opening.line = std::make_unique<PosixLine>(fd, std::move(lock.lock));
    return opening;
  }
};

}  // namespace

SerialPorts& SystemPorts() {
  static PosixSerialPorts ports;
  return ports;
}

}  // namespace platform
