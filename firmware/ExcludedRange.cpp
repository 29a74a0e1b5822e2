// The excluded range of a run: what the UPS keeps out of programming (a bootloader), as a UPS
// of 3-byte addresses names it in wire order. A start above the end names no range.
#include <algorithm>

#include "firmware/ListingAccess.h"
#include "serial/Protocol.h"

std::optional<TAddressRange> TListingAccess::ExcludedRange() const {
  const TAddressRange range{protocol::FromWireAddress(ExcludeStart),
                            protocol::FromWireAddress(ExcludeEnd)};
  if (range.first > range.last) return std::nullopt;
  return range;
}

void TListingAccess::ExcludeNothing() {
  const auto start = protocol::WireAddress(0xFFFFFF);
  const auto end = protocol::WireAddress(0);
  std::copy(start.begin(), start.end(), ExcludeStart);
  std::copy(end.begin(), end.end(), ExcludeEnd);
}
