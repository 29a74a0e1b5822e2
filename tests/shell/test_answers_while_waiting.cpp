// The window answers while a tick waits on the line: over a pseudo-terminal, the simulated UPS
// takes 5 s to erase, and meanwhile the window handles posted events and repaints, no other
// tick starts, and a close request is acted on (the window asks whether to close during a run)
// only once the erase tick has returned. The exchange on the line is the same as without it.
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <chrono>
#include <fstream>
#include <sstream>

#include "apps/upsfw/AnswerWhileWaiting.h"
#include "serial/TRIComm.h"
#include "support/WindowOverPty.h"
#include "views/qt/WidgetOf.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Counts the paints of one widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class AnswersWhileWaiting : public WindowOverPty {
 protected:
  void SetUp() override {
    WindowOverPty::SetUp();
    AnswerWhileWaiting();
  }
  void TearDown() override {
    TRIComm::SetWaitHook(nullptr);
    WindowOverPty::TearDown();
  }

  // The requests the simulated UPS heard, in order, without their times.
  std::vector<std::string> Requests() {
    sim.Stop();
    std::ifstream in(sim.TranscriptPath());
    std::vector<std::string> requests;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string time, arrow, rest;
      words >> time >> arrow;
      if (arrow != "<-") continue;
      std::getline(words, rest);
      requests.push_back(rest);
    }
    return requests;
  }
};

// Whether the tick about to run is the one that waits for the erase reply.
bool ErasingTick(const TTarvikUPSForm& form) {
  return form.Burning && form.BurnStep == kStepErase && !form.EraseRequest;
}

TEST_F(AnswersWhileWaiting, DuringTheEraseWithoutANestedTickAndHoldsTheClose) {
  ASSERT_TRUE(StartIdle({"--erase-time", "5000"}, false));
  PaintCounter status_paints(WidgetOf(*form->ED_MSG));

  int depth = 0, deepest = 0;
  bool in_erase = false;
  SteadyClock::time_point erase_start, erase_end;
  int posted_delivered_in_erase = 0, paints_in_erase = 0;
  bool close_requested = false;
  form->Timer1->OnTimer = [&](TObject* sender) {
    deepest = std::max(deepest, ++depth);
    const bool erasing = ErasingTick(*form);
    if (erasing && !close_requested) {
      in_erase = true;
      erase_start = SteadyClock::now();
      // Posted while the tick runs: a call, a repaint of the status line, and a close.
      QMetaObject::invokeMethod(
          WidgetOf(*form), [&] { posted_delivered_in_erase += in_erase ? 1 : 0; },
          Qt::QueuedConnection);
      WidgetOf(*form->ED_MSG)->update();
      QMetaObject::invokeMethod(
          WidgetOf(*form), [&] { form->Close(); }, Qt::QueuedConnection);
      close_requested = true;
      status_paints.paints = 0;
    }
    form->Timer1Timer(sender);
    if (erasing && in_erase) {
      in_erase = false;
      erase_end = SteadyClock::now();
      paints_in_erase = status_paints.paints;
    }
    --depth;
  };
  // The close is acted on when the window asks whether to close during a run.
  AnswerQuestionsWith(true);
  bool closed_during_a_tick = true;
  std::string status_at_close;
  SteadyClock::time_point closed_at;
  const auto close_query = form->OnCloseQuery;
  form->OnCloseQuery = [&](TObject* sender, bool& can_close) {
    closed_at = SteadyClock::now();
    closed_during_a_tick = depth != 0;
    status_at_close = Status();
    close_query(sender, can_close);
  };

  form->BUT_BURN->Click();
  ASSERT_TRUE(form->Burning) << Status();
  ASSERT_TRUE(PumpUntil([&] { return closed_at != SteadyClock::time_point{}; }, 60'000))
      << Status();

  EXPECT_GE(erase_end - erase_start, std::chrono::milliseconds(4500));
  EXPECT_EQ(posted_delivered_in_erase, 1);
  EXPECT_GE(paints_in_erase, 1);
  EXPECT_EQ(deepest, 1);
  EXPECT_FALSE(closed_during_a_tick);
  EXPECT_GE(closed_at, erase_end);
  EXPECT_EQ(status_at_close, "UPS: Sections Cleard!");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text,
            "An upgrade is in progress. Closing now leaves the UPS without a complete firmware. "
            "Close anyway?");
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->Burning);
}

// A whole run with the window answering while it waits: the UPS hears the same requests, in
// the same order, as in a run without it, and holds the file.
TEST_F(AnswersWhileWaiting, LeavesTheExchangeOnTheLineAsItIs) {
  ASSERT_TRUE(StartIdle({"--erase-time", "1000"}, true));
  form->BUT_BURN->Click();
  ASSERT_TRUE(form->Burning) << Status();
  ASSERT_TRUE(PumpUntil([&] { return !form->RunInProgress(); }, 60'000)) << Status();
  EXPECT_EQ(Status(), "UPS: Upgrade OK!");
  const std::vector<std::string> answering = Requests();
  const std::vector<uint8_t> memory = sim.Memory();
  ASSERT_GE(memory.size(), firmware.size());
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), memory.begin()));

  TRIComm::SetWaitHook(nullptr);
  form->BUT_OPEN->Click();  // close the port of the first UPS
  ASSERT_TRUE(StartIdle({"--erase-time", "1000"}, true));
  form->BUT_BURN->Click();
  ASSERT_TRUE(PumpUntil([&] { return !form->RunInProgress(); }, 60'000)) << Status();
  EXPECT_EQ(Status(), "UPS: Upgrade OK!");
  EXPECT_EQ(answering, Requests());
}

}  // namespace
