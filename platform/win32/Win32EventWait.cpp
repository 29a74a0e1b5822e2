#include <windows.h>

#include <algorithm>

#include "platform/EventWait.h"
#include "platform/Interrupt.h"
#include "platform/win32/InterruptEvent.h"

namespace platform {

bool WaitForInterrupt(std::optional<std::chrono::nanoseconds> timeout, bool wake_on_interrupt) {
  if (wake_on_interrupt && InterruptRequested()) return true;
  DWORD timeout_ms = INFINITE;
  if (timeout) {
    // Never short of the time asked for: a timer is due once it has passed.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
    timeout_ms = static_cast<DWORD>(std::clamp<long long>(ms, 0, INFINITE - 1));
  }
  // The event stays set once an interruption was asked for: it is watched only while asked for.
  // Without it the sleep is alertable, so that an APC queued to this thread ends it as a
  // signal ends the wait on POSIX systems.
  const HANDLE event = InterruptEvent();
  if (!wake_on_interrupt || event == nullptr) {
    SleepEx(timeout_ms, TRUE);
    return wake_on_interrupt && InterruptRequested();
  }
  return WaitForSingleObjectEx(event, timeout_ms, TRUE) == WAIT_OBJECT_0 || InterruptRequested();
}

}  // namespace platform
