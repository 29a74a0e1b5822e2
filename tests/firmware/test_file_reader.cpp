// Loading Intel HEX and S-record files into the listing: the lines, the file sum, the address
// width, the identification captured at fixed addresses, and the choice of format by path.
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "firmware/FileReader.h"
#include "test_file_reader_fixture.h"

namespace {

using namespace firmware_files;

// One row of the load table: the file's name and text, then the listing lines, checksum caption,
// FileLoaded flag and AddrBytes the load must leave.
struct LoadCase {
  const char* name;
  // gtest finds this PrintTo through the friend declaration and prints a failing row by its name
  // instead of its bytes.
  friend void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }
  const char* file;
  std::string content;
  std::vector<std::string> listing;
  // The caption exactly as shown, "0x" followed by hex digits; the test also parses it to check
  // FileSum.
  const char* checksum;
  bool loaded;
  // In these rows 2 for Intel HEX and S1 records, 3 for S2 and 4 for S3.
  int32_t addr_bytes;
};

// The one box every row that fails to load expects, compared with this title and text as they
// stand.
const RecordedBox kChecksumBox{"Check Sum", "Check sum error in the file.!"};

// ReaderFixture supplies form, boxes, folder_, LoadFile and Listing; the parameter interface adds
// GetParam for the table below.
class LoadsFile : public ReaderFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadsFile, IntoListingAndSum) {
  const LoadCase& c = GetParam();
  // No row expects -7, so a load that left AddrBytes untouched fails the last check.
  form->AddrBytes = -7;  // so that every case shows that the load sets it
  LoadFile(c.file, c.content);
  EXPECT_EQ(Listing(), c.listing);
  EXPECT_EQ(form->L_CHECKSUM->Caption(), c.checksum);
  // FileSum must match the caption: the digits after "0x" are parsed as hex, so "0xDA" must give
  // 218.
  EXPECT_EQ(form->FileSum, std::stoul(std::string(c.checksum).substr(2), nullptr, 16));
  EXPECT_EQ(form->FileLoaded, c.loaded);
  EXPECT_EQ(form->AddrBytes, c.addr_bytes);
  // A loaded row expects no box and a failed row exactly the checksum box; in this table nothing
  // else makes a load fail.
  EXPECT_EQ(boxes, c.loaded ? std::vector<RecordedBox>{} : std::vector<RecordedBox>{kChecksumBox});
  // The name field holds the full path inside the fixture's folder, whether or not the load
  // succeeded.
  EXPECT_EQ(form->ED_FILENAME->Text(), (folder_ / c.file).string());
}

// The listing line for three data bytes at 0x0010: four-digit address, then each byte in hex
// followed by a blank.
const std::string kListed = "0010 41 42 43 ";

