// Texts that come from outside this reader (a peer's device name, a book's
// title and chapters, a dictionary's or the encyclopedia's words) as the
// glass shows them: a name that carries a right-to-left override or a
// control character would otherwise turn or hide what is around it, and one
// of hundreds of characters push the rest of its card off the glass.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmar_reader::view {

// How long such a text may be where it stands on one line: a device's name
// in a question, a title in a band or a sheet's head, a headword.
inline constexpr std::size_t kNameMost = 40;
inline constexpr std::size_t kTitleMost = 120;

// The text with every character that hides or moves text written as its
// code ("<U+202E>", the tree's visible-text rule), line breaks kept when
// `lines` (a definition's or an article's paragraphs), and at most `most`
// characters, a cut one ending in "…" (0: no limit).
std::string outside(std::string_view text, std::size_t most, bool lines = false);

}  // namespace velmar_reader::view
