// Files and folders of a test in the system's temporary folder, under names that no other test
// program running beside it picks.
#pragma once

#include <string>

// `prefix` followed by a random part.
std::string UniqueName(const std::string& prefix);
// A new, empty folder in the temporary folder whose name starts with `prefix`; "" when none
// could be made.
std::string MakeTempFolder(const std::string& prefix);
