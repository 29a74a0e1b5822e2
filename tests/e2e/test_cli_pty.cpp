// upsfw-cli end to end against upsfw-sim over a real pseudo-terminal, in real time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/SimProcess.h"

namespace {

const std::string kCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";
// Fast simulated UPS: a short erase, no waiting between replies.
const std::vector<std::string> kQuickUps = {"--erase-time", "200", "--reply-latency", "200"};

class CliOverPty : public ::testing::Test {
 protected:
  SimProcess sim;
  std::vector<uint8_t> firmware = PatternBytes(512, 7);
  std::string narrow_file = WriteSRecords(sim.Folder(), "fw.s19", firmware, 0x4000, 2);
  std::string wide_file = WriteSRecords(sim.Folder(), "wide.s19", firmware, 0x010000, 3);
};

TEST_F(CliOverPty, ShowPrintsTheListingAndTheFileSum) {
  const CommandResult good = RunCommand(kCli + " show " + narrow_file);
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out.rfind("4000 ", 0), 0u) << good.out;
  EXPECT_NE(good.out.find("\nModel: \n"), std::string::npos);
  EXPECT_NE(good.out.find("\nChecksum: 0x"), std::string::npos);

  // A record with a wrong checksum: the box goes to standard error and the load fails.
  const std::string bad = sim.Folder() + "/bad.s19";
  ASSERT_EQ(std::system(("printf 'S10640001122330000\\n' > " + bad).c_str()), 0);
  const CommandResult refused = RunCommand(kCli + " show " + bad);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Check Sum: Check sum error in the file.!"), std::string::npos)
      << refused.err;
}

// What `show` prints of `data` at 0x4000 in records of 16 bytes, up to record `records`.
std::string ShownListing(const std::vector<uint8_t>& data, size_t records) {
  std::string text;
  char hex[8];
  for (size_t r = 0; r < records; ++r) {
    std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(0x4000 + 16 * r));
    text += hex;
    for (size_t k = 16 * r; k < std::min(data.size(), 16 * (r + 1)); ++k) {
      std::snprintf(hex, sizeof hex, "%02X ", data[k]);
      text += hex;
    }
    text += "\n";
  }
  return text;
}

// The file sum of those records: each record's count, address and data bytes, 8 bits a
// record.
unsigned FileSum(const std::vector<uint8_t>& data, size_t records) {
  unsigned sum = 0;
  for (size_t r = 0; r < records; ++r) {
    unsigned record = 2 + 16 + 1 + ((0x4000 + 16 * r) >> 8) + ((0x4000 + 16 * r) & 0xFF);
    for (size_t k = 16 * r; k < 16 * (r + 1); ++k) record += data[k];
    sum += record & 0xFF;
  }
  return sum & 0xFFFF;
}

// A record with a wrong checksum: what the window shows (the lines up to and including the
// failing record's, Model, Firmware Version, Checksum) on standard output, the window's box
// and the line of the file that stopped the reading on standard error, exit status 1.
TEST_F(CliOverPty, ShowOfAFileWithABadRecordPrintsWhatTheWindowShows) {
  const std::vector<uint8_t> data = PatternBytes(80, 3);
  const std::string bad = WriteSRecords(sim.Folder(), "bad.s19", data, 0x4000, 2);
  // A header line first, so that the record's line is not its record number; then the third
  // record's checksum made wrong.
  ASSERT_EQ(std::system(("sed -i -e '3s/..$/00/' -e '1i S00600004844521B' " + bad).c_str()), 0);
  const CommandResult shown = RunCommand(kCli + " show " + bad);
  EXPECT_EQ(shown.status, 1);
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "0x%X", FileSum(data, 3));
  EXPECT_EQ(shown.out,
            ShownListing(data, 3) + "Model: \nFirmware Version: \nChecksum: " + checksum + "\n");
  EXPECT_EQ(shown.err, "Check Sum: Check sum error in the file.!\nupsfw-cli: " + bad +
                           ": line 4: the record's checksum is wrong; reading stopped there\n");
}

// The format is the file's own name's: S-records in a folder named Release.Hexa load as such.
TEST_F(CliOverPty, ShowTakesTheFormatFromTheFilesOwnName) {
  const std::string folder = sim.Folder() + "/Release.Hexa";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string file = WriteSRecords(folder, "fw.s19", firmware, 0x4000, 2);
  const CommandResult shown = RunCommand(kCli + " show " + file);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.rfind(ShownListing(firmware, firmware.size() / 16), 0), 0u) << shown.out;
  EXPECT_EQ(shown.err, "");
}

// A file name that is not UTF-8 (Latin-1 from an old share) is taken as the system gives it.
TEST_F(CliOverPty, ShowLoadsAFileWhoseNameIsNotUtf8) {
  const std::string file = WriteSRecords(sim.Folder(), "firmware-\xe9.s19", firmware, 0x4000, 2);
  const CommandResult shown = RunCommand(kCli + " show '" + file + "'");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.rfind(ShownListing(firmware, firmware.size() / 16), 0), 0u) << shown.out;
  EXPECT_EQ(shown.err, "");
}

