// Stand-ins for the bevel and the timer.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "controls/Controls.h"
#include "platform/EventLoop.h"

enum class TBevelShape { bsBox, bsTopLine };

class TBevel : public TControl {
 public:
  explicit TBevel(TControl* parent) : TControl(parent) {}
  void SetShape(TBevelShape shape);
  TBevelShape Shape() const { return shape_; }

 private:
  TBevelShape shape_ = TBevelShape::bsBox;
};

// A timer that runs OnTimer on the window's thread every Interval while it is enabled.
// A tick that runs long delays the next one; missed ticks are not made up, and a tick never
// runs inside a handler, another tick included (see controls/Handlers.h).
//
// The ticks come from the program's event loop (platform/EventLoop.h); without one (a driver
// that ticks by hand) the timer keeps its interval and its enabled state only.
//
// A timer may sleep while it has nothing to do: after a tick that leaves the SleepWhile
// condition true, the underlying timer stops until Wake (or SetEnabled(true)) starts it
// again. The timer stays enabled meanwhile; only the thread is not woken every Interval.
class TTimer : public TObject {
 public:
  TTimer();
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  void SetInterval(std::chrono::milliseconds interval);
  std::chrono::milliseconds Interval() const { return interval_; }
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  TNotifyEvent OnTimer;

  void SetSleepWhile(std::function<bool()> idle) { sleep_while_ = std::move(idle); }
  // Resumes the ticks of an enabled timer that sleeps; the next tick comes one Interval on.
  void Wake();
  // Whether the underlying timer runs (an enabled timer that sleeps does not).
  bool Ticking() const;

 private:
  void Tick();
  void Start();
  // Made when it first starts in an event loop, again when the program's loop is another.
  std::unique_ptr<platform::LoopTimer> timer_;
  std::chrono::milliseconds interval_{1000};
  bool enabled_ = false;
  std::function<bool()> sleep_while_;
};
