// A catalogue page (an OPDS feed) as a catalogue server sends it, and the
// links and choices read from its entries.
#include "fuzz.h"
#include "features/catalogues/opds/feed.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    auto feed = velmar_launcher::opds::parse_feed(bytes, "https://catalogue.example/opds/root.xml");
    if (!feed) return;
    for (const auto& e : feed->entries) {
        (void)e.sorted_links();
        (void)e.download_link();
        (void)e.navigation_link();
        (void)e.note();
    }
}
