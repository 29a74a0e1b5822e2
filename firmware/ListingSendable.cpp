/*
 * Decides whether a listing can be sent at all, and writes the reason to `why` when a caller
 * passes one. The address width must be 2, 3 or 4 bytes, and 4 only with wide addresses. Every
 * line must then read under that width; the first line that does not is reported by its number
 * counted from 1.
 */
#include "firmware/ListingAccess.h"

namespace {

// Text for one line's fault; kNone and the two width faults give an empty text.
const char* FaultText(TLineFault fault) {
  switch (fault) {
    case TLineFault::kShortAddress:
      return "ends inside its address";
    case TLineFault::kBeyond24Bits:
      return "has an address above 0xFFFFFF";
    case TLineFault::kTooManyBytes:
      return "has more than 64 data bytes";
    case TLineFault::kNone:
    case TLineFault::kNoAddressWidth:  // refused for the whole listing above
    case TLineFault::kNarrowWide:
      break;
  }
  return "";
}

}  // namespace

bool ListingSendable(const TListingAccess& listing, std::string* why) {
  const bool wide = listing.WideAddress == 1;
  if (listing.AddrBytes != 2 && listing.AddrBytes != 3 && listing.AddrBytes != 4) {
    if (why != nullptr) *why = "The listing has no address width.";
    return false;
  }
  if (listing.AddrBytes == 4 && !wide) {
    if (why != nullptr)
      *why = "The listing has 4-byte addresses, but the UPS takes 2-byte addresses.";
    return false;
  }
  const TLineStore& lines = listing.ListingLines();
  for (int i = 0; i < lines.Count(); ++i) {
    TLineFault fault = TLineFault::kNone;
    if (!ReadListingLine(lines[i], listing.AddrBytes, wide, &fault)) {
      if (why != nullptr) *why = "Line " + std::to_string(i + 1) + " " + FaultText(fault) + ".";
      return false;
    }
  }
  return true;
}
