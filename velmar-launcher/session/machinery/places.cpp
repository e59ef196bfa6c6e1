#include "machinery/places.h"

#include "orvell_platform/storage.h"

namespace velmar_launcher::machinery {

namespace fs = std::filesystem;

Places places_of(const fs::path& root) {
    const auto shared = orvell_platform::SharedStorage::from_env();
    return {.prefs = shared.prefs.value_or(root / "preferences"), .notes = shared.notes_dir(root / "notes")};
}

velmar_ui::prefs::Store home_store(const fs::path& root) {
    if (orvell_platform::SharedStorage::from_env().prefs) return velmar_ui::prefs::Store::open(orvell_platform::kCardRoot, "/proc/mounts");
    velmar_ui::prefs::Store store;
    store.mounts = "/proc/mounts";
    store.dir = root / "preferences";
    return store;
}

}  // namespace velmar_launcher::machinery
