// Texts and file names into Qt and back: nothing the system gives is changed on the way.
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "platform/Controls.h"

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

}  // namespace
