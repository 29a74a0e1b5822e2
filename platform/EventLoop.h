// The program's event loop: what the window's handlers, Timer1's ticks, a held close request
// and the end of a run on a signal are run from, one after another on the program's thread.
//
// The window program runs the event loop of its window system (views/qt/ViewEventLoop.h);
// the programs without a window run one of their own (platform/PlainEventLoop.h). A program
// may have none (a driver that presses the buttons and ticks Timer1 itself): then a held
// action runs as soon as no handler is running, and timers keep their settings only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class EventLoop;

// A repeating timer whose action runs from its event loop. It starts stopped.
class LoopTimer {
 public:
  virtual ~LoopTimer() = default;
  // The time from one run of the action to the next. A running timer starts again with it.
  virtual void SetInterval(std::chrono::milliseconds interval) = 0;
  // Starts the timer, or starts it again: the action runs one interval from now, then every
  // interval. An action that runs long delays the next one; runs missed meanwhile are not
  // made up, and the action never runs inside itself.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  // The loop the timer runs in; null once that loop is gone.
  virtual const EventLoop* Loop() const = 0;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Runs `action` from the loop, after what is already waiting to run.
  virtual void Post(std::function<void()> action) = 0;
  // A timer of this loop that runs `on_time`.
  virtual std::unique_ptr<LoopTimer> MakeTimer(std::function<void()> on_time) = 0;
  // Runs what is due now without waiting for more (posted actions, timers, the window
  // system's own events such as painting, but no user input): for a wait that keeps the
  // program answering.
  virtual void RunPending() = 0;
  // Runs the loop until Quit; returns the status given to Quit.
  virtual int Run() = 0;
  // Ends Run, and any loop run inside it (a modal box's), with `status` once what runs now
  // has returned. Without a Run in progress it does nothing.
  virtual void Quit(int status) = 0;
  // Runs `action` from the loop once an interruption has been asked for (platform/Interrupt.h),
  // soon if one has been already. A wait of the loop ends at once for it. Needs the
  // interruption's pipe (PrepareInterrupt).
  virtual void WhenInterrupted(std::function<void()> action) = 0;
};

// The program's event loop; null when it has none.
EventLoop* CurrentEventLoop();
// Makes `loop` the program's event loop (null: none). The caller keeps it alive.
void SetEventLoop(EventLoop* loop);

// Makes `loop` the program's event loop for the lifetime of this object; the one before is
// the program's again afterwards.
class ScopedEventLoop {
 public:
  explicit ScopedEventLoop(EventLoop& loop) : before_(CurrentEventLoop()) { SetEventLoop(&loop); }
  ~ScopedEventLoop() { SetEventLoop(before_); }
  ScopedEventLoop(const ScopedEventLoop&) = delete;
  ScopedEventLoop& operator=(const ScopedEventLoop&) = delete;

 private:
  EventLoop* before_;
};

}  // namespace platform
