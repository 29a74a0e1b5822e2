// The JSON lines of the record of upgrades and of upsfw-cli's --json, read back in tests.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Each line of `text` as JSON; a line that is not valid JSON fails the test and stands as
// null.
std::vector<nlohmann::json> JsonLines(const std::string& text);
// The lines of the file at `path`, as JsonLines gives them ([] when there is no such file).
std::vector<nlohmann::json> JsonLinesOfFile(const std::string& path);
// The last line of the file at `path` as JSON; null when the file has none.
nlohmann::json LastJsonLineOfFile(const std::string& path);
// The text under `key` of `object`; "" when there is none or it is no text.
std::string TextOf(const nlohmann::json& object, const std::string& key);
