// The event loop of a program without a window. Between its events it sleeps until the next
// timer is due, and an interruption (platform/Interrupt.h) wakes it at once; a loop whose
// timers are all stopped sleeps until something outside wakes it, not once a tick.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/EventLoop.h"

namespace platform {

// What the loop needs of the system: the time, and a sleep. The system's own reads the
// steady clock and sleeps in the system (platform/EventWait.h); a test may give its own.
class LoopSystem {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~LoopSystem() = default;
  virtual TimePoint Now() = 0;
  // Sleeps until `until` (for ever without it) or, with `wake_on_interrupt`, until an
  // interruption is asked for; whether it ended for an interruption.
  virtual bool Sleep(std::optional<TimePoint> until, bool wake_on_interrupt) = 0;
};

class PlainEventLoop final : public EventLoop {
 public:
  // On the system's clock and sleep.
  PlainEventLoop();
  // On `system`, which the caller keeps alive for the loop's lifetime.
  explicit PlainEventLoop(LoopSystem& system);
  ~PlainEventLoop() override;
  PlainEventLoop(const PlainEventLoop&) = delete;
  PlainEventLoop& operator=(const PlainEventLoop&) = delete;

  void Post(std::function<void()> action) override;
  std::unique_ptr<LoopTimer> MakeTimer(std::function<void()> on_time) override;
  void RunPending() override;
  int Run() override;
  void Quit(int status) override;
  void WhenInterrupted(std::function<void()> action) override;

 private:
  using TimePoint = LoopSystem::TimePoint;
  struct TimerState;
  class Timer;

  // Runs the posted actions and the due timers, then sleeps until the next is due (without
  // `may_sleep`, only looks whether an interruption was asked for).
  void Turn(bool may_sleep);
  void RunTimer(const std::shared_ptr<TimerState>& timer, TimePoint now);
  std::optional<TimePoint> NextDue() const;

  LoopSystem& system_;
  std::deque<std::function<void()>> posted_;
  std::vector<std::shared_ptr<TimerState>> timers_;
  std::vector<std::function<void()>> on_interrupt_;
  bool interrupt_seen_ = false;
  int depth_ = 0;  // the Runs in progress, one inside the other
  bool quitting_ = false;
  int status_ = 0;
};

}  // namespace platform
