/*
 * Returns the dialog's path unchanged unless Qt showed a byte as U+FFFD; then it lists the folder
 * and takes the one entry that decodes to the shown name.
 */
#include "views/qt/ChosenFilePath.h"

#include <dirent.h>

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>

#include "views/qt/TextConversion.h"

std::string ChosenFilePath(const QString& chosen) {
  const std::string shown = FromQString(chosen);
  if (!chosen.contains(QChar(QChar::ReplacementCharacter))) return shown;
  const QFileInfo info(chosen);
  const std::string folder = FromQString(info.path());
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(folder.c_str()), &closedir);
  // A folder that cannot be opened, such as one whose own name holds U+FFFD, leaves the path as
  // shown.
  if (!entries) return shown;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(entries.get())) {
    if (QFile::decodeName(entry->d_name) != info.fileName()) continue;
    if (found) return shown;  // several names look alike: none is taken for another
    found = folder + "/" + entry->d_name;
  }
  return found.value_or(shown);
}
