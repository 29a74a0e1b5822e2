// What the event loop of a program without a window (platform/PlainEventLoop.h) asks of the
// system: to sleep until its next timer is due, woken at once by an interruption.
#pragma once

#include <chrono>
#include <optional>

namespace platform {

// Sleeps for `timeout` (for ever without one) or, with `wake_on_interrupt`, until an
// interruption is asked for (platform/Interrupt.h); whether it ended for an interruption,
// at once when one was asked for before. A signal may end it early.
bool WaitForInterrupt(std::optional<std::chrono::nanoseconds> timeout, bool wake_on_interrupt);

}  // namespace platform
