// An SVG picture of a book as the reader's renderer checks it before any
// parse, and the references it holds resolved against its place in the
// book.
#include "fuzz.h"
#include "svg/svg.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)velmar_reader::svg::preflight(bytes);
    const std::size_t cut = bytes.find('\n');
    if (cut != std::string_view::npos) (void)velmar_reader::svg::relative(bytes.substr(0, cut), bytes.substr(cut + 1));
}
