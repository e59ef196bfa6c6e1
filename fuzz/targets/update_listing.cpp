// The over-the-air listing the session fetches from its update address,
// and the address rule its "url" must pass.
#include "fuzz.h"
#include "modules/ota.h"

void orvell_fuzz::fuzz_one(std::string_view bytes)
{
    namespace ota = velmar_launcher::modules::ota;
    (void)ota::parse_listing(bytes, "remarkable-1", true);
    (void)ota::parse_listing(bytes, "remarkable-paper-pure", false);
    (void)ota::address_allowed(bytes, true);
}
