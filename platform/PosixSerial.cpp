// The serial line over POSIX termios. Port names reach devices as PortNames.h says.
//
// A port is held exclusively: an advisory lock (flock) keeps out every cooperating program,
// root included, and TIOCEXCL keeps out other opens by ordinary users.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/Interrupt.h"
#include "platform/PortNames.h"
#include "platform/SerialLine.h"

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct SpeedCode {
  int32_t baud;
  speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},         {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

std::optional<speed_t> SpeedCodeFor(int32_t baud) {
  for (const SpeedCode& speed : kSpeeds) {
    if (speed.baud == baud) return speed.code;
  }
  return std::nullopt;
}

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
  explicit PosixLine(int fd) : fd_(fd) { found_saved_ = tcgetattr(fd_, &found_) == 0; }
  ~PosixLine() override {
    if (found_saved_ && !hung_up_) {
      DrainOutput();
      tcsetattr(fd_, TCSANOW, &found_);
    }
    ioctl(fd_, TIOCNXCL);  // root passes TIOCEXCL; leave the port open to others again
    close(fd_);            // also releases the lock
  }
  PosixLine(const PosixLine&) = delete;
  PosixLine& operator=(const PosixLine&) = delete;

  bool Configure(const LineSettings& settings) override {
    const auto code = SpeedCodeFor(settings.baud);
    if (!code) return false;
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, *code) != 0 || cfsetospeed(&tio, *code) != 0) return false;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
    // tcsetattr succeeds when any part of the change took; the speed must have.
    termios applied{};
    if (tcgetattr(fd_, &applied) != 0) return false;
    return cfgetospeed(&applied) == *code && cfgetispeed(&applied) == *code;
  }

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

  int fd_;
  bool hung_up_ = false;
  termios found_{};
  bool found_saved_ = false;
};

// The program that holds `device` open, as "name (pid N)", when /proc tells; "" otherwise.
std::string HolderOf(const std::string& device) {
  char* resolved = realpath(device.c_str(), nullptr);
  if (resolved == nullptr) return {};
  const std::string wanted = resolved;
  std::free(resolved);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return {};
  std::string holder;
  const std::string self = std::to_string(getpid());
  while (const dirent* process = readdir(proc)) {
    const std::string pid = process->d_name;
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit) || pid == self) continue;
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) continue;
    while (const dirent* fd = readdir(dir)) {
      char target[4096];
      const std::string link = fds + "/" + fd->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0 || std::string(target, static_cast<size_t>(n)) != wanted) continue;
      std::ifstream comm("/proc/" + pid + "/comm");
      std::string name;
      std::getline(comm, name);
      holder = (name.empty() ? std::string("a program") : name) + " (pid " + pid + ")";
      break;
    }
    closedir(dir);
    if (!holder.empty()) break;
  }
  closedir(proc);
  return holder;
}

// The group that owns `path`, by name (or number when it has no name).
std::string OwningGroup(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  if (const group* owner = getgrgid(st.st_gid)) return owner->gr_name;
  return std::to_string(st.st_gid);
}

// Fills in why the open of `report.device` failed with `error`.
void Explain(PortReport& report, int error) {
  report.error_number = error;
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case EIO:  // a ttyS without a serial port behind it
      report.problem = PortProblem::kMissing;
      break;
    case EACCES:
    case EPERM:
      report.problem = PortProblem::kPermissionDenied;
      report.group = OwningGroup(report.device);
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
    const int fd = ::open(path->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      Explain(report, errno);
      return opening;
    }
    int error = 0;
    if (isatty(fd) == 0) {
      error = ENOTTY;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
      error = errno;
    }
    if (error != 0) {
      close(fd);
      Explain(report, error);
      return opening;
    }
    opening.line = std::make_unique<PosixLine>(fd);
    return opening;
  }
};

}  // namespace

SerialPorts& PosixPorts() {
  static PosixSerialPorts ports;
  return ports;
}

}  // namespace platform
