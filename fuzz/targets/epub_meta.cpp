// An EPUB's package document: metadata and the declared cover.
#include "fuzz.h"
#include "orvell_formats/coverfile.h"
#include "orvell_formats/epub.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)orvell_formats::epub::metadata_of(bytes);
    (void)orvell_formats::coverfile::declared(bytes);
    (void)orvell_formats::epub::unentity(bytes);
}