// A file with no record of the format its name says (S-records named .hex) is refused at
// the load, with the window's box, by show and by upgrade alike: nothing is listed, no sum
// shown, and no run starts.
TEST_F(CliOverPty, AFileWithNoRecordOfItsNamedFormatIsRefused) {
  const std::string misnamed = sim.Folder() + "/fw.hex";
  ASSERT_EQ(std::rename(narrow_file.c_str(), misnamed.c_str()), 0);
  const std::string box =
      "Load: The file holds no Intel HEX record (a line beginning with \":\"), the format its "
      "name says (.HEX); it holds S-records, which a name with .S19 loads. The file was not "
      "loaded.\n";
  const CommandResult shown = RunCommand(kCli + " show " + misnamed);
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.out, "");
  EXPECT_EQ(shown.err, box);
  const CommandResult upgrade = RunCommand(kCli + " upgrade --port COM1 --file " + misnamed);
  EXPECT_EQ(upgrade.status, 2);
  EXPECT_EQ(upgrade.out, "");
  EXPECT_EQ(upgrade.err, box);
}

TEST_F(CliOverPty, VersionAsksTheUps) {
  ASSERT_TRUE(sim.Start({"--firmware-version", "UPS FW 9.99", "--programmer-version", "BOOT"}));
  const CommandResult run = RunCommand(kCli + " version --port COM1");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "UPS Firmware Version: UPS FW 9.99\nProgrammer Version: BOOT\n");
}

// The texts come off the line as the UPS sent them: an escape sequence or a control byte in
// them must not reach the technician's terminal.
TEST_F(CliOverPty, VersionPrintsControlBytesEscaped) {
  ASSERT_TRUE(sim.Start({"--firmware-version",
                         "FW\x1b[2J\x07\x7f"
                         "1",
                         "--programmer-version", "BOOT\t\xc3\xa9~"}));
  const CommandResult run = RunCommand(kCli + " version --port COM1");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "UPS Firmware Version: FW\\x1b[2J\\x07\\x7f1\n"
            "Programmer Version: BOOT\\x09\\xc3\\xa9~\n");
}

// An answer on a full disk (/dev/full) is lost: that is said on standard error, and the exit
// status is a failure's, as file tools do; without it a script would take the empty answer
// for the file's or the UPS's.
TEST_F(CliOverPty, AnAnswerThatCannotBeWrittenIsAFailure) {
  ASSERT_TRUE(sim.Start({}));
  const std::string example = std::string(UPSFW_SOURCE_DIR) + "/examples/ups-demo.s19";
  const std::string window_program = std::string(UPSFW_BINARY_DIR) + "/upsfw --headless";
  const struct {
    const char* name;
    std::string command;
  } cases[] = {
      {"show (upsfw-cli's own)", kCli + " show " + example},
      {"show (its helper's)", kCli + " show -- " + example},
      {"version", kCli + " version --port COM1"},
      {"ports", kCli + " ports"},
      {"--help", kCli + " --help"},
      {"show --help", kCli + " show --help"},
      {"--version", kCli + " --version"},
      // The window program answers as upsfw-cli does.
      {"upsfw --headless show", window_program + " show " + example},
      {"upsfw --headless version", window_program + " version --port COM1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The braces keep the capture of standard error and put standard output on /dev/full.
    const CommandResult run = RunCommand("{ " + c.command + " >/dev/full; }");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "upsfw-cli: error writing standard output: No space left on device\n");
    // Written where it can be, the same command answers and exits 0.
    const CommandResult written = RunCommand(c.command);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_FALSE(written.out.empty());
  }
}

TEST_F(CliOverPty, UpgradesANarrowUps) {
  auto args = kQuickUps;
  // A small flash, so that the read-back of every block of it stays short.
  args.insert(args.end(), {"--range", "0x4000-0x43FF"});
  ASSERT_TRUE(sim.Start(args));
  const CommandResult run = RunCommand(kCli + " upgrade --port COM1 --file " + narrow_file);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("blue: UPS: Reading!\n"), std::string::npos);
  EXPECT_TRUE(run.out.ends_with("blue: UPS: Upgrade OK!\n") ||
              run.out.find("blue: UPS: Upgrade OK!\n") != std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("progress "), std::string::npos);
  sim.Stop();
  const std::vector<uint8_t> memory = sim.Memory();  // from 0x4000
  ASSERT_GE(memory.size(), firmware.size());
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin()));
  EXPECT_TRUE(std::all_of(memory.begin() + static_cast<long>(firmware.size()), memory.end(),
                          [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(CliOverPty, UpgradesAWideUpsWithAnExcludedRange) {
  auto args = kQuickUps;
  args.insert(args.end(), {"--address-mode", "6", "--range", "0x0-0x1FFFF", "--exclude",
                           "0x0-0x3FFF", "--wide-sum", "accept"});
  ASSERT_TRUE(sim.Start(args));
  const CommandResult run =
      RunCommand(kCli + " upgrade --port COM1 --no-read-comparison --file " + wide_file);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("blue: UPS: Checksum Comparison OK!\n"), std::string::npos) << run.out;
  sim.Stop();
  const std::vector<uint8_t> memory = sim.Memory();  // from 0
  ASSERT_GE(memory.size(), 0x010000 + firmware.size());
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin() + 0x010000));
}

