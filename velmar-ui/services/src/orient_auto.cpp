/*
 * Decides whether the screen may turn by itself, asking the environment first, then the device's
 * ability and last the stored preference.
 */
#include "velmar_ui/services/orient.h"

#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "orvell_records/prefs.h"

namespace velmar_ui::orient {

bool auto_rotate_with(const std::optional<std::string>& env_value, bool device_can, const std::filesystem::path& card,
                      const std::filesystem::path& mounts) {
    // The session may decide for its child outright.
    if (env_value) return *env_value == "1";
    // Returning here means the preference store is not opened on a device that cannot rotate.
    if (!device_can) return false;
    return orvell_records::prefs::auto_rotate(orvell_records::prefs::Store::open(card, mounts));
}

bool auto_rotate() {
    return auto_rotate_with(orvell_platform::env::text("VELMAR_AUTO_ROTATE"),
                            orvell_platform::capabilities().auto_rotate, orvell_platform::kCardRoot, "/proc/mounts");
}

}  // namespace velmar_ui::orient
