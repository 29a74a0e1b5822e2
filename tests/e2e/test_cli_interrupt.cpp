// A signal during an upsfw-cli upgrade, end to end against upsfw-sim over a real
// pseudo-terminal: the run ends within moments (even the erase's 40 s wait is cut short), a red
// line says where it stopped and what that leaves in the UPS, the port is free again, and the
// exit status is 128 + the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "serial/TRIComm.h"
#include "support/ChildProcess.h"
#include "support/JsonLines.h"
#include "support/SimProcess.h"

namespace {

using namespace std::chrono_literals;

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";

struct InterruptCase {
  const char* name;
  friend void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }
  int signal_number;
  std::vector<std::string> ups;  // options of the simulated UPS
  std::string wait_for;          // the output after which the signal comes ("" for none)
  std::string step;              // where the record says the run stopped
  std::string line;              // the red line
};

class InterruptedUpgrade : public ::testing::Test {
 protected:
  InterruptedUpgrade() { setenv("XDG_STATE_HOME", state.c_str(), 1); }
  ~InterruptedUpgrade() override { unsetenv("XDG_STATE_HOME"); }

  SimProcess sim;
  std::string state = sim.Folder() + "/state";
  std::vector<uint8_t> firmware = PatternBytes(2048, 5);
  std::string file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);

  std::vector<std::string> Upgrade() const {
    return {kCli, "upgrade", "--port", "COM1", "--file", file, "--no-read-comparison"};
  }
  nlohmann::json LastRecord() const { return LastJsonLineOfFile(state + "/upsfw/upgrades.jsonl"); }
};

class CliInterrupt : public InterruptedUpgrade,
                     public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(CliInterrupt, EndsTheRunSayingWhereItStopped) {
  const InterruptCase& c = GetParam();
  ASSERT_TRUE(sim.Start(c.ups));
  const std::optional<termios> before = sim.LineSettings();
  ASSERT_TRUE(before.has_value());
  ChildProcess cli(Upgrade());
  if (c.wait_for.empty()) {
    std::this_thread::sleep_for(1500ms);
  } else {
    ASSERT_TRUE(cli.WaitForOutput(c.wait_for, 30s)) << cli.Out() << cli.Err();
    std::this_thread::sleep_for(300ms);
  }
  const auto signalled = std::chrono::steady_clock::now();
  cli.Signal(c.signal_number);
  const auto status = cli.Wait(10s);
  const auto took = std::chrono::steady_clock::now() - signalled;
  ASSERT_TRUE(status.has_value()) << "still running 10 s after the signal";
  // Within a second on a quiet machine; the bound leaves room for a loaded one and is still
  // far below every wait that was cut short (the erase's 30 s, the negotiation's 8 s).
  EXPECT_LT(took, 4s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms";
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(*status), 128 + c.signal_number);
  EXPECT_TRUE(cli.Out().ends_with("red: " + c.line + "\n")) << cli.Out();
  EXPECT_EQ(cli.Err(), "");

  // The record says the same; the port is free again.
  const nlohmann::json record = LastRecord();
  EXPECT_EQ(record.at("final_status"), (nlohmann::json{{"text", c.line}, {"colour", "red"}}));
  EXPECT_EQ(TextOf(record.at("interrupted"), "step"), c.step);
  // The line is left as it was found.
  sim.ExpectLineAsFound(*before);
  TRIComm port;
  EXPECT_TRUE(port.Open(1, 2400));
}

const std::vector<std::string> kQuick = {"--erase-time", "200", "--reply-latency", "200"};

std::vector<std::string> With(std::vector<std::string> options) {
  options.insert(options.begin(), kQuick.begin(), kQuick.end());
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CliInterrupt,
    ::testing::Values(
        InterruptCase{"SigintWhileProgramming", SIGINT, kQuick, "blue: UPS: Programming!\n",
                      "programming",
                      "interrupted while programming: the UPS does not hold a complete firmware; "
                      "run the upgrade again"},
        InterruptCase{"SigtermDuringTheErase",
                      SIGTERM,
                      {"--erase-time", "30000"},
                      "blue: Erasing!\n",
                      "erase",
                      "interrupted while erasing: the UPS may be erased in part and does not "
                      "hold a complete firmware; run the upgrade again"},
        InterruptCase{"SighupDuringTheNegotiation", SIGHUP, With({"--initial-baud", "19200"}), "",
                      "negotiation",
                      "interrupted during the negotiation: the UPS was not changed"}),
    [](const auto& p) { return std::string(p.param.name); });

// After an interrupted programming the port is free, and the next upgrade (once the UPS is
// back at its first speed) ends blue with the UPS holding the file.
TEST_F(InterruptedUpgrade, TheNextUpgradeEndsBlueWithTheFile) {
  ASSERT_TRUE(sim.Start(With({"--idle-revert", "2500"})));
  {
    ChildProcess cli(Upgrade());
    ASSERT_TRUE(cli.WaitForOutput("blue: UPS: Programming!\n", 30s)) << cli.Out() << cli.Err();
    std::this_thread::sleep_for(300ms);
    cli.Signal(SIGINT);
    const auto status = cli.Wait(10s);
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 130) << cli.Out();
  }
  std::this_thread::sleep_for(2600ms);  // the UPS goes back to 2400 baud when left alone
  const CommandResult again =
      RunCommand(kCli + " upgrade --port COM1 --no-read-comparison --file " + file);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_TRUE(again.out.ends_with("blue: UPS: Upgrade OK!\n")) << again.out;
  sim.Stop();
  const std::vector<uint8_t> memory = sim.Memory();
  ASSERT_GE(memory.size(), firmware.size());
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin()));
}

}  // namespace
