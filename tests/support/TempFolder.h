// Files and folders of a test in the system's temporary folder, under names that no other test
// program running beside it picks.
#pragma once

#include <string>

// `prefix` followed by a random part.
std::string UniqueName(const std::string& prefix);
// A new, empty folder in the temporary folder whose name starts with `prefix`; "" when none
// could be made.
std::string MakeTempFolder(const std::string& prefix);

// A new folder in the temporary folder for the lifetime of this object, removed with all it
// holds at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "upsfw-test-") : path_(MakeTempFolder(prefix)) {}
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The folder; "" when it could not be made.
  const std::string& Path() const { return path_; }
  // The path of `name` in the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
