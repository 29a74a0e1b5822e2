// The serial port object over real pseudo-terminals, opened by name through the port folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iomanip>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "CheckedRead.h"
#include "RecordingPorts.h"
#include "platform/LineSpeed.h"
#include "platform/SerialHardware.h"
#include "serial/TRIComm.h"
#include "support/Pty.h"

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

class PosixComm : public ::testing::Test {
 protected:
  PosixComm() { folder.Link(1, pty.SlavePath()); }
  ~PosixComm() override {
    if (feeder_.joinable()) feeder_.join();
  }

  // Sends `bytes` from the device after `delay`, while the test goes on.
  void SendLater(milliseconds delay, Bytes bytes) {
    feeder_ = std::thread([this, delay, bytes = std::move(bytes)] {
      std::this_thread::sleep_for(delay);
      pty.Send(bytes);
    });
  }
  void CloseMasterLater(milliseconds delay) {
    feeder_ = std::thread([this, delay] {
      std::this_thread::sleep_for(delay);
      pty.CloseMaster();
    });
  }
  // Reads `count` bytes; the result holds them, or nothing on time-out (when `count` and the
  // destination must still be as they were).
  std::optional<Bytes> ReadBytes(int count, uint32_t limit_ms) {
    return CheckedRead(comm, count, limit_ms);
  }

  Pty pty;
  PortFolder folder;
  RecordingPorts ports{platform::SystemPorts()};
  platform::ScopedPorts scoped{ports};
  TRIComm comm;

 private:
  std::thread feeder_;
};

struct PieceCase {
  const char* name;
  friend void PrintTo(const PieceCase& c, std::ostream* out) { *out << c.name; }
  std::string first;   // queued before the read
  std::string second;  // sent 100 ms into the read ("" for none)
  int count;
  std::string expected;  // what the read delivers
  std::string next;      // what stays queued for the next read
};

class PosixCommPieces : public PosixComm, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PosixCommPieces, ReadTakesExactlyTheMissingBytes) {
  const PieceCase& c = GetParam();
  ASSERT_TRUE(comm.Open(1, 2400));
  pty.Send(Text(c.first));
  if (!c.second.empty()) SendLater(milliseconds(100), Text(c.second));

  EXPECT_EQ(ReadBytes(c.count, 2000), Text(c.expected));
  // Every platform read asks for what is still missing, and no more.
  size_t received = 0;
  for (const PlatformRead& read : ports.reads) {
    EXPECT_EQ(read.asked, static_cast<size_t>(c.count) - received);
    received += read.got;
  }
  if (c.second.empty()) {
    EXPECT_EQ(ports.reads.size(), 1u);
  }

