// The interruption on a manual-reset event. Windows runs a console control handler in a
// thread of its own, where setting an event is allowed; the waits watch the event beside
// their handles. The event is made at the first use, from whichever thread.
#include <windows.h>
// windows.h first: mmsystem.h needs its types.
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/Interrupt.h"
#include "platform/win32/InterruptEvent.h"

namespace platform {

namespace {

std::atomic<bool> requested{false};

// The waits of the program end on the 1 ms timer rather than Windows' default 15.6 ms tick.
// The period stays raised for the life of the process (Windows ends it at exit).
struct Waits {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Waits() { timeBeginPeriod(1); }
};

const Waits& TheWaits() {
  static const Waits waits;
  return waits;
}

}  // namespace

HANDLE InterruptEvent() { return TheWaits().event; }

bool PrepareInterrupt() { return InterruptEvent() != nullptr; }

void RequestInterrupt() {
  requested.store(true);
  if (const HANDLE event = InterruptEvent(); event != nullptr) SetEvent(event);
}

bool InterruptRequested() { return requested.load(std::memory_order_relaxed); }

// No descriptor here: the waits on Windows watch InterruptEvent().
int InterruptFd() { return -1; }

void PauseUnlessInterrupted(std::chrono::milliseconds duration) {
  if (InterruptRequested()) return;
  const HANDLE event = InterruptEvent();
  if (event == nullptr) {
    std::this_thread::sleep_for(duration);
    return;
  }
  // A wait may end a little before its time-out: waited again for the rest.
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || InterruptRequested()) return;
    const auto wait_ms = static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
    if (WaitForSingleObject(event, wait_ms) == WAIT_OBJECT_0) return;
  }
}

}  // namespace platform
