// An EPUB's package document: metadata and the declared cover.
#include "fuzz.h"
#include "orvell_formats/coverfile.h"
#include "orvell_formats/epub.h"

void orvell_fuzz::fuzz_one(std::string_view bytes)
{
    (void)velmar_ui::epub::metadata_of(bytes);
    (void)velmar_ui::coverfile::declared(bytes);
    (void)velmar_ui::epub::unentity(bytes);
}
