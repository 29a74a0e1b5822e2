// Files the listing cannot hold are refused whole: a message box owned by the window, nothing
// loaded, nothing of the file left in the listing, and the file sum, the captions and the
// identification as a file that could not be opened leaves them.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/FileReader.h"
#include "test_file_reader_fixture.h"

namespace {

using namespace firmware_files;

// One refused load: `name` names the generated test and is what PrintTo shows, `file` is the name
// the content is written under in the fixture's folder (its ending picks the format), and `text`
// is the one message the window must show.
struct RefusedCase {
  const char* name;
  friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
  const char* file;
  std::string content;
  std::string text;  // the box's text
};

// Runs the single test body below once for each RefusedCase of the Faults instantiation, each time
// with a fresh folder and window from ReaderFixture.
class RefusesFile : public ReaderFixture, public ::testing::WithParamInterface<RefusedCase> {};

// A good file is loaded first so that the sum, the captions and the identification all hold
// values; the refused load must then clear each of them rather than leave the earlier file's
// values in place.
TEST_P(RefusesFile, WithOneBoxAndNothingLoaded) {
  const RefusedCase& c = GetParam();
  // The data record at 0x4010 carries 16 text bytes, which fill the model caption, and the type 1
  // record ends the file.
  LoadFile("EARLIER.HEX",
           Lines({IntelRecord(0, 0x4010, TextBytes("EARLIER MODEL   ")), IntelRecord(1, 0, {})}));
  ASSERT_TRUE(form->FileLoaded);
  // Kept to prove, after the refused load, that the sum and the caption were non-zero and
  // non-empty before it, so their being empty afterwards is a change.
  const uint32_t earlier_sum = form->FileSum;
  const std::string earlier_caption = form->L_CHECKSUM->Caption();
  // Set to 3 after a .HEX load, so a .HEX case only passes if the refused load sets the width back
  // to 2; for other names the final check expects 3, which this value already holds.
  form->AddrBytes = 3;
  ASSERT_EQ(form->L_MODEL->Caption(), "EARLIER MODEL   ");

  LoadFile(c.file, c.content);
  EXPECT_FALSE(form->FileLoaded);
  EXPECT_EQ(boxes, (std::vector<RecordedBox>{{"Load", c.text}}));
  // Even the record before the fault, good on its own, must not be listed: a refusal empties the
  // listing, unlike the checksum error further down, which keeps the lines read before it.
  EXPECT_TRUE(Listing().empty());
  EXPECT_EQ(form->ED_FILENAME->Text(), (folder_ / c.file).string());
  EXPECT_EQ(form->FileSum, 0u);
  EXPECT_NE(earlier_sum, 0u);
  EXPECT_NE(earlier_caption, "");
  EXPECT_EQ(form->L_CHECKSUM->Caption(), "");
  EXPECT_EQ(form->L_MODEL->Caption(), "");
  // Every byte of the identification must equal a value-initialized TFileInfo, so neither the
  // earlier file's model nor the refused file's record at 0x4000 survives.
  const TFileInfo empty{};
  EXPECT_EQ(std::memcmp(&form->FileInfo, &empty, sizeof empty), 0);
  EXPECT_EQ(form->AddrBytes, std::string(c.file).ends_with(".HEX") ? 2 : 3);
}

// A good record at 0x4000 before the fault shows that nothing it captured is kept.
const std::string kIntelStart =
    IntelRecord(0, 0x4000, Concat(Counting(16), TextBytes("REFUSED MODEL   "))) + "\n";
// The S1 counterpart of kIntelStart, with the same 32 bytes at 0x4000: identification bytes 0x10
// onward, then the 16-character model at 0x4010; S1 has the 2-byte address width that the
// mixed-width cases set against S2.
const std::string kSStart =
    SRecord('1', 0x4000, Concat(Counting(16), TextBytes("REFUSED MODEL   "))) + "\n";

// A record with all of its characters but a count field too large for the line.
std::string Truncated(const std::string& record, size_t drop) {
  // Drops the last `drop` characters while the count field still claims the full data; for
  // example, a 16-byte Intel record has 43 characters, and dropping 1 leaves 42, splitting the
  // checksum. `drop` must not exceed the record's length.
  return record.substr(0, record.size() - drop);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusesFile,
    ::testing::Values(
        RefusedCase{"IntelHex65DataBytes", "FW.HEX",
                    kIntelStart + IntelRecord(0, 0x100, Counting(65)),
                    "Line 2: the record carries more than 64 data bytes. The file was not loaded."},
        RefusedCase{"SRecord65DataBytes", "FW.S19",
                    kSStart + Lines({SRecord('1', 0x100, Counting(65)), SRecord('9', 0, {})}),
                    "Line 2: the record carries more than 64 data bytes. The file was not loaded."},
        RefusedCase{"IntelHexShortLine", "FW.HEX",
                    kIntelStart + Lines({Truncated(IntelRecord(0, 0x100, Counting(16)), 1)}),
                    "Line 2: the record is shorter than its length field says. The file was not "
                    "loaded."},
        RefusedCase{"IntelHexCountOnly", "FW.HEX", kIntelStart + ":10\n",
                    "Line 2: the record is shorter than its length field says. The file was not "
                    "loaded."},
        RefusedCase{"IntelHexColonAlone", "FW.HEX", kIntelStart + ":\r\n",
                    "Line 2: the record is shorter than its length field says. The file was not "
                    "loaded."},
        RefusedCase{"SRecordShortLine", "FW.S19",
                    kSStart + Lines({Truncated(SRecord('1', 0x100, Counting(16)), 3)}),
                    "Line 2: the record is shorter than its length field says. The file was not "
                    "loaded."},
        RefusedCase{"SRecordTypeOnly", "FW.S19", kSStart + "S1",
                    "Line 2: the record is shorter than its length field says. The file was not "
                    "loaded."},
        RefusedCase{"SRecordS1ThenS2", "FW.S19",
                    kSStart + Lines({SRecord('2', 0x10000, Counting(4)), SRecord('9', 0, {})}),
                    "Line 2: the file mixes S-records of different address widths. The file was "
                    "not loaded."},
        RefusedCase{"SRecordS3ThenS1", "FW.S19",
                    Lines({SRecord('3', 0x10000, Counting(4)), SRecord('1', 0x4000, Counting(4))}),
                    "Line 2: the file mixes S-records of different address widths. The file was "
                    "not loaded."},
        RefusedCase{
            "SRecordTerminatorOfOtherWidth", "FW.S19",
            Lines({SRecord('0', 0, {}), SRecord('2', 0x10000, Counting(4)), SRecord('9', 0, {})}),
            "Line 3: the file mixes S-records of different address widths. The file was "
            "not loaded."},
        RefusedCase{"IntelHexExtendedLinearAddress", "FW.HEX",
                    kIntelStart + Lines({IntelRecord(4, 0, {0x00, 0x01}),
                                         IntelRecord(0, 0x0000, Counting(4))}),
                    "Line 2: addresses beyond 64 KiB (extended address record) are not supported. "
                    "The file was not loaded."},
        RefusedCase{"IntelHexExtendedSegmentAddress", "FW.HEX",
                    kIntelStart + Lines({IntelRecord(2, 0, {0x10, 0x00})}),
                    "Line 2: addresses beyond 64 KiB (extended address record) are not supported. "
                    "The file was not loaded."},
        RefusedCase{"IntelHexUnknownType", "FW.HEX", kIntelStart + Lines({IntelRecord(6, 0, {1})}),
                    "Line 2: unknown record type. The file was not loaded."},
        RefusedCase{"LineOf256Characters", "FW.HEX",
                    kIntelStart + std::string(255, ';') + "\n" + IntelRecord(1, 0, {}),
                    "Line 2: the line is longer than 255 characters. The file was not loaded."},
        RefusedCase{"LastLineOf256Characters", "FW.S19", kSStart + std::string(256, 'S'),
                    "Line 2: the line is longer than 255 characters. The file was not loaded."},
        RefusedCase{"LongRecordNotSplit", "FW.HEX",
                    kIntelStart + IntelRecord(0, 0x100, Counting(60)) + std::string(200, '0') +
                        "\n:0300100041424327\n",
                    "Line 2: the line is longer than 255 characters. The file was not loaded."},
        // A file with no record of the format its name says: the other format under the
        // wrong name, or no firmware at all. It would otherwise show an empty listing with
        // the sum 0x0.
        RefusedCase{"IntelHexNamedS19", "FW.S19", kIntelStart + Lines({IntelRecord(1, 0, {})}),
                    "The file holds no S-record (a line beginning with S0 to S9), the format its "
                    "name says (.S19); it holds Intel HEX records, which a name with .HEX loads. "
                    "The file was not loaded."},
        RefusedCase{"SRecordsNamedHex", "FW.HEX",
                    "; exported\n" + kSStart + Lines({SRecord('9', 0, {})}),
                    "The file holds no Intel HEX record (a line beginning with \":\"), the "
                    "format its name says (.HEX); it holds S-records, which a name with .S19 "
                    "loads. The file was not loaded."},
        RefusedCase{"TextNamedHex", "FW.HEX", "Some notes\n\n; about the firmware\n",
                    "The file holds no Intel HEX record (a line beginning with \":\"), the "
                    "format its name says (.HEX). The file was not loaded."},
        RefusedCase{"TextNamedS19", "FW.S19", "Some notes\nS\nSx 1234\n",
                    "The file holds no S-record (a line beginning with S0 to S9), the format its "
                    "name says (.S19). The file was not loaded."}),
    [](const ::testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

using FaultFixture = ReaderFixture;

// Records other than data and end-of-file are tested and summed, then passed over.
TEST_F(FaultFixture, IntelHexAddressRecordsWithBaseZeroArePassedOver) {
  // Each record adds its count, address bytes, type and data to the sum, leaving out the checksum
  // byte: the type 4 record gives 2 + 4 = 0x06 and the data record 1 + 0x10 + 0x41 = 0x52. Base 0
  // is accepted here, where the faults above refuse bases 1 and 0x1000.
  LoadFile("FW.HEX", Lines({IntelRecord(4, 0, {0, 0}), IntelRecord(2, 0, {0, 0}),
                            IntelRecord(0, 0x0010, {0x41}), IntelRecord(3, 0, {0, 0, 0x12, 0x34}),
                            IntelRecord(5, 0, {0, 0, 0x80, 0x00}), IntelRecord(1, 0, {})}));
  EXPECT_TRUE(form->FileLoaded);
  EXPECT_TRUE(boxes.empty());
  // A listing line is the address in four hex digits, a space, then each data byte as two hex
  // digits and a space.
  EXPECT_EQ(Listing(), std::vector<std::string>{"0010 41 "});
  // 0x06 + 0x04 + 0x52 + 0x4D + 0x89 + 0x01
  EXPECT_EQ(form->L_CHECKSUM->Caption(), "0x133");
}

// The type 4 record carries base 1, which alone would be refused as an extended address, but its
// checksum is off by one; getting the Check Sum box instead shows the checksum is tested before
// the type.
TEST_F(FaultFixture, AddressRecordFailingItsChecksumIsAChecksumError) {
  LoadFile("FW.HEX", Lines({IntelRecord(0, 0x0010, {0x41}), IntelRecord(4, 0, {0, 1}, 1),
                            IntelRecord(0, 0x0020, {0x42})}));
  EXPECT_FALSE(form->FileLoaded);
  EXPECT_EQ(boxes, (std::vector<RecordedBox>{{"Check Sum", "Check sum error in the file.!"}}));
  // The record after the bad one is never listed, while the one before it stays.
  EXPECT_EQ(Listing(), std::vector<std::string>{"0010 41 "});
}

// With the refused cases this pins the limit: 254 characters plus LF are read and 255 plus LF are
// not, a last line without LF may have 255 characters but not 256, and 254 characters ending in CR
// LF are read too.
TEST_F(FaultFixture, LongestLinesAreRead) {
  // 254 characters and the LF; the last line may take all 255 without one.
  const std::string comment(254, ';');
  LoadFile("FW.HEX", comment + "\n" + comment + "\r\n" + IntelRecord(0, 0x0010, Counting(64)) +
                         "\n" + std::string(255, ';'));
  EXPECT_TRUE(form->FileLoaded);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(Listing().size(), 1u);
  // 4 address characters, a space and 3 characters for each of the 64 bytes make 197, so a 64-byte
  // record is listed on one line.
  EXPECT_EQ(Listing()[0].size(), 4u + 1 + 3 * 64);
}

// Captures take only what a record carries.
TEST_F(FaultFixture, ShortRecordsAtTheCaptureAddressesTakeNothing) {
  // Identification and captions are set beforehand so each check below shows a value the load
  // wrote or cleared, not one left over.
  std::memcpy(form->FileInfo.FileID, "\x01\x02\x03\x04", 4);
  std::strcpy(form->FileInfo.ModelText, "old model");
  std::strcpy(form->FileInfo.VersionText, "old version");
  form->L_MODEL->SetCaption("old model");
  form->L_VERSION->SetCaption("old version");
  // The 3-byte record at 0x4000 gives no identification; the 21-byte one gives bytes 0x10 to 0x13
  // but reaches only 5 bytes into the model at 0x4010; the 15-character text misses it too; only
  // the record holding all 16 model characters fills it. The version ends empty, the old text not
  // kept.
  LoadFile("FW.HEX",
           Lines({
               IntelRecord(0, 0x4000, {0xAA, 0xBB, 0xCC}),  // 3 of 4 id bytes
               IntelRecord(0, 0x4000, Concat(Counting(16), TextBytes("SHORT"))),
               IntelRecord(0, 0x4010, TextBytes("FIFTEEN CHARS..")),
               IntelRecord(0, 0x4010, Concat(TextBytes("MODEL TEXT 16 CH"), TextBytes("VERSION"))),
               IntelRecord(0, 0x4020, TextBytes("V2")),  // ends the capture
               IntelRecord(0, 0x8000, Bytes(32, 0x41)),
           }));
  EXPECT_TRUE(form->FileLoaded);
  EXPECT_EQ(std::memcmp(form->FileInfo.FileID, "\x10\x11\x12\x13", 4), 0);
  EXPECT_STREQ(form->FileInfo.ModelText, "MODEL TEXT 16 CH");
  EXPECT_STREQ(form->FileInfo.VersionText, "");
  EXPECT_EQ(form->L_MODEL->Caption(), "MODEL TEXT 16 CH");
  EXPECT_EQ(form->L_VERSION->Caption(), "");
}

// The reader reads a file in blocks: lines across block ends read as the whole text does.
TEST(FileReaderBlocks, FileReadsAsItsWholeText) {
  // 30000 S1 records with addresses stepping by 37 and wrapping within 16 bits, data lengths
  // cycling 1 to 64, and CR LF on every third line, so records and line ends fall at many offsets.
  std::string text;
  for (int i = 0; i < 30000; ++i) {
    const unsigned address = static_cast<unsigned>(i * 37) & 0xFFFF;
    text += SRecord('1', address, Counting(1 + static_cast<size_t>(i % 64))) +
            (i % 3 == 0 ? "\r\n" : "\n");
  }
  const std::string path = ::testing::TempDir() + UniqueName("upsfw_blocks_") + ".s19";
  std::ofstream(path, std::ios::binary) << text;

  TLineStore from_file;
  TLineStore from_text;
  FirmwareIdentity identity_file{};
  FirmwareIdentity identity_text{};
  const FirmwareReadResult file =
      ReadFirmwareFile(path, FirmwareFormat::kSRecord, from_file, identity_file);
  const FirmwareReadResult whole =
      ReadFirmware(text, FirmwareFormat::kSRecord, from_text, identity_text);
  // Removed before any ASSERT can return from the test, so a failure leaves no file behind.
  std::filesystem::remove(path);

  // The text must exceed 1 MiB (4 × 256 KiB); at about 76 characters per line on average it comes
  // to over 2 MB.
  ASSERT_GT(text.size(), 4u * 256 * 1024);
  EXPECT_EQ(file.outcome, ReadOutcome::kLoaded);
  EXPECT_EQ(whole.outcome, ReadOutcome::kLoaded);
  EXPECT_EQ(file.file_sum, whole.file_sum);
  ASSERT_EQ(from_file.Count(), 30000);
  ASSERT_EQ(from_text.Count(), 30000);
  // ASSERT stops at the first line that differs, and the streamed index names it.
  for (int i = 0; i < from_file.Count(); ++i) ASSERT_EQ(from_file[i], from_text[i]) << i;
}

TEST(FileReaderBlocks, OverlongLineFoundAcrossBlocks) {
  // A line far longer than any block could hold is refused, however the blocks fall.
  const std::string text = Lines({SRecord('1', 0, {1})}) + std::string(600000, '0') + "\n";
  const std::string path = ::testing::TempDir() + UniqueName("upsfw_long_") + ".s19";
  std::ofstream(path, std::ios::binary) << text;
  TLineStore listing;
  FirmwareIdentity identity{};
  const FirmwareReadResult result =
      ReadFirmwareFile(path, FirmwareFormat::kSRecord, listing, identity);
  std::filesystem::remove(path);
  EXPECT_EQ(result.outcome, ReadOutcome::kLineTooLong);
  EXPECT_EQ(result.line, 2);
}

// A receiver of the file's bytes sees every one of them, in order, across blocks and past
// the Intel HEX end-of-file record, where the records end; the reading is the same with it as
// without.
TEST(FileReaderBlocks, ABytesReceiverSeesTheWholeFile) {
  const std::string records = Lines({IntelRecord(0, 0x0010, {0x41, 0x42}), IntelRecord(1, 0, {})});
  std::string trailer;
  // Numbered comment lines are added until the trailer passes 768 KiB, so the file goes on well
  // past the end record.
  for (int i = 0; trailer.size() < 3u * 256 * 1024; ++i) trailer += "; " + std::to_string(i) + "\n";
  const std::string path = ::testing::TempDir() + UniqueName("upsfw_receiver_") + ".hex";
  std::ofstream(path, std::ios::binary) << records + trailer;

  TLineStore plain_listing;
  TLineStore seen_listing;
  FirmwareIdentity plain_identity{};
  FirmwareIdentity seen_identity{};
  std::string seen;
  int blocks = 0;
  const FirmwareReadResult plain =
      ReadFirmwareFile(path, FirmwareFormat::kIntelHex, plain_listing, plain_identity);
  // The receiver appends each block of bytes it is given and counts the blocks.
  const FirmwareReadResult seeing = ReadFirmwareFile(path, FirmwareFormat::kIntelHex, seen_listing,
                                                     seen_identity, [&](std::string_view bytes) {
                                                       seen.append(bytes);
                                                       ++blocks;
                                                     });
  std::filesystem::remove(path);

  EXPECT_EQ(plain.outcome, ReadOutcome::kLoaded);
  EXPECT_FALSE(plain.read_to_end);  // without a receiver the reading ends at the end record
  EXPECT_EQ(seeing.outcome, ReadOutcome::kLoaded);
  // With a receiver the file is read to its end, yet the sum and listing stay those of the records
  // alone.
  EXPECT_TRUE(seeing.read_to_end);
  EXPECT_EQ(seeing.file_sum, plain.file_sum);
  ASSERT_EQ(seen_listing.Count(), 1);
  ASSERT_EQ(plain_listing.Count(), 1);
  EXPECT_EQ(seen_listing[0], plain_listing[0]);
  EXPECT_GT(blocks, 1);
  // EXPECT_TRUE rather than EXPECT_EQ keeps a failure from printing two texts of over 768 KiB;
  // only the count of bytes seen is shown.
  EXPECT_TRUE(seen == records + trailer) << seen.size() << " bytes seen";
}

}  // namespace
