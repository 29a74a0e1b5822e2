// "&Upgrade" clicked twice: a double click whose second click comes while the first one
// negotiates (a read lets the window answer) or right after it, before the first tick has
// locked the window. The second click does nothing: one negotiation, one run that ends blue
// with the UPS holding the file, one record. The other controls that a run locks do nothing
// either when clicked then: the port stays open, the COM port and the empty value chosen and
// the listing stay.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "serial/TRIComm.h"
#include "support/SimRun.h"
#include "support/TempFolder.h"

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

  TempFolder folder;
  std::string record_path = folder.File("upgrades.jsonl");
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

// "&Close", another COM port, "&Browse..." (answered with another file), "&Get UPS Version"
// and another empty value, each while "&Upgrade" negotiates or queued behind the negotiation.
TEST_F(OneRunAtATime, TheLockedControlsDoNothingFromTheClickOnUpgrade) {
  const struct {
    const char* name;
    std::function<void(TTarvikUPSForm&)> click;
  } controls[] = {
      {"&Close", [](TTarvikUPSForm& f) { f.BUT_OPEN->Click(); }},
      {"COM3 chosen", [](TTarvikUPSForm& f) { f.CB_COMPort->Choose(2); }},
      {"&Browse...", [](TTarvikUPSForm& f) { f.BUT_LOAD->Click(); }},
      {"&Get UPS Version", [](TTarvikUPSForm& f) { f.Button1->Click(); }},
      // Enabled since the first run has ended (the first case's).
      {"0x00 chosen as the empty value", [](TTarvikUPSForm& f) { f.CB_Default->Choose(0); }},
  };
  for (const auto& control : controls) {
    for (const bool during_negotiation : {true, false}) {
      SCOPED_TRACE(std::string(control.name) +
                   (during_negotiation ? " while negotiating" : " queued behind the negotiation"));
      // As a case that failed before may have left them: the port closed, COM1 chosen.
      if (form->ComOpened || !form->OpenOnClick) form->BUT_OPEN->Click();
      form->CB_COMPort->SetItemIndex(0);
      sim::UpsConfig config;
      // Silent at 2400 baud: the first stage's reads wait long enough for the window to answer.
      config.initial_baud = 9600;
      int clicks = 0;
      std::vector<std::string> listing_before;
      std::string file_before;
      auto click = [&] {
        if (clicks > 0) return;
        ++clicks;
        for (int i = 0; i < form->MM_HEX->Lines.Count(); ++i) {
          listing_before.emplace_back(form->MM_HEX->Lines[i]);
        }
        file_before = form->ED_FILENAME->Text();
        // "&Browse..." would load this one.
        AnswerDialogWith(ExampleFile("ups-wide.s19"));
        control.click(*form);
      };
      TRIComm::SetWaitHook(during_negotiation ? std::function<void()>(click) : nullptr);
      after_upgrade_click = during_negotiation ? std::function<void()>() : click;

      const RunResult run = Upgrade(ExampleFile("ups-demo.s19"), config, true);
      TRIComm::SetWaitHook(nullptr);
      after_upgrade_click = nullptr;
      EXPECT_EQ(clicks, 1);
      EXPECT_TRUE(run.started);
      EXPECT_TRUE(run.ended) << SequencerState();
      EXPECT_EQ(run.status, "UPS: Upgrade OK!");
      EXPECT_EQ(run.colour, clBlue);
      EXPECT_TRUE(run.memory_matches) << run.first_difference;
      EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kNegotiation), 1u);
      EXPECT_EQ(ups->Model().FramesReceived(protocol::Command::kVersionQuery), 0u);
      // The port is open as it was, on the port chosen before the run.
      EXPECT_TRUE(form->ComOpened);
      EXPECT_TRUE(RIComm->HoldsPort());
      EXPECT_EQ(form->BUT_OPEN->Caption(), "&Close");
      EXPECT_EQ(form->CB_COMPort->ItemIndex(), 0);
      EXPECT_EQ(form->CB_Default->Text(), "0xFF");
      // The listing and the file are those the run sent.
      std::vector<std::string> listing_after;
      for (int i = 0; i < form->MM_HEX->Lines.Count(); ++i) {
        listing_after.emplace_back(form->MM_HEX->Lines[i]);
      }
      EXPECT_EQ(listing_after, listing_before);
      EXPECT_EQ(form->ED_FILENAME->Text(), file_before);
      EXPECT_TRUE(form->FileLoaded);
      // Once the run has ended, the controls act again: "&Close" closes the port for the next
      // case.
      form->BUT_OPEN->Click();
      EXPECT_FALSE(form->ComOpened);
    }
  }
}

}  // namespace
