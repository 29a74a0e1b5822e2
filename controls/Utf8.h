// The controls' texts are UTF-8 bytes, and so are the file names and what came off the line,
// which need not be valid UTF-8: what a valid sequence is, for those that show such bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence at the start of `text` (0 when there is none there)
// and, when there is one, its code point in `code`: no overlong forms, no surrogates, nothing
// beyond U+10FFFF.
size_t Utf8Sequence(std::string_view text, char32_t& code);

// `bytes` as valid UTF-8 text: each valid UTF-8 sequence as it is, each byte that is no part
// of one (a Latin-1 name, a byte from the line) as U+FFFD, one for each such byte. Valid
// UTF-8 comes back unchanged.
std::string Utf8Text(std::string_view bytes);
