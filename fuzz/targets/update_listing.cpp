// The over-the-air listing the session fetches from its update address,
// and the address rule its "url" must pass.
#include "fuzz.h"
#include "features/updates/ota.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace updates = velmar_launcher::features::updates;
    (void)updates::parse_listing(bytes, "remarkable-1", true);
    (void)updates::parse_listing(bytes, "remarkable-paper-pure", false);
    (void)updates::address_allowed(bytes, true);
}
