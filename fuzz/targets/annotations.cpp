// A book's annotations file, read tolerantly and strictly.
#include "fuzz.h"
#include "orvell_records/notes.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    (void)orvell_records::notes::parse(bytes, "fuzz");
    (void)orvell_records::notes::parse_strict(bytes);
}
