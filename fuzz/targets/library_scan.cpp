// The library's scan file in the cover folder: the records of the books
// read at the last scan, read back at the next start.
#include "fuzz.h"
#include "velmar_launcher/library.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const auto records = velmar_launcher::library::parse_scan_file(bytes);
    // What parses is written back as the same records.
    if (records && velmar_launcher::library::parse_scan_file(velmar_launcher::library::scan_file_text(*records)) != records)
        __builtin_trap();
}
