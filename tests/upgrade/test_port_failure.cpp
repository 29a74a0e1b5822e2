// The words a technician reads when a port does not open or cannot take a speed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "upgrade/PortFailure.h"

namespace {

using platform::PortProblem;
using platform::PortReport;

PortReport Report(PortProblem problem) {
  PortReport report;
  report.port = "COM1";
  report.device = "/dev/ttyS0";
  report.problem = problem;
  return report;
}

TEST(PortFailureText, ASpeedSaysItIsTheLineAndWhatItsDriverDid) {
  PortReport taken_another = Report(PortProblem::kSpeed);
  taken_another.speed = 76800;
  taken_another.taken_speed = 57600;
  EXPECT_EQ(PortFailureText(taken_another),
            "COM1 (/dev/ttyS0): the line cannot take 76800 baud: its driver set 57600 baud "
            "instead");
  PortReport refused = Report(PortProblem::kSpeed);
  refused.speed = 153600;
  refused.error_number = EINVAL;
  EXPECT_EQ(PortFailureText(refused),
            "COM1 (/dev/ttyS0): the line cannot take 153600 baud: its driver refused it "
            "(Invalid argument)");
}

TEST(PortFailureText, ANodeWithoutAUartPointsToThePortsAndToAdapters) {
  const std::string text = PortFailureText(Report(PortProblem::kNoHardware));
  EXPECT_TRUE(text.starts_with("COM1 (/dev/ttyS0): no serial port hardware behind it")) << text;
  EXPECT_NE(text.find("upsfw-cli ports"), std::string::npos) << text;
  EXPECT_NE(text.find("USB serial adapter"), std::string::npos) << text;
}

TEST(PortFailureText, GroupAdviceOnlyWhereTheGroupMayReadAndWrite) {
  const struct {
    mode_t mode;
    bool group_advice;
    const char* shown;
  } cases[] = {
      {S_IFCHR | 0660, true, nullptr},       {S_IFCHR | 0060, true, nullptr},
      {S_IFCHR | 0600, false, "crw-------"}, {S_IFCHR | 0640, false, "crw-r-----"},
      {S_IFCHR | 0620, false, "crw--w----"}, {S_IFCHR | 0606, false, "crw----rw-"},
  };
  for (const auto& c : cases) {
    PortReport report = Report(PortProblem::kPermissionDenied);
    report.owner = "root";
    report.group = "dialout";
    report.mode = c.mode;
    const std::string text = PortFailureText(report);
    EXPECT_EQ(text.find("in the group 'dialout'") != std::string::npos, c.group_advice) << text;
    if (c.shown != nullptr) {
      EXPECT_NE(text.find(std::string("the device is ") + c.shown + " owned by root:dialout"),
                std::string::npos)
          << text;
    }
  }
}

}  // namespace
