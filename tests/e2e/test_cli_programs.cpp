// upsfw-cli answers show itself, without Qt; every other command runs in its helper
// upsfw-cli-qt, started with the whole command line.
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

TEST(CliPrograms, ShowPrintsTheSameWhicheverProgramParsesTheCommandLine) {
  // "show FILE" is upsfw-cli's own; with "--" before FILE the helper parses the line.
  const CommandResult own = RunCommand(kCli + " show " + kExample);
  const CommandResult parsed = RunCommand(kCli + " show -- " + kExample);
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_NE(own.out.find("\nChecksum: 0x"), std::string::npos) << own.out;
  EXPECT_EQ(own.out, parsed.out);
  EXPECT_EQ(own.err, parsed.err);
}

TEST(CliPrograms, WithoutItsHelperUpsfwCliStillShowsAndSaysWhatTheOtherCommandsMiss) {
  const Folder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string alone = folder.path + "/upsfw-cli";
  ASSERT_EQ(std::system(("cp " + kCli + " " + alone).c_str()), 0);

  const CommandResult show = RunCommand(alone + " show " + kExample);
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(show.out, RunCommand(kCli + " show " + kExample).out);

  for (const std::string args : {"version --port COM1", "--help", "show --help"}) {
    const CommandResult run = RunCommand(alone + " " + args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.out, "") << args;
    EXPECT_NE(run.err.find("upsfw-cli: cannot start upsfw-cli-qt, which runs every command but "
                           "show: it is not installed beside upsfw-cli"),
              std::string::npos)
        << args << ": " << run.err;
  }
}

}  // namespace
