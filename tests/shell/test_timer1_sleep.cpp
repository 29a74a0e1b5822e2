// Timer1 sleeps while the window has no run: the tick does nothing then, and a window left
// open should not wake its machine a hundred times a second. "&Upgrade" wakes it; it ticks
// through the run and the tick that unlocks the window, then sleeps again.
#include <QTimer>

#include "support/WindowOverPty.h"

namespace {

using Timer1Sleep = WindowOverPty;

TEST_F(Timer1Sleep, WhileIdleAndTicksThroughARunAndItsEnd) {
  ASSERT_TRUE(StartIdle({"--erase-time", "100", "--reply-latency", "200"}, false));
  int ticks = 0;
  bool stop_transition_ticked = false;
  form->Timer1->OnTimer = [&](TObject* sender) {
    ++ticks;
    if (!form->Burning && form->Run.TickStarted) stop_transition_ticked = true;
    form->Timer1Timer(sender);
  };

  // Idle with the port open and a file loaded: at most the one tick that finds nothing to do.
  Pump(100);
  EXPECT_LE(ticks, 1);
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_FALSE(form->Timer1->Ticking());
  const int idle_ticks = ticks;
  Pump(300);
  EXPECT_EQ(ticks, idle_ticks);

  // Throughout the run, and until the window is unlocked, the timer runs whenever it looks.
  form->BUT_BURN->Click();
  ASSERT_TRUE(form->Burning) << Status();
  EXPECT_TRUE(form->Timer1->Ticking());
  int asleep_with_work = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (form->RunInProgress() && !form->Timer1->Ticking()) ++asleep_with_work;
  });
  watch.start(3);
  ASSERT_TRUE(PumpUntil([&] { return !form->RunInProgress(); }, 60'000)) << Status();
  watch.stop();
  EXPECT_EQ(asleep_with_work, 0);
  EXPECT_TRUE(stop_transition_ticked);
  EXPECT_EQ(Status(), "UPS: Upgrade OK!");
  EXPECT_TRUE(form->BUT_BURN->Enabled());
  EXPECT_GT(ticks, idle_ticks + 5);

  // Asleep again once the run has ended.
  const int run_ticks = ticks;
  Pump(200);
  EXPECT_FALSE(form->Timer1->Ticking());
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_EQ(ticks, run_ticks);
}

TEST_F(Timer1Sleep, DisabledStaysStoppedWhenWoken) {
  form->Timer1->SetEnabled(false);
  form->Timer1->Wake();
  EXPECT_FALSE(form->Timer1->Ticking());
  EXPECT_FALSE(form->Timer1->Enabled());
}

}  // namespace
