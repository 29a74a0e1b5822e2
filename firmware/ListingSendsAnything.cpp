/*
 * Reports whether any readable line has a byte the UPS takes. When none has, `why` names the UPS's
 * area and, if there is one, its excluded range, in hex.
 */
#include <cstdio>

#include "firmware/ListingAccess.h"

namespace {

// The * in %0*X takes the field width from the argument before each value.
std::string Range(uint32_t first, uint32_t last, int digits) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%0*X-0x%0*X", digits, static_cast<unsigned>(first), digits,
                static_cast<unsigned>(last));
  return text;
}

}  // namespace

bool ListingSendsAnything(const TListingAccess& listing, std::string* why) {
  const bool wide = listing.WideAddress == 1;
  const TLineStore& lines = listing.ListingLines();
  for (int i = 0; i < lines.Count(); ++i) {
    const std::optional<TListingLine> parsed = ReadListingLine(lines[i], listing.AddrBytes, wide);
    if (parsed && BytesOfLine(listing, *parsed).taken > 0) return true;
  }
  if (why != nullptr) {
    // 2-byte addresses print with 4 hex digits and wider ones with 6, so an area at 0x4000 of
    // 0x2000 bytes reads 0x4000-0x5FFF.
    const int digits = listing.AddrBytes == 2 ? 4 : 6;
    *why = "The UPS takes none of the file's bytes: they lie outside its area " +
           Range(listing.StartAddr, listing.StartAddr + listing.RomSize - 1, digits);
    if (const std::optional<TAddressRange> excluded = listing.ExcludedRange()) {
      *why += " or in its excluded range " + Range(excluded->first, excluded->last, digits);
    }
    *why += ".";
  }
  return false;
}
