/*
 * Parses text one line at a time into JSON values and marks each unparsable line as a non-fatal
 * test failure; the file readers and TextOf build on that.
 */
#include "support/JsonLines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Parsing without exceptions returns a discarded value on bad input, so one bad line does not
    // stop the rest; a blank line counts as not JSON as well.
    nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(value.is_discarded()) << "not JSON: " << line;
    values.push_back(value.is_discarded() ? nlohmann::json() : std::move(value));
  }
  return values;
}

std::vector<nlohmann::json> JsonLinesOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return JsonLines(text.str());
}

nlohmann::json LastJsonLineOfFile(const std::string& path) {
  std::vector<nlohmann::json> values = JsonLinesOfFile(path);
  return values.empty() ? nlohmann::json() : std::move(values.back());
}

std::string TextOf(const nlohmann::json& object, const std::string& key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}
