// The firmware file reader fed arbitrary text. The first byte picks the format (bit 0) and
// how the text reaches the reader (bits 1-3): 0 from memory; 1 as a regular file, which must
// read exactly as from memory; 2 a folder, 3 a FIFO, 4 a link to a device, all refused
// unread; 5 a sparse file beyond the size bound (by the text's first two bytes), refused
// unread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "firmware/FileReader.h"

namespace {

// A folder of this process with one path of each kind, made at the first use.
struct Paths {
  Paths() {
    char pattern[] = "/tmp/upsfw-fuzz-reader-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    file = folder + "/file.s19";
    sparse = folder + "/sparse.s19";
    dir = folder + "/dir.s19";
    fifo = folder + "/fifo.s19";
    device = folder + "/null.s19";
    if (mkdir(dir.c_str(), 0700) != 0 || mkfifo(fifo.c_str(), 0600) != 0 ||
        symlink("/dev/null", device.c_str()) != 0) {
      std::abort();
    }
  }
  ~Paths() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder, file, sparse, dir, fifo, device;
};

Paths& TestPaths() {
  static Paths paths;
  return paths;
}

// What the reader promises of any result read from `text`.
void CheckResult(const FirmwareReadResult& result, std::string_view text, const TLineStore& listing,
                 const FirmwareIdentity& identity) {
  size_t lines = 1;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  if (static_cast<size_t>(listing.Count()) > lines) std::abort();
  // Every error names its line; a text without a record of its format has none to name.
  const bool names_no_line =
      result.outcome == ReadOutcome::kLoaded || result.outcome == ReadOutcome::kNoRecord;
  if (!names_no_line && result.line <= 0) std::abort();
  if (result.outcome == ReadOutcome::kNoRecord && listing.Count() != 0) std::abort();
  if (result.line < 0 || static_cast<size_t>(result.line) > lines) std::abort();
  if (result.file_sum > 0xFFFF) std::abort();
  for (int i = 0; i < listing.Count(); ++i) {
    // Address characters (at most 8), a blank, then three characters per data byte.
    if (listing[i].size() > 8 + 1 + 3 * kMaxRecordDataBytes) std::abort();
  }
  for (const char* text_field : {identity.ModelText, identity.VersionText}) {
    if (std::string_view(text_field, sizeof identity.ModelText).find('\0') ==
        std::string_view::npos) {
      std::abort();
    }
  }
}

bool SameResult(const FirmwareReadResult& a, const FirmwareReadResult& b) {
  return a.outcome == b.outcome && a.line == b.line && a.file_sum == b.file_sum &&
         a.addr_bytes == b.addr_bytes && a.file_id_taken == b.file_id_taken &&
         a.model_taken == b.model_taken && a.version_taken == b.version_taken;
}

bool SameListing(const TLineStore& a, const TLineStore& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// A path that is refused before anything is read: nothing is listed.
void CheckRefused(const std::string& path, FirmwareFormat format, ReadOutcome outcome,
                  FileKind kind, uint64_t file_bytes) {
  TLineStore listing;
  FirmwareIdentity identity{};
  const FirmwareReadResult result = ReadFirmwareFile(path, format, listing, identity);
  if (result.outcome != outcome || result.kind != kind || result.file_bytes != file_bytes ||
      listing.Count() != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const FirmwareFormat format =
      (data[0] & 1) != 0 ? FirmwareFormat::kIntelHex : FirmwareFormat::kSRecord;
  const int how = (data[0] >> 1) & 7;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  TLineStore listing;
  FirmwareIdentity identity{};
  const FirmwareReadResult result = ReadFirmware(text, format, listing, identity);
  CheckResult(result, text, listing, identity);

  Paths& paths = TestPaths();
  switch (how) {
    case 1: {
      std::ofstream(paths.file, std::ios::binary | std::ios::trunc)
          .write(text.data(), static_cast<std::streamsize>(text.size()));
      TLineStore from_file;
      FirmwareIdentity file_identity{};
      const FirmwareReadResult read =
          ReadFirmwareFile(paths.file, format, from_file, file_identity);
      if (!SameResult(read, result) || !SameListing(from_file, listing) ||
          std::memcmp(&file_identity, &identity, sizeof identity) != 0) {
        std::abort();
      }
      // Given a receiver of its bytes, the reading is the same, and the receiver sees the
      // whole file, past an end-of-file record too.
      std::string seen;
      TLineStore seen_listing;
      FirmwareIdentity seen_identity{};
      const FirmwareReadResult seeing =
          ReadFirmwareFile(paths.file, format, seen_listing, seen_identity,
                           [&seen](std::string_view bytes) { seen.append(bytes); });
      if (!SameResult(seeing, result) || !SameListing(seen_listing, listing) ||
          (seeing.outcome == ReadOutcome::kLoaded && (!seeing.read_to_end || seen != text))) {
        std::abort();
      }
      break;
    }
    case 2:
      CheckRefused(paths.dir, format, ReadOutcome::kNotRegularFile, FileKind::kFolder, 0);
      break;
    case 3:
      CheckRefused(paths.fifo, format, ReadOutcome::kNotRegularFile, FileKind::kFifo, 0);
      break;
    case 4:
      CheckRefused(paths.device, format, ReadOutcome::kNotRegularFile, FileKind::kCharacterDevice,
                   0);
      break;
    case 5: {
      const uint64_t beyond = text.size() >= 2 ? (uint8_t(text[0]) << 8 | uint8_t(text[1])) : 0;
      const uint64_t bytes = kMaxFirmwareFileBytes + 1 + beyond;
      const int fd = open(paths.sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) std::abort();
      close(fd);
      CheckRefused(paths.sparse, format, ReadOutcome::kTooLarge, FileKind::kRegular, bytes);
      break;
    }
    default:
      break;
  }
  return 0;
}
