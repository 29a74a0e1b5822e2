// The record of upgrades on disk: one JSON object a line, appended, in
// ${XDG_STATE_HOME:-~/.local/state}/upsfw/upgrades.jsonl (%LOCALAPPDATA%\upsfw\upgrades.jsonl
// on Windows).
#pragma once

#include <string>
#include <string_view>

// The record file as the environment names it now; empty when it names no place.
std::string DefaultRecordPath();

// Appends `line` (one JSON object, without its newline) and a newline to the file at `path`
// in one write, making the missing folders (private to the user). Returns "" when it is written,
// otherwise why not: an empty `path` (no place), what is not a regular file (a FIFO is
// never waited for), a write that fails or is cut short, by a full disk or by a file size
// limit (what part of the record was written is removed again, so that the file holds whole
// lines only). A program that must outlive a file size limit ignores SIGXFSZ
// (platform/FileSizeLimit.h).
std::string AppendRecordLine(const std::string& path, std::string_view line);
