// A FictionBook's description: title, authors, language, series.
#include "fuzz.h"
#include "orvell_formats/bookmeta.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) { (void)orvell_formats::bookmeta::fb2(bytes); }
