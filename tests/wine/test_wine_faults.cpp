// Faults of the line and of the UPS, for upsfw-cli.exe under Wine: a reply lost, cut short,
// late, with a wrong sum, stray bytes before it, a NAK or a refusal. The Windows line's
// time-outs, purges and retries end each run as the Linux program ends it: blue with the UPS
// holding the file, or red with exit status 1; never blue with memory that differs.
#include <gtest/gtest.h>

#include "wine/WineCli.h"

namespace {

struct FaultCase {
  const char* name;
  const char* fault;  // the simulated UPS's --fault rule
  bool read_back;     // the reading comparison
  const char* last;   // the verdict line
};

class WineFaults : public wine::WineTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(WineFaults, EndBlueWithTheFileOrRed) {
  const FaultCase& c = GetParam();
  std::vector<std::string> ups = wine::kQuickUps;
  ups.insert(ups.end(), {"--range", "0x4000-0x43FF", "--fault", c.fault});
  ASSERT_TRUE(StartUps(ups));
  const std::vector<uint8_t> firmware = PatternBytes(256, 41);
  const std::string file = wine::WindowsPath(Write("fw.s19", firmware, 0x4000, 2));
  std::vector<std::string> args = {"upgrade", "--port", Com(), "--file", file};
  if (!c.read_back) args.push_back("--no-read-comparison");

  const wine::Run run = wine::RunCli(args);
  ASSERT_TRUE(run.ended) << run.out << run.err;
  const std::string verdict = wine::Verdict(run.out);
  EXPECT_EQ(verdict, c.last) << run.out;
  sim.Stop();
  if (verdict.starts_with("blue: ")) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(wine::HoldsAt(sim.Memory(), 0, firmware)) << "a blue run left other memory";
  } else {
    EXPECT_EQ(run.status, 1) << run.out << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ups, WineFaults,
    ::testing::Values(
        FaultCase{"NakWhileProgramming", "nak:program@3", false, "blue: UPS: Upgrade OK!"},
        FaultCase{"BadSumWhileProgramming", "bad-sum:program@2", false, "blue: UPS: Upgrade OK!"},
        FaultCase{"SilenceWhileProgramming", "silence:program@4", false, "blue: UPS: Upgrade OK!"},
        FaultCase{"LateWhileProgramming", "late:program@2", false, "blue: UPS: Upgrade OK!"},
        FaultCase{"EraseReplyCutShort", "cut:erase@1", false, "blue: UPS: Upgrade OK!"},
        FaultCase{"StrayBytesBeforeTheInquiry", "stray:inquiry@1", false, "blue: UPS: Upgrade OK!"},
        FaultCase{"BadSumWhileReading", "bad-sum:read-back@2", true, "blue: UPS: Upgrade OK!"},
        FaultCase{"BusyWhileProgramming", "busy:program@2", false, "red: UPS: Busy!"},
        FaultCase{"NakToEveryProgramming", "nak:program", false, "red: Rx: NAK!"},
        FaultCase{"BadSumOfTheChecksumReply", "bad-sum:checksum@1", false, "red: No Response!"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
