// The file's bytes that a run passes over: lines of which the UPS takes nothing (below or
// beyond its area, inside its excluded range), as merged address ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingFixture.h"
#include "firmware/ListingAccess.h"
#include "serial/Protocol.h"

namespace {

using PassedOver = ListingFixture;

// A line outside the area or inside the excluded range counts whole, and the ranges come out
// sorted, with touching or overlapping ones merged: 0xF000 plus 64 bytes ends at 0xF03F, and
// 0xF040 extends it to 0xF07F. A 16-bit line at 0xFFF8 with 16 bytes wraps, so its last 8 bytes
// land at 0x0000 to 0x0007, below the area.
TEST_F(PassedOver, LinesTheUpsTakesNothingOfAreMergedIntoRanges) {
  const struct {
    const char* name;
    int32_t addr_bytes;
    std::vector<std::string> lines;
    std::vector<TAddressRange> passed_over;
    uint64_t bytes;
  } cases[] = {
      {"everything inside", 2, {DataLine("4000", 16), DataLine("EFF0", 16)}, {}, 0},
      {"vectors beyond the area, out of order and adjacent",
       2,
       {DataLine("4000", 16), DataLine("FFF0", 16), DataLine("F000", 64), DataLine("F040", 64),
        DataLine("F800", 1)},
       {{0xF000, 0xF07F}, {0xF800, 0xF800}, {0xFFF0, 0xFFFF}},
       0x80 + 1 + 16},
      {"below, excluded and beyond",
       2,
       {DataLine("3000", 8), DataLine("8000", 16), DataLine("4000", 4), DataLine("80F0", 16),
        DataLine("F100", 2)},
       {{0x3000, 0x3007}, {0x8000, 0x800F}, {0x80F0, 0x80FF}, {0xF100, 0xF101}},
       8 + 16 + 16 + 2},
      {"the same bytes twice count once",
       2,
       {DataLine("F000", 16), DataLine("F008", 16), DataLine("F000", 4)},
       {{0xF000, 0xF017}},
       0x18},
      {"a 16-bit address that wraps below the area",
       2,
       {DataLine("FFF8", 16)},
       {{0x0000, 0x0007}, {0xFFF8, 0xFFFF}},
       16},
      {"a 3-byte listing with a bootloader",
       3,
       {DataLine("014000", 16), DataLine("008000", 64), DataLine("008040", 64)},
       {{0x8000, 0x807F}},
       0x80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->MM_HEX->Lines.Clear();
    for (const std::string& line : c.lines) form->MM_HEX->Lines.Add(line);
    form->AddrBytes = c.addr_bytes;
    form->WideAddress = c.addr_bytes == 3 ? 1 : 0;
    if (c.addr_bytes == 2) {
      form->StartAddr = 0x4000;
      form->RomSize = 0xB000;  // to 0xEFFF
    } else {
      form->StartAddr = 0;
      form->RomSize = 0xFFFF0000u;
    }
    // The excluded range is 0x8000 to 0x80FF for 2-byte listings and 0x8000 to 0xBFFF for 3-byte
    // ones, written in wire order. The 2-byte area runs from 0x4000 to 0xEFFF, while the 3-byte
    // area starts at 0.
    const auto first = protocol::WireAddress(0x8000);
    const auto last = protocol::WireAddress(c.addr_bytes == 2 ? 0x80FF : 0xBFFF);
    std::copy(first.begin(), first.end(), form->ExcludeStart);
    std::copy(last.begin(), last.end(), form->ExcludeEnd);
    std::string why;
    // Passed-over ranges are only asked of a listing that ListingSendsWhole accepts; if it
    // refuses, its reason is printed.
    ASSERT_TRUE(ListingSendsWhole(*form, &why)) << why;
    const std::vector<TAddressRange> ranges = ListingPassedOver(*form);
    EXPECT_EQ(ranges, c.passed_over);
    EXPECT_EQ(BytesIn(ranges), c.bytes);
  }
}

}  // namespace
