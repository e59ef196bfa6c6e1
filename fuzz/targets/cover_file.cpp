// An EPUB's cover as the home row reads it: the archive, the package, the
// picture and its size.
#include "fuzz.h"
#include "orvell_formats/coverfile.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)orvell_formats::coverfile::dimensions(bytes);
    (void)orvell_formats::coverfile::read(as_file(bytes, ".epub"));
}
