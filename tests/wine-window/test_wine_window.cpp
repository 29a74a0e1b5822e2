// upsfw.exe under Wine, driven through its window as a person drives it (clicks and
// keystrokes on the X server): a file loaded through Wine's open dialog, COM1 chosen and
// opened, an upgrade; the run's end read from the record of upgrades, the simulated UPS's
// memory against the file, and the window compared pixel for pixel with the pictures kept in
// tests/data/wine-window-pixels (UPSFW_UPDATE_PICTURES=1 writes them anew; look at them
// before committing).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/JsonLines.h"
#include "support/SimProcess.h"
#include "wine-window/WineWindow.h"
#include "wine/WineCli.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using winwindow::WindowProgram;

const QString kPictureDir = QString(UPSFW_SOURCE_DIR) + "/tests/data/wine-window-pixels/";
const QString kFailureDir = QString(UPSFW_BINARY_DIR) + "/wine-window-pixels/";
// The file is shown in the window, so it lies at a path that is the same on every machine.
const std::string kFileFolder = "/tmp/upsfw-wine-window";

// The controls as the form places them (group box's origin plus the control's), at their
// middles.
struct Point {
  int x, y;
};
constexpr Point kBrowse{8 + 13 + 48, 166 + 19 + 12};
constexpr Point kPortList{8 + 75 + 60, 8 + 20 + 10};
constexpr Point kOpen{8 + 245 + 44, 8 + 19 + 12};
constexpr Point kUpgrade{8 + 13 + 48, 416 + 19 + 12};
constexpr int kCloseBoxFromRight = 12;  // the close box of Wine's caption, from the right
constexpr int kCloseBoxFromTop = 12;    // and from the top of the frame

const std::vector<std::string> kQuickUps = {"--erase-time", "200",     "--reply-latency",
                                            "200",          "--range", "0x4000-0x43FF"};

// Compares `shown` with the picture `name`; on a difference saves the picture and a map of
// the differing pixels (red on grey) beside the build, and says where.
void ExpectLooksLike(const QImage& shown, const QString& name) {
  ASSERT_FALSE(shown.isNull()) << "the window could not be grabbed";
  if (std::getenv("UPSFW_UPDATE_PICTURES") != nullptr) {
    QDir().mkpath(kPictureDir);
    ASSERT_TRUE(shown.save(kPictureDir + name));
    GTEST_SKIP() << "picture written anew: " << (kPictureDir + name).toStdString();
  }
  const QImage kept = QImage(kPictureDir + name).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(kept.isNull()) << "no picture " << (kPictureDir + name).toStdString()
                              << " (UPSFW_UPDATE_PICTURES=1 writes it)";
  QDir().mkpath(kFailureDir);
  if (shown.size() != kept.size()) {
    shown.save(kFailureDir + name);
    FAIL() << "the window is " << shown.width() << "x" << shown.height() << ", the picture "
           << kept.width() << "x" << kept.height()
           << "; the window as shown: " << (kFailureDir + name).toStdString();
  }
  QImage diff(shown.size(), QImage::Format_RGB32);
  int differing = 0;
  QPoint first;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const bool same = shown.pixel(x, y) == kept.pixel(x, y);
      const int grey = qGray(kept.pixel(x, y)) / 2 + 64;
      diff.setPixel(x, y, same ? qRgb(grey, grey, grey) : qRgb(255, 0, 0));
      if (!same && differing++ == 0) first = QPoint(x, y);
    }
  }
  if (differing != 0) {
    shown.save(kFailureDir + name);
    diff.save(kFailureDir + "diff-" + name);
  }
  EXPECT_EQ(differing, 0) << "first at (" << first.x() << ", " << first.y()
                          << "); the window as shown: " << (kFailureDir + name).toStdString()
                          << ", the differing pixels: "
                          << (kFailureDir + "diff-" + name).toStdString();
}

class WineWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = winwindow::WhatIsMissing(); !missing.empty()) {
      GTEST_SKIP() << missing;
    }
    ASSERT_TRUE(screen.Up()) << "Xvfb did not start";
    fs::create_directories(kFileFolder);
    window.emplace(screen);
    ASSERT_TRUE(window->WaitForWindow()) << "no window \"" << winwindow::kTitle << "\"";
    // Shown is not yet drawn: the first click waits until the window stays the same.
    ASSERT_FALSE(window->StillPicture().isNull());
  }

  // Writes the firmware to the fixed folder; its Windows path.
  std::string WriteFirmware(const std::string& name) {
    const std::string path = WriteSRecords(kFileFolder, name, firmware, 0x4000, 2);
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
  }

  // "&Browse...", the file's Windows path typed into Wine's open dialog, Enter.
  void Load(const std::string& windows_file) {
    window->Click(kBrowse.x, kBrowse.y);
    ASSERT_FALSE(window->WaitForWindowNamed("Open", 30s).empty()) << "no open dialog";
    std::this_thread::sleep_for(1s);  // the dialog fills its list before it takes keys
    window->Type(windows_file);
    window->Key("Return");
    if (!window->WaitForNoWindowNamed("Open", 10s)) {
      // A machine too busy for the dialog's completion of the typed path loses keys: the
      // name once more, over what the field holds.
      window->Key("ctrl+a");
      window->Type(windows_file);
      window->Key("Return");
    }
    ASSERT_TRUE(window->WaitForNoWindowNamed("Open", 10s)) << "the open dialog stayed";
  }

  // COM1 chosen in the drop-down, "&Open", "&Upgrade"; waits for the run's record.
  void StartUpgrade() {
    window->Click(kPortList.x, kPortList.y);  // the list drops down; its first item, COM1
    window->Key("Home");
    window->Key("Return");
    window->Click(kOpen.x, kOpen.y);
    window->Click(kUpgrade.x, kUpgrade.y);
  }
  nlohmann::json Upgrade(const std::string& windows_file) {
    const size_t before = winwindow::RecordsOf(windows_file).size();
    StartUpgrade();
    return WaitForRecord(windows_file, before);
  }

  // The record of the run of `windows_file` after the `before` there were, once the run has
  // ended; null after two minutes.
  static nlohmann::json WaitForRecord(const std::string& windows_file, size_t before) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    do {
      const std::vector<nlohmann::json> records = winwindow::RecordsOf(windows_file);
      if (records.size() > before) return records.back();
      std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
  }

  winwindow::VirtualScreen screen;
  std::optional<WindowProgram> window;
  SimProcess sim;
  std::vector<uint8_t> firmware = PatternBytes(1024, 73);
};

TEST_F(WineWindow, AfterLoadingAFile) {
  ASSERT_NO_FATAL_FAILURE(Load(WriteFirmware("loaded.s19")));
  window->PointerAway();
  ExpectLooksLike(window->StillPicture(), "after-load.png");
}

struct RunCase {
  const char* name;
  std::vector<std::string> ups;  // the simulated UPS's options beyond kQuickUps
  const char* colour;
  const char* status;
  const char* picture;
};

class WineWindowRun : public WineWindow, public ::testing::WithParamInterface<RunCase> {};

// A whole upgrade through the window: its end in the record, the memory, the picture.
TEST_P(WineWindowRun, EndsAsTheUpsAnswers) {
  const RunCase& c = GetParam();
  std::vector<std::string> ups = kQuickUps;
  ups.insert(ups.end(), c.ups.begin(), c.ups.end());
  ASSERT_TRUE(sim.Start(ups, winwindow::PortLink()));
  const std::string file = WriteFirmware(std::string(c.name) + ".s19");
  ASSERT_NO_FATAL_FAILURE(Load(file));

  const nlohmann::json record = Upgrade(file);
  ASSERT_TRUE(record.is_object()) << "no record of " << file << " in " << winwindow::RecordPath()
                                  << " within two minutes";
  EXPECT_EQ(TextOf(record, "port"), "COM1");
  EXPECT_EQ(record.at("final_status"), (nlohmann::json{{"text", c.status}, {"colour", c.colour}}));
  window->PointerAway();
  const QImage shown = window->StillPicture();
  sim.Stop();
  if (std::string(c.colour) == "blue") {
    EXPECT_TRUE(wine::HoldsAt(sim.Memory(), 0, firmware)) << "a blue run left other memory";
  }
  ExpectLooksLike(shown, c.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Ups, WineWindowRun,
    ::testing::Values(RunCase{"Blue", {}, "blue", "UPS: Upgrade OK!", "after-blue-run.png"},
                      RunCase{"NakToEveryProgramming",
                              {"--fault", "nak:program"},
                              "red",
                              "Rx: NAK!",
                              "after-red-run.png"}),
    [](const auto& p) { return std::string(p.param.name); });

// The close box answers while a run goes on: the close question comes; declined, the run
// goes on to its end.
TEST_F(WineWindow, CloseBoxAsksDuringARun) {
  std::vector<std::string> ups = kQuickUps;
  ups.insert(ups.end(), {"--erase-time", "3000"});
  ASSERT_TRUE(sim.Start(ups, winwindow::PortLink()));
  const std::string file = WriteFirmware("closing.s19");
  ASSERT_NO_FATAL_FAILURE(Load(file));
  const size_t before = winwindow::RecordsOf(file).size();
  StartUpgrade();
  const winwindow::Bounds frame = window->WindowBounds();
  window->ClickOnFrame(frame.width - kCloseBoxFromRight, kCloseBoxFromTop);
  ASSERT_FALSE(window->WaitForWindowNamed("Close", 10s).empty())
      << "no close question while the run goes on";
  window->Key("n");  // "&No"
  EXPECT_TRUE(window->WaitForNoWindowNamed("Close", 10s)) << "the question stayed";
  const nlohmann::json record = WaitForRecord(file, before);
  ASSERT_TRUE(record.is_object()) << "the run did not end after the question was declined";
  EXPECT_EQ(record.at("final_status"),
            (nlohmann::json{{"text", "UPS: Upgrade OK!"}, {"colour", "blue"}}));
  EXPECT_FALSE(record.contains("interrupted"));
  EXPECT_FALSE(window->WaitForWindowNamed(winwindow::kTitle, 1s).empty())
      << "the window closed though the question was declined";
}

}  // namespace
