// The system's own inflate, on a raw deflate stream, whole and up to a bound.
#include "fuzz.h"
#include "orvell_formats/zip.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)orvell_formats::zip::inflate_bounded(bytes, 1u << 20, false);
    (void)orvell_formats::zip::inflate_upto(bytes, 4096);
}