// The rows pin the reading rules. IntelHex and IntelHexNoFinalNewline differ only by the end
// record and expect 0xDA against 0xD9, so that record adds one to the sum. The Intel end record
// stops reading, while S9 does not (SRecordReadsPastTerminator lists both data lines). On a
// checksum error the failing record is still listed but later ones are not, and the sum includes
// it. The last lambda names each instance after its row, so names must stay valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Examples, LoadsFile,
    ::testing::Values(
        LoadCase{
            "IntelHex", "FW.HEX", ":0300100041424327\n:00000001FF\n", {kListed}, "0xDA", true, 2},
        LoadCase{"SRecord", "FW.S19", "S106001041424323\nS9030000FC\n", {kListed}, "0xDF", true, 2},
        LoadCase{"SRecordHeaderChangesNothing",
                 "FW.S19",
                 "S00F000068656C6C6F202020202000003C\nS106001041424323\nS9030000FC\n",
                 {kListed},
                 "0xDF",
                 true,
                 2},
        LoadCase{
            "IntelHexNoFinalNewline", "FW.HEX", ":0300100041424327", {kListed}, "0xD9", true, 2},
        LoadCase{"SRecordNoFinalNewline",
                 "FW.S19",
                 "S9030000FC\nS106001041424323",
                 {kListed},
                 "0xDF",
                 true,
                 2},
        LoadCase{"IntelHexLowerCase",
                 "fw.hex",
                 ":03001000aabbccbc\n:00000001ff\n",
                 {"0010 aa bb cc "},
                 "0x45",
                 true,
                 2},
        LoadCase{"SRecordLowerCase",
                 "fw.s19",
                 "S1060010aabbccb8\n",
                 {"0010 aa bb cc "},
                 "0x47",
                 true,
                 2},
        LoadCase{"CrLfLines",
                 "FW.HEX",
                 ":0300100041424327\r\n:00000001FF\r\n",
                 {kListed},
                 "0xDA",
                 true,
                 2},
        LoadCase{"OtherLinesSkipped",
                 "FW.HEX",
                 "\n; built today\nS106001041424323\n:0300100041424327\n:00000001FF\n",
                 {kListed},
                 "0xDA",
                 true,
                 2},
        // Only lines of S1, S2 or S3 data and S0, S5, S9 beside them, with other lines: a
        // file of S-records like any other.
        LoadCase{"SRecordsAmongOtherLines",
                 "FW.S19",
                 Lines({"; built today", SRecord('0', 0, TextBytes("HDR")), "S106001041424323", "",
                        SRecord('5', 1, {}), "S9030000FC", "end of file"}),
                 {kListed},
                 "0xDF",
                 true,
                 2},
        LoadCase{
            "OrderGapsAndOverlapsKept",
            "FW.HEX",
            Lines({IntelRecord(0, 0x0100, {1, 2}), IntelRecord(0, 0x0000, {3}),
                   IntelRecord(0, 0x0000, {}), IntelRecord(0, 0x0101, {4}), IntelRecord(1, 0, {})}),
            {"0100 01 02 ", "0000 03 ", "0101 04 "},
            "0x12",
            true,
            2},
        LoadCase{"IntelHexEndRecordEndsReading",
                 "FW.HEX",
                 Lines({IntelRecord(0, 0x0010, {0xAA}), IntelRecord(1, 0, {}),
                        IntelRecord(0, 0x0020, {0xBB}), "garbage :zz"}),
                 {"0010 AA "},
                 "0xBC",
                 true,
                 2},
        LoadCase{"SRecordReadsPastTerminator",
                 "FW.S19",
                 Lines({SRecord('1', 0x0010, {0xAA}), SRecord('9', 0, {}),
                        SRecord('1', 0x0020, {0xBB})}),
                 {"0010 AA ", "0020 BB "},
                 "0x1A0",
                 true,
                 2},
        LoadCase{"SRecordS2",
                 "FW.S19",
                 Lines({SRecord('2', 0x01C000, {0x55}), SRecord('8', 0x01C000, {})}),
                 {"01C000 55 "},
                 "0xE0",
                 true,
                 3},
        LoadCase{"SRecordS3",
                 "FW.S19",
                 Lines({SRecord('3', 0x0001C000, {0x55, 0x66}), SRecord('7', 0, {})}),
                 {"0001C000 55 66 "},
                 "0x88",
                 true,
                 4},
        LoadCase{"SRecordCountRecordLastKeepsWidth",
                 "FW.S19",
                 Lines({SRecord('1', 0x0010, {0xAA}), SRecord('5', 0x0001, {})}),
                 {"0010 AA "},
                 "0xBE",
                 true,
                 2},
        LoadCase{"IntelHexChecksumErrorInTheMiddle",
                 "FW.HEX",
                 Lines({IntelRecord(0, 0x0000, {1, 2}), IntelRecord(0, 0x0002, {3, 4}, 1),
                        IntelRecord(0, 0x0004, {5}), IntelRecord(1, 0, {})}),
                 {"0000 01 02 ", "0002 03 04 "},
                 "0x10",
                 false,
                 2},
        LoadCase{"SRecordChecksumErrorInTheMiddle",
                 "FW.S19",
                 Lines({SRecord('1', 0x0000, {1, 2}), SRecord('1', 0x0002, {3, 4}, 0x80),
                        SRecord('1', 0x0004, {5}), SRecord('9', 0, {})}),
                 {"0000 01 02 ", "0002 03 04 "},
                 "0x16",
                 false,
                 2},
        LoadCase{"ChecksumErrorInTerminator",
                 "FW.S19",
                 Lines({SRecord('1', 0x0010, {0xAA}), SRecord('9', 0, {}, 1)}),
                 {"0010 AA "},
                 "0xC1",
                 false,
                 2}),
    [](const ::testing::TestParamInfo<LoadCase>& row) { return std::string(row.param.name); });

using LoadFixture = ReaderFixture;

