// The target image of a 2-byte-address run: its size limits, the default fill, the listing
// copied in, its sum and the two marked bytes at its start.
#include <numeric>
#include <string>
#include <vector>

#include "ListingFixture.h"
#include "firmware/ListingAccess.h"

namespace {

class TargetImageTest : public ListingFixture {
 protected:
  void SetUp() override {
    ListingFixture::SetUp();
    form->AddrBytes = 2;
    form->WideAddress = 0;
  }
  // Copies RomSize bytes from ImageBuf, so it is only called after PrepareImage has built an image
  // of that size.
  std::vector<uint8_t> Image() const {
    return {form->ImageBuf.get(), form->ImageBuf.get() + form->RomSize};
  }
};

TEST_F(TargetImageTest, AnImageWithoutListingBytesHoldsTheDefaultValue) {
  form->StartAddr = 0x1000;
  form->RomSize = 0x100;
  form->ReadOffset = 0x40;
  SetListing({"0FFF 01 02 03 ", "1100 04 ", "2000 05 "});  // all outside the range
  ASSERT_TRUE(form->PrepareImage());
  // All three lines are skipped: 0x0FFF starts below 0x1000 although it runs into the area, and
  // 0x1100 and 0x2000 lie past its end at 0x10FF. The sum 0xFF00 is 0x100 bytes of 0xFF, and a new
  // image sets ReadOffset back to 0.
  EXPECT_EQ(form->ImageSum, 0xFF00u);
  EXPECT_EQ(Image(), std::vector<uint8_t>(0x100, 0xFF));
  EXPECT_EQ(form->ReadOffset, 0u);
}

TEST_F(TargetImageTest, FillsWithTheSelectedDefaultValue) {
  struct Row {
    int item;
    uint8_t fill;
  };
  // Item 0 fills with 0x00 and item 1 with 0xFF; no selection (-1) also fills with 0xFF.
  const Row rows[] = {{0, 0x00}, {1, 0xFF}, {-1, 0xFF}};
  form->StartAddr = 0;
  form->RomSize = 0x10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    form->CB_Default->SetItemIndex(row.item);
    ASSERT_TRUE(form->PrepareImage());
    std::vector<uint8_t> expected(0x10, row.fill);
    expected[0] = expected[1] = 0xFF;
    EXPECT_EQ(Image(), expected);
    // The sum is taken before the first two bytes are marked 0xFF, so a fill of 0x00 sums to 0
    // although the image starts with two 0xFF bytes.
    EXPECT_EQ(form->ImageSum, 0x10u * row.fill);
  }
}

TEST_F(TargetImageTest, CopiesTheListingAndSumsItBeforeMarkingTheFirstTwoBytes) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
    std::vector<uint8_t> image;  // StartAddr 0x1000, RomSize 6, default 0x00
    uint32_t sum;
  };
  // With RomSize 6 the image covers 0x1000 to 0x1005. A line is clipped at the end, and a line
  // starting below the area or at or past its end is skipped whole. Later lines overwrite earlier
  // ones (01 BB AA 04 from three lines), and the sum holds the copied bytes, including those at
  // the two marked positions.
  const Row rows[] = {
      {"bytes at StartAddr", {"1000 12 34 56 "}, {0xFF, 0xFF, 0x56, 0, 0, 0}, 0x12 + 0x34 + 0x56},
      {"line running past the end",
       {"1004 01 02 03 04 "},
       {0xFF, 0xFF, 0, 0, 0x01, 0x02},
       0x01 + 0x02},
      {"line starting below the range", {"0FFF 01 02 03 "}, {0xFF, 0xFF, 0, 0, 0, 0}, 0},
      {"line at the range's end", {"1006 09 "}, {0xFF, 0xFF, 0, 0, 0, 0}, 0},
      {"line past the range", {"1007 09 "}, {0xFF, 0xFF, 0, 0, 0, 0}, 0},
      {"later line overwrites",
       {"1000 01 02 03 04 ", "1002 AA ", "1001 bb "},
       {0xFF, 0xFF, 0xAA, 0x04, 0, 0},
       0x01 + 0xBB + 0xAA + 0x04},
      {"unreadable line skipped", {"10", DataLine("1000", 65)}, {0xFF, 0xFF, 0, 0, 0, 0}, 0},
  };
  form->StartAddr = 0x1000;
  form->RomSize = 6;
  form->CB_Default->SetItemIndex(0);
  // The excluded range plays no part in the image.
  const uint8_t exclude_start[3] = {0x00, 0x00, 0x10};
  const uint8_t exclude_end[3] = {0x00, 0xFF, 0x10};
  std::copy_n(exclude_start, 3, form->ExcludeStart);
  std::copy_n(exclude_end, 3, form->ExcludeEnd);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetListing({});
    for (const std::string& line : row.lines) form->MM_HEX->Lines.Add(line);
    ASSERT_TRUE(form->PrepareImage());
    EXPECT_EQ(Image(), row.image);
    EXPECT_EQ(form->ImageSum, row.sum);
  }
}

