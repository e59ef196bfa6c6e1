// A package's manifest.json, for any device and for each one the system
// knows.
#include "fuzz.h"
#include "orvell_packages/manifest.h"
#include "orvell_platform/profile.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    if (auto m = orvell_packages::parse_manifest(bytes)) (void)orvell_packages::package_identity(*m);
    for (const auto& entry : orvell_platform::profile_table())
        (void)orvell_packages::parse_manifest_for(bytes, entry.profile);
}