// After a good load, a cancelled choice clears only FileLoaded, the listing and the name field.
// The sum, its caption and the model and version captions keep the earlier file's values, and no
// box is shown.
TEST_F(LoadFixture, CancelledDialogEmptiesListingAndNameOnly) {
  LoadFile("FW.HEX", ":0300100041424327\n");
  ASSERT_TRUE(form->FileLoaded);
  form->L_MODEL->SetCaption("model");
  form->L_VERSION->SetCaption("version");

  Load(std::nullopt);
  EXPECT_FALSE(form->FileLoaded);
  EXPECT_TRUE(Listing().empty());
  EXPECT_EQ(form->ED_FILENAME->Text(), "");
  // 0xD9 is the sum of that one data line without an end record, as in IntelHexNoFinalNewline.
  EXPECT_EQ(form->FileSum, 0xD9u);
  EXPECT_EQ(form->L_CHECKSUM->Caption(), "0xD9");
  EXPECT_EQ(form->L_MODEL->Caption(), "model");
  EXPECT_EQ(form->L_VERSION->Caption(), "version");
  EXPECT_TRUE(boxes.empty());
}

// Exactly one dialog is opened, starting in the process's current directory, with the filter and
// default extension compared verbatim.
TEST_F(LoadFixture, DialogStartsInTheWorkingDirectory) {
  const std::string cwd = std::filesystem::current_path().string();
  Load(std::nullopt);
  ASSERT_EQ(dialog_initial_dirs.size(), 1u);
  EXPECT_EQ(dialog_initial_dirs[0], cwd);
  EXPECT_EQ(form->OpenDialog1->Filter, "S19 files (*s19)|*.s19|HEX files (*hex)|*.hex");
  EXPECT_EQ(form->OpenDialog1->DefaultExt, "UPS");
}

// The format follows the file's own name, whichever of ".HEX" and ".S19" comes last in it,
// in any case; folder names decide nothing. The file itself is opened by the path as chosen.
TEST(FormatOfPath, TheFilesOwnNameDecides) {
  // The empty path and a path ending in '/' have no name of their own, so both expect kNone.
  const struct {
    const char* path;
    FirmwareFormat format;
  } rows[] = {
      {"fw.hex", FirmwareFormat::kIntelHex},
      {"/data/FW.HEX", FirmwareFormat::kIntelHex},
      {"Firmware.s19", FirmwareFormat::kSRecord},
      {"Release.Hexa/fw.s19", FirmwareFormat::kSRecord},  // a folder's ".Hex" is no format
      {"/srv/DATA.HEX/FW.S19", FirmwareFormat::kSRecord},
      {"a.s19/b.hex", FirmwareFormat::kIntelHex},
      {"v2.hex.s19", FirmwareFormat::kSRecord},  // the last one in the name
      {"v2.S19.Hex", FirmwareFormat::kIntelHex},
      {"old.s19.bak", FirmwareFormat::kSRecord},  // as before: anywhere in the name
      {"FW.HEX.BAK", FirmwareFormat::kIntelHex},
      {"fw.hexa", FirmwareFormat::kIntelHex},
      {"FW.HEX/firmware", FirmwareFormat::kNone},  // only a folder names one
      {"Release.Hexa/fw.srec", FirmwareFormat::kNone},
      {"FW.S19/", FirmwareFormat::kNone},
      {"FW.UPS", FirmwareFormat::kNone},
      {"FW.S28", FirmwareFormat::kNone},
      {"", FirmwareFormat::kNone},
  };
  // FirmwareFormatOfPath is a free function, so these rows need no fixture and no file on disk.
  for (const auto& row : rows) {
    EXPECT_EQ(FirmwareFormatOfPath(row.path), row.format) << row.path;
  }
}

