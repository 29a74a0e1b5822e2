// upsfw-cli's ports: the forms --port takes, `ports` and `ports link`, and the reason given for
// every port, file and UPS that fails, over real pseudo-terminals and the simulated UPS.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/upsfw-cli/PortsCommand.h"
#include "serial/TRIComm.h"
#include "support/ChildProcess.h"
#include "support/Pty.h"
#include "support/SimProcess.h"

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";

std::string LinkOf(const std::string& path) { return fs::read_symlink(path).string(); }

class CliPorts : public ::testing::Test {
 protected:
  SimProcess sim;
  std::string folder = sim.Folder();
};

// Every form of --port reaches the simulated UPS.
TEST_F(CliPorts, PortFormsReachTheUps) {
  ASSERT_TRUE(sim.Start({"--firmware-version", "UPS FW 4.20"}));
  const std::string slave = LinkOf(folder + "/com1");
  fs::create_symlink(slave, folder + "/com7");
  const std::string by_id = folder + "/usb-Maker_Adapter-if00-port0";
  fs::create_symlink(slave, by_id);
  for (const std::string port : {"COM1", "com1", "COM7", slave.c_str(), by_id.c_str()}) {
    const CommandResult run = RunCommand(kCli + " version --port=" + port);
    EXPECT_EQ(run.status, 0) << port << ": " << run.err;
    EXPECT_EQ(run.out.rfind("UPS Firmware Version: UPS FW 4.20\n", 0), 0u) << port;
    EXPECT_EQ(run.err, "") << port;
  }
}

TEST_F(CliPorts, ListsWhatEachPortReaches) {
  Pty pty;
  const std::string plain = folder + "/plain";
  std::ofstream(plain) << "text";
  fs::create_symlink(pty.SlavePath(), folder + "/com1");
  fs::create_symlink(folder + "/gone", folder + "/com2");
  fs::create_symlink(plain, folder + "/com3");
  const CommandResult run = RunCommand(kCli + " ports");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto line_of = [&run](const std::string& start) {
    const size_t at = run.out.find("\n" + start);
    return at == std::string::npos ? std::string()
                                   : run.out.substr(at + 1, run.out.find('\n', at + 1) - at - 1);
  };
  EXPECT_EQ(run.out.rfind("Port folder: " + folder + "\n", 0), 0u) << run.out;
  EXPECT_TRUE(line_of("COM1  " + folder + "/com1 -> " + pty.SlavePath() + " ")
                  .ends_with("  present, readable, writable"))
      << run.out;
  EXPECT_TRUE(line_of("COM2  " + folder + "/com2 -> " + folder + "/gone ").ends_with("  missing"))
      << run.out;
  EXPECT_TRUE(line_of("COM3  " + folder + "/com3 -> " + plain + " ")
                  .ends_with("  present, readable, writable, not a serial device"))
      << run.out;
  EXPECT_TRUE(line_of("COM4  /dev/ttyS3 ").size() > 0) << run.out;
  EXPECT_NE(run.out.find("\n\nSerial devices:\n"), std::string::npos) << run.out;
}

