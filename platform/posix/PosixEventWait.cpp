#include <poll.h>

#include <climits>

#include "platform/EventWait.h"
#include "platform/Interrupt.h"

namespace platform {

bool WaitForInterrupt(std::optional<std::chrono::nanoseconds> timeout, bool wake_on_interrupt) {
  if (wake_on_interrupt && InterruptRequested()) return true;
  int timeout_ms = -1;
  if (timeout) {
    // Never short of the time asked for: a timer is due once it has passed.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
    timeout_ms = ms <= 0 ? 0 : ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
  }
  // The interruption's pipe stays readable once written: it is watched only while asked for.
  pollfd pfd{wake_on_interrupt ? InterruptFd() : -1, POLLIN, 0};
  const int ready = poll(&pfd, 1, timeout_ms);
  // A signal ends the wait as well (EINTR); the flag says whether it asked for the interruption.
  return wake_on_interrupt && (ready > 0 || InterruptRequested());
}

}  // namespace platform
