// The window program's event loop on Windows: the thread's message loop. Timers are the
// system's (SetTimer), posted actions are messages to a window of the loop's own, and the
// forms' windows go through the dialog manager, which gives Tab, the accelerators and the
// default button.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Interrupt.h"
#include "platform/win32/InterruptEvent.h"
#include "views/win32/Win32Views.h"

namespace platform {

namespace {

// The message for posted actions: each Post sends one, and each one runs one queued action.
constexpr UINT kRunPosted = WM_APP + 1;
// The system's shortest timer.
constexpr std::chrono::milliseconds kShortestInterval{USER_TIMER_MINIMUM};

LRESULT CALLBACK LoopProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

class Win32EventLoop;

// A system timer known by its id on the loop's message window; the loop maps each id back to its
// timer when WM_TIMER arrives.
class Win32LoopTimer final : public LoopTimer {
 public:
  Win32LoopTimer(Win32EventLoop& loop, UINT_PTR id, std::function<void()> on_time)
      : loop_(&loop), id_(id), on_time_(std::move(on_time)) {}
  ~Win32LoopTimer() override;
  Win32LoopTimer(const Win32LoopTimer&) = delete;
  Win32LoopTimer& operator=(const Win32LoopTimer&) = delete;

  void SetInterval(std::chrono::milliseconds interval) override {
    interval_ = interval;
    // An active timer is started again so the new interval takes effect at once.
    if (active_) Start();
  }
  void Start() override;
  void Stop() override;
  bool Active() const override { return active_; }
  const EventLoop* Loop() const override;

  // The system's WM_TIMER: one message however many intervals passed, so that missed runs
  // are not made up; none runs inside the action (a wait within it lets messages through).
  void Fire() {
    // The running_ flag stops re-entry while the action lets messages through; a WM_TIMER still
    // queued after Stop is ignored.
    if (running_ || !active_) return;
    running_ = true;
    // The shared flag outlives the timer, and the destructor clears it, so running_ is reset only
    // if the timer still exists.
    const std::shared_ptr<bool> alive = alive_;
    const std::function<void()> action = on_time_;  // the action may destroy this timer
    action();
    if (*alive) running_ = false;
  }

