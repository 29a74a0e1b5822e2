/*
 * Turns one firmware file into a TListingLoad, with no window involved. LoadListing reads the file
 * through ReadFirmwareFile into the caller's listing and turns an allocation failure into
 * kOutOfMemory. For any outcome that leaves no usable listing, it empties the listing and builds
 * the refusal box text. RefusalText picks that text by outcome, and NoRecordText and KindText fill
 * in its variable parts. The caption helpers cut the identification fields at their terminator, so
 * the same load serves the window and any caller with a line store.
 */
#include "shell/ListingLoad.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Returns the phrase that fills the kNotRegularFile box; kRegular and kOther fall out of the
// switch to the generic phrase below.
const char* KindText(FileKind kind) {
  switch (kind) {
    case FileKind::kFolder:
      return "a folder";
    case FileKind::kFifo:
      return "a named pipe (FIFO)";
    case FileKind::kCharacterDevice:
      return "a character device";
    case FileKind::kBlockDevice:
      return "a block device";
    case FileKind::kSocket:
      return "a socket";
    case FileKind::kRegular:
    case FileKind::kOther:
      break;
  }
  return "of an unknown kind";
}

// Why a file read as `format` holds none of it.
std::string NoRecordText(const FirmwareReadResult& result, FirmwareFormat format) {
  // Any format other than kIntelHex gets the S-record wording, both in the main text and in the
  // hint.
  const bool hex = format == FirmwareFormat::kIntelHex;
  std::string text = hex ? "The file holds no Intel HEX record (a line beginning with \":\"), "
                           "the format its name says (.HEX)"
                         : "The file holds no S-record (a line beginning with S0 to S9), the "
                           "format its name says (.S19)";
  // Adds a pointer to the other extension; for example, a file named .HEX that holds S-records
  // gets "; it holds S-records, which a name with .S19 loads".
  if (result.other_format_records) {
    text += hex ? "; it holds S-records, which a name with .S19 loads"
                : "; it holds Intel HEX records, which a name with .HEX loads";
  }
  return text + ". The file was not loaded.";
}

// The box that refuses a file the listing cannot hold; empty for outcomes that show none.
std::string RefusalText(const FirmwareReadResult& result, FirmwareFormat format) {
  const std::string line = "Line " + std::to_string(result.line) + ": ";
  switch (result.outcome) {
    case ReadOutcome::kLineTooLong:
      return line + "the line is longer than " + std::to_string(kMaxFileLineChars) +
             " characters. The file was not loaded.";
    case ReadOutcome::kLineTooShort:
      return line + "the record is shorter than its length field says. The file was not loaded.";
    case ReadOutcome::kTooManyDataBytes:
      return line + "the record carries more than " + std::to_string(kMaxRecordDataBytes) +
             " data bytes. The file was not loaded.";
    case ReadOutcome::kMixedAddressWidths:
      return line +
             "the file mixes S-records of different address widths. The file was not loaded.";
    case ReadOutcome::kExtendedAddress:
      return line +
             "addresses beyond 64 KiB (extended address record) are not supported. The file was "
             "not loaded.";
    case ReadOutcome::kUnknownRecordType:
      return line + "unknown record type. The file was not loaded.";
    // The 128-byte buffer holds the fixed text and the longest kind phrase; snprintf would cut a
    // longer text rather than run past the buffer.
    case ReadOutcome::kNotRegularFile: {
      char text[128];
      std::snprintf(text, sizeof text,
                    "The chosen path is %s, not a regular file. The file was not loaded.",
                    KindText(result.kind));
      return text;
    }
    case ReadOutcome::kTooLarge: {
      char text[160];
      // The shift by 20 gives whole MiB, rounded down; for example, a limit of 3 MiB plus one byte
      // would show as 3.
      std::snprintf(text, sizeof text,
                    "The file is %llu bytes long; a firmware file has at most %llu bytes (%llu "
                    "MiB). The file was not loaded.",
                    static_cast<unsigned long long>(result.file_bytes),
                    static_cast<unsigned long long>(kMaxFirmwareFileBytes),
                    static_cast<unsigned long long>(kMaxFirmwareFileBytes >> 20));
      return text;
    }
    case ReadOutcome::kNoRecord:
      return NoRecordText(result, format);
    case ReadOutcome::kOutOfMemory:
      return "There is not enough memory to load the file. The file was not loaded.";
    // These outcomes get no text here. LoadListing never asks for one for kLoaded or
    // kChecksumError, and kCannotOpen shows no box at all.
    case ReadOutcome::kLoaded:
    case ReadOutcome::kCannotOpen:
    case ReadOutcome::kChecksumError:
      break;
  }
  return {};
}

// A text of the identification: up to its terminator, never past its field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its end without a zero byte still gives at most N
  // characters.
  return std::string(field, strnlen(field, N));
}

}  // namespace

// Without model_taken the caption is empty, whatever bytes the field holds.
std::string TListingLoad::ModelCaption() const {
  return result.model_taken ? FieldText(identity.ModelText) : std::string();
}

std::string TListingLoad::VersionCaption() const {
  return result.version_taken ? FieldText(identity.VersionText) : std::string();
}

TListingLoad LoadListing(const std::string& path, FirmwareFormat format, TLineStore& listing,
                         const FileBytes& bytes) {
  TListingLoad load;
  try {
    // The reader fills load.identity in place as it goes and passes each chunk of the file's bytes
    // to `bytes`.
    load.result = ReadFirmwareFile(path, format, listing, load.identity, bytes);
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had ends the load, never the program.
    load.result = FirmwareReadResult{};
    // The whole result is reset so that no field of the failed read, such as a line number or an
    // address width, stays behind beside kOutOfMemory.
    load.result.outcome = ReadOutcome::kOutOfMemory;
  }
  // A checksum error keeps the listing, read up to the bad record, and gets its own caption and
  // text instead of a refusal.
  if (load.result.outcome == ReadOutcome::kChecksumError) {
    load.box_caption = "Check Sum";
    load.box_text = "Check sum error in the file.!";
  } else if (!load.Listed()) {
    // Nothing of a file that cannot be read or cannot be listed stays: the window looks as
    // after a file that could not be opened.
    listing.Clear();
    // ShrinkToFit after Clear gives back the memory a large refused file took, not only its lines.
    listing.ShrinkToFit();
    load.box_text = RefusalText(load.result, format);
    // The caption is set only with a text, so kCannotOpen leaves both empty and the window shows
    // no box.
    if (!load.box_text.empty()) load.box_caption = "Load";
  }
  return load;
}

std::string FileSumCaption(uint32_t file_sum) {
  // Sixteen bytes hold "0x", up to eight hex digits of a 32-bit sum and the terminator; for
  // example, 6699 gives "0x1A2B".
  char caption[16];
  std::snprintf(caption, sizeof caption, "0x%X", static_cast<unsigned>(file_sum));
  return caption;
}
