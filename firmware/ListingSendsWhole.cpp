#include <algorithm>
#include <cstdio>
#include <vector>

#include "firmware/ListingAccess.h"

namespace {

// The addresses one line that would be sent writes: [first, end).
struct SentSpan {
  uint64_t first;
  uint64_t end;
  int line;  // listing index
};

}  // namespace

bool ListingSendsWhole(const TListingAccess& listing, std::string* why) {
  const bool wide = listing.WideAddress == 1;
  const TLineStore& lines = listing.ListingLines();
  std::vector<SentSpan> sent;
  int beyond = -1;  // the first line at or beyond the end of the area
  uint32_t beyond_address = 0;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::optional<TListingLine> parsed = ReadListingLine(lines[i], listing.AddrBytes, wide);
    if (!parsed || parsed->DataBytes == 0) continue;
    const TAreaClass where = ClassifyAddress(listing, parsed->Address);
    if (where == TAreaClass::kBeyond && beyond < 0) {
      beyond = i;
      beyond_address = parsed->Address;
    }
    if (where != TAreaClass::kInside) continue;
    if (beyond >= 0) {
      if (why != nullptr) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Line %d (0x%04X) would never be sent: it comes after line %d (0x%04X), "
                      "beyond the UPS's area.",
                      i + 1, static_cast<unsigned>(parsed->Address), beyond + 1,
                      static_cast<unsigned>(beyond_address));
        *why = text;
      }
      return false;
    }
    sent.push_back({parsed->Address, uint64_t{parsed->Address} + uint64_t(parsed->DataBytes), i});
  }

  // In address order, a line that starts below the furthest end reached so far writes an
  // address an earlier line writes too; the first such start is the lowest one written twice.
  std::sort(sent.begin(), sent.end(), [](const SentSpan& a, const SentSpan& b) {
    return a.first != b.first ? a.first < b.first : a.line < b.line;
  });
  uint64_t reach = 0;
  int reach_line = -1;
  for (const SentSpan& span : sent) {
    if (reach_line >= 0 && span.first < reach) {
      if (why != nullptr) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Lines %d and %d both write address 0x%04X: the records overlap.",
                      std::min(span.line, reach_line) + 1, std::max(span.line, reach_line) + 1,
                      static_cast<unsigned>(span.first));
        *why = text;
      }
      return false;
    }
    if (span.end > reach) {
      reach = span.end;
      reach_line = span.line;
    }
  }
  return true;
}
