/*
 * Creates folders with random names in the system temporary folder, retrying until one can be
 * made. TempFolder removes its folder with everything in it when it is destroyed.
 */
#include "support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <random>

std::string UniqueName(const std::string& prefix) {
  // A single generator for the whole process, seeded once; its 16 hex digits plus the terminator
  // fill part exactly.
  static std::mt19937_64 random{std::random_device{}()};
  char part[17];
  std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(random()));
  return prefix + part;
}

std::string MakeTempFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = temp / UniqueName(prefix);
    // create_directory returns false for a name that already exists, so a taken name uses up one
    // of the 100 attempts.
    if (std::filesystem::create_directory(folder, error)) return folder.string();
  }
  return {};
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Failures are ignored so the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}
