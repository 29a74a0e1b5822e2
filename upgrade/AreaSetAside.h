// An area that a UPS of 3-byte addresses names in its address inquiry reply, but that cannot
// be its flash: one that holds no address (its last address below its first), or one that
// does not hold the excluded range the UPS names. A run does not take such an area: it keeps
// the area without limit, and says which area it set aside and why (the record, and
// upsfw-cli on standard error).
#pragma once

#include <cstdint>
#include <optional>

#include "firmware/ListingAccess.h"

enum class TAreaDoubt : uint8_t {
  kHoldsNoAddress,
  kWithoutExcludedRange,
};

struct TAreaSetAside {
  TAddressRange named;  // as the UPS named it, first and last address
  TAreaDoubt why;
};

// Why `named` cannot be the area of a UPS whose excluded range is `excluded`, or nothing when
// it can.
std::optional<TAreaDoubt> DoubtAboutArea(TAddressRange named,
                                         std::optional<TAddressRange> excluded);
