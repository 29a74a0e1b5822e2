// Texts and file names into Qt and back: nothing the system gives is changed on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <filesystem>
#include <fstream>
#include <string>

#include "views/qt/ChosenFilePath.h"
#include "views/qt/TextConversion.h"

namespace {

TEST(TextConversion, EveryByteStringComesBackUnchanged) {
  const std::string rows[] = {
      "",
      "firmware.s19",
      "/srv/firmware-\xe9.s19",  // Latin-1
      "Gr\xc3\xb6\xc3\x9f"
      "e.hex",                  // UTF-8
      "\xf0\x9d\x84\x9e clef",  // a 4-byte sequence
      "\xff\xfe\x80\xbf",       // no UTF-8 at all
      "\xe2\x82",               // a sequence cut short
      "\xc0\xaf",               // an overlong form
      "\xed\xa0\x80",           // an encoded surrogate
      "\xf4\x90\x80\x80",       // beyond U+10FFFF
      std::string("nul\0byte", 8),
  };
  for (const std::string& text : rows) {
    EXPECT_EQ(FromQString(ToQString(text)), text) << text;
  }
}

TEST(TextConversion, Utf8IsDecodedAsQtDecodesIt) {
  for (const char* text : {"Check Sum",
                           "Gr\xc3\xb6\xc3\x9f"
                           "e",
                           "\xf0\x9d\x84\x9e"}) {
    EXPECT_EQ(ToQString(text), QString::fromUtf8(text));
    EXPECT_EQ(FromQString(QString::fromUtf8(text)), text);
  }
  // A byte that is no UTF-8 shows as one character, and the rest of the name as it is.
  const QString latin1 = ToQString("fw-\xe9.s19");
  EXPECT_EQ(latin1.size(), 8);
  EXPECT_TRUE(latin1.startsWith("fw-"));
  EXPECT_TRUE(latin1.endsWith(".s19"));
}

// The window's file dialog shows a Latin-1 name with U+FFFD for the byte that is not UTF-8;
// the file chosen so is found again by its bytes, unless several names look alike.
TEST(TextConversion, AFileChosenInTheDialogIsFoundByTheBytesOfItsName) {
  const std::string folder =
      (std::filesystem::path(::testing::TempDir()) / ("upsfw_names_" + std::to_string(getpid())))
          .string();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto shown = [](const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
  };
  const std::string latin1 = folder + "/fw-\xe9.s19";
  const std::string utf8 = folder + "/fw-\xc3\xa9.s19";
  std::ofstream(latin1) << "S9030000FC\n";
  std::ofstream(utf8) << "S9030000FC\n";
  ASSERT_TRUE(shown(latin1).contains(QChar(QChar::ReplacementCharacter)));
  EXPECT_EQ(ChosenFilePath(shown(latin1)), latin1);
  EXPECT_EQ(ChosenFilePath(shown(utf8)), utf8);

  std::ofstream(folder + "/fw-\xe8.s19") << "S9030000FC\n";  // looks alike in the dialog
  EXPECT_EQ(ChosenFilePath(shown(latin1)), FromQString(shown(latin1)));
  std::filesystem::remove_all(folder);
}

}  // namespace
