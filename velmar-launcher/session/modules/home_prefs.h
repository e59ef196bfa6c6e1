// The Home preferences (home.conf) as the session's pages that change them
// share them: the Get books format filter, the weather place and its
// units. One record for the session; each page holds it and saves it
// after a change.
#pragma once

#include <functional>
#include <memory>

#include "orvell_platform/error.h"
#include "orvell_records/prefs.h"

namespace velmar_launcher::modules {

struct HomePreferences {
    orvell_records::prefs::Store store;
    orvell_records::prefs::HomePrefs prefs;
    // Run after every save, whether it worked or not: the settings pages
    // show their choices again from here.
    std::function<void(const HomePreferences&)> after_save;

    // The preferences read from the store (defaults when home.conf is
    // absent or saving is off).
    static std::shared_ptr<HomePreferences> open(orvell_records::prefs::Store store);

    // Writes home.conf whole; a failure is also said on one line.
    orvell_platform::Status save();
};

}  // namespace velmar_launcher::modules
