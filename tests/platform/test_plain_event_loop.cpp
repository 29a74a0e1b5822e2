// The event loop of the programs without a window: its timers run at their interval, never
// inside themselves, and do not make up what a long run missed; it sleeps until the next
// timer is due, for ever while every timer is stopped (a sleeping Timer1 costs no wake-up),
// and an interruption wakes it at once. On a clock of the test's own, except where the
// system's sleep itself is what is tested.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "platform/StopSignals.h"
#include "controls/Controls.h"
#include "controls/ExtCtrls.h"
#include "controls/Forms.h"
#include "controls/Handlers.h"
#include "controls/StdCtrls.h"
#include "platform/Interrupt.h"
#include "platform/PlainEventLoop.h"
#include "support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using TimePoint = platform::LoopSystem::TimePoint;

// A clock that moves only when the loop sleeps (or a test moves it), and an interruption
// that comes at a time the test sets.
class VirtualLoopSystem : public platform::LoopSystem {
 public:
  struct SleptForEver {};

  TimePoint Now() override { return now; }
  bool Sleep(std::optional<TimePoint> until, bool wake_on_interrupt) override {
    sleeps.push_back(until ? std::optional<milliseconds>(Since(*until, now)) : std::nullopt);
    watched.push_back(wake_on_interrupt);
    if (wake_on_interrupt && interrupt_at && (!until || *interrupt_at <= *until)) {
      now = std::max(now, *interrupt_at);
      return true;
    }
    if (!until) {
      ADD_FAILURE() << "the loop sleeps for ever, and nothing comes to wake it";
      throw SleptForEver{};
    }
    now = std::max(now, *until);
    return false;
  }

  static milliseconds Since(TimePoint later, TimePoint earlier) {
    return std::chrono::duration_cast<milliseconds>(later - earlier);
  }
  milliseconds Elapsed() const { return Since(now, TimePoint{}); }

  TimePoint now{};
  std::optional<TimePoint> interrupt_at;
  // Each sleep: how long it was to last (none: for ever), and whether it watched for an
  // interruption.
  std::vector<std::optional<milliseconds>> sleeps;
  std::vector<bool> watched;
};

class PlainEventLoop : public ::testing::Test {
 protected:
  VirtualLoopSystem system;
  platform::PlainEventLoop loop{system};
};

TEST_F(PlainEventLoop, TimersRunAtTheirIntervalSleepingInBetween) {
  std::vector<milliseconds> fast, slow;
  auto fast_timer = loop.MakeTimer([&] { fast.push_back(system.Elapsed()); });
  auto slow_timer = loop.MakeTimer([&] {
    slow.push_back(system.Elapsed());
    if (slow.size() == 2) loop.Quit(5);
  });
  fast_timer->SetInterval(10ms);
  slow_timer->SetInterval(25ms);
  fast_timer->Start();
  slow_timer->Start();
  EXPECT_TRUE(fast_timer->Active());

  EXPECT_EQ(loop.Run(), 5);
  EXPECT_EQ(fast, (std::vector<milliseconds>{10ms, 20ms, 30ms, 40ms, 50ms}));
  EXPECT_EQ(slow, (std::vector<milliseconds>{25ms, 50ms}));
  // One sleep to each time something was due, none in between.
  EXPECT_EQ(system.sleeps,
            (std::vector<std::optional<milliseconds>>{10ms, 10ms, 5ms, 5ms, 10ms, 10ms}));
}

TEST_F(PlainEventLoop, ALongRunDelaysTheNextAndWhatItMissedIsNotMadeUp) {
  std::vector<milliseconds> runs;
  auto timer = loop.MakeTimer([&] {
    runs.push_back(system.Elapsed());
    if (runs.size() == 2) system.now += 35ms;  // runs until 55 ms: 30, 40 and 50 are missed
    if (runs.size() == 4) loop.Quit(0);
  });
  timer->SetInterval(10ms);
  timer->Start();
  loop.Run();
  EXPECT_EQ(runs, (std::vector<milliseconds>{10ms, 20ms, 65ms, 75ms}));
}

