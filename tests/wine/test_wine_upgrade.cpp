// upsfw-cli.exe upgrades a simulated UPS over a COM port: of 2-byte and of 3-byte addresses,
// with and without the reading comparison. Each run ends blue with the UPS's memory holding
// the file byte for byte, and lands in the prefix's record of upgrades.
#include <gtest/gtest.h>

#include "support/JsonLines.h"
#include "wine/WineCli.h"

namespace {

struct UpgradeCase {
  const char* name;
  bool wide;         // 3-byte addresses (S2 records, a UPS of address mode 6)
  bool read_back;    // the reading comparison
  const char* last;  // the verdict line
};

class WineUpgrade : public wine::WineTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(WineUpgrade, EndsBlueWithTheFileInTheUps) {
  const UpgradeCase& c = GetParam();
  // A small flash that holds the file, so that the read-back of every block stays short.
  const uint32_t base = c.wide ? 0x010000 : 0x4000;
  std::vector<std::string> ups = wine::kQuickUps;
  if (c.wide) {
    ups.insert(ups.end(), {"--address-mode", "6", "--range", "0x10000-0x103FF"});
  } else {
    ups.insert(ups.end(), {"--range", "0x4000-0x43FF"});
  }
  ASSERT_TRUE(StartUps(ups));
  const std::vector<uint8_t> firmware = PatternBytes(256, c.wide ? 21 : 22);
  const std::string file = wine::WindowsPath(Write("fw.s19", firmware, base, c.wide ? 3 : 2));
  std::vector<std::string> args = {"upgrade", "--port", Com(), "--file", file};
  if (!c.read_back) args.push_back("--no-read-comparison");

  const wine::Run run = wine::RunCli(args);
  ASSERT_TRUE(run.ended) << run.out << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(wine::Verdict(run.out), c.last) << run.out;
  EXPECT_EQ(run.out.find("blue: UPS: Reading!\n") != std::string::npos, c.read_back) << run.out;
  EXPECT_NE(run.out.find("progress "), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
  sim.Stop();
  EXPECT_TRUE(wine::HoldsAt(sim.Memory(), 0, firmware));  // the memory file starts at `base`

  const nlohmann::json record = wine::LastRecordOf(file);
  ASSERT_TRUE(record.is_object()) << "no record of " << file << " in " << wine::RecordPath();
  EXPECT_EQ(TextOf(record, "port"), Com());
  EXPECT_EQ(TextOf(record, "address_mode"), c.wide ? "3-byte" : "2-byte");
  EXPECT_EQ(record.at("final_status"),
            (nlohmann::json{{"text", std::string(c.last).substr(6)}, {"colour", "blue"}}));
  EXPECT_FALSE(record.contains("interrupted"));
}

INSTANTIATE_TEST_SUITE_P(
    Ups, WineUpgrade,
    ::testing::Values(UpgradeCase{"Narrow", false, true, "blue: UPS: Upgrade OK!"},
                      UpgradeCase{"NarrowWithoutReading", false, false, "blue: UPS: Upgrade OK!"},
                      UpgradeCase{"Wide", true, true, "blue: UPS: Checksum Comparison OK!"},
                      UpgradeCase{"WideWithoutReading", true, false,
                                  "blue: UPS: Checksum Comparison OK!"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
