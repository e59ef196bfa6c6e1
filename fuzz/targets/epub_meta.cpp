// An EPUB's package document: metadata and the declared cover.
#include "fuzz.h"
#include "velmar_ui/coverfile.h"
#include "velmar_ui/epub.h"

void orvell_fuzz::fuzz_one(std::string_view bytes)
{
    (void)velmar_ui::epub::metadata_of(bytes);
    (void)velmar_ui::coverfile::declared(bytes);
    (void)velmar_ui::epub::unentity(bytes);
}
