#include "controls/ExtCtrls.h"

#include "controls/Handlers.h"

void TBevel::SetShape(TBevelShape shape) {
  shape_ = shape;
  Changed(TProperty::kShape);
}

TTimer::TTimer() = default;

TTimer::~TTimer() = default;

void TTimer::Tick() {
  // No tick inside a handler, its own included: a handler that lets the thread handle events
  // while it waits on the line gets no tick meanwhile, and the missed ticks are not made up.
  if (platform::InHandler()) return;
  {
    platform::HandlerScope scope;
    if (OnTimer) OnTimer(this);
  }
  if (enabled_ && sleep_while_ && sleep_while_() && timer_) timer_->Stop();
}

void TTimer::Start() {
  platform::EventLoop* const loop = platform::CurrentEventLoop();
  if (loop == nullptr) return;  // nothing would deliver the ticks
  if (!timer_ || timer_->Loop() != loop) {
    timer_ = loop->MakeTimer([this] { Tick(); });
    timer_->SetInterval(interval_);
  }
  timer_->Start();
}

void TTimer::SetInterval(std::chrono::milliseconds interval) {
  interval_ = interval;
  if (timer_) timer_->SetInterval(interval);
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) {
    Start();
  } else if (timer_) {
    timer_->Stop();
  }
}

void TTimer::Wake() {
  if (enabled_ && !Ticking()) Start();
}

bool TTimer::Ticking() const { return timer_ && timer_->Active(); }
