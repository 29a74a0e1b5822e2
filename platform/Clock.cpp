/*
 * Defines the real clock over the steady clock, the virtual clock that moves only when slept or
 * advanced, and the process-wide current clock that GetTickCount and Sleep go through.
 */
#include "platform/Clock.h"

#include "platform/Interrupt.h"

namespace platform {

uint32_t RealClock::TickCount_ms() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // Narrowing to 32 bits keeps the low bits, so the count wraps at 2^32 ms.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void RealClock::Sleep_ms(uint32_t ms) { PauseUnlessInterrupted(std::chrono::milliseconds(ms)); }

uint32_t VirtualClock::TickCount_ms() { return static_cast<uint32_t>(now_us_ / 1000); }

void VirtualClock::Sleep_ms(uint32_t ms) { now_us_ += uint64_t{ms} * 1000; }

uint64_t VirtualClock::Now_us() const { return now_us_; }

void VirtualClock::AdvanceTo_us(uint64_t t_us) {
  // The clock never moves back: an earlier time leaves it as it is.
  if (t_us > now_us_) now_us_ = t_us;
}

void VirtualClock::Advance_us(uint64_t d_us) { now_us_ += d_us; }

namespace {
RealClock real_clock;
Clock* current_clock = &real_clock;
}  // namespace

Clock& CurrentClock() { return *current_clock; }

// nullptr falls back to the RealClock, so CurrentClock never dereferences null.
void SetClock(Clock* clock) { current_clock = clock != nullptr ? clock : &real_clock; }

}  // namespace platform

uint32_t GetTickCount() { return platform::CurrentClock().TickCount_ms(); }

void Sleep(uint32_t ms) { platform::CurrentClock().Sleep_ms(ms); }
