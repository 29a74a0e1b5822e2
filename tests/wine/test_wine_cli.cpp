// upsfw-cli.exe answers as upsfw-cli does: its version, the load of a file, the UPS's
// version over a COM port. Windows writes the output as it is made, with LF line ends, so the
// answers are the Linux program's bytes.
#include <gtest/gtest.h>

#include <filesystem>

#include "wine/WineCli.h"

namespace {

namespace fs = std::filesystem;
using wine::RunCli;

const std::string kLinuxCli = std::string(UPSFW_BINARY_DIR) + "/upsfw-cli";

class WineCli : public wine::WineTest {};

TEST_F(WineCli, VersionOptionNamesTheProgram) {
  const wine::Run run = RunCli({"--version"});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "upsfw-cli " UPSFW_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

// Every example file, shown by both programs: the same listing, model, version and sum, byte
// for byte, and the same exit status.
TEST_F(WineCli, ShowOfEachExampleIsWhatTheLinuxProgramPrints) {
  int shown = 0;
  for (const auto& entry : fs::directory_iterator(std::string(UPSFW_SOURCE_DIR) + "/examples")) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".s19" && extension != ".hex") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const CommandResult linux_show =
        RunCommand(kLinuxCli + " show '" + entry.path().string() + "'");
    const wine::Run windows_show = RunCli({"show", wine::WindowsPath(entry.path())});
    ASSERT_TRUE(windows_show.ended);
    EXPECT_EQ(windows_show.status, 0) << windows_show.err;
    EXPECT_EQ(windows_show.status, linux_show.status);
    EXPECT_EQ(windows_show.out.find('\r'), std::string::npos) << "a CR in the output";
    EXPECT_EQ(windows_show.out, linux_show.out);
    EXPECT_EQ(windows_show.err, linux_show.err);
    ++shown;
  }
  EXPECT_GE(shown, 3);
}

TEST_F(WineCli, VersionAsksTheUpsAtTheComPort) {
  ASSERT_TRUE(StartUps({"--firmware-version", "UPS FW 9.99", "--programmer-version", "BOOT"}));
  const wine::Run run = RunCli({"version", "--port", Com()});
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "UPS Firmware Version: UPS FW 9.99\nProgrammer Version: BOOT\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
