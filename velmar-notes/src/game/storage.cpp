/*
 * Decides whether the notes' storage is there and prepares the folder at start-up. A notes folder
 * set outside the card's mount point counts as present whatever is mounted; otherwise the mounts
 * table decides. card_mounted gathers the environment and the table and leaves the decision to
 * card_mounted_with, which reads neither itself. The answer is handed to startup_storage, which
 * makes the folder only when it is true, so nothing is written beneath an empty mount point.
 */
#include "game/storage.h"

#include <fmt/format.h>

#include "game/notestore.h"
#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_platform_linux/log.h"
#include "orvell_formats/mounts.h"

namespace velmar_notes {
namespace fs = std::filesystem;

namespace {

// Whether path lies on the card's mount point, by its words alone (the
// folder need not exist yet).
bool on_card(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    const fs::path card(orvell_platform::kCardRoot);
    auto p = normal.begin();
    // Whole path components are compared, so with a root of /a/b the path /a/b/x matches, /a/bc
    // does not, and /a/b/../c has already become /a/c. A path shorter than the root runs out first
    // and is no match.
    for (auto c = card.begin(); c != card.end(); ++c, ++p) {
        if (p == normal.end() || *p != *c) return false;
    }
    return true;
}

}  // namespace

bool card_mounted_with(const std::optional<fs::path>& notes_dir, std::string_view mounts) {
    if (notes_dir && !notes_dir->empty() && !on_card(*notes_dir)) return true;
    return orvell_formats::mounts::is_mounted(mounts, orvell_platform::kCardRoot);
}

bool card_mounted() {
    const auto storage = orvell_platform::SharedStorage::from_env();
    // Only read when the answer depends on it.
    if (storage.notes && !storage.notes->empty() && !on_card(*storage.notes)) return true;
    // A table that cannot be read is passed on as empty text, not as an error.
    auto mounts = orvell_platform::files::read_whole(kMountsTable);
    return card_mounted_with(storage.notes, mounts ? std::string_view(*mounts) : std::string_view());
}

StartupStorage startup_storage(bool mounted, const fs::path& folder) {
    StartupStorage out;
    if (!mounted) {
        out.log = fmt::format(
            "{} is not mounted, so there is nothing to list. The page says so rather than showing an empty folder "
            "that looks like a card with no notes on it.",
            orvell_platform::kCardRoot);
    } else if (auto failed = notestore::ensure_folder(folder)) {
        out.log = *failed;
    } else {
        out.storage_ok = true;
        // Saves killed between their write and their rename leave whole
        // hidden copies behind that nothing would ever clear.
        notestore::remove_stale_temporaries(folder);
    }
    if (out.log) orvell_platform_linux::log::say("velmar-notes: " + *out.log);
    return out;
}

std::string storage_notice(bool stored_on_device) {
    return stored_on_device ? "Notes storage is unavailable. Return Home and try again."
                            : "The card is not there. Notes live on the card, and this comes back on its own the "
                              "moment it does.";
}

std::string empty_hint(bool stored_on_device) {
    return stored_on_device ? "Create a note here. Notes and exported book highlights are saved on this device."
                            : "Notes you write here are Markdown files on the card, under notes/. Anything you drop "
                              "into that folder appears here too.";
}

}  // namespace velmar_notes
