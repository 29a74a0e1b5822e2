// The COM ports as upsfw-cli.exe finds them under Wine: listed from the system's map of serial
// devices, a port with no device behind it refused in Windows' words, and a port that another
// upsfw-cli.exe holds refused without disturbing that program's run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/ChildProcess.h"
#include "wine/WineCli.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WinePorts : public wine::WineTest {};

TEST_F(WinePorts, PortsListsTheTestsPort) {
  const wine::Run run = wine::RunCli({"ports"});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("Serial ports:\n", 0), 0u) << run.out;
  // "  COM3      \Device\Serial2": the port, then the serial driver's device.
  std::string line = "  " + Com();
  line.resize(10, ' ');
  EXPECT_NE(run.out.find("\n" + line + "\\Device\\Serial"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

// The first COM number from 20 on that the prefix has no device for (Wine gives the host's
// own serial devices the numbers after the mapped ones).
std::string UnmappedPort() {
  const std::string devices = std::string(UPSFW_BINARY_DIR) + "/wine/prefix/dosdevices/com";
  int n = 20;
  while (fs::exists(fs::symlink_status(devices + std::to_string(n)))) ++n;
  return "COM" + std::to_string(n);
}

// version (1) and upgrade (2) exit as upsfw-cli does for a port that does not open; the box,
// then the reason.
TEST_F(WinePorts, APortWithNoDeviceIsMissing) {
  fs::remove(port->Link());  // the test's port leads nowhere
  const std::string file = wine::WindowsPath(Write("fw.s19", PatternBytes(32, 1), 0x4000, 2));
  for (const std::string& name : {Com(), UnmappedPort()}) {
    SCOPED_TRACE(name);
    const std::string reason =
        "upsfw-cli: " + name + " (\\\\.\\" + name + "): the device is missing (";
    const wine::Run version = wine::RunCli({"version", "--port", name});
    EXPECT_EQ(version.status, 1);
    EXPECT_EQ(version.out, "");
    const std::string said = version.err;
    EXPECT_EQ(said.rfind("Open COM Port Failed!\n" + reason, 0), 0u) << said;
    EXPECT_TRUE(said.ends_with(
        "); is the adapter plugged in, and is this its COM number? (upsfw-cli ports lists "
        "the ports Windows has)\n"))
        << said;
    const wine::Run upgrade = wine::RunCli({"upgrade", "--port", name, "--file", file});
    EXPECT_EQ(upgrade.status, 2);
    EXPECT_EQ(upgrade.err, said);
  }
}

// While one upsfw-cli.exe upgrades, a second one is refused the port, named as the holder;
// the first run goes on to its blue end with the file in the UPS.
TEST_F(WinePorts, APortHeldByAnotherProgramIsRefusedAndTheRunGoesOn) {
  std::vector<std::string> ups = wine::kQuickUps;
  ups.insert(ups.end(), {"--range", "0x4000-0x4FFF"});
  ASSERT_TRUE(StartUps(ups));
  const std::vector<uint8_t> firmware = PatternBytes(4096, 9);
  const std::string file = wine::WindowsPath(Write("fw.s19", firmware, 0x4000, 2));
  ChildProcess first(
      wine::CommandLine({"upgrade", "--port", Com(), "--file", file, "--no-read-comparison"}),
      wine::NoInput);
  ASSERT_TRUE(first.WaitForOutput("blue: UPS: Programming!\n", 60s)) << first.Out() << first.Err();

  const std::string held = "upsfw-cli: " + Com() + " (\\\\.\\" + Com() +
                           "): held by another program: upsfw-cli.exe (pid ";
  const wine::Run version = wine::RunCli({"version", "--port", Com()});
  EXPECT_EQ(version.status, 1);
  EXPECT_EQ(version.err.rfind("Open COM Port Failed!\n" + held, 0), 0u) << version.err;
  const wine::Run upgrade = wine::RunCli({"upgrade", "--port", Com(), "--file", file});
  EXPECT_EQ(upgrade.status, 2);
  EXPECT_EQ(upgrade.err.rfind("Open COM Port Failed!\n" + held, 0), 0u) << upgrade.err;
  EXPECT_EQ(upgrade.out, "");

  const auto status = first.Wait(60s);
  ASSERT_TRUE(status.has_value()) << first.Out();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << first.Out() << first.Err();
  EXPECT_EQ(wine::Verdict(first.Out()), "blue: UPS: Upgrade OK!") << first.Out();
  sim.Stop();
  EXPECT_TRUE(wine::HoldsAt(sim.Memory(), 0, firmware));
}

}  // namespace