// The same records are loaded under each name; a name whose format does not match its contents
// neither loads nor lists.
TEST_F(LoadFixture, ChoosesFormatByTheFilesOwnName) {
  const std::string intel = Lines({IntelRecord(0, 0x0010, {0x41}), IntelRecord(1, 0, {})});
  const std::string srec = Lines({SRecord('1', 0x0010, {0x41}), SRecord('9', 0, {})});
  const struct {
    std::string file;
    std::string content;
    bool loaded;
    bool listed;
  } rows[] = {
      {"Release.Hexa/fw.s19", srec, true, true},  // read as S-records
      {"DATA.HEX/FW.S19", srec, true, true},
      {"DATA.HEX/FW.S19", intel, false, false},  // ... so Intel HEX lines are no records
      {"v2.hex.s19", srec, true, true},
      {"fw.hex", intel, true, true},
      {"Firmware.s19", srec, true, true},
      {"old.s19.bak", srec, true, true},
      {"FW.UPS", intel, false, false},
      {"FW.S28", srec, false, false},
      {"FW.HEX/firmware", intel, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    // Each row is seeded with a stale caption and sum, so a refused row shows that the load resets
    // them to "" and 0.
    form->L_CHECKSUM->SetCaption("earlier");
    form->FileSum = 0x1234;
    // Rows reuse paths such as DATA.HEX/FW.S19 with other contents, so the folder is cleared and
    // every file written fresh.
    std::filesystem::remove_all(folder_);
    LoadFile(row.file, row.content);
    EXPECT_EQ(form->FileLoaded, row.loaded);
    EXPECT_EQ(form->ED_FILENAME->Text(), (folder_ / row.file).string());
    EXPECT_EQ(Listing(),
              row.listed ? std::vector<std::string>{"0010 41 "} : std::vector<std::string>{});
    // Only refused rows check the sum; loaded rows' sums depend on their contents and are covered
    // by the table above.
    if (!row.loaded) {
      EXPECT_EQ(form->FileSum, 0u);
      EXPECT_EQ(form->L_CHECKSUM->Caption(), "");
    }
  }
  // Only the file that its name says nothing of refuses with a box: the one that holds no
  // record of the format its name says.
  EXPECT_EQ(boxes, (std::vector<RecordedBox>{
                       {"Load",
                        "The file holds no S-record (a line beginning with S0 to S9), the format "
                        "its name says (.S19); it holds Intel HEX records, which a name with .HEX "
                        "loads. The file was not loaded."}}));
}

// A path that cannot be read shows an empty name, listing and sum in every row.
TEST_F(LoadFixture, FileThatCannotBeOpenedLoadsNothing) {
  // A missing file shows no box; a folder says what it is.
  const struct {
    std::string file;
    int32_t addr_bytes;
    std::vector<RecordedBox> boxes;
  } rows[] = {
      {"GONE.HEX", 2, {}},
      {"GONE.S19", 3, {}},
      {"FOLDER.HEX",
       2,
       {{"Load", "The chosen path is a folder, not a regular file. The file was not loaded."}}},
  };
  // FOLDER.HEX is made a directory so that opening it fails in a different way from a missing
  // file.
  std::filesystem::create_directories(folder_ / "FOLDER.HEX");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    boxes.clear();
    // Seeding AddrBytes with 3 shows the width rule: a .HEX name sets 2 even when nothing is
    // opened, while GONE.S19 leaves the seeded 3.
    form->AddrBytes = 3;
    form->FileSum = 0x1234;
    form->L_CHECKSUM->SetCaption("earlier");
    Load((folder_ / row.file).string());
    EXPECT_FALSE(form->FileLoaded);
    EXPECT_TRUE(Listing().empty());
    EXPECT_EQ(form->ED_FILENAME->Text(), (folder_ / row.file).string());
    EXPECT_EQ(form->FileSum, 0u);
    EXPECT_EQ(form->L_CHECKSUM->Caption(), "");
    EXPECT_EQ(form->AddrBytes, row.addr_bytes);
    EXPECT_EQ(boxes, row.boxes);
  }
}

// --- The identification at 0x4000 (or 0x8000): file identification, model, version.

const Bytes kId = {0xDE, 0xAD, 0xBE, 0xEF};
const std::string kNoId = "00000000";  // the FileID of a file without identification
// Both texts are exactly 16 characters, the span each capture fills, so the NUL checks at index 16
// depend on these lengths.
const std::string kModel = "UPS-3000 TOWER  ";
const std::string kVersion = "FW 3.72 (C)2026 ";

// Helpers that seed a stale identity and check the stored identity against the shown captions.
class CaptureTest : public ReaderFixture {
 protected:
  // Renders the four FileID bytes as hex pairs through Hex2, so DE AD BE EF gives "DEADBEEF" and
  // four zero bytes give kNoId.
  std::string Id() const {
    std::string id;
    for (const uint8_t b : form->FileInfo.FileID) id += Hex2(b);
    return id;
  }
  // Fills every identity field and both captions with other values, so each check shows that the
  // load overwrote or cleared them.
  void SetEarlier() {
    std::memcpy(form->FileInfo.FileID, "\x01\x02\x03\x04", 4);
    std::strcpy(form->FileInfo.ModelText, "old model");
    std::strcpy(form->FileInfo.VersionText, "old version");
    form->L_MODEL->SetCaption("old model");
    form->L_VERSION->SetCaption("old version");
  }
  // Checks the stored texts and the captions together, so a load that updates one but not the
  // other fails.
  void ExpectIdentity(const std::string& id, const std::string& model, const std::string& version) {
    EXPECT_EQ(Id(), id);
    EXPECT_EQ(std::string(form->FileInfo.ModelText), model);
    EXPECT_EQ(std::string(form->FileInfo.VersionText), version);
    EXPECT_EQ(form->L_MODEL->Caption(), model);
    EXPECT_EQ(form->L_VERSION->Caption(), version);
  }
};

