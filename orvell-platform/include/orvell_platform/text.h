// Text helpers whose output appears inside the system's exact messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvell_platform::text {

// The debug form of a text: in double quotes, with '"' and '\' escaped by a
// backslash, tab, carriage return, line feed and NUL as \t \r \n \0, other
// control and invisible format characters as \u{hex}. Bytes that are not
// valid UTF-8 are shown as U+FFFD.
std::string quoted(std::string_view s);

// The same form for one character, in single quotes: 'x', '\'', '\n'.
std::string quoted_char(char32_t c);

// Removes Unicode white space (the White_Space property) from both ends.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Runs of Unicode white space made one space, none at either end; every
// other byte (invalid UTF-8 included) kept as it is.
std::string collapse_spaces(std::string_view s);

// Whether the code point has the Unicode White_Space property.
bool is_unicode_space(char32_t c) noexcept;

// Decodes one UTF-8 sequence at s[i]. Returns the code point and advances i;
// an invalid or truncated sequence gives U+FFFD and advances by one byte.
char32_t decode_utf8(std::string_view s, std::size_t& i) noexcept;

// Appends the UTF-8 encoding of c.
void append_utf8(std::string& out, char32_t c);

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
std::string lossy_utf8(std::string_view s);

// Whether the bytes are valid UTF-8 throughout.
bool is_valid_utf8(std::string_view s) noexcept;

// Full Unicode upper-case mapping, independent of the locale: one character
// may become several ("ß" gives "SS"). Bytes that are not UTF-8 become U+FFFD.
std::string upper(std::string_view s);

// A count with its noun in English: "1 piece", "0 pieces", "-1 mines";
// only exactly one takes the singular.
std::string counted(std::int64_t n, std::string_view one, std::string_view many);

}  // namespace orvell_platform::text
