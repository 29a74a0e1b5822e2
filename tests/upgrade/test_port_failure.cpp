// The words a technician reads when a port does not open or cannot take a speed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "upgrade/PortFailure.h"

namespace {

using platform::PortProblem;
using platform::PortReport;

// A report for COM1 at /dev/ttyS0 with only its problem set; each test fills in the fields its
// problem needs.
PortReport Report(PortProblem problem) {
  PortReport report;
  report.port = "COM1";
  report.device = "/dev/ttyS0";
  report.problem = problem;
  return report;
}

// The two kinds of speed failure. Either the driver took another speed, and both speeds are named,
// or it refused, and the text of the error number is given (EINVAL reads "Invalid argument").
TEST(PortFailureText, ASpeedSaysItIsTheLineAndWhatItsDriverDid) {
  PortReport taken_another = Report(PortProblem::kSpeed);
  taken_another.speed = 76800;
  taken_another.taken_speed = 57600;
  EXPECT_EQ(PortFailureText(taken_another),
            "COM1 (/dev/ttyS0): the line cannot take 76800 baud: its driver set 57600 baud "
            "instead");
  PortReport refused = Report(PortProblem::kSpeed);
  refused.speed = 153600;
  refused.error_number = EINVAL;
  EXPECT_EQ(PortFailureText(refused),
            "COM1 (/dev/ttyS0): the line cannot take 153600 baud: its driver refused it "
            "(Invalid argument)");
}

// Only the start and two pieces of advice are fixed; the rest of the text may change.
TEST(PortFailureText, ANodeWithoutAUartPointsToThePortsAndToAdapters) {
  const std::string text = PortFailureText(Report(PortProblem::kNoHardware));
  EXPECT_TRUE(text.starts_with("COM1 (/dev/ttyS0): no serial port hardware behind it")) << text;
  EXPECT_NE(text.find("upsfw-cli ports"), std::string::npos) << text;
  EXPECT_NE(text.find("USB serial adapter"), std::string::npos) << text;
}

// Advice to join the group appears only when the group can both read and write: 0660 and 0060.
// 0640 lets the group only read, 0620 lets it only write, and 0600 and 0606 give it neither. In
// those cases the mode is shown in ls form, such as crw-r-----.
TEST(PortFailureText, GroupAdviceOnlyWhereTheGroupMayReadAndWrite) {
  const struct {
    mode_t mode;
    bool group_advice;
    const char* shown;
  } cases[] = {
      {S_IFCHR | 0660, true, nullptr},       {S_IFCHR | 0060, true, nullptr},
      {S_IFCHR | 0600, false, "crw-------"}, {S_IFCHR | 0640, false, "crw-r-----"},
      {S_IFCHR | 0620, false, "crw--w----"}, {S_IFCHR | 0606, false, "crw----rw-"},
  };
  for (const auto& c : cases) {
    PortReport report = Report(PortProblem::kPermissionDenied);
    report.owner = "root";
    report.group = "dialout";
    report.mode = c.mode;
    const std::string text = PortFailureText(report);
    EXPECT_EQ(text.find("in the group 'dialout'") != std::string::npos, c.group_advice) << text;
    // A null shown means the case checks only whether the advice is there.
    if (c.shown != nullptr) {
      EXPECT_NE(text.find(std::string("the device is ") + c.shown + " owned by root:dialout"),
                std::string::npos)
          << text;
    }
  }
}

// What stands at a lock path instead of a lock file: what it is, whose, and how it goes (a
// folder with -r; another user's only with sudo, as the lock folder is sticky).
TEST(PortFailureText, APathThatIsNoLockFileSaysWhatAndWhoseAndThatItMustGo) {
  // The current user's name decides whether the removal advice needs sudo.
  const passwd* self = getpwuid(getuid());
  ASSERT_NE(self, nullptr);
  // An owner name that is never the current user's, so the "other" cases always call for sudo.
  const std::string other = std::string(self->pw_name) == "mallory" ? "trudy" : "mallory";
  const struct {
    mode_t mode;
    std::string owner;
    std::string said;
  } cases[] = {
      {S_IFIFO | 0644, other,
       "a named pipe (FIFO) (prw-r--r--) owned by " + other +
           ", not a lock file of any program; it must be removed (sudo rm /var/lock/LCK..ttyS0)"},
      {S_IFIFO | 0600, self->pw_name,
       std::string("a named pipe (FIFO) (prw-------) owned by ") + self->pw_name +
           ", not a lock file of any program; it must be removed (rm /var/lock/LCK..ttyS0)"},
      {S_IFDIR | 0755, other,
       "a folder (drwxr-xr-x) owned by " + other +
           ", not a lock file of any program; it must be removed "
           "(sudo rm -r /var/lock/LCK..ttyS0)"},
      {S_IFLNK | 0777, other, "a symbolic link (lrwxrwxrwx) owned by " + other},
      {S_IFSOCK | 0755, other, "a socket (srwxr-xr-x) owned by " + other},
  };
  for (const auto& c : cases) {
    PortReport report = Report(PortProblem::kLockNotAFile);
    report.lock_file = "/var/lock/LCK..ttyS0";
    report.mode = c.mode;
    report.owner = c.owner;
    // rfind with position 0 is a starts-with check. The pipe and folder cases fix the whole
    // removal advice, while the link and socket cases fix only what the path is and whose it is.
    EXPECT_EQ(PortFailureText(report).rfind("COM1 (/dev/ttyS0): the lock file "
                                            "/var/lock/LCK..ttyS0 is " +
                                                c.said,
                                            0),
              0u)
        << PortFailureText(report);
    // Whatever the kind of path, the text always ends by saying the port cannot be used until the
    // path is gone.
    EXPECT_TRUE(PortFailureText(report).ends_with(") before the port can be used"));
  }
}

// Each system terminal is described by what it is, and the text then says it is not a serial port.
TEST(PortFailureText, TheSystemsOwnTerminalsSayWhatTheyAre) {
  using platform::SystemTerminal;
  const struct {
    SystemTerminal terminal;
    const char* said;
  } cases[] = {
      {SystemTerminal::kControlling, "the terminal of the program that opens it (/dev/tty)"},
      {SystemTerminal::kConsole, "the system console"},
      {SystemTerminal::kPtyMultiplexer, "the pseudo-terminal multiplexer (/dev/ptmx)"},
      {SystemTerminal::kVirtualConsole, "a virtual console of the screen and keyboard"},
  };
  for (const auto& c : cases) {
    PortReport report = Report(PortProblem::kSystemTerminal);
    report.system_terminal = c.terminal;
    const std::string text = PortFailureText(report);
    // Starts-with check: the port and device, the terminal's description, then ", not a serial
    // port".
    EXPECT_EQ(text.rfind(std::string("COM1 (/dev/ttyS0): ") + c.said + ", not a serial port", 0),
              0u)
        << text;
  }
}

}  // namespace
