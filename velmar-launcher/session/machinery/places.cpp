/*
 * Chooses the preferences and notes folders from the environment, each falling back to the install
 * root on its own.
 */
#include "machinery/places.h"

#include "orvell_platform/storage.h"

namespace velmar_launcher::machinery {

namespace fs = std::filesystem;

Places places_of(const fs::path& root) {
    const auto shared = orvell_platform::SharedStorage::from_env();
    return {.prefs = shared.prefs.value_or(root / "preferences"), .notes = shared.notes_dir(root / "notes")};
}

orvell_records::prefs::Store home_store(const fs::path& root) {
    // The environment's folder only selects the branch here; Store::open is given the card root,
    // not that folder.
    if (orvell_platform::SharedStorage::from_env().prefs)
        return orvell_records::prefs::Store::open(orvell_platform::kCardRoot, "/proc/mounts");
    orvell_records::prefs::Store store;
    store.mounts = "/proc/mounts";
    store.dir = root / "preferences";
    return store;
}

}  // namespace velmar_launcher::machinery
