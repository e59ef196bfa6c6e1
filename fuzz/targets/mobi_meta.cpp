// A MOBI file's headers and EXTH records.
#include "fuzz.h"
#include "orvell_formats/bookmeta.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) { (void)orvell_formats::bookmeta::mobi(bytes); }
