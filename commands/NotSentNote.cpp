#include "commands/NotSentNote.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "serial/Protocol.h"

namespace {

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string Range(uint64_t first, uint64_t last, int digits) {
  return Hex(first, digits) + "-" + Hex(last, digits);
}

}  // namespace

std::string NotSentNote(const TUpgradeProcedure& form) {
  const std::vector<TAddressRange> ranges = ListingPassedOver(form);
  if (ranges.empty()) return {};
  const int digits = form.AddrBytes == 2 ? 4 : 6;
  const uint64_t area_first = form.StartAddr;
  const uint64_t area_last = uint64_t{form.StartAddr} + form.RomSize - 1;
  const uint32_t excluded_first = protocol::FromWireAddress(form.ExcludeStart);
  const uint32_t excluded_last = protocol::FromWireAddress(form.ExcludeEnd);
  // Each byte passed over lies outside the area or inside the excluded range; say which of
  // the two the ranges touch.
  bool outside = false;
  bool excluded = false;
  std::string list;
  for (const TAddressRange& range : ranges) {
    outside = outside || range.first < area_first || range.last > area_last;
    // The part of the range inside the excluded range counts only where it is in the area.
    const uint64_t shared_first = std::max<uint64_t>({range.first, excluded_first, area_first});
    const uint64_t shared_last = std::min<uint64_t>({range.last, excluded_last, area_last});
    excluded = excluded || shared_first <= shared_last;
    if (!list.empty()) list += ", ";
    list += Range(range.first, range.last, digits);
  }
  std::string where;
  if (outside) where = "outside the UPS's area " + Range(area_first, area_last, digits);
  if (excluded) {
    where += where.empty() ? "in the UPS's excluded range " : " or in its excluded range ";
    where += Range(excluded_first, excluded_last, digits);
  }
  return std::to_string(BytesIn(ranges)) + " bytes of the file lie " + where +
         " and were not sent: " + list;
}
