/*
 * Collects the address ranges of the listing's lines of which the UPS takes no byte, as sorted
 * ranges with overlapping or touching ones merged, and counts the bytes in such ranges.
 * BytesOfLine decides each readable line with data; a line that runs past the top of the address
 * space is split in two before the sort and merge.
 */
#include <algorithm>

#include "firmware/ListingAccess.h"

std::vector<TAddressRange> ListingPassedOver(const TListingAccess& listing) {
  const bool wide = listing.WideAddress == 1;
  const uint32_t space = AddressSpaceOf(listing);
  const TLineStore& lines = listing.ListingLines();
  std::vector<TAddressRange> pieces;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::optional<TListingLine> parsed = ReadListingLine(lines[i], listing.AddrBytes, wide);
    if (!parsed || parsed->DataBytes == 0) continue;
    if (BytesOfLine(listing, *parsed).taken > 0) continue;
    const uint64_t end = uint64_t{parsed->Address} + uint64_t(parsed->DataBytes);
    // For example, with 2-byte addresses, 0xFFFE with 4 bytes gives end 0x10002, so the pieces are
    // 0xFFFE-0xFFFF and 0x0000-0x0001.
    if (end <= space) {
      pieces.push_back({parsed->Address, static_cast<uint32_t>(end - 1)});
    } else {
      // Its address wraps: the bytes past the top of the address space stand for 0 onwards.
      pieces.push_back({parsed->Address, space - 1});
      pieces.push_back({0, static_cast<uint32_t>(end - space - 1)});
    }
  }
  std::sort(pieces.begin(), pieces.end(), [](const TAddressRange& a, const TAddressRange& b) {
    return a.first != b.first ? a.first < b.first : a.last < b.last;
  });
  std::vector<TAddressRange> merged;
  for (const TAddressRange& piece : pieces) {
    // The 64-bit sum keeps last + 1 from wrapping; [0x10,0x1F] and [0x20,0x2F] touch and merge
    // into [0x10,0x2F].
    if (!merged.empty() && uint64_t{piece.first} <= uint64_t{merged.back().last} + 1) {
      merged.back().last = std::max(merged.back().last, piece.last);
    } else {
      merged.push_back(piece);
    }
  }
  return merged;
}

uint64_t BytesIn(const std::vector<TAddressRange>& ranges) {
  uint64_t bytes = 0;
  for (const TAddressRange& range : ranges) bytes += uint64_t{range.last} - range.first + 1;
  return bytes;
}
