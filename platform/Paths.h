// Paths as the technician sees them in a file dialog.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The working folder; "" when it cannot be told.
std::string WorkingFolder();
// `path` made absolute against the working folder, with ".", ".." and repeated separators
// taken out by the text alone, as a file dialog shows a path.
std::string AbsolutePath(const std::string& path);
// The last name of `path`, without its folders: after the last '/' (on Windows also '\\' or a
// drive's ':').
std::string_view FileNameOf(std::string_view path);

}  // namespace platform
