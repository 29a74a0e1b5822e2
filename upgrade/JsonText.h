// The JSON text of the record of upgrades and of upsfw-cli's --json: every text in it valid
// UTF-8, each object one line with its keys in alphabetical order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// `value` as one line of compact JSON (no newline): keys sorted, non-ASCII as UTF-8, control
// characters escaped. Never throws: a text that is not valid UTF-8 (none should come, as
// every text goes through Utf8Text, controls/Utf8.h) has U+FFFD in place of what is not.
std::string JsonLine(const nlohmann::json& value);
