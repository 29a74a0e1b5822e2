// A stop during programming, for upsfw-cli.exe under Wine: SIGINT to the Wine process is
// Ctrl-C to the Windows program (Wine turns it into the console's control event). The run
// ends at once with the red line that says where it stopped and what the UPS holds, exit
// status 130, its record says it was interrupted, and the port is free again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "support/ChildProcess.h"
#include "support/JsonLines.h"
#include "wine/WineCli.h"

namespace {

using namespace std::chrono_literals;

class WineInterrupt : public wine::WineTest {};

TEST_F(WineInterrupt, CtrlCWhileProgrammingEndsTheRunSayingWhereItStopped) {
  std::vector<std::string> ups = wine::kQuickUps;
  // Back at its first speed soon after the run (not within the run's own pauses of 2 s), so
  // that the port can be tried again.
  ups.insert(ups.end(), {"--idle-revert", "2500"});
  ASSERT_TRUE(StartUps(ups));
  // Long enough to be stopped in the middle of its programming.
  const std::string file = wine::WindowsPath(Write("fw.s19", PatternBytes(4096, 5), 0x4000, 2));
  ChildProcess cli(
      wine::CommandLine({"upgrade", "--port", Com(), "--file", file, "--no-read-comparison"}),
      wine::NoInput);
  ASSERT_TRUE(cli.WaitForOutput("blue: UPS: Programming!\n", 60s)) << cli.Out() << cli.Err();
  std::this_thread::sleep_for(300ms);
  cli.Signal(SIGINT);
  const auto status = cli.Wait(10s);
  ASSERT_TRUE(status.has_value()) << "still running 10 s after Ctrl-C";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 130);
  const std::string line =
      "interrupted while programming: the UPS does not hold a complete firmware; run the "
      "upgrade again";
  EXPECT_TRUE(cli.Out().ends_with("red: " + line + "\n")) << cli.Out();
  EXPECT_EQ(cli.Err(), "");

  const nlohmann::json record = wine::LastRecordOf(file);
  ASSERT_TRUE(record.is_object()) << "no record of " << file << " in " << wine::RecordPath();
  EXPECT_EQ(record.at("final_status"), (nlohmann::json{{"text", line}, {"colour", "red"}}));
  EXPECT_EQ(record.at("interrupted"),
            (nlohmann::json{{"cause", "SIGINT"}, {"step", "programming"}}));

  // The port is free: once the UPS is back at its first speed, it answers there.
  std::this_thread::sleep_for(2600ms);
  const wine::Run version = wine::RunCli({"version", "--port", Com()});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out.rfind("UPS Firmware Version: ", 0), 0u) << version.out;
}

}  // namespace
