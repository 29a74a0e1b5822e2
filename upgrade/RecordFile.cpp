/*
 * Locates the record of upgrades in the user's state folder and appends one newline-terminated
 * line to it.
 */
#include "upgrade/RecordFile.h"

#include "platform/StateFile.h"

std::string DefaultRecordPath() { return platform::StateFilePath("upsfw", "upgrades.jsonl"); }

std::string AppendRecordLine(const std::string& path, std::string_view line) {
  if (path.empty()) return platform::NoStatePlace() + ", so it has no place";
  std::string text(line);
  text += '\n';
  return platform::AppendWhole(path, text);
}
