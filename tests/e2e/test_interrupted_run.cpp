// A run that stops half-way leaves the UPS listening at the negotiated speed: it does not
// answer the next request (at 2400 baud) until its own time-out has brought it back to its
// first speed; then an upgrade goes through and ends blue.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/SimProcess.h"

namespace {

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";

TEST(InterruptedRun, TheUpsAnswersAgainAfterItsTimeOutAndTakesTheUpgrade) {
  SimProcess sim;
  // A UPS that goes back to 2400 baud after 3 s without a request it understood.
  ASSERT_TRUE(sim.Start({"--idle-revert", "3000", "--erase-time", "200", "--reply-latency", "200",
                         "--range", "0x4000-0x5FFF"}));
  const std::vector<uint8_t> firmware = PatternBytes(2048, 11);
  const std::string file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);
  const std::string out = sim.Folder() + "/first-run.txt";

  // The first run is killed once it programs (no chance to end anything cleanly).
  const CommandResult killed =
      RunCommand(kCli + " upgrade --port COM1 --file " + file + " >" + out + " 2>&1 & pid=$!; " +
                 "for i in $(seq 300); do grep -q 'progress [1-9]' " + out +
                 " && break; sleep 0.1; done; " + "kill -9 $pid; wait $pid; cat " + out);
  ASSERT_NE(killed.out.find("blue: UPS: Sections Cleard!"), std::string::npos) << killed.out;
  ASSERT_EQ(killed.out.find("UPS: Upgrade OK!"), std::string::npos) << killed.out;

  const CommandResult right_after = RunCommand(kCli + " version --port COM1");
  EXPECT_EQ(right_after.status, 1) << right_after.out;
  EXPECT_NE(right_after.err.find("did not answer"), std::string::npos) << right_after.err;

  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  const CommandResult later = RunCommand(kCli + " version --port COM1");
  EXPECT_EQ(later.status, 0) << later.err;
  const CommandResult upgrade =
      RunCommand(kCli + " upgrade --port COM1 --no-read-comparison --file " + file);
  EXPECT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
  sim.Stop();
  const std::vector<uint8_t> memory = sim.Memory();
  ASSERT_GE(memory.size(), firmware.size());
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin()));
}

}  // namespace
