/*
 * Builds the note from the form's AreaSetAside and is empty when the form holds none; the excluded
 * range is quoted only when the form has one.
 */
#include "commands/AreaSetAsideNote.h"

#include <cstdio>

namespace {

std::string Range(uint64_t first, uint64_t last) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%06llX-0x%06llX", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(last));
  return text;
}

}  // namespace

std::string AreaSetAsideNote(const TUpgradeProcedure& form) {
  if (!form.AreaSetAside) return {};
  const TAreaSetAside& area = *form.AreaSetAside;
  std::string why = "holds no address";
  if (area.why == TAreaDoubt::kWithoutExcludedRange) {
    why = "does not hold its excluded range";
    if (const std::optional<TAddressRange> excluded = form.ExcludedRange()) {
      why += ' ';
      why += Range(excluded->first, excluded->last);
    }
  }
  // The last address is StartAddr + RomSize - 1, summed in 64 bits: StartAddr 0x8000 and RomSize
  // 0x8000 give 0x008000-0x00FFFF.
  return "the UPS named " + Range(area.named.first, area.named.last) + " as its area, which " +
         why + ": the run kept the area without limit, " +
         Range(form.StartAddr, uint64_t{form.StartAddr} + form.RomSize - 1);
}
