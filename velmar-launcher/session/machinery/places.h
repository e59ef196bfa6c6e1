// Where the session and the programs it starts keep what must outlive them
// besides the install root's own folders: the preferences folder (home.conf,
// which the session's pages write, the sleep face reads and every app reads
// its dark mode and time zone from) and the notes folder (the reader's
// exported highlights, which the notes app lists beside its own notes).
//
// Each is the folder the session's environment names (VELMAR_PREFS_DIR,
// VELMAR_NOTES_DIR) or, on a device that names none, one under the install
// root R: R/"preferences", beside pin.conf and power.conf, and R/"notes".
// A reMarkable has no card at orvell_platform::kCardRoot, where the programs would look
// without them, so the session hands both to every child it starts.
#pragma once

#include <filesystem>

#include "orvell_records/prefs.h"

namespace velmar_launcher::machinery {

struct Places {
    std::filesystem::path prefs;
    std::filesystem::path notes;
};

Places places_of(const std::filesystem::path& root);

// The one home.conf store of the session: the environment's preferences
// folder through orvell_records::prefs::Store (which refuses a relative one),
// else R/"preferences".
orvell_records::prefs::Store home_store(const std::filesystem::path& root);

}  // namespace velmar_launcher::machinery