  if (!c.next.empty()) {
    EXPECT_EQ(ReadBytes(static_cast<int>(c.next.size()), 1000), Text(c.next));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PosixCommPieces,
                         ::testing::Values(PieceCase{"AlreadyQueued", "abc", "", 3, "abc", ""},
                                           PieceCase{"TwoPieces", "abc", "defgh", 5, "abcde",
                                                     "fgh"},
                                           PieceCase{"AllLate", "", "wxyz", 2, "wx", "yz"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PosixComm, PartialReadTimesOutAndDropsItsBytes) {
  ASSERT_TRUE(comm.Open(1, 2400));
  pty.Send(Text("ab"));
  EXPECT_EQ(ReadBytes(4, 200), std::nullopt);
  pty.Send(Text("xyz"));
  EXPECT_EQ(ReadBytes(3, 1000), Text("xyz"));
}

TEST_F(PosixComm, LimitZeroLeavesTheLineAlone) {
  ASSERT_TRUE(comm.Open(1, 2400));
  pty.Send(Text("q"));
  EXPECT_EQ(ReadBytes(1, 0), std::nullopt);
  EXPECT_TRUE(ports.reads.empty());
  EXPECT_EQ(ReadBytes(1, 1000), Text("q"));
}

TEST_F(PosixComm, FlushConsumesQueuedBytesInFives) {
  ASSERT_TRUE(comm.Open(1, 2400));
  pty.Send(Text("0123456789ab"));
  comm.Flush();
  EXPECT_EQ(ports.reads, (std::vector<PlatformRead>{{5, 5}, {5, 5}, {5, 2}}));
  EXPECT_EQ(ReadBytes(1, 100), std::nullopt);
}

TEST_F(PosixComm, WriteReachesTheDevice) {
  ASSERT_TRUE(comm.Open(1, 2400));
  const Bytes request = {0x01, 0x0B, 0x00, 0x0C};
  EXPECT_TRUE(comm.Write(request.data(), static_cast<int>(request.size())));
  EXPECT_EQ(pty.Receive(request.size() + 1, 200), request);
}

TEST_F(PosixComm, PortIsHeldExclusivelyUntilClosed) {
  ASSERT_TRUE(comm.Open(1, 2400));
  TRIComm other;
  EXPECT_FALSE(other.Open(1, 2400));
  EXPECT_FALSE(other.HoldsPort());
  comm.Close();
  EXPECT_TRUE(other.Open(1, 2400));
}

TEST_F(PosixComm, OpenClosesTheHeldPortFirst) {
  Pty second;
  folder.Link(2, second.SlavePath());
  ASSERT_TRUE(comm.Open(1, 2400));
  ASSERT_TRUE(comm.Open(1, 9600)) << "the port it held itself";
  ASSERT_TRUE(comm.Open(2, 2400));
  TRIComm other;
  EXPECT_TRUE(other.Open(1, 2400)) << "COM1 still held after moving to COM2";
}

TEST_F(PosixComm, Com2At9600IsRaw8N1) {
  Pty second;
  folder.Link(2, second.SlavePath());
  ASSERT_TRUE(comm.Open(2, 9600));
  const termios tio = second.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&tio), speed_t{B9600});
  EXPECT_EQ(cfgetispeed(&tio), speed_t{B9600});
  EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t{CS8});
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  // COM1 was not touched: it keeps the pseudo-terminal's canonical default.
  EXPECT_NE(pty.SlaveSettings().c_lflag & ICANON, 0u);
}

TEST_F(PosixComm, SpeedTheLineCannotTakeFailsAndFreesThePort) {
  for (const int speed : {0, -9600}) {
    EXPECT_FALSE(comm.Open(1, speed)) << speed;
    EXPECT_FALSE(comm.HoldsPort()) << speed;
  }
  TRIComm other;
  EXPECT_TRUE(other.Open(1, 2400))
      << static_cast<int>(other.LastOpen().problem) << " " << other.LastOpen().error_number << " "
      << other.LastOpen().holder;
}

TEST_F(PosixComm, PortsThatDoNotOpenSayWhichDeviceAndWhy) {
  using platform::PortProblem;
  const std::string plain_file = folder.Path() + "/plain";
  std::ofstream(plain_file) << "not a terminal";
  folder.Link(3, folder.Path() + "/gone");
  folder.Link(4, plain_file);
  folder.Link(5, folder.Path());
  struct Case {
    std::string port;
    PortProblem problem;
    std::string device;
  };
  const Case cases[] = {
      {"COM3", PortProblem::kMissing, folder.Path() + "/com3"},
      {"COM4", PortProblem::kNotATerminal, folder.Path() + "/com4"},
      {"COM5", PortProblem::kNotATerminal, folder.Path() + "/com5"},  // a folder
      {"/nonexistent/ttyUSB9", PortProblem::kMissing, "/nonexistent/ttyUSB9"},
      {"LPT1", PortProblem::kNotAPortName, ""},
  };
  for (const Case& c : cases) {
    const platform::PortOpening opening = platform::CurrentPorts().Open(c.port);
    EXPECT_EQ(opening.line, nullptr) << c.port;
    EXPECT_EQ(opening.report.problem, c.problem) << c.port;
    EXPECT_EQ(opening.report.port, c.port);
    EXPECT_EQ(opening.report.device, c.device) << c.port;
  }
  EXPECT_FALSE(comm.Open(0, 2400));
  EXPECT_EQ(comm.LastOpen().problem, PortProblem::kNotAPortName);
  EXPECT_FALSE(comm.HoldsPort());
  EXPECT_FALSE(comm.Open(3, 2400));
  EXPECT_EQ(comm.LastOpen().target, folder.Path() + "/gone");
  std::remove(plain_file.c_str());
}

