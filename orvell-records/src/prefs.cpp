/*
 * Picks the directory where home screen choices are saved and reads on/off values. Store::open
 * prefers a directory from the environment and otherwise uses the card, if the mount table lists
 * it. When neither will do, dir stays empty and path returns nothing, which tells the caller that
 * there is nowhere to save.
 */
#include "orvell_records/prefs.h"

#include <string>

#include "orvell_formats/mounts.h"

#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::prefs {

namespace fs = std::filesystem;
using orvell_platform_linux::log::say;

Store Store::open(const fs::path& card, const fs::path& mounts) {
    Store s;
    s.mounts = mounts;
    auto shared = orvell_platform::SharedStorage::from_env();
    if (shared.prefs) {
        if (shared.prefs->is_absolute()) {
            s.dir = *shared.prefs;
        } else {
            say("velmar-ui: preferences directory must be absolute; saving disabled");
        }
        // A relative path ends here too, with dir empty: it does not fall back to the card.
        return s;
    }
    auto table = orvell_platform::files::read_whole(mounts);
    // A mount table that cannot be read is treated as empty text.
    if (orvell_formats::mounts::is_mounted(table ? *table : std::string(), card.native())) {
        s.dir = card / "velmar-linux" / "launcher";
        s.card = card;
    } else {
        say(orvell_platform_linux::log::prefix() + "home: " + card.string() +
            " is not mounted, so home screen choices cannot be saved. Running on defaults; nothing is being written "
            "to the system partition, because a file there would look durable and would not survive the next flash.");
    }
    return s;
}

std::optional<fs::path> Store::path() const {
    if (!dir) return std::nullopt;
    return *dir / "home.conf";
}

bool on_off(std::string_view value, std::string_view key, bool current) {
    std::string_view v = orvell_platform::text::trim(value);
    if (v == "on") return true;
    if (v == "off") return false;
    say(orvell_platform_linux::log::prefix() + "home.conf: " + std::string(key) + "=" +
        orvell_platform::text::quoted(v) + " is neither on nor off - using " + (current ? "on" : "off"));
    // Case matters, so "On" also ends here and keeps the current setting.
    return current;
}

}  // namespace orvell_records::prefs
