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

// Whether c is one of the characters that draw nothing yet belong to the
// text they stand in: the zero-width non-joiner and joiner (U+200C, U+200D)
// and the left-to-right, right-to-left and Arabic letter marks (U+200E,
// U+200F, U+061C). A title keeps them, and no page draws them.
bool is_text_mark(char32_t c) noexcept;

// Whether c shows nothing or moves the text around it: the bidirectional
// overrides, embeddings and isolates, the format characters that are
// ignorable by default (zero-width space, word joiner, soft hyphen, the
// byte-order mark, the tag characters, ...), the C0 and C1 control
// characters and the line and paragraph separators; never a character of
// is_text_mark.
bool is_hidden_char(char32_t c) noexcept;

// The text with every character of is_hidden_char written as "<U+" and at
// least four upper-case hexadecimal digits and ">" ("<U+202E>",
// "<U+E0041>"); bytes that are not valid UTF-8 become U+FFFD. Everything
// else is kept as it is.
std::string reveal_hidden(std::string_view s);

}  // namespace orvell_platform::text
