// The encoding of a FictionBook or an HTML page: what its byte-order mark,
// its XML declaration or its meta charset says, weighed against its bytes.
#pragma once

#include <string>
#include <string_view>

#include "encoding.h"

namespace crengine_shim::encoding {

// A FictionBook's or HTML page's bytes (what names the file in the log)
// made UTF-8 that says so, when they are in another encoding or declare
// one: the one their byte-order mark names, else UTF-16 told by its zero
// bytes, else UTF-8 when they are UTF-8 (or all but a few damaged
// sequences of it), whatever they declare (books made UTF-8 keep their old
// prolog), else the one their XML declaration or meta charset names,
// unless the bytes do not fit it (more than one character in a hundred
// unread) and fit the one detected better, else the one detected. MuPDF
// reads the declaration, so every declaration in the head is made to say
// UTF-8. False (bytes untouched) when they are UTF-8 and declare nothing
// else.
// say: whether the log is told which encoding was taken (once a book);
// taken: where the encoding taken goes, when they were recoded.
bool recode_markup(std::string& bytes, std::string_view what, bool say = true, Encoding* taken = nullptr);

// More of the same document's bytes (taken by recode_markup from the rest
// of them) made UTF-8 that says so, without telling its encoding again.
void recode_markup_as(std::string& bytes, const Encoding& enc);

}  // namespace crengine_shim::encoding
