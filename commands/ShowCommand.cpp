#include "commands/ShowCommand.h"

#include "commands/FileProblem.h"
#include "firmware/FileReader.h"
#include "platform/LineStore.h"
#include "shell/ListingLoad.h"

namespace {

void PrintListing(const TLineStore& lines, const TListingLoad& load, std::ostream& out) {
  for (int i = 0; i < lines.Count(); ++i) out << lines[i] << '\n';
  out << "Model: " << load.ModelCaption() << '\n'
      << "Firmware Version: " << load.VersionCaption() << '\n'
      << "Checksum: " << FileSumCaption(load.result.file_sum) << '\n';
}

}  // namespace

int ShowFirmwareFile(const std::string& path, std::ostream& out, std::ostream& err) {
  const std::string problem = FileProblem(path);
  if (!problem.empty()) {
    err << "upsfw-cli: cannot load " << path << ": " << problem << "\n";
    return 1;
  }
  TLineStore lines;
  const TListingLoad load = LoadListing(path, FirmwareFormatOfPath(path), lines);
  // A box is its caption and its text, as upsfw-cli prints every box of the window.
  if (!load.box_text.empty()) err << load.box_caption << ": " << load.box_text << "\n";
  if (load.result.outcome == ReadOutcome::kLoaded) {
    PrintListing(lines, load, out);
    return 0;
  }
  if (load.result.outcome == ReadOutcome::kChecksumError) {
    // The window shows the lines up to the failing record's, and what was taken so far.
    PrintListing(lines, load, out);
    err << "upsfw-cli: " << path << ": line " << load.result.line
        << ": the record's checksum is wrong; reading stopped there\n";
  } else if (load.box_text.empty()) {
    err << "upsfw-cli: " << path << " was not loaded\n";
  }
  return 1;
}
