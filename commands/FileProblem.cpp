/*
 * Returns the first reason found against a firmware path. It checks in order that the file opens,
 * that it is a regular file and that its name gives a format, and returns "" when all three pass.
 */
#include "commands/FileProblem.h"

#include "firmware/FileReader.h"
#include "platform/InputFile.h"
#include "platform/SystemErrorText.h"

std::string FileProblem(const std::string& path) {
  platform::InputFile file(path);
  if (!file.IsOpen()) return platform::SystemErrorText(file.Error());
  // When the file's facts cannot be had, both type checks are skipped.
  const auto facts = file.Facts();
  if (facts && facts->type == platform::FileType::kFolder) return "it is a folder";
  if (facts && facts->type != platform::FileType::kRegular) {
    return facts->type == platform::FileType::kFifo     ? "not a regular file (a FIFO)"
           : facts->type == platform::FileType::kSocket ? "not a regular file (a socket)"
                                                        : "not a regular file (a device)";
  }
  // Only the name decides here; the file's contents are left to the load.
  if (FirmwareFormatOfPath(path) == FirmwareFormat::kNone) {
    return "its name says no firmware format: it must contain .S19 (S-records) or .HEX (Intel "
           "HEX)";
  }
  return {};
}