// A node with no UART behind it (the system's own /dev/ttyS0 to ttyS3 on most PCs) is marked
// as such; sysfs tells it by the UART type 0, here in a sysfs of the test's own for the
// pseudo-terminal behind COM1. A character device that is no terminal is no serial device,
// nor is one of the system's own terminals.
TEST_F(CliPorts, ListsNodesWithoutSerialPortHardware) {
  Pty pty;
  fs::create_symlink(pty.SlavePath(), folder + "/com1");
  fs::create_symlink("/dev/null", folder + "/com2");
  const std::string sys = folder + "/sys";
  struct stat st {};
  ASSERT_EQ(stat(pty.SlavePath().c_str(), &st), 0);
  const std::string node = sys + "/dev/char/" + std::to_string(major(st.st_rdev)) + ":" +
                           std::to_string(minor(st.st_rdev));
  fs::create_directories(node);
  fs::create_directories(sys + "/class/tty");
  fs::create_symlink(sys + "/class/tty", node + "/subsystem");
  std::ofstream(node + "/type") << "0\n";
  std::ostringstream out;
  ASSERT_EQ(ListPorts(out, folder + "/dev", sys), 0);
  EXPECT_NE(out.str().find(pty.SlavePath() + "  present, readable, writable, no serial port "
                                             "hardware behind it\n"),
            std::string::npos)
      << out.str();
  std::ostringstream real;
  ASSERT_EQ(ListPorts(real, folder + "/dev", "/sys"), 0);
  const size_t null_at = real.str().find("-> /dev/null ");
  ASSERT_NE(null_at, std::string::npos) << real.str();
  EXPECT_TRUE(real.str()
                  .substr(null_at, real.str().find('\n', null_at) - null_at)
                  .ends_with("  present, readable, writable, not a serial device"))
      << real.str();
  EXPECT_EQ(real.str().find("hardware"), std::string::npos) << real.str();
  // The system's own terminals are terminals, but no serial devices.
  fs::create_symlink("/dev/ptmx", folder + "/com3");
  std::ostringstream with_ptmx;
  ASSERT_EQ(ListPorts(with_ptmx, folder + "/dev", "/sys"), 0);
  const size_t ptmx_at = with_ptmx.str().find("-> /dev/ptmx ");
  ASSERT_NE(ptmx_at, std::string::npos) << with_ptmx.str();
  EXPECT_TRUE(with_ptmx.str()
                  .substr(ptmx_at, with_ptmx.str().find('\n', ptmx_at) - ptmx_at)
                  .ends_with("  present, readable, writable, not a serial device"))
      << with_ptmx.str();
}

TEST_F(CliPorts, LinkMakesTheFolderAndRefusesToOverwriteUnlessForced) {
  Pty first;
  Pty second;
  // A port folder that does not exist yet.
  const std::string ports = folder + "/new/ports";
  const std::string env = "UPSFW_PORTS=" + ports + " ";
  const CommandResult made = RunCommand(env + kCli + " ports link COM2 " + first.SlavePath());
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(LinkOf(ports + "/com2"), first.SlavePath());
  EXPECT_EQ(made.out, "COM2: " + ports + "/com2 -> " + first.SlavePath() + "\n");

  // The same device again is no change; another one is refused, the entry kept.
  EXPECT_EQ(RunCommand(env + kCli + " ports link COM2 " + first.SlavePath()).status, 0);
  const CommandResult refused = RunCommand(env + kCli + " ports link COM2 " + second.SlavePath());
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("COM2 already leads elsewhere (" + ports + "/com2 -> " +
                             first.SlavePath() + "); give --force to replace it"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(LinkOf(ports + "/com2"), first.SlavePath());

  const CommandResult forced =
      RunCommand(env + kCli + " ports link --force COM2 " + second.SlavePath());
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(LinkOf(ports + "/com2"), second.SlavePath());

  // What is no serial device is not linked.
  const std::string plain = folder + "/plain";
  std::ofstream(plain) << "text";
  for (const std::string& device : {plain, folder + "/missing"}) {
    const CommandResult wrong = RunCommand(env + kCli + " ports link COM3 " + device);
    EXPECT_EQ(wrong.status, 1) << device;
    EXPECT_NE(wrong.err.find(device + ": "), std::string::npos) << wrong.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(ports + "/com3")));
  }
}

TEST_F(CliPorts, ALinkedPortReachesTheUps) {
  ASSERT_TRUE(sim.Start({"--firmware-version", "UPS FW 4.21"}));
  const std::string ports = folder + "/linked";
  const CommandResult made = RunCommand("UPSFW_PORTS=" + ports + " " + kCli + " ports link COM3 " +
                                        LinkOf(folder + "/com1"));
  ASSERT_EQ(made.status, 0) << made.err;
  const CommandResult run =
      RunCommand("UPSFW_PORTS=" + ports + " " + kCli + " version --port COM3");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("UPS Firmware Version: UPS FW 4.21\n", 0), 0u) << run.out;
}

