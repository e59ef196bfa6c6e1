// home.conf, the Home and weather preferences: whatever the card holds is
// read, and what is written from it reads back as itself.
#include <cstdlib>

#include "fuzz.h"
#include "orvell_records/prefs.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const auto prefs = orvell_records::prefs::HomePrefs::parse(bytes);
    const std::string written = prefs.render();
    if (orvell_records::prefs::HomePrefs::parse(written).render() != written) std::abort();
}
