// A firmware file whose name is not ASCII: upsfw-cli.exe takes the name from its command line
// in UTF-16, opens the file through the wide API, and says and records the name in UTF-8.
#include <gtest/gtest.h>

#include "support/JsonLines.h"
#include "wine/WineCli.h"

namespace {

class WineFileNames : public wine::WineTest {
 protected:
  std::vector<uint8_t> firmware = PatternBytes(256, 31);
  std::string ascii = wine::WindowsPath(Write("firmware.s19", firmware, 0x4000, 2));
  std::string named = wine::WindowsPath(Write("прошивка-ü.s19", firmware, 0x4000, 2));
};

TEST_F(WineFileNames, ShowLoadsTheFile) {
  const wine::Run shown = wine::RunCli({"show", named});
  ASSERT_TRUE(shown.ended);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  const wine::Run same = wine::RunCli({"show", ascii});
  EXPECT_EQ(shown.out, same.out);
  EXPECT_NE(shown.out.find("\nChecksum: 0x"), std::string::npos) << shown.out;

  // The name as it came, in what is said of a file that is not there.
  const std::string missing = wine::WindowsPath(sim.Folder() + "/прошивка-ü-нет.s19");
  const wine::Run refused = wine::RunCli({"show", missing});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("upsfw-cli: cannot load " + missing + ": ", 0), 0u) << refused.err;
}

TEST_F(WineFileNames, UpgradesFromTheFileAndRecordsItsName) {
  std::vector<std::string> ups = wine::kQuickUps;
  ups.insert(ups.end(), {"--range", "0x4000-0x43FF"});
  ASSERT_TRUE(StartUps(ups));
  const wine::Run run =
      wine::RunCli({"upgrade", "--port", Com(), "--file", named, "--no-read-comparison"});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(wine::Verdict(run.out), "blue: UPS: Upgrade OK!") << run.out;
  sim.Stop();
  EXPECT_TRUE(wine::HoldsAt(sim.Memory(), 0, firmware));
  const nlohmann::json record = wine::LastRecordOf(named);
  ASSERT_TRUE(record.is_object()) << "no record of " << named << " in " << wine::RecordPath();
  EXPECT_EQ(TextOf(record.at("final_status"), "colour"), "blue");
}

}  // namespace