TEST_F(PosixComm, AHeldPortNamesItsHolder) {
  ASSERT_TRUE(comm.Open(1, 2400));
  EXPECT_EQ(comm.LastOpen().problem, platform::PortProblem::kNone);
  EXPECT_EQ(comm.LastOpen().target, pty.SlavePath());
  // Another program holding the port: a child process of this test.
  const pid_t child = fork();
  if (child == 0) {
    TRIComm other;
    const bool refused = !other.Open(1, 2400) &&
                         other.LastOpen().problem == platform::PortProblem::kHeld &&
                         other.LastOpen().holder.find("(pid " + std::to_string(getppid()) + ")") !=
                             std::string::npos;
    _exit(refused ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PosixComm, ASpeedTheLineCannotTakeIsTheReason) {
  EXPECT_FALSE(comm.Open(1, -9600));
  EXPECT_EQ(comm.LastOpen().problem, platform::PortProblem::kSpeed);
  EXPECT_EQ(comm.LastOpen().speed, -9600);
}

// The UPS names 2400 * 2^n; from n = 5 on there is no speed constant. The line takes the
// number, the far end (the simulated UPS reads its master side) reads the same number back,
// and speeds with a constant are still set by it.
TEST_F(PosixComm, SpeedsWithoutAConstantAreTakenAndReadBackAtTheFarEnd) {
  for (const int speed : {76800, 153600, 307200, 1234}) {
    ASSERT_TRUE(comm.Open(1, speed)) << speed;
    EXPECT_EQ(platform::LineSpeed(pty.MasterFd()), speed);
    EXPECT_EQ(comm.LastOpen().problem, platform::PortProblem::kNone);
  }
  ASSERT_TRUE(comm.Open(1, 2400));
  const termios tio = pty.SlaveSettings();
  EXPECT_EQ(cfgetospeed(&tio), speed_t{B2400});
  EXPECT_EQ(platform::LineSpeed(pty.MasterFd()), 2400);
  comm.Close();
}

// A UART's divisor gives a speed near the one asked for: within 2 % it is taken, beyond it the
// driver has not taken it, and the reason names both speeds.
TEST(LineSpeedTaken, WithinTwoPerCentOnly) {
  const struct {
    int32_t asked;
    int32_t taken;
    bool ok;
  } cases[] = {
      {76800, 76800, true},    {76800, 78336, true},  {76800, 75264, true},
      {76800, 78337, false},   {76800, 57600, false}, {153600, 150600, true},
      {153600, 115200, false}, {2400, 0, false},      {0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::SpeedTaken(c.asked, c.taken), c.ok) << c.asked << " " << c.taken;
  }
}

// Whatever closes the port puts back the settings it had when it was opened: a link that
// reaches someone's terminal is not left raw at 2400 baud.
TEST_F(PosixComm, ClosingLeavesTheLineAsItWasFound) {
  termios before = pty.SlaveSettings();
  cfsetispeed(&before, B9600);
  cfsetospeed(&before, B9600);
  before.c_lflag |= ICANON | ECHO;
  ASSERT_EQ(tcsetattr(pty.MasterFd(), TCSANOW, &before), 0);
  before = pty.SlaveSettings();
  const auto same = [](const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
  };
  const struct {
    const char* name;
    std::function<void()> open_and_close;
  } paths[] = {
      {"Close",
       [&] {
         ASSERT_TRUE(comm.Open(1, 2400));
         EXPECT_FALSE(same(pty.SlaveSettings(), before)) << "raw while open";
         comm.Close();
       }},
      {"reopened at another speed, then Close",
       [&] {
         ASSERT_TRUE(comm.Open(1, 2400));
         ASSERT_TRUE(comm.Open(1, 38400));
         comm.Close();
       }},
      {"the end of the port object",
       [&] {
         TRIComm other;
         ASSERT_TRUE(other.Open(1, 38400));
       }},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    path.open_and_close();
    EXPECT_TRUE(same(pty.SlaveSettings(), before));
  }
}

// A device that goes away (the far end closed, a USB adapter unplugged) brings nothing more:
// the read in progress, every later read and a flush fail at once instead of waiting out
// their limits, and nothing spins on the dead line.
TEST_F(PosixComm, DeviceVanishingMidReadFailsAtOnce) {
  ASSERT_TRUE(comm.Open(1, 2400));
  pty.Send(Text("a"));
  CloseMasterLater(milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadBytes(4, 5000), std::nullopt);
  const Bytes request = {0x15};
  EXPECT_FALSE(comm.Write(request.data(), 1));
  EXPECT_EQ(ReadBytes(1, 5000), std::nullopt);
  comm.Flush();
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2500));
  EXPECT_LE(ports.reads.size(), 20u);
}

