/*
 * Decides whether a driver's speed lies within the tolerance, using 64-bit arithmetic so the
 * products cannot overflow.
 */
#include "platform/LineSpeed.h"

namespace platform {

bool SpeedTaken(int32_t asked, int32_t taken) {
  if (asked <= 0 || taken <= 0) return false;
  const int64_t difference = int64_t{taken} - int64_t{asked};
  const int64_t magnitude = difference < 0 ? -difference : difference;
  // Asked 76800: up to 1536 off passes, so 78000 does.
  return magnitude * 100 <= int64_t{asked} * kSpeedTolerancePercent;
}

}  // namespace platform
