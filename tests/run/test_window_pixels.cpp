// The window as a person sees it after a run, pixel for pixel: a picture of the shown window
// is compared with the one kept in tests/data/window-pixels. It guards the look of the window
// while what lies beneath the controls changes.
//
// A deliberate change of the window's look is taken up with UPSFW_UPDATE_PICTURES=1, which
// writes the pictures anew into the source tree; look at them before committing.
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include "support/SimRun.h"
#include "views/qt/WidgetOf.h"

namespace {

using WindowPixels = SimRunFixture;

const QString kPictureDir = QString(UPSFW_SOURCE_DIR) + "/tests/data/window-pixels/";
const QString kFailureDir = QString(UPSFW_BINARY_DIR) + "/window-pixels/";

// The file name is shown in the window, so the example is loaded from a path that is the same
// wherever the source tree lies.
std::string ExampleAtFixedPath(const std::string& name) {
  const QString folder = "/tmp/upsfw-window-pixels/";
  QDir().mkpath(folder);
  const QString copy = folder + QString::fromStdString(name);
  QFile::remove(copy);
  EXPECT_TRUE(QFile::copy(QString::fromStdString(ExampleFile(name)), copy));
  return copy.toStdString();
}

// The pictures were taken with DejaVu (the test programs' own font configuration,
// tests/data/fontconfig/fonts.conf); a face missing from the machine is named here rather than
// left to show as a difference in thousands of pixels.
void ExpectKeptFonts(TTarvikUPSForm& form) {
  const char* hint = " (scripts/setup.sh installs fonts-dejavu-core and fonts-dejavu-extra)";
  EXPECT_EQ(QFontInfo(WidgetOf(form)->font()).family().toStdString(), "DejaVu Sans Condensed")
      << "the captions' face" << hint;
  EXPECT_EQ(QFontInfo(WidgetOf(*form.MM_HEX)->font()).family().toStdString(), "DejaVu Sans Mono")
      << "the listing's face" << hint;
}

// Compares the window with the picture `name`; on a difference the window's picture is saved
// beside the build as `name`, with the count of differing pixels and the first of them.
void ExpectWindowLooksLike(TTarvikUPSForm& form, const QString& name) {
  ExpectKeptFonts(form);
  const QImage shown = WidgetOf(form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shown.isNull());
  if (std::getenv("UPSFW_UPDATE_PICTURES") != nullptr) {
    QDir().mkpath(kPictureDir);
    ASSERT_TRUE(shown.save(kPictureDir + name));
    GTEST_SKIP() << "picture written anew: " << (kPictureDir + name).toStdString();
  }
  const QImage kept = QImage(kPictureDir + name).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(kept.isNull()) << "no picture " << (kPictureDir + name).toStdString()
                              << " (UPSFW_UPDATE_PICTURES=1 writes it)";
  ASSERT_EQ(shown.size(), kept.size());
  int differing = 0;
  QPoint first;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (shown.pixel(x, y) != kept.pixel(x, y)) {
        if (differing++ == 0) first = QPoint(x, y);
      }
    }
  }
  if (differing != 0) {
    QDir().mkpath(kFailureDir);
    shown.save(kFailureDir + name);
  }
  EXPECT_EQ(differing, 0) << "first at (" << first.x() << ", " << first.y()
                          << "); the window as shown: " << (kFailureDir + name).toStdString();
}

TEST_F(WindowPixels, AfterABlueRunWithTheUpsVersionsAsked) {
  const RunResult run = Upgrade(ExampleAtFixedPath("ups-demo.s19"), sim::UpsConfig{}, true);
  ASSERT_TRUE(run.ended);
  ASSERT_EQ(run.status, "UPS: Upgrade OK!");
  {
    platform::ScopedClock use_clock(clock);
    platform::ScopedPorts use_ports(ports);
    form->Button1->Click();  // "&Get UPS Version" on the port the run left open
  }
  ASSERT_EQ(form->L_UPSVersion->Caption(), "UPS FW 1.00");
  ExpectWindowLooksLike(*form, "after-blue-run.png");
}

TEST_F(WindowPixels, AfterARedRun) {
  sim::UpsConfig config;
  config.file_id = std::array<uint8_t, protocol::kFileIdBytes>{0x01, 0x02, 0x03, 0x04};
  const RunResult run = Upgrade(ExampleAtFixedPath("ups-demo.hex"), config, false);
  ASSERT_TRUE(run.ended);
  ASSERT_EQ(run.colour, clRed);
  ExpectWindowLooksLike(*form, "after-red-run.png");
}

}  // namespace
