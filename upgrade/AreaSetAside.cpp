/*
 * Returns the first doubt about a UPS-named area (an empty area before a misplaced excluded
 * range), or nothing when neither applies.
 */
#include "upgrade/AreaSetAside.h"

std::optional<TAreaDoubt> DoubtAboutArea(TAddressRange named,
                                         std::optional<TAddressRange> excluded) {
  if (named.last < named.first) return TAreaDoubt::kHoldsNoAddress;
  // The excluded range must lie wholly inside the area: with an area of 0x10000-0x103FF, an
  // excluded 0x0FF00-0x100FF starts below it and fails.
  if (excluded && (excluded->first < named.first || excluded->last > named.last)) {
    return TAreaDoubt::kWithoutExcludedRange;
  }
  return std::nullopt;
}