 private:
  Win32EventLoop* loop_;
  UINT_PTR id_;
  std::function<void()> on_time_;
  std::chrono::milliseconds interval_{0};
  bool active_ = false;
  bool running_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class Win32EventLoop final : public EventLoop {
 public:
  void Post(std::function<void()> action) override {
    // Actions and messages stay one to one, so the actions run in the order they were posted.
    posted_.push_back(std::move(action));
    PostMessageW(Window(), kRunPosted, 0, 0);
  }

  std::unique_ptr<LoopTimer> MakeTimer(std::function<void()> on_time) override {
    // Ids start at 1 and only grow, so no two timers of the loop share one.
    const UINT_PTR id = next_timer_id_++;
    auto timer = std::make_unique<Win32LoopTimer>(*this, id, std::move(on_time));
    timers_[id] = timer.get();
    return timer;
  }

  void RunPending() override {
    // Painting, timers, posted actions and what other threads send; user input stays queued.
    MSG message;
    // At most 1000 messages are handled, so a steady stream of posts or timers cannot keep
    // RunPending from returning.
    for (int budget = 1000; budget > 0; --budget) {
      if (!PeekMessageW(&message, nullptr, 0, 0,
                        PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
        break;
      }
      if (message.message == WM_QUIT) {
        // This WM_QUIT was taken off the queue here; posting it again lets the running Run see it
        // and end.
        PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that runs
        break;
      }
      DispatchMessageW(&message);
    }
    NoticeInterrupt();
  }

  int Run() override {
    // depth_ counts nested Run calls; Quit does nothing while it is zero.
    ++depth_;
    int status = 0;
    for (bool running = true; running;) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          status = static_cast<int>(message.wParam);
          running = false;
          break;
        }
        Dispatch(message);
      }
      if (!running) break;
      NoticeInterrupt();
      // The interrupt event is waited on only while actions wait for an interrupt and none has
      // been seen yet.
      HANDLE event = !interrupt_seen_ && !on_interrupt_.empty() ? InterruptEvent() : nullptr;
      // MWMO_INPUTAVAILABLE also wakes the wait for input that is already queued, not only for new
      // input.
      MsgWaitForMultipleObjectsEx(event != nullptr ? 1 : 0, event != nullptr ? &event : nullptr,
                                  INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    // A loop run inside another: that one ends too.
    if (--depth_ > 0) PostQuitMessage(status);
    return status;
  }

  void Quit(int status) override {
    // With no Run going, a quit message would wait in the queue for a later loop, so none is
    // posted.
    if (depth_ > 0) PostQuitMessage(status);
  }

  void WhenInterrupted(std::function<void()> action) override {
    if (interrupt_seen_) {
      // Once the interrupt has been seen, a late action runs as an ordinary posted action.
      Post(std::move(action));
    } else {
      on_interrupt_.push_back(std::move(action));
    }
  }

  // The loop's window is made on first use as a message-only window; its user data points back to
  // this loop for LoopProc.
  HWND Window() {
    if (window_ == nullptr) {
      window_ = CreateWindowExW(0, win32view::WindowClass(L"upsfwLoop", LoopProc), L"", 0, 0, 0, 0,
                                0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
      SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    return window_;
  }

  void RunOnePosted() {
    if (posted_.empty()) return;
    // The action leaves the queue before it runs, so it can post again or run a nested loop.
    const std::function<void()> action = std::move(posted_.front());
    posted_.pop_front();
    action();
  }

  void FireTimer(UINT_PTR id) {
    // An id with no timer, such as one destroyed after its WM_TIMER was queued, is ignored.
    if (const auto found = timers_.find(id); found != timers_.end()) found->second->Fire();
  }

  void Forget(UINT_PTR id) { timers_.erase(id); }

 private:
  static void Dispatch(MSG& message) {
    // The messages of a form's windows go to IsDialogMessageW with the form's top-level window,
    // which gives Tab, the accelerators and the default button.
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && win32view::FormOfWindow(root) != nullptr &&
        IsDialogMessageW(root, &message)) {
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  void NoticeInterrupt() {
    if (interrupt_seen_ || !InterruptRequested()) return;
    interrupt_seen_ = true;
    // These actions are posted rather than run here, so they run from the loop in the order they
    // were registered.
    for (auto& action : std::exchange(on_interrupt_, {})) Post(std::move(action));
  }

  HWND window_ = nullptr;
  std::deque<std::function<void()>> posted_;
  std::map<UINT_PTR, Win32LoopTimer*> timers_;
  UINT_PTR next_timer_id_ = 1;
  int depth_ = 0;
  bool interrupt_seen_ = false;
  std::vector<std::function<void()>> on_interrupt_;
};

Win32LoopTimer::~Win32LoopTimer() {
  *alive_ = false;
  // The system timer is killed and its id dropped, so no later WM_TIMER reaches a destroyed timer.
  Stop();
  loop_->Forget(id_);
}

void Win32LoopTimer::Start() {
  // Intervals below USER_TIMER_MINIMUM are raised to it, so an interval of 0 ms becomes the
  // minimum.
  const auto interval = std::max(interval_, kShortestInterval);
  SetTimer(loop_->Window(), id_, static_cast<UINT>(interval.count()), nullptr);
  active_ = true;
}

void Win32LoopTimer::Stop() {
  // KillTimer is called only for a timer that was started.
  if (active_) KillTimer(loop_->Window(), id_);
  active_ = false;
}

const EventLoop* Win32LoopTimer::Loop() const { return loop_; }

LRESULT CALLBACK LoopProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that arrive before the user data is set find no loop and go to DefWindowProcW.
  if (loop != nullptr && message == kRunPosted) {
    loop->RunOnePosted();
    return 0;
  }
  if (loop != nullptr && message == WM_TIMER) {
    loop->FireTimer(wparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

// The static makes one loop that lasts for the whole program.
void UseWin32EventLoop() {
  static Win32EventLoop loop;
  SetEventLoop(&loop);
}

}  // namespace platform