// The block at 0x4000 supplies id, model and version; the later block at 0x8000 must change none
// of them, so capture ends once all three are taken.
TEST_F(CaptureTest, TakesIdModelVersionThenStops) {
  SetEarlier();
  LoadFile("FW.HEX", Lines({
                         IntelRecord(0, 0x4000, Concat(kId, Bytes(12, 0xFF))),
                         IntelRecord(0, 0x4010, TextBytes(kModel)),
                         IntelRecord(0, 0x4020, TextBytes(kVersion)),
                         IntelRecord(0, 0x8000, Concat({9, 9, 9, 9}, Bytes(28, 0x41))),
                         IntelRecord(0, 0x8010, TextBytes("ANOTHER MODEL   ")),
                         IntelRecord(1, 0, {}),
                     }));
  EXPECT_TRUE(form->FileLoaded);
  ExpectIdentity("DEADBEEF", kModel, kVersion);
  // The 16-character texts fill indices 0 to 15, and a terminator must follow at 16.
  EXPECT_EQ(form->FileInfo.ModelText[16], '\0');
  EXPECT_EQ(form->FileInfo.VersionText[16], '\0');
}

// With 3-byte S2 addresses the block at 0x8000 is captured too: the id comes from the first
// 32-byte record, and one 32-byte record at 0x8010 fills both text slots.
TEST_F(CaptureTest, SRecordsAtTheSecondBlockAndWiderAddresses) {
  SetEarlier();
  LoadFile("FW.S19", Lines({SRecord('2', 0x008000, Concat(kId, Bytes(28, 0x20))),
                            SRecord('2', 0x008010, Concat(TextBytes(kModel), TextBytes(kVersion))),
                            SRecord('8', 0, {})}));
  ExpectIdentity("DEADBEEF", kModel, kVersion);
}

// A record at 0x4000 gives the id from its first four bytes and the model only if it reaches 32
// bytes; even 48 bytes give no version. One at 0x4010 yields model and version, and capture then
// still takes the 0x8000 id. One at 0x4020 gives the version and ends capture. Records starting at
// 0x3FF0, 0x4001 or 0x8030 take nothing.
TEST_F(CaptureTest, BoundsAreStrictAndSpansTakeWholeRecords) {
  const struct {
    const char* name;
    std::vector<std::string> records;
    std::string id, model, version;
  } rows[] = {
      {"16 bytes at 0x4000 reach exactly to the model text",
       {IntelRecord(0, 0x4000, Concat(kId, Bytes(12, 0x41)))},
       "DEADBEEF",
       "",
       ""},
      {"32 bytes at 0x4000 carry the model text",
       {IntelRecord(0, 0x4000, Concat(Concat(kId, Bytes(12, 0x41)), TextBytes(kModel)))},
       "DEADBEEF",
       kModel,
       ""},
      {"48 bytes at 0x4000 give no version text",
       {IntelRecord(
           0, 0x4000,
           Concat(Concat(Concat(kId, Bytes(12, 0x41)), TextBytes(kModel)), TextBytes(kVersion)))},
       "DEADBEEF",
       kModel,
       ""},
      {"32 bytes at 0x4010 carry model and version; the capture goes on",
       {IntelRecord(0, 0x4010, Concat(TextBytes(kModel), TextBytes(kVersion))),
        IntelRecord(0, 0x8000, Concat({7, 7, 7, 7}, Bytes(12, 0)))},
       "07070707",
       kModel,
       kVersion},
      {"a record at 0x4020 ends the capture",
       {IntelRecord(0, 0x4020, TextBytes(kVersion)),
        IntelRecord(0, 0x8000, Concat({7, 7, 7, 7}, Bytes(12, 0)))},
       kNoId,
       "",
       kVersion},
      {"other addresses take nothing",
       {IntelRecord(0, 0x3FF0, Bytes(32, 0x41)), IntelRecord(0, 0x4001, Bytes(32, 0x41)),
        IntelRecord(0, 0x8030, Bytes(16, 0x41))},
       kNoId,
       "",
       ""},
  };
  // Every row starts from the same stale identity.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetEarlier();
    LoadFile("FW.HEX", Lines(row.records));
    EXPECT_TRUE(form->FileLoaded);
    ExpectIdentity(row.id, row.model, row.version);
  }
}