// A run that lets the loop handle events while it waits (a serial read keeping the program
// answering): other timers and posted actions run meanwhile, the waiting timer's own action
// never does, and its runs missed meanwhile are not made up.
TEST_F(PlainEventLoop, ATimersActionNeverRunsInsideItself) {
  int depth = 0, deepest = 0;
  std::vector<milliseconds> waiting_runs, other_runs;
  bool posted_ran_inside = false;
  std::unique_ptr<platform::LoopTimer> waiting;
  waiting = loop.MakeTimer([&] {
    deepest = std::max(deepest, ++depth);
    waiting_runs.push_back(system.Elapsed());
    if (waiting_runs.size() == 1) {
      loop.Post([&] { posted_ran_inside = depth > 0; });
      for (int step = 0; step < 8; ++step) {
        system.now += 5ms;
        loop.RunPending();
      }
    }
    if (waiting_runs.size() == 3) loop.Quit(0);
    --depth;
  });
  auto other = loop.MakeTimer([&] { other_runs.push_back(system.Elapsed()); });
  waiting->SetInterval(10ms);
  other->SetInterval(15ms);
  waiting->Start();
  other->Start();
  loop.Run();
  EXPECT_EQ(deepest, 1);
  EXPECT_TRUE(posted_ran_inside);
  // The first run waits from 10 ms to 50 ms; the next is one interval after it returned.
  EXPECT_EQ(waiting_runs, (std::vector<milliseconds>{10ms, 60ms, 70ms}));
  EXPECT_EQ(other_runs, (std::vector<milliseconds>{15ms, 30ms, 45ms, 60ms}));
}

TEST_F(PlainEventLoop, AnInterruptionWakesItAtOnceAndIsWatchedForNoMoreAfterwards) {
  int timer_runs = 0;
  auto hourly = loop.MakeTimer([&] { ++timer_runs; });
  hourly->SetInterval(std::chrono::hours(1));
  hourly->Start();
  std::optional<milliseconds> woken_at;
  loop.WhenInterrupted([&] {
    woken_at = system.Elapsed();
    loop.Quit(7);
  });
  system.interrupt_at = TimePoint{} + 5ms;
  EXPECT_EQ(loop.Run(), 7);
  EXPECT_EQ(woken_at, 5ms);
  EXPECT_EQ(timer_runs, 0);
  EXPECT_EQ(system.sleeps.size(), 1u);

  // The interruption was seen: an action asked for now runs soon, and the loop's sleeps no
  // longer watch for it (its pipe stays readable).
  bool late_ran = false;
  loop.WhenInterrupted([&] {
    late_ran = true;
    loop.Quit(8);
  });
  EXPECT_EQ(loop.Run(), 8);
  EXPECT_TRUE(late_ran);
  EXPECT_EQ(system.watched, (std::vector<bool>{true}));
}

TEST_F(PlainEventLoop, PostedActionsRunInOrderAndQuitEndsEveryRunInProgress) {
  std::vector<int> order;
  loop.Quit(9);  // no Run in progress: nothing to end
  loop.Post([&] {
    order.push_back(1);
    loop.Post([&] {
      order.push_back(3);
      // A loop run inside this action (a modal wait): Quit ends it and the outer Run.
      loop.Post([&] { loop.Quit(4); });
      order.push_back(loop.Run());
    });
  });
  loop.Post([&] { order.push_back(2); });
  EXPECT_EQ(loop.Run(), 4);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  // Something was always waiting to run: the loop only looked for an interruption.
  for (const auto& sleep : system.sleeps) EXPECT_EQ(sleep, 0ms);
  EXPECT_EQ(system.Elapsed(), 0ms);
}

TEST_F(PlainEventLoop, ATimerCanStopOrDestroyItselfInItsAction) {
  int runs = 0;
  std::unique_ptr<platform::LoopTimer> once;
  once = loop.MakeTimer([&] {
    ++runs;
    once.reset();
    loop.Post([&] { loop.Quit(0); });
  });
  once->SetInterval(10ms);
  once->Start();
  auto stopping = loop.MakeTimer([] {});
  stopping->SetInterval(10ms);
  stopping->Start();
  stopping->Stop();
  EXPECT_FALSE(stopping->Active());
  loop.Run();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(system.Elapsed(), 10ms);
}

// TTimer and the handlers on this loop, as upsfw-cli has them: no form has views here.
class ControlsOnPlainEventLoop : public PlainEventLoop {
 protected:
  ControlsOnPlainEventLoop() : views_(platform::ViewFactory()) {
    platform::SetViewFactory(nullptr);
  }
  ~ControlsOnPlainEventLoop() override { platform::SetViewFactory(views_); }
  platform::ScopedEventLoop use_loop{loop};

 private:
  TViewFactory* views_;
};

