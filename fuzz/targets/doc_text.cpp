// A Word 97 document read with libwv, as the helper program crengine-doc
// does (the engine itself runs that helper in a child process).
#include <string>

#include "fuzz.h"
#include "paragraphs.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    std::string body, error;
    (void)crengine_shim::doc_paragraphs(as_file(bytes, ".doc"), body, error);
}
