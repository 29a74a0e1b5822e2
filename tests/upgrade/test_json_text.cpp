// The text of the record of upgrades and of --json: any bytes become valid UTF-8 without
// losing count of what was not (one U+FFFD for each such byte, as the record has always
// shown them), and a line of JSON keeps the form earlier records have.
#include <gtest/gtest.h>

#include <string>

#include "controls/Utf8.h"
#include "upgrade/JsonText.h"

namespace {

constexpr const char* kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Text, KeepsValidUtf8AndMarksEachOtherByte) {
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } rows[] = {
      {"ASCII with controls", std::string("a\0b\x1b\x7f", 5), std::string("a\0b\x1b\x7f", 5)},
      {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a byte order mark and a noncharacter", "\xEF\xBB\xBF\xEF\xBF\xBE",
       "\xEF\xBB\xBF\xEF\xBF\xBE"},
      {"Latin-1", "fw-\xE9.s19", std::string("fw-") + kBad + ".s19"},
      {"a cut sequence", "\xE2\x82z", std::string(kBad) + kBad + "z"},
      {"a cut sequence at the end", "\xF0\x9F\x98", std::string(kBad) + kBad + kBad},
      {"an overlong form", "\xC0\x80", std::string(kBad) + kBad},
      {"an overlong three-byte form", "\xE0\x80\xAF", std::string(kBad) + kBad + kBad},
      {"a surrogate", "\xED\xA0\x80", std::string(kBad) + kBad + kBad},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::string(kBad) + kBad + kBad + kBad},
      {"lone continuation bytes", "\x80\xBF", std::string(kBad) + kBad},
      {"bytes never in UTF-8", "\xFE\xFF\xF5", std::string(kBad) + kBad + kBad},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf8Text(row.bytes), row.text);
  }
}

// Compact, keys in alphabetical order, control characters escaped, other text as UTF-8,
// whole numbers as such; a text that is not UTF-8 never throws.
TEST(JsonLine, HasTheRecordsForm) {
  const nlohmann::json value = {{"zeta", 1},
                                {"Alpha", nullptr},
                                {"t_ms", int64_t{123456789012}},
                                {"text", "tab\t nl\n esc\x1b del\x7f quote\" \\ \xC3\xA9"},
                                {"list", nlohmann::json::array({-1, "a/b"})}};
  EXPECT_EQ(JsonLine(value),
            "{\"Alpha\":null,\"list\":[-1,\"a/b\"],\"t_ms\":123456789012,"
            "\"text\":\"tab\\t nl\\n esc\\u001b del\x7f quote\\\" \\\\ \xC3\xA9\",\"zeta\":1}");
  EXPECT_NO_THROW(JsonLine(nlohmann::json{{"file", "fw-\xE9.s19"}}));
}

}  // namespace
