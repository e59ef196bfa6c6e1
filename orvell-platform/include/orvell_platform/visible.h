// Texts from outside shown on a screen with nothing hidden in them.
//
// A name may carry characters that print nothing yet change what the reader
// sees: a right-to-left override (U+202E) turns "rtl\u202Eetad.epub" into
// what looks like "rtldate.epub" written backwards, hiding the real
// extension; a zero-width space makes two different names look alike. Lists
// and notices show such characters as their code (`<U+202E>`), while the
// stored name keeps its bytes.
#pragma once

#include <string>
#include <string_view>

namespace orvell_platform::text {

// Whether c shows nothing or moves the text around it: the bidirectional
// controls, the format characters that are ignorable by default (zero-width
// space, joiners, word joiner, soft hyphen, the byte-order mark, the tag
// characters, ...), the C0 and C1 control characters and the line and
// paragraph separators.
bool is_hidden_char(char32_t c) noexcept;

// The text with every character of is_hidden_char written as "<U+" and at
// least four upper-case hexadecimal digits and ">" ("<U+202E>",
// "<U+E0041>"); bytes that are not valid UTF-8 become U+FFFD. Everything
// else is kept as it is.
std::string reveal_hidden(std::string_view s);

}  // namespace orvell_platform::text
