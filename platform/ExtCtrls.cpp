#include "platform/ExtCtrls.h"

#include <QCoreApplication>
#include <QTimer>

#include "platform/Handlers.h"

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
  if (enabled_ && sleep_while_ && sleep_while_() && timer_) timer_->stop();
}

void TTimer::Start() {
  if (QCoreApplication::instance() == nullptr) return;  // nothing would deliver the ticks
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(interval_);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
  }
  timer_->start();
}

void TTimer::SetInterval(std::chrono::milliseconds interval) {
  interval_ = interval;
  if (timer_) timer_->setInterval(interval);
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) {
    Start();
  } else if (timer_) {
    timer_->stop();
  }
}

void TTimer::Wake() {
  if (enabled_ && !Ticking()) Start();
}

bool TTimer::Ticking() const { return timer_ && timer_->isActive(); }
