// Reading an Intel HEX or Motorola S-record file into the listing.
//
// The reader tests the checksum of every record and adds one listing line for every record
// that carries data bytes: the record's address characters as they stand in the file, a
// blank, and each data byte's two characters followed by a blank. On the way it adds up the
// file sum and captures the file identification, the model text and the version text that
// the firmware keeps at fixed addresses. It knows nothing of the window: BUT_LOADClick hands
// it the listing and the identification and applies the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "firmware/ListingAccess.h"
#include "platform/InputFile.h"
#include "platform/LineStore.h"

enum class FirmwareFormat { kNone, kIntelHex, kSRecord };

// The format the file's own name (the path after its last "/") names, compared in upper
// case: Intel HEX or S-records by whichever of ".HEX" and ".S19" occurs last in it ("fw.hex",
// "FW.S19", "old.s19.bak", "v2.hex.s19" for S-records), none when it holds neither. Folder
// names decide nothing.
FirmwareFormat FirmwareFormatOfPath(std::string_view path);

// The most data bytes one record may carry.
inline constexpr int kMaxRecordDataBytes = 64;
// The longest line, its end-of-line included (a CR before the LF is not counted).
inline constexpr size_t kMaxFileLineChars = 255;
// The largest firmware file read. A listing holds at most the largest target image (16 MiB);
// as text a data byte takes 3 characters in records of 16 bytes with 4-byte addresses and
// CR LF ("S315" + address + 32 + sum + CR LF: 48 characters), less in longer records. Four
// characters a byte leaves room for headers, comments and shorter records; a larger file
// (a sparse file, a disk image) is refused before anything is read or reserved.
inline constexpr uint64_t kMaxFirmwareFileBytes = 4 * uint64_t{kMaxImageBytes};

// What a path names when it is not a regular file.
using FileKind = platform::FileType;

enum class ReadOutcome {
  kLoaded,              // read to its end, or to the Intel HEX end-of-file record
  kCannotOpen,          // the file could not be opened or read
  kChecksumError,       // a record's checksum is wrong; reading stopped at it
  kLineTooLong,         // a line is longer than kMaxFileLineChars
  kLineTooShort,        // a record line ends before its count field says it does
  kTooManyDataBytes,    // a record carries more than kMaxRecordDataBytes data bytes
  kMixedAddressWidths,  // S-records of different address widths in one file
  kExtendedAddress,     // an Intel HEX extended address record with a non-zero base
  kUnknownRecordType,   // an Intel HEX record type other than 00 to 05
  kNotRegularFile,      // the path names a folder, FIFO, device or socket (`kind`)
  kTooLarge,            // the file is larger than kMaxFirmwareFileBytes (`file_bytes`)
  kNoRecord,            // no line is a record of the format read (`other_format_records`)
  kOutOfMemory,         // the listing could not be had (set by the caller that caught it)
};

// The identification the firmware stores at 0x4000 or 0x8000 (file identification, model
// text, version text). Texts are NUL-terminated, at most 16 characters.
struct FirmwareIdentity {
  char VersionText[20];
  char ModelText[20];
  uint8_t FileID[4];
};

struct FirmwareReadResult {
  ReadOutcome outcome = ReadOutcome::kLoaded;
  // The 1-based number of the line that stopped the reading by an error (0 when none did).
  int line = 0;
  // The sum of the records' 8-bit sums (checksum bytes not included), low 16 bits.
  uint32_t file_sum = 0;
  // For S-record files: the address width of the file's records (2, 3 or 4), or 0 when
  // only records without an address width (S0, S4, S5, S6) were read; none when no line
  // began with "S".
  std::optional<int32_t> addr_bytes;
  // What the path named and how long the file was (kNotRegularFile, kTooLarge).
  FileKind kind = FileKind::kRegular;
  uint64_t file_bytes = 0;
  // Which parts of the identification the reading wrote.
  bool file_id_taken = false;
  bool model_taken = false;
  bool version_taken = false;
  // Some line is a record of the other format (kNoRecord): the file's name says the wrong one.
  bool other_format_records = false;
  // ReadFirmwareFile read the file to its end: a FileBytes receiver was given every byte.
  bool read_to_end = false;
};

// Is given the bytes of a file in order, as ReadFirmwareFile reads them.
using FileBytes = std::function<void(std::string_view bytes)>;

// Reads the text of a firmware file. Lines are appended to `listing` (earlier lines are
// kept); the identification is updated in place where the file carries it. A text in which
// no line is a record of `format` (a line that begins with ":" for Intel HEX, with "S0" to
// "S9" for S-records) is refused (kNoRecord); lines that are no record are skipped otherwise.
FirmwareReadResult ReadFirmware(std::string_view text, FirmwareFormat format, TLineStore& listing,
                                FirmwareIdentity& identity);
// The same for the file at `path`, read in large blocks. Only a regular file of at most
// kMaxFirmwareFileBytes is read; it is opened without blocking, so that a FIFO or a device
// never holds the program. An allocation that fails throws std::bad_alloc (the listing may
// then hold part of the file). `bytes`, when given, is handed every block as it is read, and
// the file is then read to its end even where the reading of records ends before (the Intel
// HEX end-of-file record): it sees the very bytes that were listed, whatever the file holds
// later (read_to_end tells whether it saw all of them).
FirmwareReadResult ReadFirmwareFile(const std::string& path, FirmwareFormat format,
                                    TLineStore& listing, FirmwareIdentity& identity,
                                    const FileBytes& bytes = {});
