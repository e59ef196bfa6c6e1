// A card font's name table (or a collection's), and the fonts manifest.
#include "fonts/fonts.h"
#include "fuzz.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)velmar_reader::fonts::families_in(bytes);
    (void)velmar_reader::fonts::read_manifest(bytes);
}
