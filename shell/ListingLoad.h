// What "&Browse..." makes of one firmware file, apart from the window: the listing, the
// identification and the file sum, or the box that refuses the file. The window applies it to
// its controls; upsfw-cli show prints it without making any window.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/FileReader.h"
#include "platform/LineStore.h"

struct TListingLoad {
  // What the reading came to; kOutOfMemory when the listing could not be had.
  FirmwareReadResult result;
  // The identification the file carries where `result` says it was taken; zero elsewhere.
  FirmwareIdentity identity{};
  // The box the window shows for this file (both empty when it shows none: the file loaded,
  // or it could not be opened at all).
  std::string box_caption;
  std::string box_text;

  // The listing holds the file: read whole, or up to a record with a wrong sum.
  bool Listed() const {
    return result.outcome == ReadOutcome::kLoaded || result.outcome == ReadOutcome::kChecksumError;
  }
  // The texts of Model and Firmware Version ("" where the file carries none).
  std::string ModelCaption() const;
  std::string VersionCaption() const;
};

// Reads the file at `path`, in `format` (never kNone), into the empty `listing` as the window
// does. Nothing of a file that cannot be listed stays in `listing`. `bytes` (ReadFirmwareFile)
// is given the file's bytes as they are read.
TListingLoad LoadListing(const std::string& path, FirmwareFormat format, TLineStore& listing,
                         const FileBytes& bytes = {});

// The Checksum label's text of a file sum: "0x1A2B".
std::string FileSumCaption(uint32_t file_sum);
