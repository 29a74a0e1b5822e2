#include "platform/ExtCtrls.h"

#include <QFrame>
#include <QTimer>

#include "platform/Handlers.h"

TBevel::TBevel(TControl* parent) : TControl(parent, new QFrame(parent->Widget())) {
  SetShape(TBevelShape::bsBox);
}

void TBevel::SetShape(TBevelShape shape) {
  shape_ = shape;
  auto* frame = static_cast<QFrame*>(widget_);
  if (shape == TBevelShape::bsTopLine) {
    // A horizontal rule along the top edge of the bevel's bounds.
    frame->setFrameStyle(QFrame::NoFrame);
    frame->setStyleSheet("QFrame { border: none; border-top: 1px solid #a0a0a0; }");
  } else {
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  }
}

TTimer::TTimer() : timer_(new QTimer) {
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_, &QTimer::timeout, [this] { Tick(); });
}

TTimer::~TTimer() { delete timer_; }

void TTimer::Tick() {
  // No tick inside a handler, its own included: a handler that lets the thread handle events
  // while it waits on the line gets no tick meanwhile, and the missed ticks are not made up.
  if (platform::InHandler()) return;
  {
    platform::HandlerScope scope;
    if (OnTimer) OnTimer(this);
  }
  if (enabled_ && sleep_while_ && sleep_while_()) timer_->stop();
}

void TTimer::SetInterval(std::chrono::milliseconds interval) { timer_->setInterval(interval); }
std::chrono::milliseconds TTimer::Interval() const { return timer_->intervalAsDuration(); }

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) {
    timer_->start();
  } else {
    timer_->stop();
  }
}

void TTimer::Wake() {
  if (enabled_ && !timer_->isActive()) timer_->start();
}

bool TTimer::Ticking() const { return timer_->isActive(); }
