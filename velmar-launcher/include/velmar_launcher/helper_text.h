// How an outside helper's words reach the user: one display sentence from
// a reply line, and the failure sentence from its standard error.
#pragma once

#include <string>
#include <string_view>

namespace velmar_launcher {

// Trimmed; the first character in upper case and a full stop added unless
// it ends with ".", "!" or "?"; the empty text stays empty.
std::string sentence_of(std::string_view text);

// The last non-blank line of the standard error, without the helper's
// prefix, as a sentence; the fallback when nothing is left.
std::string helper_error_text(std::string_view standard_error, std::string_view prefix, std::string_view fallback);

}  // namespace velmar_launcher