// A process of another program that has the port's device open: it opens the device end of
// the pseudo-terminal and reads what comes, until it is killed. `keep_far_end` keeps the
// pseudo-terminal's other side (this test's) open in it as well, as a simulated UPS does.
class DeviceReader {
 public:
  DeviceReader(const Pty& pty, bool keep_far_end) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (!keep_far_end) close(pty.MasterFd());
      const int fd = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
      const char opened = fd >= 0 ? 'y' : 'n';
      if (write(ready[1], &opened, 1) != 1) _exit(1);
      for (char c; fd >= 0 && read(fd, &c, 1) >= 0;) {
      }
      pause();
      _exit(0);
    }
    char opened = 'n';
    close(ready[1]);
    if (pid_ > 0 && read(ready[0], &opened, 1) == 1) opened_ = opened == 'y';
    close(ready[0]);
  }
  ~DeviceReader() { Stop(); }
  DeviceReader(const DeviceReader&) = delete;
  DeviceReader& operator=(const DeviceReader&) = delete;
  bool Opened() const { return opened_; }
  pid_t Pid() const { return pid_; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool opened_ = false;
};

// A program that opened the device before (without a lock, which TIOCEXCL does not keep out
// once it is in) would read the UPS's replies: the port is not taken while it has it open, and
// it is named. The far end of a pseudo-terminal is the device itself, even where it holds the
// device end open too.
TEST_F(PosixComm, AnotherProgramWithTheDeviceOpenKeepsThePort) {
  {
    DeviceReader reader(pty, /*keep_far_end=*/false);
    ASSERT_TRUE(reader.Opened());
    EXPECT_FALSE(comm.Open(1, 2400));
    EXPECT_FALSE(comm.HoldsPort());
    EXPECT_EQ(comm.LastOpen().problem, platform::PortProblem::kHeld);
    EXPECT_TRUE(comm.LastOpen().holder.ends_with(" (pid " + std::to_string(reader.Pid()) + ")"))
        << comm.LastOpen().holder;
    EXPECT_NE(pty.SlaveSettings().c_lflag & ICANON, 0u) << "the line was set up all the same";
    reader.Stop();
    EXPECT_TRUE(comm.Open(1, 2400))
        << "refused once the reader is gone: " << comm.LastOpen().holder;
    comm.Close();
  }
  DeviceReader far_end(pty, /*keep_far_end=*/true);
  ASSERT_TRUE(far_end.Opened());
  EXPECT_TRUE(comm.Open(1, 2400)) << "the far end counted as another program: "
                                  << comm.LastOpen().holder;
}

// The system's own terminals are terminals, but no line to a UPS: they are refused unopened.
TEST_F(PosixComm, TheSystemsOwnTerminalsAreNoPorts) {
  using platform::SystemTerminal;
  const struct {
    const char* device;
    SystemTerminal terminal;
  } cases[] = {
      {"/dev/tty", SystemTerminal::kControlling},
      {"/dev/ptmx", SystemTerminal::kPtyMultiplexer},
      {"/dev/console", SystemTerminal::kConsole},
      {"/dev/tty1", SystemTerminal::kVirtualConsole},
  };
  int number = 2;
  for (const auto& c : cases) {
    if (access(c.device, F_OK) != 0) continue;  // a system without it
    folder.Link(number, c.device);
    EXPECT_FALSE(comm.Open(number, 2400)) << c.device;
    EXPECT_EQ(comm.LastOpen().problem, platform::PortProblem::kSystemTerminal) << c.device;
    EXPECT_EQ(comm.LastOpen().system_terminal, c.terminal) << c.device;
    ++number;
  }
  EXPECT_TRUE(comm.Open(1, 2400)) << "a pseudo-terminal's device end stays a port";
}

}  // namespace

