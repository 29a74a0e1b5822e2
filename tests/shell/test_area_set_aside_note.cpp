// The line upsfw-cli writes after a run whose UPS named an area that the run set aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "commands/AreaSetAsideNote.h"
#include "serial/Protocol.h"
#include "support/FormFixture.h"

namespace {

using AreaSetAsideNoteTest = FormFixture;

TEST_F(AreaSetAsideNoteTest, NamesTheAreaWhyItWasSetAsideAndTheAreaTheRunKept) {
  const struct {
    const char* name;
    // An empty optional stands for a run that took the UPS's area, and its expected note is empty.
    std::optional<TAreaSetAside> set_aside;
    const char* note;
  } cases[] = {
      {"the area was taken", std::nullopt, ""},
      {"an area that holds no address",
       TAreaSetAside{{0x020000, 0x01FFFF}, TAreaDoubt::kHoldsNoAddress},
       "the UPS named 0x020000-0x01FFFF as its area, which holds no address: the run kept the "
       "area without limit, 0x000000-0xFFFEFFFF"},
      {"an area without the excluded range",
       TAreaSetAside{{0x010000, 0x01FFFF}, TAreaDoubt::kWithoutExcludedRange},
       "the UPS named 0x010000-0x01FFFF as its area, which does not hold its excluded range "
       "0x000000-0x003FFF: the run kept the area without limit, 0x000000-0xFFFEFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The notes' kept area 0x000000-0xFFFEFFFF is this start plus this size less one: 0 +
    // 0xFFFF0000 - 1.
    form->StartAddr = 0;
    form->RomSize = 0xFFFF0000u;
    // The excluded range goes into the form in its wire form; the third case's note names it as
    // 0x000000-0x003FFF.
    const auto first = protocol::WireAddress(0x000000);
    const auto last = protocol::WireAddress(0x003FFF);
    std::copy(first.begin(), first.end(), form->ExcludeStart);
    std::copy(last.begin(), last.end(), form->ExcludeEnd);
    // Set on every pass, so no case sees the record left by the case before it.
    form->AreaSetAside = c.set_aside;
    EXPECT_EQ(AreaSetAsideNote(*form), c.note);
  }
}

}  // namespace