// Timer1 sleeps while the window has no run: then the loop sleeps until something outside
// wakes it, not once every 10 ms.
TEST_F(ControlsOnPlainEventLoop, ASleepingTimerCostsNoWakeUp) {
  TTimer timer;
  timer.SetInterval(10ms);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  timer.SetSleepWhile([] { return true; });
  timer.SetEnabled(true);
  loop.WhenInterrupted([&] { loop.Quit(1); });
  system.interrupt_at = TimePoint{} + std::chrono::hours(1);
  EXPECT_EQ(loop.Run(), 1);
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_FALSE(timer.Ticking());
  // The sleep to the first tick, then one that lasts until the interruption.
  EXPECT_EQ(system.sleeps, (std::vector<std::optional<milliseconds>>{10ms, std::nullopt}));

  // Woken, it ticks one interval on.
  timer.SetSleepWhile([&] { return ticks == 3; });
  timer.Wake();
  EXPECT_TRUE(timer.Ticking());
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 3) loop.Quit(2);
  };
  EXPECT_EQ(loop.Run(), 2);
  EXPECT_EQ(system.Elapsed(), std::chrono::hours(1) + 20ms);
  EXPECT_FALSE(timer.Ticking());
}

// A handler that lets the loop run while it waits gets no tick and no close meanwhile; both
// come once it has returned (controls/Handlers.h).
TEST_F(ControlsOnPlainEventLoop, NoTickAndNoCloseInsideAHandlerThatWaits) {
  TForm form;
  form.Show();
  TButton* button = form.Make<TButton>(&form);
  TTimer timer;
  timer.SetInterval(5ms);
  std::vector<milliseconds> ticks;
  timer.OnTimer = [&](TObject*) { ticks.push_back(system.Elapsed()); };
  bool closed = false;
  form.OnClose = [&](TObject*, TCloseAction&) { closed = true; };

  size_t ticks_inside = 99;
  bool closed_inside = true;
  button->OnClick = [&](TObject*) {
    const size_t before = ticks.size();
    form.Close();
    for (int step = 0; step < 20; ++step) {  // 100 ms
      system.now += 5ms;
      loop.RunPending();
    }
    ticks_inside = ticks.size() - before;
    closed_inside = closed;
  };
  timer.SetEnabled(true);
  button->Click();
  EXPECT_EQ(ticks_inside, 0u);
  EXPECT_FALSE(closed_inside);
  EXPECT_TRUE(form.Visible());

  // Once the handler has returned, the close is acted on and the timer ticks again: the
  // ticks missed meanwhile are not made up.
  button->OnClick = nullptr;
  loop.Post([&] {});
  timer.OnTimer = [&](TObject*) {
    ticks.push_back(system.Elapsed());
    loop.Quit(0);
  };
  loop.Run();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form.Visible());
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0], 105ms);
}

// A timer started in one loop ticks in the program's next one once started again.
TEST_F(ControlsOnPlainEventLoop, ATimerFollowsTheProgramsLoop) {
  TTimer timer;
  timer.SetInterval(10ms);
  int ticks = 0;
  {
    VirtualLoopSystem other_system;
    platform::PlainEventLoop other(other_system);
    platform::ScopedEventLoop use_other(other);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Ticking());
  }
  EXPECT_FALSE(timer.Ticking());  // that loop is gone
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 2) loop.Quit(0);
  };
  timer.SetEnabled(true);
  loop.Run();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(system.Elapsed(), 20ms);
}

// The system's own sleep: a signal during a sleep that would last an hour ends it at once.
// In a child of its own, so that the test program keeps its signals and its interruption flag.
TEST(PlainEventLoopOnTheSystem, ASignalWakesTheSleepingLoop) {
  const pid_t child = fork();
  if (child == 0) {
    if (!platform::InstallStopSignals()) _exit(100);
    platform::PlainEventLoop loop;
    auto hourly = loop.MakeTimer([] { _exit(101); });
    hourly->SetInterval(std::chrono::hours(1));
    hourly->Start();
    loop.WhenInterrupted([&] { loop.Quit(platform::CaughtSignal() == SIGTERM ? 7 : 102); });
    // From another thread, as a signal may come at any moment: before the loop sleeps, or
    // while it does.
    std::thread signaller([] {
      std::this_thread::sleep_for(50ms);
      kill(getpid(), SIGTERM);
    });
    const int status = loop.Run();
    signaller.join();
    _exit(status);
  }
  // A limit far beyond any machine's delay, so that a loop that does not wake fails the test
  // rather than hanging it.
  const std::optional<int> ended = WaitOrKill(child, 60s);
  ASSERT_TRUE(ended.has_value()) << "the loop slept on after the signal";
  const int status = *ended;
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
