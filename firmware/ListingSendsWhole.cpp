#include <algorithm>
#include <cstdio>
#include <vector>

#include "firmware/ListingAccess.h"
#include "serial/Protocol.h"

namespace {

// The addresses one line that would be sent writes: [first, end).
struct SentSpan {
  uint64_t first;
  uint64_t end;
  int line;  // listing index
};

// Why line `index` cannot be sent whole, or "" when the UPS takes every byte of it or none.
std::string WhyNotWhole(const TListingAccess& listing, int index, const TListingLine& line) {
  const TLineBytes bytes = BytesOfLine(listing, line);
  if (bytes.taken == 0 || (bytes.taken == line.DataBytes && !bytes.wraps)) return {};
  const auto first = static_cast<unsigned>(line.Address);
  const auto last = static_cast<unsigned>(line.Address + uint32_t(line.DataBytes) - 1);
  char text[200];
  if (bytes.wraps) {
    std::snprintf(text, sizeof text,
                  "Line %d (0x%04X, %d bytes) runs past 0x%04X: its address would wrap to 0.",
                  index + 1, first, static_cast<int>(line.DataBytes),
                  static_cast<unsigned>(AddressSpaceOf(listing) - 1));
  } else if (bytes.excluded > 0) {
    std::snprintf(text, sizeof text,
                  "Line %d (0x%04X-0x%04X) lies partly in the UPS's excluded range "
                  "0x%04X-0x%04X: it cannot be sent whole.",
                  index + 1, first, last,
                  static_cast<unsigned>(protocol::FromWireAddress(listing.ExcludeStart)),
                  static_cast<unsigned>(protocol::FromWireAddress(listing.ExcludeEnd)));
  } else {
    std::snprintf(text, sizeof text,
                  "Line %d (0x%04X-0x%04X) lies partly outside the UPS's area 0x%04X-0x%04X: it "
                  "cannot be sent whole.",
                  index + 1, first, last, static_cast<unsigned>(listing.StartAddr),
                  static_cast<unsigned>(listing.StartAddr + listing.RomSize - 1));
  }
  return text;
}

}  // namespace

uint32_t AddressSpaceOf(const TListingAccess& listing) {
  return listing.AddrBytes == 2 ? 0x10000u : 0x1000000u;
}

TLineBytes BytesOfLine(const TListingAccess& listing, const TListingLine& line) {
  TLineBytes bytes;
  const uint32_t space = AddressSpaceOf(listing);
  bytes.wraps = uint64_t{line.Address} + uint64_t(line.DataBytes) > space;
  for (int32_t k = 0; k < line.DataBytes; ++k) {
    const TAreaClass where = ClassifyAddress(listing, (line.Address + uint32_t(k)) % space);
    if (where == TAreaClass::kInside) ++bytes.taken;
    if (where == TAreaClass::kExcluded) ++bytes.excluded;
  }
  return bytes;
}

bool ListingSendsWhole(const TListingAccess& listing, std::string* why) {
  const bool wide = listing.WideAddress == 1;
  const TLineStore& lines = listing.ListingLines();
  std::vector<SentSpan> sent;
  int beyond = -1;  // the first line at or beyond the end of the area
  uint32_t beyond_address = 0;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::optional<TListingLine> parsed = ReadListingLine(lines[i], listing.AddrBytes, wide);
    if (!parsed || parsed->DataBytes == 0) continue;
    // A line is sent or passed over whole by its start address: one that the UPS takes only
    // in part would leave the rest of it missing, or be refused after the erase.
    if (std::string partly = WhyNotWhole(listing, i, *parsed); !partly.empty()) {
      if (why != nullptr) *why = std::move(partly);
      return false;
    }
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
