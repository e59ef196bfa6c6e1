// The encoding of a FictionBook or an HTML page: what its byte-order mark,
// its XML declaration or its meta charset says, weighed against its bytes.
#pragma once

#include <string>
#include <string_view>

namespace crengine_shim::encoding {

// A FictionBook's or HTML page's bytes (what names the file in the log)
// made UTF-8 that says so, when they are in another encoding: the one their
// byte-order mark names, else the one their XML declaration or meta
// charset names when their bytes are not UTF-8 (a declaration of another
// encoding over UTF-8 bytes is wrong), else the one detected when they
// name none or a wrong one. MuPDF reads a few code pages by their
// declaration and none without one. False (bytes untouched) when they are
// UTF-8 already.
// say: whether the log is told which encoding was taken (once a book).
bool recode_markup(std::string& bytes, std::string_view what, bool say = true);

}  // namespace crengine_shim::encoding
