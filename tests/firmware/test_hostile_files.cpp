// Hostile firmware files through "&Browse...": each one ends in a defined outcome, either
// loaded as the file format says, or refused (a message box, or for a file that cannot be
// opened no box and nothing loaded), never a crash, a hang or a partial listing reported as
// loaded.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "firmware/FileReader.h"
#include "test_file_reader_fixture.h"

namespace {

using namespace firmware_files;

enum class Ending {
  kLoaded,       // FileLoaded, no box
  kChecksumBox,  // "Check sum error in the file.!"; the lines up to the bad record stay
  kRefusedBox,   // a "Load" box with `box`; nothing listed
  kNotRead,      // no box; nothing listed
};

struct HostileCase {
  const char* name;
  std::string file_name;
  std::string content;
  Ending ending;
  std::vector<std::string> listing;  // what the listing shows afterwards
  std::string box;                   // the refusal's text (kRefusedBox)
};

// Every byte value in turn, 16 times: its line feeds make lines of 255 characters and more.
std::string EveryByteValue() {
  std::string bytes;
  for (int round = 0; round < 16; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  }
  return bytes;
}

const std::string kGood = SRecord('1', 0x0010, {0x41, 0x42, 0x43});
const std::string kGoodLine = "0010 41 42 43 ";
const std::string kEnd = SRecord('9', 0x0000, {});

std::vector<HostileCase> Cases() {
  std::string non_hex = SRecord('1', 0x0010, {0x41, 0x00, 0x43});
  non_hex.replace(10, 2, "GG");  // the sum counts the characters as 0, as the reader does
  std::string non_hex_bad_sum = kGood;
  non_hex_bad_sum.replace(10, 2, "ZZ");
  std::string lower = SRecord('1', 0x00AB, {0xCD, 0xEF});
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  lower[0] = 'S';
  const std::string long_count = "S1200010414243";  // the count says 0x20 bytes follow
  return {
      {"bad checksum",
       "sum.s19",
       Lines({kGood, SRecord('1', 0x0020, {0x44}, 1), kEnd}),
       Ending::kChecksumBox,
       {kGoodLine, "0020 44 "},
       ""},
      {"short line",
       "short.hex",
       Lines({":03001000414243"}),
       Ending::kRefusedBox,
       {},
       "Line 1: the record is shorter than its length field says. The file was not loaded."},
      {"count larger than the line",
       "count.s19",
       Lines({kGood, long_count, kEnd}),
       Ending::kRefusedBox,
       {},
       "Line 2: the record is shorter than its length field says. The file was not loaded."},
      {"more than 64 data bytes",
       "long.hex",
       Lines({IntelRecord(0, 0x4000, Counting(65))}),
       Ending::kRefusedBox,
       {},
       "Line 1: the record carries more than 64 data bytes. The file was not loaded."},
      {"non-hexadecimal characters with a matching sum",
       "nonhex.s19",
       Lines({non_hex, kEnd}),
       Ending::kLoaded,
       {"0010 41 GG 43 "},
       ""},
      {"non-hexadecimal characters",
       "nonhex-sum.s19",
       Lines({non_hex_bad_sum, kEnd}),
       Ending::kChecksumBox,
       {"0010 41 ZZ 43 "},
       ""},
      {"lower case", "lower.s19", Lines({lower}), Ending::kLoaded, {"00ab cd ef "}, ""},
      {"CR LF",
       "crlf.hex",
       IntelRecord(0, 0x0010, {0x41, 0x42}) + "\r\n" + IntelRecord(1, 0, {}) + "\r\n",
       Ending::kLoaded,
       {"0010 41 42 "},
       ""},
      {"blank lines",
       "blank.s19",
       "\n\n" + kGood + "\n\n\n" + kEnd + "\n\n",
       Ending::kLoaded,
       {kGoodLine},
       ""},
      {"no end-of-file record",
       "noend.hex",
       Lines({IntelRecord(0, 0x0010, {0x41})}),
       Ending::kLoaded,
       {"0010 41 "},
       ""},
      {"no final newline", "nonl.s19", kEnd + "\n" + kGood, Ending::kLoaded, {kGoodLine}, ""},
      // Nothing to program: it must not "load" as an empty listing that an upgrade would
      // erase the UPS for.
      {"an empty file",
       "empty.s19",
       "",
       Ending::kRefusedBox,
       {},
       "The file holds no S-record (a line beginning with S0 to S9), the format its name says "
       "(.S19). The file was not loaded."},
      {"a binary file",
       "binary.hex",
       EveryByteValue(),
       Ending::kRefusedBox,
       {},
       "Line 2: the line is longer than 255 characters. The file was not loaded."},
      {"a path with non-ASCII characters",
       "f\u00efrmw\u00e4re \u03a9/\u00fcps \u00e9.s19",
       Lines({kGood, kEnd}),
       Ending::kLoaded,
       {kGoodLine},
       ""},
      {"a path longer than 259 characters",
       std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(60, 'c') + ".s19",
       Lines({kGood, kEnd}),
       Ending::kLoaded,
       {kGoodLine},
       ""},
  };
}

class HostileFiles : public ReaderFixture {
 protected:
  // The outcome every case shares: the window's state after the load.
  void ExpectEnding(Ending ending, const std::vector<std::string>& listing,
                    const std::string& box) {
    EXPECT_EQ(Listing(), listing);
    EXPECT_EQ(form->FileLoaded, ending == Ending::kLoaded);
    switch (ending) {
      case Ending::kLoaded:
      case Ending::kNotRead:
        EXPECT_TRUE(boxes.empty());
        break;
      case Ending::kChecksumBox:
        EXPECT_EQ(boxes,
                  (std::vector<RecordedBox>{{"Check Sum", "Check sum error in the file.!"}}));
        break;
      case Ending::kRefusedBox:
        EXPECT_EQ(boxes, (std::vector<RecordedBox>{{"Load", box}}));
        break;
    }
  }
};

TEST_F(HostileFiles, EachEndsInItsOutcome) {
  for (const HostileCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const std::string path = Write(c.file_name, c.content);
    if (c.name == std::string("a path longer than 259 characters")) {
      ASSERT_GT(path.size(), 259u);
    }
    Load(path);
    EXPECT_EQ(form->ED_FILENAME->Text(), path);
    ExpectEnding(c.ending, c.listing, c.box);
  }
}

// Files at the size bound, and beyond it. A file larger than any firmware's text is refused
// before anything is read or reserved, also a sparse one of 16 GiB; one just below the bound
// is read through in blocks, never held whole: without line feeds it is refused at once, and
// comment lines with a record at the very end load that record.
TEST_F(HostileFiles, FilesAtTheSizeBound) {
  const std::string too_large_box =
      "bytes long; a firmware file has at most 67108864 bytes (64 MiB). The file was not loaded.";
  const struct {
    const char* name;
    uint64_t sparse_size;  // a file of this size without content (0: written below)
    std::string chunk;     // repeated up to just below the bound
    std::string tail;
    Ending ending;
    std::vector<std::string> listing;
    std::string box;
  } cases[] = {
      {"16 GiB, sparse",
       uint64_t{16} << 30,
       "",
       "",
       Ending::kRefusedBox,
       {},
       "The file is 17179869184 " + too_large_box},
      {"one byte beyond the bound",
       kMaxFirmwareFileBytes + 1,
       "",
       "",
       Ending::kRefusedBox,
       {},
       "The file is 67108865 " + too_large_box},
      {"one line",
       0,
       std::string(64 * 1024, 'S'),
       "",
       Ending::kRefusedBox,
       {},
       "Line 1: the line is longer than 255 characters. The file was not loaded."},
      {"comment lines and a record",
       0,
       std::string(62, '#') + "\n",
       Lines({kGood, kEnd}),
       Ending::kLoaded,
       {kGoodLine},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const std::string path = (folder_ / "big.s19").string();
    if (c.sparse_size != 0) {
      std::ofstream(path, std::ios::binary).close();
      std::filesystem::resize_file(path, c.sparse_size);
    } else {
      std::ofstream out(path, std::ios::binary);
      std::string block;
      while (block.size() < (1u << 20)) block += c.chunk;
      const uint64_t size = kMaxFirmwareFileBytes - (2u << 20);
      for (uint64_t written = 0; written < size; written += block.size()) out << block;
      out << c.tail;
    }
    Load(path);
    ExpectEnding(c.ending, c.listing, c.box);
    std::filesystem::remove(path);
  }
}

// What is not a regular file is refused with a box that says what it is, before it is
// opened for reading: a FIFO would hold the program for ever (or feed it without end), a
// device is no firmware file.
TEST_F(HostileFiles, PathsThatAreNoRegularFileAreRefusedWithABox) {
  const auto box = [](const std::string& what) {
    return "The chosen path is " + what + ", not a regular file. The file was not loaded.";
  };
  const std::filesystem::path folder = folder_ / "firmware.s19";
  std::filesystem::create_directories(folder);
  const std::string fifo = (folder_ / "fifo.s19").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = (folder_ / "null.s19").string();
  std::filesystem::create_symlink("/dev/null", device);
  const std::string socket_path = (folder_ / "socket.s19").string();
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    std::string path;
    std::string box;
  } cases[] = {
      {folder.string(), box("a folder")},
      {fifo, box("a named pipe (FIFO)")},
      {device, box("a character device")},
      {socket_path, box("a socket")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.clear();
    Load(c.path);
    EXPECT_EQ(form->ED_FILENAME->Text(), c.path);
    ExpectEnding(Ending::kRefusedBox, {}, c.box);
  }
  ::close(sock);
}

TEST_F(HostileFiles, AFileWithoutReadPermissionIsNotRead) {
  const std::string path = Write("secret.s19", Lines({kGood, kEnd}));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // The superuser reads any file: the load then runs as an ordinary user.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    std::filesystem::permissions(folder_, std::filesystem::perms::all);
    if (::seteuid(65534) != 0) GTEST_SKIP() << "running as root and cannot act as nobody";
  }
  const bool readable = ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  Load(path);
  if (as_root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  if (readable) {
    GTEST_SKIP() << "the file is readable whatever its permissions say here";
  }
  ExpectEnding(Ending::kNotRead, {}, "");
}

}  // namespace
