// The line upsfw-cli writes after a run that passed bytes of the file over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/NotSentNote.h"
#include "serial/Protocol.h"
#include "support/FormFixture.h"

namespace {

using NotSentNoteTest = FormFixture;

TEST_F(NotSentNoteTest, NamesTheBytesTheRangesAndWhyTheyWereNotSent) {
  const struct {
    const char* name;
    int32_t addr_bytes;
    std::vector<const char*> lines;
    // The expected note is empty when every byte lies inside the area and outside the excluded
    // range.
    const char* note;
  } cases[] = {
      {"all inside", 2, {"4000 AA BB ", "EFFF CC "}, ""},
      {"beyond the area",
       2,
       {"4000 AA ", "F000 01 02 03 04 ", "F004 05 "},
       "5 bytes of the file lie outside the UPS's area 0x4000-0xEFFF and were not sent: "
       "0xF000-0xF004"},
      {"below and beyond",
       2,
       {"3FFE 01 02 ", "4000 AA ", "FFFF 03 "},
       "3 bytes of the file lie outside the UPS's area 0x4000-0xEFFF and were not sent: "
       "0x3FFE-0x3FFF, 0xFFFF-0xFFFF"},
      {"in the excluded range of a 3-byte UPS",
       3,
       {"014000 AA ", "01C100 01 02 ", "01C13F 03 "},
       "3 bytes of the file lie in the UPS's excluded range 0x01C100-0x01C13F and were not sent: "
       "0x01C100-0x01C101, 0x01C13F-0x01C13F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared on each pass so that the lines of the previous case do not add to this case's count.
    form->MM_HEX->Lines.Clear();
    for (const char* line : c.lines) form->MM_HEX->Lines.Add(line);
    form->AddrBytes = c.addr_bytes;
    form->WideAddress = c.addr_bytes == 3 ? 1 : 0;
    // For the 2-byte cases the area runs from 0x4000 to 0x4000 + 0xB000 - 1 = 0xEFFF, as the notes
    // say. In the 3-byte case, start 0 and a huge size put every line inside the area, so only the
    // excluded range drops bytes.
    form->StartAddr = c.addr_bytes == 3 ? 0 : 0x4000;
    form->RomSize = c.addr_bytes == 3 ? 0xFFFF0000u : 0xB000;
    // No line of the 2-byte cases falls in 0x8000-0x80FF, so their notes name only the area.
    const auto first = protocol::WireAddress(c.addr_bytes == 3 ? 0x1C100 : 0x8000);
    const auto last = protocol::WireAddress(c.addr_bytes == 3 ? 0x1C13F : 0x80FF);
    // The excluded range is kept in its wire form, copied byte for byte into the form's fields.
    std::copy(first.begin(), first.end(), form->ExcludeStart);
    std::copy(last.begin(), last.end(), form->ExcludeEnd);
    // Adjacent dropped bytes merge into one range. F000 with four bytes and F004 with one give the
    // single range 0xF000-0xF004 and a count of 5.
    EXPECT_EQ(NotSentNote(*form), c.note);
  }
}

// Bytes beyond the area and bytes in the excluded range inside it: the line names both.
TEST_F(NotSentNoteTest, SaysBothWhenBytesLieOutsideTheAreaAndInTheExcludedRange) {
  form->MM_HEX->Lines.Clear();
  // 0x8000-0x8001 fall in the excluded range and 0xF000 lies beyond 0xEFFF, so the count is 2 + 1
  // = 3.
  for (const char* line : {"4000 AA ", "8000 01 02 ", "F000 03 "}) form->MM_HEX->Lines.Add(line);
  form->AddrBytes = 2;
  form->StartAddr = 0x4000;
  form->RomSize = 0xB000;
  const auto first = protocol::WireAddress(0x8000);
  const auto last = protocol::WireAddress(0x80FF);
  std::copy(first.begin(), first.end(), form->ExcludeStart);
  std::copy(last.begin(), last.end(), form->ExcludeEnd);
  EXPECT_EQ(NotSentNote(*form),
            "3 bytes of the file lie outside the UPS's area 0x4000-0xEFFF or in its excluded "
            "range 0x8000-0x80FF and were not sent: 0x8000-0x8001, 0xF000-0xF000");
}

}  // namespace