// One unprintable byte at the first, middle or last position blanks the whole model, while the
// version in the same record is still taken.
TEST_F(CaptureTest, TextWithAnyUnprintableByteIsShownEmpty) {
  for (const uint8_t bad : {0x00, 0x1F, 0x7F, 0x80, 0xC4, 0xFF}) {
    for (const size_t at : {size_t{0}, size_t{7}, size_t{15}}) {
      SCOPED_TRACE(testing::Message() << "byte " << int(bad) << " at " << at);
      SetEarlier();
      Bytes model = TextBytes(kModel);
      model[at] = bad;
      LoadFile("FW.HEX", Lines({IntelRecord(0, 0x4010, Concat(model, TextBytes(kVersion)))}));
      ExpectIdentity(kNoId, "", kVersion);
      EXPECT_EQ(form->FileInfo.ModelText[16], '\0');
    }
  }
  SetEarlier();  // blank and tilde are the ends of the printable range
  // Fifteen printable characters bounded by blank and tilde are kept exactly as written.
  LoadFile("FW.HEX", Lines({IntelRecord(0, 0x4010, TextBytes(" ~~~~~~~~~~~~~~ "))}));
  ExpectIdentity(kNoId, " ~~~~~~~~~~~~~~ ", "");
}

// Every load starts from an empty identity: after a file with an identification block, a
// file without one (loaded, failing a sum, refused, missing or of no format) keeps nothing of
// it, so that the negotiation never sends the earlier file's FileID for it.
TEST_F(CaptureTest, SecondFileKeepsNothingOfTheFirstFilesIdentity) {
  // A file that fills id, model and version, loaded before each row.
  const std::string first =
      Lines({IntelRecord(0, 0x4000, Concat(kId, Bytes(12, 0xFF))),
             IntelRecord(0, 0x4010, TextBytes(kModel)), IntelRecord(0, 0x4020, TextBytes(kVersion)),
             IntelRecord(1, 0, {})});
  // The rows cover a loaded S-record file, a loaded HEX file, a failing checksum, an overlong
  // line, a missing file and a name of no format.
  const struct {
    std::string file;
    std::optional<std::string> content;  // none: the file does not exist
    bool loaded;
    std::string checksum;
  } rows[] = {
      {"SECOND.S19", Lines({SRecord('1', 0x1000, {0x41}), SRecord('9', 0, {})}), true, "0x58"},
      {"SECOND.HEX", Lines({IntelRecord(0, 0x5000, {0x41}), IntelRecord(1, 0, {})}), true, "0x93"},
      {"BADSUM.HEX", Lines({IntelRecord(0, 0x5000, {0x41}, 1)}), false, "0x92"},
      {"LONG.HEX", ":" + std::string(300, '0') + "\n", false, ""},
      {"GONE.HEX", std::nullopt, false, ""},
      {"SECOND.UPS", Lines({IntelRecord(0, 0x5000, {0x41})}), false, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    // Reloading the first file every row means each row starts from the full identity.
    LoadFile("FIRST.HEX", first);
    ASSERT_TRUE(form->FileLoaded);
    ExpectIdentity("DEADBEEF", kModel, kVersion);
    // Without contents the file is never written, so Load is called on the path directly.
    if (row.content) {
      LoadFile(row.file, *row.content);
    } else {
      Load((folder_ / row.file).string());
    }
    EXPECT_EQ(form->FileLoaded, row.loaded);
    // Whatever the outcome, the identity is empty. Only the caption differs: BADSUM.HEX and
    // SECOND.HEX differ only in IntelRecord's last argument and expect 0x92 against 0x93.
    ExpectIdentity(kNoId, "", "");
    EXPECT_EQ(form->L_CHECKSUM->Caption(), row.checksum);
  }
}

// The model record fails its checksum, so the load fails with the checksum box, yet its model text
// is still captured.
TEST_F(CaptureTest, RecordFailingItsChecksumMayStillHaveSetText) {
  SetEarlier();
  LoadFile("FW.HEX", Lines({IntelRecord(0, 0x4010, TextBytes(kModel), 1), IntelRecord(1, 0, {})}));
  EXPECT_FALSE(form->FileLoaded);
  EXPECT_EQ(boxes, std::vector<RecordedBox>{kChecksumBox});
  // No record lies at 0x4000, so the id stays kNoId.
  ExpectIdentity(kNoId, kModel, "");
}

}  // namespace
