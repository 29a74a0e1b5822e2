// upsfw-sim as a program: its command line and what it does with the port folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/SimProcess.h"

namespace {

namespace fs = std::filesystem;

const std::string kSim = std::string(UPSFW_BINARY_DIR) + "/sim/upsfw-sim";
const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";
// A program that should end by itself is stopped after this long all the same.
const std::string kBounded = "timeout 20 ";
// A simulated UPS that should serve is asked to stop (SIGTERM) after this long.
const std::string kServeAWhile = "timeout --preserve-status -s TERM 3 ";

TEST(SimProgram, HelpAndVersion) {
  const CommandResult help = RunCommand(kBounded + kSim + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: upsfw-sim [OPTION]... [LINK]\n")) << help.out;
  for (const char* text : {"--replace", "--wide-sum <accept|programmed>", "--fault <RULE>",
                           "-V, --version", "--option=VALUE", "Exit status:"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  const CommandResult version = RunCommand(kBounded + kSim + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "upsfw-sim " UPSFW_VERSION "\n");
}

TEST(SimProgram, ABadCommandLineSaysWhatIsWrongAndExits2) {
  SimProcess ports;  // a port folder of its own, should one of these serve after all
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"--bogus", "Unknown option 'bogus'"},
      {"--range", "Missing value after '--range'"},
      {"--range=0x5000-0x4000", "bad value \"0x5000-0x4000\" for --range"},
      {"--address-mode 3", "bad value \"3\" for --address-mode"},
      {"--wide-sum=sometimes", "bad value \"sometimes\" for --wide-sum"},
      {"--fault nak:nothing", "--fault nak:nothing: unknown command \"nothing\""},
      {"--silent-at-2400 --initial-baud 4800", "choose one"},
      {"one two", "more than one LINK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandResult run = RunCommand(kBounded + kSim + " " + c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Try 'upsfw-sim --help'."), std::string::npos) << run.err;
  }
}

TEST(SimProgram, TakesOptionEqualsValue) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start(
      {"--firmware-version=UPS FW 7.77", "--programmer-version=BOOT 7", "--reply-latency=200"}));
  const CommandResult run = RunCommand(kBounded + kCli + " version --port COM1");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "UPS Firmware Version: UPS FW 7.77\nProgrammer Version: BOOT 7\n");
}

// A port folder entry that leads somewhere (a user's adapter, another simulated UPS) stays
// as it is unless --replace is given; one that leads nowhere is taken. At exit only a link
// that still leads to the simulated UPS's own pseudo-terminal is removed.
TEST(SimProgram, LeavesAPortFolderEntryThatLeadsSomewhereUnlessToldToReplaceIt) {
  SimProcess folder;  // sets UPSFW_PORTS: the default link is its com1
  const std::string link = folder.Folder() + "/com1";
  fs::create_symlink("/dev/null", link);
  const CommandResult refused = RunCommand(kBounded + kSim + " --quiet");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(link + " already leads to /dev/null"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--replace"), std::string::npos) << refused.err;
  EXPECT_EQ(fs::read_symlink(link), "/dev/null");

  const struct {
    const char* name;
    const char* target;
    const char* args;
  } taken[] = {
      {"replaced as asked", "/dev/null", " --quiet --replace"},
      {"a link to nowhere", "/dev/pts/upsfw-gone", " --quiet"},
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.name);
    fs::remove(link);
    fs::create_symlink(c.target, link);
    const CommandResult served = RunCommand(kServeAWhile + kSim + c.args);
    EXPECT_EQ(served.status, 0) << served.err;
    EXPECT_NE(served.out.find("upsfw-sim: " + link + " -> /dev/pts/"), std::string::npos)
        << served.out << served.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));  // its own link went at exit
  }
}

TEST(SimProgram, AtExitLeavesALinkThatNoLongerLeadsToIt) {
  SimProcess sim;
  ASSERT_TRUE(sim.Start({}));
  const std::string link = sim.Folder() + "/com1";
  ASSERT_TRUE(fs::read_symlink(link).string().starts_with("/dev/pts/"));
  fs::remove(link);
  fs::create_symlink("/dev/null", link);  // the user links COM1 to an adapter meanwhile
  sim.Stop();
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(fs::read_symlink(link), "/dev/null");
}

}  // namespace