// The UPS names 2400 * 2^5 and 2400 * 2^6, speeds without a constant of their own: the line
// takes them, the simulated UPS reads them back on its end, and the upgrades end blue.
TEST_F(CliOverPty, UpgradesAtSpeedsWithoutAConstant) {
  for (const char* exponent : {"5", "6"}) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(std::string("exponent ") + exponent + (wide ? ", wide" : ", narrow"));
      SimProcess ups;
      auto args = kQuickUps;
      args.insert(args.end(), {"--speed-exponent", exponent});
      if (wide) {
        args.insert(args.end(),
                    {"--address-mode", "6", "--range", "0x0-0x1FFFF", "--exclude", "0x0-0x3FFF"});
      } else {
        args.insert(args.end(), {"--range", "0x4000-0x43FF"});
      }
      ASSERT_TRUE(ups.Start(args));
      const std::string file =
          WriteSRecords(ups.Folder(), "fw.s19", firmware, wide ? 0x010000 : 0x4000, wide ? 3 : 2);
      const CommandResult run =
          RunCommand(kCli + " upgrade --port COM1 --file " + file + " --json");
      ASSERT_EQ(run.status, 0) << run.out << run.err;
      const std::string speed = exponent[0] == '5' ? "76800" : "153600";
      EXPECT_NE(run.out.find("\"speed\":" + speed), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("\"final_status\":{\"colour\":\"blue\""), std::string::npos)
          << run.out;
      ups.Stop();
      const std::vector<uint8_t> memory = ups.Memory();
      const size_t at = wide ? 0x010000 : 0;
      ASSERT_GE(memory.size(), at + firmware.size());
      EXPECT_TRUE(
          std::equal(firmware.begin(), firmware.end(), memory.begin() + static_cast<long>(at)));
    }
  }
}

TEST_F(CliOverPty, AUpsAnsweringBusyEndsRed) {
  auto args = kQuickUps;
  args.insert(args.end(), {"--fault", "busy:program@2"});
  ASSERT_TRUE(sim.Start(args));
  const CommandResult run = RunCommand(kCli + " upgrade --port COM1 --file " + narrow_file);
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("red: UPS: Busy!\n"), std::string::npos) << run.out;
}

// A file of 2-byte addresses against a UPS of 3-byte addresses: refused before the erase,
// saying what is wrong with the file (not with the PC's memory).
TEST_F(CliOverPty, ATwoByteFileForAThreeByteUpsEndsRedBeforeTheErase) {
  auto args = kQuickUps;
  args.insert(args.end(), {"--address-mode", "6"});
  ASSERT_TRUE(sim.Start(args));
  const CommandResult run = RunCommand(kCli + " upgrade --port COM1 --file " +
                                       std::string(UPSFW_SOURCE_DIR) + "/examples/ups-demo.hex");
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(
      run.out.find("red: The file has 2-byte addresses, but the UPS takes 3-byte addresses.\n"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Allocate Memory"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("UPS: Sections Cleard!"), std::string::npos) << run.out;
}

// A UPS of 3-byte addresses that names an area which does not hold its excluded range: the
// run keeps the area without limit, and says on standard error which area it set aside.
TEST_F(CliOverPty, AnAreaTheUpsNamesThatCannotBeItsFlashIsSaidOnStandardError) {
  auto args = kQuickUps;
  args.insert(args.end(),
              {"--address-mode", "6", "--range", "0x10000-0x1FFFF", "--exclude", "0x0-0x3FFF"});
  ASSERT_TRUE(sim.Start(args));
  const CommandResult run =
      RunCommand(kCli + " upgrade --port COM1 --no-read-comparison --file " + wide_file);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("upsfw-cli: the UPS named 0x010000-0x01FFFF as its area, which does "
                         "not hold its excluded range 0x000000-0x003FFF: the run kept the area "
                         "without limit, 0x000000-0xFFFEFFFF\n"),
            std::string::npos)
      << run.err;
}

TEST_F(CliOverPty, NoUpsAtThePortNeverStarts) {
  const CommandResult run = RunCommand(kCli + " upgrade --port COM2 --file " + narrow_file);
  EXPECT_EQ(run.status, 2);
  // The untitled box is its text alone, then the reason.
  EXPECT_TRUE(run.err.starts_with("Open COM Port Failed!\nupsfw-cli: ")) << run.err;
}

}  // namespace
