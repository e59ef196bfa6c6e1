// Home's kept records in the cover folder: what Home showed after the last
// whole scan, read back at the next start before the card is scanned.
#include "fuzz.h"
#include "velmar_launcher/library.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const auto start = velmar_launcher::library::parse_home_start(bytes);
    if (!start) return;
    // Every place kept is inside Home's order, the position's among them.
    bool position_kept = start->total == 0;
    for (const auto& [place, record] : start->records) {
        if (place >= start->total || record.path.empty()) __builtin_trap();
        if (place == start->position) position_kept = true;
    }
    if (!position_kept) __builtin_trap();
    // What parses is written back as the same records.
    if (velmar_launcher::library::parse_home_start(velmar_launcher::library::home_start_text(*start)) != start)
        __builtin_trap();
}