struct PortFailure {
  const char* name;
  friend void PrintTo(const PortFailure& c, std::ostream* out) { *out << c.name; }
  std::string entry;   // what com2 of the port folder leads to ("" for none)
  std::string reason;  // what standard error must say after "COM2 (FOLDER/com2 -> ENTRY): "
};

class CliPortFailures : public CliPorts, public ::testing::WithParamInterface<PortFailure> {};

TEST_P(CliPortFailures, SayWhichDeviceAndWhy) {
  const PortFailure& c = GetParam();
  const std::string plain = folder + "/plain";
  std::ofstream(plain) << "text";
  const std::string entry = c.entry == "plain" ? plain : folder + "/" + c.entry;
  fs::create_symlink(entry, folder + "/com2");
  for (const std::string command : {"version --port COM2", "upgrade --port COM2 --file x.s19"}) {
    std::ofstream(folder + "/x.s19") << "S9030000FC\n";
    const CommandResult run = RunCommand("cd " + folder + " && " + kCli + " " + command);
    EXPECT_EQ(run.status, command.starts_with("version") ? 1 : 2) << command;
    EXPECT_EQ(run.err, "Open COM Port Failed!\nupsfw-cli: COM2 (" + folder + "/com2 -> " + entry +
                           "): " + c.reason + "\n")
        << command;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, CliPortFailures,
    ::testing::Values(
        PortFailure{"MissingDevice", "gone",
                    "the device is missing (No such file or directory); is the adapter plugged "
                    "in and the port linked to it? (upsfw-cli ports)"},
        PortFailure{"RegularFile", "plain", "not a serial device (not a terminal)"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(CliPorts, AHeldPortNamesTheProgramHoldingIt) {
  Pty pty;
  fs::create_symlink(pty.SlavePath(), folder + "/com1");
  TRIComm holder;
  ASSERT_TRUE(holder.Open(1, 2400));
  const CommandResult run = RunCommand(kCli + " version --port COM1");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("upsfw-cli: COM1 (" + folder + "/com1 -> " + pty.SlavePath() +
                         "): held by another program: "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos) << run.err;
  holder.Close();
  EXPECT_EQ(RunCommand(kCli + " version --port COM1").err.find("held"), std::string::npos);
}

// While one upsfw-cli upgrades, a second one is told that upsfw-cli holds the port (the
// program that holds its locks), not the simulated UPS that has its device end open; the
// first one's UUCP lock file is there during the run and gone after it.
TEST_F(CliPorts, ASecondUpsfwIsToldWhichProgramHoldsThePort) {
  const std::string locks = folder + "/locks";
  fs::create_directories(locks);
  setenv("UPSFW_LOCK_DIR", locks.c_str(), 1);
  ASSERT_TRUE(
      sim.Start({"--erase-time", "3000", "--reply-latency", "200", "--range", "0x4000-0x40FF"}));
  const std::string file = WriteSRecords(folder, "fw.s19", PatternBytes(64, 3), 0x4000, 2);
  // /dev/pts/N: LCK..pts_N
  std::string device = fs::canonical(folder + "/com1").string().substr(std::string("/dev/").size());
  std::replace(device.begin(), device.end(), '/', '_');
  const std::string lock_file = locks + "/LCK.." + device;
  ChildProcess first({kCli, "upgrade", "--port", "COM1", "--file", file});
  ASSERT_TRUE(first.WaitForOutput("blue: Erasing!\n", std::chrono::seconds(30)))
      << first.Out() << first.Err();
  EXPECT_TRUE(fs::exists(lock_file)) << lock_file;

  const CommandResult second = RunCommand(kCli + " version --port COM1");
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("held by another program: upsfw-cli (pid "), std::string::npos)
      << second.err;
  EXPECT_EQ(second.err.find("upsfw-sim"), std::string::npos) << second.err;

  const auto status = first.Wait(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << first.Out() << first.Err();
  EXPECT_FALSE(fs::exists(lock_file));
  unsetenv("UPSFW_LOCK_DIR");
}

// `ports link` refuses what cannot work: the port's own entry (a link to itself, which
// would lose a working COM1), a character device that is no terminal, the system's own
// terminals (through which the UPS's requests would reach the technician's terminal or
// nothing), and names a regular file that stands where the link is to go.
TEST_F(CliPorts, LinkRefusesTargetsThatCannotWork) {
  Pty pty;
  const std::string env = "UPSFW_PORTS=" + folder + " ";
  ASSERT_EQ(RunCommand(env + kCli + " ports link COM1 " + pty.SlavePath()).status, 0);
  fs::create_symlink(folder + "/com1", folder + "/via");
  const struct {
    std::string device;
    std::string reason;
  } refused[] = {
      {folder + "/com1", "is COM1's own entry of the port folder (" + folder + "/com1)"},
      {folder + "/via", "is COM1's own entry of the port folder (" + folder + "/com1)"},
      {"/dev/null", "/dev/null: not a serial device (a character device that is no terminal)"},
      {"/dev/ptmx",
       "/dev/ptmx: the pseudo-terminal multiplexer (/dev/ptmx), not a serial port: each open "
       "makes a new pseudo-terminal that nothing answers on"},
      {"/dev/tty",
       "/dev/tty: the terminal of the program that opens it (/dev/tty), not a serial port: the "
       "UPS's requests would go to the technician's own terminal"},
      {"/dev/console", "/dev/console: the system console, not a serial port"},
      {"/dev/tty1", "/dev/tty1: a virtual console of the screen and keyboard, not a serial port"},
  };
  for (const auto& c : refused) {
    if (!fs::exists(c.device)) continue;  // a system without that console
    const CommandResult run = RunCommand(env + kCli + " ports link --force COM1 " + c.device);
    EXPECT_EQ(run.status, 1) << c.device;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(LinkOf(folder + "/com1"), pty.SlavePath()) << "COM1 must still work";
  }
  std::ofstream(folder + "/com2") << "a note";
  const CommandResult in_the_way = RunCommand(env + kCli + " ports link COM2 " + pty.SlavePath());
  EXPECT_EQ(in_the_way.status, 1);
  EXPECT_NE(in_the_way.err.find(folder + "/com2 is a regular file, not a link to a device"),
            std::string::npos)
      << in_the_way.err;
  const CommandResult listed = RunCommand(env + kCli + " ports");
  EXPECT_NE(listed.out.find(folder + "/com1 -> " + pty.SlavePath()), std::string::npos);
}

// A lock folder of the test's own, as $UPSFW_LOCK_DIR, and the lock path of the simulated
// UPS's port in it.
class CliLocks : public CliPorts {
 protected:
  CliLocks() {
    fs::create_directories(locks);
    setenv("UPSFW_LOCK_DIR", locks.c_str(), 1);
  }
  ~CliLocks() override { unsetenv("UPSFW_LOCK_DIR"); }
  // /dev/pts/N: LCK..pts_N
  std::string LockFile() const {
    std::string device =
        fs::canonical(folder + "/com1").string().substr(std::string("/dev/").size());
    std::replace(device.begin(), device.end(), '/', '_');
    return locks + "/LCK.." + device;
  }
  std::string locks = folder + "/locks";
};

// Any user may make a named pipe in the lock folder. It holds no run up: the run says what it
// is, whose, and that it must be removed; the pipe is left as it is.
TEST_F(CliLocks, ANamedPipeAtTheLockPathIsNamedNotWaitedOn) {
  ASSERT_TRUE(sim.Start({"--firmware-version", "UPS FW 4.22"}));
  const std::string lock_file = LockFile();
  ASSERT_EQ(mkfifo(lock_file.c_str(), 0644), 0);
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  for (const std::string command : {"version", "upgrade"}) {
    std::vector<std::string> argv = {kCli, command, "--port", "COM1"};
    if (command == "upgrade") {
      argv.insert(argv.end(),
                  {"--file", WriteSRecords(folder, "fw.s19", PatternBytes(16, 1), 0x4000, 2)});
    }
    ChildProcess run(argv);
    const auto status = run.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << command << " waits on the named pipe";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == (command == "upgrade" ? 2 : 1))
        << command << ": " << run.Err();
    EXPECT_NE(
        run.Err().find("upsfw-cli: COM1 (" + folder + "/com1 -> " +
                       fs::read_symlink(folder + "/com1").string() + "): the lock file " +
                       lock_file + " is a named pipe (FIFO) (prw-r--r--) owned by " +
                       user->pw_name + ", not a lock file of any program; it must be removed (rm " +
                       lock_file + ") before the port can be used\n"),
        std::string::npos)
        << run.Err();
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(lock_file))) << "left as it was";
  }
}

// Ids come round again; in a container every run of the entry program is pid 1. A lock that
// names the run's own id is what an earlier run left: the run takes the port. (The shell's
// exec keeps its id for the program.)
TEST_F(CliLocks, ALockNamingTheRunsOwnIdIsStale) {
  ASSERT_TRUE(sim.Start({"--firmware-version", "UPS FW 4.23"}));
  const std::string lock_file = LockFile();
  const CommandResult run =
      RunCommand("printf '%10d\\n' $$ >" + lock_file + " && exec " + kCli + " version --port COM1");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("UPS Firmware Version: UPS FW 4.23\n", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fs::exists(fs::symlink_status(lock_file))) << "the run's lock goes with it";
}

// A program that has the device open without a lock (a `cat` left running in another terminal)
// would read the UPS's replies: the run names it before anything is sent, as it names a lock's
// holder. The simulated UPS, which holds the far end and keeps the device end open, is not
// another program.
TEST_F(CliLocks, AProgramReadingTheDeviceKeepsThePortAndIsNamed) {
  ASSERT_TRUE(sim.Start({"--firmware-version", "UPS FW 4.24"}));
  const std::string device = fs::canonical(folder + "/com1").string();
  ChildProcess reader({"/bin/cat", device});
  // cat is reading once its file is open.
  const std::string fds = "/proc/" + std::to_string(reader.Pid()) + "/fd";
  const auto opened = [&] {
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(fds, error)) {
      if (fs::read_symlink(fd.path(), error) == device) return true;
    }
    return false;
  };
  for (int tries = 0; tries < 500 && !opened(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(opened());
  const std::string file = WriteSRecords(folder, "fw.s19", PatternBytes(16, 1), 0x4000, 2);
  for (const std::string& command :
       {std::string("version --port COM1"), "upgrade --port COM1 --file " + file}) {
    const CommandResult run = RunCommand(kCli + " " + command);
    EXPECT_EQ(run.status, command.starts_with("upgrade") ? 2 : 1) << command << ": " << run.err;
    EXPECT_NE(
        run.err.find("): held by another program: cat (pid " + std::to_string(reader.Pid()) + ")"),
        std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(LockFile())) << "no lock is left behind";
  }
  reader.Signal(SIGKILL);
  reader.Wait(std::chrono::seconds(10));
  sim.Stop();
  std::ifstream transcript(sim.TranscriptPath());
  ASSERT_TRUE(transcript.good());
  std::string heard;
  for (std::string line; std::getline(transcript, line);) {
    for (const char* arrow : {" <- ", " ~~ ", " ?? ", " xx "}) {
      if (line.find(arrow) != std::string::npos) heard += line + "\n";
    }
  }
  EXPECT_EQ(heard, "") << "the UPS heard a refused run";
}

TEST_F(CliPorts, PermissionDeniedNamesTheGroupOfTheDevice) {
  // Root may open any device, so as root the command runs as the unprivileged user nobody.
  std::string as_user;
  if (geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv") || getpwnam("nobody") == nullptr) {
      GTEST_SKIP() << "runs as root, with no setpriv or user nobody to run the command as";
    }
    as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    fs::permissions(folder,
                    fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::add);
  }
  Pty pty;
  fs::create_symlink(pty.SlavePath(), folder + "/com1");
  struct stat device {};
  ASSERT_EQ(stat(pty.SlavePath().c_str(), &device), 0);
  const group* owner = getgrgid(device.st_gid);
  ASSERT_NE(owner, nullptr);
  const passwd* user = getpwuid(device.st_uid);
  ASSERT_NE(user, nullptr);
  const std::string owners = std::string(user->pw_name) + ":" + owner->gr_name;
  // The group's advice only where the group may read and write the device; else its mode
  // and owner. (No mode gives the owner access: the test's user may own the device.)
  const struct {
    mode_t mode;
    std::string advice;
  } cases[] = {
      {0060, "): permission denied; the user must be in the group '" + std::string(owner->gr_name) +
                 "' that owns the device (sudo adduser "},
      {0000, "): permission denied; the device is c--------- owned by " + owners +
                 ", so its group may not read and write it either"},
      {0040, "): permission denied; the device is c---r----- owned by " + owners},
      {0004, "): permission denied; the device is c------r-- owned by " + owners},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(pty.SlavePath().c_str(), c.mode), 0);
    const CommandResult run = RunCommand(as_user + kCli + " version --port COM1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.advice), std::string::npos) << std::oct << c.mode << ": " << run.err;
    if (c.mode != 0060) {
      EXPECT_EQ(run.err.find("adduser"), std::string::npos) << run.err;
    }
  }
}

TEST_F(CliPorts, ASilentUpsIsNamedWithItsPortAndDevice) {
  Pty pty;  // nobody answers at the far end
  fs::create_symlink(pty.SlavePath(), folder + "/com1");
  const CommandResult run = RunCommand(kCli + " version --port COM1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "upsfw-cli: the UPS did not answer on COM1 (" + folder + "/com1 -> " +
                         pty.SlavePath() + ")\n");
}

TEST_F(CliPorts, FilesThatCannotBeLoadedSaySo) {
  const std::string missing = folder + "/missing.s19";
  const std::string named = folder + "/firmware.bin";
  std::ofstream(named) << "S9030000FC\n";
  fs::create_directory(folder + "/dir.s19");
  struct Case {
    std::string file;
    std::string reason;
  };
  for (const Case& c :
       {Case{missing, "No such file or directory"}, Case{folder + "/dir.s19", "it is a folder"},
        Case{named, "its name says no firmware format"}}) {
    const CommandResult show = RunCommand(kCli + " show " + c.file);
    EXPECT_EQ(show.status, 1) << c.file;
    EXPECT_EQ(show.err.rfind("upsfw-cli: cannot load " + c.file + ": " + c.reason, 0), 0u)
        << show.err;
    const CommandResult upgrade = RunCommand(kCli + " upgrade --port COM1 --file " + c.file);
    EXPECT_EQ(upgrade.status, 2) << c.file;
    EXPECT_EQ(upgrade.err, show.err);
    EXPECT_EQ(upgrade.out, "");
  }
}

TEST(CliUsage, HelpVersionAndUsageErrors) {
  const CommandResult help = RunCommand(kCli + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status:\n  0 "), std::string::npos);
  EXPECT_NE(help.out.find("128+N"), std::string::npos);
  for (const std::string command : {"show", "version", "upgrade", "ports", "ports link"}) {
    const CommandResult run = RunCommand(kCli + " " + command + " --help");
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.out.rfind("Usage: upsfw-cli " + command, 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\nExit status:\n"), std::string::npos) << command;
  }
  const CommandResult version = RunCommand(kCli + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "upsfw-cli " UPSFW_VERSION "\n");
  for (const std::string wrong : {"", "flash", "upgrade --port COM1", "upgrade --file x.s19",
                                  "version --port LPT1", "upgrade --port COM1 --file x --empty 7",
                                  "ports link COM1", "version --port COM1 --bogus"}) {
    const CommandResult run = RunCommand(kCli + " " + wrong);
    EXPECT_EQ(run.status, 2) << wrong;
    EXPECT_NE(run.err.find("\nTry 'upsfw-cli"), std::string::npos) << wrong << ": " << run.err;
    EXPECT_EQ(run.out, "") << wrong;
  }
}

}  // namespace
