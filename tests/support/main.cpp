// The test program: one Qt application for every test, offscreen unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "views/qt/ViewEventLoop.h"
#include "views/qt/Views.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Upgrades that tests run (in this process or through upsfw-cli) are recorded in a folder
  // of the test program's own, never in the user's record.
  char state[] = "/tmp/upsfw-test-state-XXXXXX";
  if (mkdtemp(state) == nullptr) return 1;
  setenv("XDG_STATE_HOME", state, 1);
  // Windows are drawn with the fonts of the tests' own font configuration (DejaVu alone),
  // never with whatever the machine or its user would pick, so that a picture of a window
  // has the same pixels on every machine. Programs the tests start inherit it.
  setenv("FONTCONFIG_FILE", UPSFW_SOURCE_DIR "/tests/data/fontconfig/fonts.conf", 1);
  QApplication app(argc, argv);
  // The forms of the tests make their widgets and run from Qt's event loop, as the window
  // program's do.
  platform::UseWidgetViews();
  platform::UseViewEventLoop();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(state, ignored);
  return status;
}
