// upsfw-cli is one program: it answers every command itself, with no helper program beside it
// or among the installation's helper programs, so that a copy of it alone does all it does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/SimProcess.h"

namespace {

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";
const std::string kExample = std::string(UPSFW_SOURCE_DIR) + "/examples/ups-demo.s19";

// A folder of its own, removed at the end.
struct Folder {
  Folder() {
    char pattern[] = "/tmp/upsfw-programs-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made != nullptr) path = made;
  }
  ~Folder() {
    if (!path.empty() && std::system(("rm -rf " + path).c_str()) != 0) {
      std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
  }
  std::string path;
};

TEST(CliPrograms, ShowPrintsTheSameWhicheverWayTheCommandLineIsWritten) {
  const CommandResult plain = RunCommand(kCli + " show " + kExample);
  const CommandResult separated = RunCommand(kCli + " show -- " + kExample);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(separated.status, 0) << separated.err;
  EXPECT_NE(plain.out.find("\nChecksum: 0x"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out, separated.out);
  EXPECT_EQ(plain.err, separated.err);
}

TEST(CliPrograms, ACopyAloneInAFolderAnswersEveryCommand) {
  const Folder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string alone = folder.path + "/upsfw-cli";
  ASSERT_EQ(std::system(("cp " + kCli + " " + alone).c_str()), 0);

  // What needs no UPS: the same answers, exit statuses and streams as the built program's.
  for (const std::string& args :
       {"show " + kExample, std::string("--help"), std::string("show --help"),
        std::string("--version"), std::string("upgrade --port COM1")}) {
    SCOPED_TRACE(args);
    const CommandResult copy = RunCommand(alone + " " + args);
    const CommandResult built = RunCommand(kCli + " " + args);
    EXPECT_EQ(copy.status, built.status);
    EXPECT_EQ(copy.out, built.out);
    EXPECT_EQ(copy.err, built.err);
    EXPECT_EQ(copy.err.find("cannot start"), std::string::npos) << copy.err;
  }

  // The versions and an upgrade against the simulated UPS.
  SimProcess sim;
  const std::vector<uint8_t> firmware = PatternBytes(512, 5);
  const std::string file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);
  ASSERT_TRUE(sim.Start({"--reply-latency", "200", "--erase-time", "200"}));
  const CommandResult version = RunCommand(alone + " version --port COM1");
  ASSERT_EQ(version.status, 0) << version.out << version.err;
  EXPECT_NE(version.out.find("UPS Firmware Version: "), std::string::npos) << version.out;
  const CommandResult upgrade =
      RunCommand(alone + " upgrade --port COM1 --no-read-comparison --file " + file);
  ASSERT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
  EXPECT_TRUE(upgrade.out.ends_with("blue: UPS: Upgrade OK!\n")) << upgrade.out;
  sim.Stop();
  const std::vector<uint8_t> memory = sim.Memory();
  ASSERT_GE(memory.size(), firmware.size());
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin()));
}

}  // namespace