namespace {

// A lock folder of its own, as $UPSFW_LOCK_DIR, for the ports the fixture opens.
class UucpLocks : public PosixComm {
 protected:
  UucpLocks() {
    char pattern[] = "/tmp/upsfw-locks-XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("UPSFW_LOCK_DIR", folder_.c_str(), 1);
    // /dev/pts/N: LCK..pts_N
    std::string device = pty.SlavePath().substr(std::string("/dev/").size());
    std::replace(device.begin(), device.end(), '/', '_');
    lock_ = folder_ + "/LCK.." + device;
  }
  ~UucpLocks() override {
    comm.Close();
    std::remove(lock_.c_str());
    rmdir(folder_.c_str());
    unsetenv("UPSFW_LOCK_DIR");
  }
  void WriteLock(pid_t pid) const { std::ofstream(lock_) << std::setw(10) << pid << "\n"; }
  std::string LockText() const {
    std::ifstream in(lock_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string folder_;
  std::string lock_;
};

// A process that lives until it is killed.
pid_t Sleeper() {
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  return child;
}

void Reap(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

TEST_F(UucpLocks, OurLockIsThereWhileThePortIsOpenAndGoneAfter) {
  ASSERT_TRUE(comm.Open(1, 2400));
  char expected[16];
  std::snprintf(expected, sizeof expected, "%10d\n", static_cast<int>(getpid()));
  EXPECT_EQ(LockText(), expected);
  ASSERT_TRUE(comm.Open(1, 9600)) << "a reopen takes it again";
  EXPECT_EQ(LockText(), expected);
  comm.Close();
  EXPECT_FALSE(std::ifstream(lock_).good());
}

TEST_F(UucpLocks, ALiveLockOfAnotherProgramKeepsThePortAndNamesIt) {
  const pid_t other = Sleeper();
  ASSERT_GT(other, 0);
  WriteLock(other);
  EXPECT_FALSE(comm.Open(1, 2400));
  EXPECT_EQ(comm.LastOpen().problem, platform::PortProblem::kHeld);
  std::ifstream comm_file("/proc/" + std::to_string(other) + "/comm");
  std::string name;
  std::getline(comm_file, name);
  EXPECT_EQ(comm.LastOpen().holder, name + " (pid " + std::to_string(other) + ")");
  EXPECT_FALSE(comm.HoldsPort());
  Reap(other);
  // Its process gone, the lock is stale: removed, and the port is ours.
  ASSERT_TRUE(comm.Open(1, 2400)) << comm.LastOpen().holder;
  EXPECT_EQ(std::stoi(LockText()), getpid());
}

TEST_F(UucpLocks, AStaleLockIsRemoved) {
  const pid_t gone = Sleeper();
  Reap(gone);
  for (const std::string& stale : {std::to_string(gone), std::string("garbage"), std::string()}) {
    SCOPED_TRACE("lock holding \"" + stale + "\"");
    std::ofstream(lock_) << stale;
    ASSERT_TRUE(comm.Open(1, 2400));
    EXPECT_EQ(std::stoi(LockText()), getpid());
    comm.Close();
    EXPECT_FALSE(std::ifstream(lock_).good());
  }
}

// A program killed while it held the port leaves its lock; until its parent collects it, the
// ended process still answers kill() but holds nothing.
TEST_F(UucpLocks, ALockOfAnEndedProcessNotYetCollectedIsStale) {
  const pid_t ended = Sleeper();
  kill(ended, SIGKILL);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT), 0);
  ASSERT_EQ(kill(ended, 0), 0);  // not yet collected
  std::ofstream(lock_) << std::setw(10) << ended << '\n';
  EXPECT_TRUE(comm.Open(1, 2400)) << comm.LastOpen().holder;
  comm.Close();
  Reap(ended);
}

// Ids come round again (in a container every run of the entry program is pid 1): a lock that
// names this very process is one it left in an earlier life, not one of a live holder.
TEST_F(UucpLocks, ALockNamingThisProcessIsStale) {
  WriteLock(getpid());
  ASSERT_TRUE(comm.Open(1, 2400)) << comm.LastOpen().holder;
  char expected[16];
  std::snprintf(expected, sizeof expected, "%10d\n", static_cast<int>(getpid()));
  EXPECT_EQ(LockText(), expected);
  comm.Close();
  EXPECT_FALSE(std::ifstream(lock_).good());
}

// Every user may write the lock folder. What stands at the lock path and is no regular file is
// nobody's lock: it is neither read (a named pipe would keep the open waiting for ever) nor
// followed (a link to a file that names a live process), nor removed; the port stays closed and
// the report says what it is and whose.
TEST_F(UucpLocks, APathThatIsNoLockFileIsNeitherReadNorFollowed) {
  const pid_t live = Sleeper();
  const std::string elsewhere = folder_ + "/elsewhere";
  std::ofstream(elsewhere) << std::setw(10) << live << "\n";
  const struct {
    const char* name;
    std::function<bool(const std::string&)> make;
    mode_t type;
  } cases[] = {
      {"named pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; },
       S_IFIFO},
      {"folder", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }, S_IFDIR},
      {"link to a live process's lock",
       [&](const std::string& path) { return symlink(elsewhere.c_str(), path.c_str()) == 0; },
       S_IFLNK},
  };
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.make(lock_));
    auto opened = std::async(std::launch::async, [this] { return comm.Open(1, 2400); });
    if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits on the lock path";
      // A writer lets the waiting reader go.
      close(open(lock_.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_FALSE(opened.get());
    EXPECT_EQ(comm.LastOpen().problem, platform::PortProblem::kLockNotAFile);
    EXPECT_EQ(comm.LastOpen().lock_file, lock_);
    EXPECT_EQ(comm.LastOpen().mode & S_IFMT, c.type);
    EXPECT_EQ(comm.LastOpen().owner, user->pw_name);
    EXPECT_EQ(comm.LastOpen().holder, "");
    struct stat st {};
    EXPECT_EQ(lstat(lock_.c_str(), &st), 0) << "left in place";
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    comm.Close();
    if (S_ISDIR(st.st_mode)) {
      rmdir(lock_.c_str());
    } else {
      std::remove(lock_.c_str());
    }
    ASSERT_TRUE(comm.Open(1, 2400)) << "the port once the path is gone";
    comm.Close();
  }
  Reap(live);
  std::remove(elsewhere.c_str());
}

TEST_F(UucpLocks, WithoutALockFolderToWriteThePortOpensAllTheSame) {
  setenv("UPSFW_LOCK_DIR", (folder_ + "/missing").c_str(), 1);
  EXPECT_TRUE(comm.Open(1, 2400)) << comm.LastOpen().holder;
}

TEST(NoUartBehind, FromWhatTheProbeFound) {
  const struct {
    int tcgetattr_error;
    std::optional<int> uart_type;
    bool none;
  } cases[] = {
      {EIO, std::nullopt, true},  // the 8250 driver's port without a UART
      {0, 0, true},               // the UART type is unknown
      {EIO, 4, true},
      {0, 4, false},             // a 16550A
      {0, std::nullopt, false},  // a pseudo-terminal, a USB adapter
      {ENOTTY, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::NoUartBehind(c.tcgetattr_error, c.uart_type), c.none)
        << c.tcgetattr_error << " " << c.uart_type.value_or(-1);
  }
}

// The nodes /dev/ttyS<n> that have no UART behind them, where this machine has any.
TEST(NoUartBehind, ATtySNodeWithoutAUartSaysSo) {
  std::vector<std::string> nodes;
  for (int n = 0; n < 32; ++n) {
    const std::string name = "ttyS" + std::to_string(n);
    std::ifstream type("/sys/class/tty/" + name + "/type");
    std::string value;
    if (type && std::getline(type, value) && value == "0" &&
        access(("/dev/" + name).c_str(), F_OK) == 0) {
      nodes.push_back("/dev/" + name);
    }
  }
  if (nodes.empty()) GTEST_SKIP() << "no /dev/ttyS node without a UART on this machine";
  for (const std::string& node : nodes) {
    const platform::PortOpening opening = platform::SystemPorts().Open(node);
    EXPECT_EQ(opening.line, nullptr) << node;
    EXPECT_EQ(opening.report.problem, platform::PortProblem::kNoHardware) << node;
  }
}
