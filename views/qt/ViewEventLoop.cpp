#include "views/qt/ViewEventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <utility>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Interrupt.h"

namespace platform {

namespace {

class QtLoopTimer final : public LoopTimer {
 public:
  QtLoopTimer(const EventLoop& loop, std::function<void()> on_time) : loop_(loop) {
    // To the millisecond, as the window's 10 ms tick wants; a coarse timer may be 5 % late.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, std::move(on_time));
  }
  void SetInterval(std::chrono::milliseconds interval) override { timer_.setInterval(interval); }
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }
  const EventLoop* Loop() const override { return &loop_; }

 private:
  const EventLoop& loop_;
  QTimer timer_;
};

class QtEventLoop final : public EventLoop {
 public:
  void Post(std::function<void()> action) override {
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
  }
  std::unique_ptr<LoopTimer> MakeTimer(std::function<void()> on_time) override {
    return std::make_unique<QtLoopTimer>(*this, std::move(on_time));
  }
  void RunPending() override {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  int Run() override {
    // The application's loop where none runs yet, so that Quit (QCoreApplication::exit)
    // leaves the next Run free to run; inside a running loop, a loop of its own.
    if (QThread::currentThread()->loopLevel() == 0) return QCoreApplication::exec();
    QEventLoop loop;
    return loop.exec();
  }
  void Quit(int status) override { QCoreApplication::exit(status); }
  void WhenInterrupted(std::function<void()> action) override {
    if (seen_) {
      Post(std::move(action));
      return;
    }
    on_interrupt_.push_back(std::move(action));
    if (notifier_ != nullptr || InterruptFd() < 0) return;
    notifier_ =
        new QSocketNotifier(InterruptFd(), QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] {
      // The pipe stays readable: once is enough.
      notifier_->setEnabled(false);
      seen_ = true;
      for (const auto& interrupted : std::exchange(on_interrupt_, {})) interrupted();
    });
  }

 private:
  QSocketNotifier* notifier_ = nullptr;  // the application's child
  bool seen_ = false;
  std::vector<std::function<void()>> on_interrupt_;
};

}  // namespace

void UseViewEventLoop() {
  static QtEventLoop loop;
  SetEventLoop(&loop);
}

}  // namespace platform