TEST_F(TargetImageTest, SmallImagesMarkOnlyTheBytesTheyHave) {
  struct Row {
    uint32_t rom_size;
    std::vector<uint8_t> image;
    uint32_t sum;
  };
  const Row rows[] = {
      {0, {}, 0},
      {1, {0xFF}, 0x12},
      {2, {0xFF, 0xFF}, 0x12 + 0x34},
  };
  form->StartAddr = 0x1000;
  form->CB_Default->SetItemIndex(0);
  SetListing({"1000 12 34 56 "});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rom_size);
    form->RomSize = row.rom_size;
    // A stale sum shows whether PrepareImage sets it afresh: RomSize 0 gives an image of no bytes,
    // a sum of 0 and still a non-null ImageBuf.
    form->ImageSum = 0x1234;
    ASSERT_TRUE(form->PrepareImage());
    ASSERT_NE(form->ImageBuf, nullptr);
    EXPECT_EQ(Image(), row.image);
    EXPECT_EQ(form->ImageSum, row.sum);
  }
}

TEST_F(TargetImageTest, ReplacesTheImageOfAnEarlierRun) {
  form->StartAddr = 0;
  form->RomSize = 0x20;
  ASSERT_TRUE(form->PrepareImage());
  form->ReadOffset = 0x20;
  form->RomSize = 0x8;
  SetListing({"0002 01 "});
  ASSERT_TRUE(form->PrepareImage());
  // The new image has the smaller size and none of the earlier image's bytes, and ReadOffset goes
  // back to 0.
  EXPECT_EQ(Image(), (std::vector<uint8_t>{0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(form->ReadOffset, 0u);
}

// An image larger than a 3-byte address can span is refused before any allocation, like an
// allocation failure: no image (the earlier one is gone too), ReadOffset 0.
TEST_F(TargetImageTest, RefusesImagesLargerThan16MiB) {
  // 0x1000001 is one byte past 16 MiB. Each size is tried after a good image exists, so the
  // refusal must also drop that image.
  for (const uint32_t rom_size : {0xFFFF0000u, 0xFFFFFFFFu, 0x80000000u, 0x1000001u}) {
    SCOPED_TRACE(rom_size);
    form->StartAddr = 0;
    form->RomSize = 0x10;
    ASSERT_TRUE(form->PrepareImage());
    form->ReadOffset = 0x10;
    form->RomSize = rom_size;
    EXPECT_FALSE(form->PrepareImage());
    EXPECT_EQ(form->ImageBuf, nullptr);
    EXPECT_EQ(form->ReadOffset, 0u);
  }
}

TEST_F(TargetImageTest, TakesTheWhole24BitRange) {
  form->StartAddr = 0;
  form->RomSize = kMaxImageBytes;
  SetListing({"FFFE 01 02 "});
  ASSERT_TRUE(form->PrepareImage());
  EXPECT_EQ(form->ImageBuf[0xFFFE], 0x01);
  // Every byte except 0xFFFE and 0xFFFF holds the fill 0xFF, the two marked bytes included, since
  // the sum is taken first.
  EXPECT_EQ(form->ImageSum, 0xFFu * (kMaxImageBytes - 2) + 0x01 + 0x02);
}

}  // namespace
