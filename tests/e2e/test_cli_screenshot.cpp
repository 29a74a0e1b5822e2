// upsfw-cli needs no window system; the picture of the window after an upgrade is drawn by the
// window program, to which upsfw-cli hands such a run.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>

#include "support/SimProcess.h"

namespace {

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";

TEST(CliScreenshot, AnUpgradeWithAPictureIsRunByTheWindowProgramAndSavesTheWindow) {
  SimProcess sim;
  const std::vector<uint8_t> firmware = PatternBytes(256, 3);
  const std::string file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);
  ASSERT_TRUE(
      sim.Start({"--erase-time", "200", "--reply-latency", "200", "--range", "0x4000-0x41FF"}));
  const std::string picture = sim.Folder() + "/window.png";
  const CommandResult run =
      RunCommand(kCli + " upgrade --port COM1 --file " + file + " --screenshot " + picture);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The run's lines are upsfw-cli's own, whichever program ran it.
  EXPECT_NE(run.out.find("blue: UPS: Upgrade OK!\n"), std::string::npos) << run.out;
  const QImage image(QString::fromStdString(picture));
  ASSERT_FALSE(image.isNull()) << run.err;
  EXPECT_EQ(image.width(), 408);
  EXPECT_EQ(image.height(), 510);
}

TEST(CliScreenshot, WithoutTheWindowProgramNothingIsDoneAndTheReasonIsGiven) {
  // upsfw-cli alone in a folder, and no upsfw on the PATH.
  char pattern[] = "/tmp/upsfw-alone-XXXXXX";
  const char* dir = mkdtemp(pattern);
  ASSERT_NE(dir, nullptr);
  const std::string alone = std::string(dir) + "/upsfw-cli";
  ASSERT_EQ(std::system(("cp " + kCli + " " + dir).c_str()), 0);
  const CommandResult run = RunCommand("env PATH=/nonexistent " + alone +
                                       " upgrade --port COM1 --file /tmp/none.s19 --screenshot " +
                                       std::string(dir) + "/w.png");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--screenshot needs the window program upsfw"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::system(("rm -rf " + std::string(dir)).c_str()), 0);
}

}  // namespace
