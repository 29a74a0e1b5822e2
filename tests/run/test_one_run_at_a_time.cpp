// "&Upgrade" clicked twice: a double click whose second click comes while the first one
// negotiates (a read lets the window answer) or right after it, before the first tick has
// locked the window. The second click does nothing: one negotiation, one run that ends blue
// with the UPS holding the file, one record.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "serial/TRIComm.h"
#include "support/SimRun.h"

namespace {

class OneRunAtATime : public SimRunFixture {
 protected:
  void TearDown() override {
    TRIComm::SetWaitHook(nullptr);
    SimRunFixture::TearDown();
  }

  int RecordLines() const {
    std::ifstream in(record_path);
    int count = 0;
    for (std::string text; std::getline(in, text);) ++count;
    return count;
  }

  QTemporaryDir folder;
  std::string record_path = folder.filePath("upgrades.jsonl").toStdString();
};

TEST_F(OneRunAtATime, ASecondClickOnUpgradeDoesNothing) {
  const struct {
    const char* name;
    bool during_negotiation;  // else right after the first click returned
  } cases[] = {{"second click while the first negotiates", true},
               {"second click queued behind the negotiation", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->Recorder().SetRecordFile(record_path);
    const int records_before = RecordLines();
    sim::UpsConfig config;
    // Silent at 2400 baud: the first stage's reads wait long enough for the window to answer.
    config.initial_baud = 9600;
    int second_clicks = 0;
    auto click_again = [&] {
      if (second_clicks > 0) return;
      ++second_clicks;
      form->BUT_BURN->Click();
    };
    TRIComm::SetWaitHook(c.during_negotiation ? std::function<void()>(click_again) : nullptr);
    after_upgrade_click = c.during_negotiation ? std::function<void()>() : click_again;

    const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), config, false);
    TRIComm::SetWaitHook(nullptr);
    after_upgrade_click = nullptr;
    EXPECT_EQ(second_clicks, 1);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, "UPS: Upgrade OK!");
    EXPECT_EQ(run.colour, clBlue);
    EXPECT_TRUE(run.memory_matches) << run.first_difference;
    // One negotiation: three silent tries at 2400 baud (not heard), one heard at 9600.
    EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kNegotiation), 1u);
    EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kAddressInquiry), 1u);
    EXPECT_EQ(ups->Model().Executed(protocol::Command::kErase), 1u);
    EXPECT_EQ(RecordLines(), records_before + 1);
    form->BUT_OPEN->Click();  // closes the port for the next case
  }
}

}  // namespace
