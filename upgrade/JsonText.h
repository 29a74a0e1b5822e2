// The JSON text of the record of upgrades and of upsfw-cli's --json: every text in it valid
// UTF-8, each object one line with its keys in alphabetical order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// `bytes` as valid UTF-8 text: each valid UTF-8 sequence as it is, each byte that is no part
// of one (a Latin-1 name, a byte from the line) as U+FFFD, one for each such byte. Valid
// UTF-8 comes back unchanged.
std::string Utf8Text(std::string_view bytes);

// `value` as one line of compact JSON (no newline): keys sorted, non-ASCII as UTF-8, control
// characters escaped. Never throws: a text that is not valid UTF-8 (none should come, as
// every text goes through Utf8Text) has U+FFFD in place of what is not.
std::string JsonLine(const nlohmann::json& value);
