// The encoding of a MOBI or PalmDOC book's text records.
#pragma once

#include <string>
#include <string_view>

#include "encoding.h"

namespace crengine_shim::encoding {

// A MOBI or PalmDOC book's text as MuPDF gives it (its text records read
// in the encoding the MOBI header says, cp1252 when it says none, as a
// PalmDOC book never does), read again in the code page it really is in:
// the header's cp1252 holds unless the bytes are detected in a code page of
// another script (books made with the system's code page under the
// header's default); a PalmDOC book is in the one detected. reread(text)
// gives any of the book's text (a page, a label) in it.
struct RecordText {
    Encoding enc;        // the encoding taken
    bool again = false;  // whether MuPDF's reading is to be read again
    // Whether MuPDF gave the text as UTF-8 (its reading of the records), or
    // their bytes as they are.
    bool utf8 = true;

    std::string reread(std::string text) const;
};
RecordText record_text(std::string_view mupdf_text, bool says_utf8, bool palmdoc, std::string_view what);

}  // namespace crengine_shim::encoding
