// The Windows test program: the forms without views, driven in-process as on Linux.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/TempFolder.h"

int main(int argc, char** argv) {
  // Upgrades that tests run are recorded in a folder of the test program's own, never in the
  // user's record (which is under LOCALAPPDATA).
  const std::string state = MakeTempFolder("upsfw-test-state-");
  if (state.empty()) return 1;
  if (_wputenv_s(L"LOCALAPPDATA", std::filesystem::path(state).wstring().c_str()) != 0) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(state, ignored);
  return status;
}
