// "&Browse...": choose a firmware file and read it into the listing.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "firmware/FileReader.h"
#include "platform/Paths.h"
#include "platform/Sha256.h"
#include "shell/ListingLoad.h"
#include "shell/Main.h"

void TTarvikUPSForm::BUT_LOADClick(TObject* /*Sender*/) {
  // The listing is what the run sends and reads back: it stays until the run has ended.
  if (RunHoldsControls()) return;
  OpenDialog1->InitialDir = platform::WorkingFolder();
  MM_HEX->Lines.Clear();
  MM_HEX->LinesChanged();
  ED_FILENAME->SetText("");
  FileSha256.clear();
  if (!OpenDialog1->Execute()) {
    FileLoaded = false;
    return;
  }
  FileSum = 0;
  FileLoaded = false;
  // Every file starts from an empty identity: a file without an identification block must
  // never go to the UPS with an earlier file's FileID, the UPS's only guard against the
  // firmware of another model, nor show that file's model, version or sum.
  FileInfo = TFileInfo{};
  L_MODEL->SetCaption("");
  L_VERSION->SetCaption("");
  L_CHECKSUM->SetCaption("");
  LoadOutcome = ReadOutcome::kCannotOpen;
  LoadStopLine = 0;
  const std::string path = OpenDialog1->FileName;
  ED_FILENAME->SetText(path);
  const FirmwareFormat format = FirmwareFormatOfPath(path);
  if (format == FirmwareFormat::kNone) return;
  if (format == FirmwareFormat::kIntelHex) AddrBytes = 2;

  // The record of a run names the file by the sum of the bytes read here: the file may have
  // changed on disk by the time of "&Upgrade", the listing has not.
  platform::Sha256 sha256;
  const TListingLoad load = LoadListing(path, format, MM_HEX->Lines,
                                        [&sha256](std::string_view bytes) { sha256.Add(bytes); });
  MM_HEX->LinesChanged();
  LoadOutcome = load.result.outcome;
  LoadStopLine = load.result.line;
  if (!load.Listed()) {
    if (!load.box_text.empty()) MessageBox(this, load.box_text, load.box_caption);
    return;
  }

  if (load.result.addr_bytes) AddrBytes = *load.result.addr_bytes;
  std::memcpy(FileInfo.VersionText, load.identity.VersionText, sizeof load.identity.VersionText);
  std::memcpy(FileInfo.ModelText, load.identity.ModelText, sizeof load.identity.ModelText);
  std::memcpy(FileInfo.FileID, load.identity.FileID, sizeof load.identity.FileID);
  if (load.result.model_taken) L_MODEL->SetCaption(load.ModelCaption());
  if (load.result.version_taken) L_VERSION->SetCaption(load.VersionCaption());
  FileSum = load.result.file_sum;
  L_CHECKSUM->SetCaption(FileSumCaption(FileSum));
  if (!load.box_text.empty()) {
    // The file was read up to a record with a wrong sum: its lines and what was taken show.
    MessageBox(this, load.box_text, load.box_caption);
    return;
  }
  if (load.result.read_to_end) {
    const std::optional<platform::Sha256Digest> digest = sha256.Finish();
    if (digest) FileSha256 = platform::HexDigest(*digest);
  }
  FileLoaded = true;
}
