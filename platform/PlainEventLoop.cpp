#include "platform/PlainEventLoop.h"

#include <algorithm>
#include <utility>

#include "platform/EventWait.h"

namespace platform {

namespace {

class SystemLoop final : public LoopSystem {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  bool Sleep(std::optional<TimePoint> until, bool wake_on_interrupt) override {
    std::optional<std::chrono::nanoseconds> timeout;
    if (until) timeout = std::max(*until - Now(), std::chrono::nanoseconds::zero());
    return WaitForInterrupt(timeout, wake_on_interrupt);
  }
};

LoopSystem& TheSystem() {
  static SystemLoop system;
  return system;
}

}  // namespace

struct PlainEventLoop::TimerState {
  PlainEventLoop* loop;  // null once the loop is gone
  std::function<void()> on_time;
  std::chrono::milliseconds interval{0};
  std::optional<TimePoint> due;  // none while stopped
  bool running = false;          // its action runs now
  unsigned changes = 0;          // counts Start, Stop and SetInterval
};

class PlainEventLoop::Timer final : public LoopTimer {
 public:
  explicit Timer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
  ~Timer() override {
    // The state stays alive while its action runs (the loop holds it meanwhile).
    if (PlainEventLoop* loop = state_->loop) std::erase(loop->timers_, state_);
    state_->loop = nullptr;
    state_->due.reset();
  }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void SetInterval(std::chrono::milliseconds interval) override {
    state_->interval = interval;
    if (state_->due) Start();
    ++state_->changes;
  }
  void Start() override {
    if (state_->loop == nullptr) return;
    state_->due = state_->loop->system_.Now() + state_->interval;
    ++state_->changes;
  }
  void Stop() override {
    state_->due.reset();
    ++state_->changes;
  }
  bool Active() const override { return state_->due.has_value(); }
  const EventLoop* Loop() const override { return state_->loop; }

 private:
  std::shared_ptr<TimerState> state_;
};

PlainEventLoop::PlainEventLoop() : PlainEventLoop(TheSystem()) {}

PlainEventLoop::PlainEventLoop(LoopSystem& system) : system_(system) {}

PlainEventLoop::~PlainEventLoop() {
  for (const auto& timer : timers_) {
    timer->loop = nullptr;
    timer->due.reset();
  }
}

void PlainEventLoop::Post(std::function<void()> action) { posted_.push_back(std::move(action)); }

std::unique_ptr<LoopTimer> PlainEventLoop::MakeTimer(std::function<void()> on_time) {
  auto state = std::make_shared<TimerState>();
  state->loop = this;
  state->on_time = std::move(on_time);
  timers_.push_back(state);
  return std::make_unique<Timer>(std::move(state));
}

void PlainEventLoop::RunPending() { Turn(false); }

int PlainEventLoop::Run() {
  ++depth_;
  while (!quitting_) Turn(true);
  const int status = status_;
  if (--depth_ == 0) quitting_ = false;
  return status;
}

void PlainEventLoop::Quit(int status) {
  if (depth_ == 0) return;
  quitting_ = true;
  status_ = status;
}

void PlainEventLoop::WhenInterrupted(std::function<void()> action) {
  if (interrupt_seen_) {
    Post(std::move(action));
  } else {
    on_interrupt_.push_back(std::move(action));
  }
}

void PlainEventLoop::Turn(bool may_sleep) {
  // What was posted before this turn; what those actions post runs in the next one.
  for (size_t waiting = posted_.size(); waiting > 0 && !posted_.empty() && !quitting_; --waiting) {
    const std::function<void()> action = std::move(posted_.front());
    posted_.pop_front();
    action();
  }
  if (quitting_) return;
  const TimePoint now = system_.Now();
  for (const auto& timer : std::vector(timers_)) {
    if (quitting_) return;
    RunTimer(timer, now);
  }
  if (quitting_) return;

  std::optional<TimePoint> until = system_.Now();
  if (may_sleep && posted_.empty()) until = NextDue();
  if (system_.Sleep(until, !interrupt_seen_) && !interrupt_seen_) {
    interrupt_seen_ = true;
    for (const auto& action : std::exchange(on_interrupt_, {})) action();
  }
}

void PlainEventLoop::RunTimer(const std::shared_ptr<TimerState>& timer, TimePoint now) {
  if (timer->running || timer->loop == nullptr || !timer->due || *timer->due > now) return;
  const std::shared_ptr<TimerState> keep = timer;  // the action may destroy its timer
  const unsigned changes = timer->changes;
  timer->running = true;
  timer->on_time();
  timer->running = false;
  if (timer->loop == nullptr || timer->changes != changes || !timer->due) return;
  // The next run one interval after this one was due; missed runs are not made up: after an
  // action that ran past that, one interval after it returned.
  const TimePoint after = system_.Now();
  TimePoint next = *timer->due + timer->interval;
  if (next <= after) next = after + timer->interval;
  timer->due = next;
}

std::optional<PlainEventLoop::TimePoint> PlainEventLoop::NextDue() const {
  std::optional<TimePoint> next;
  for (const auto& timer : timers_) {
    // A timer whose action runs now (a loop run inside it) is not due again meanwhile.
    if (!timer->due || timer->running) continue;
    if (!next || *timer->due < *next) next = timer->due;
  }
  return next;
}

}  // namespace platform
