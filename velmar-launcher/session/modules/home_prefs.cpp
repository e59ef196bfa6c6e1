#include "modules/home_prefs.h"
#include "orvell_platform_linux/log.h"

#include <iostream>

namespace velmar_launcher::modules {

std::shared_ptr<HomePreferences> HomePreferences::open(orvell_records::prefs::Store store) {
    auto p = std::make_shared<HomePreferences>();
    p->prefs = orvell_records::prefs::HomePrefs::load(store);
    p->store = std::move(store);
    return p;
}

orvell_platform::Status HomePreferences::save() {
    auto saved = prefs.save(store);
    if (!saved) orvell_platform_linux::log::say("slate-session: could not save home.conf: " + saved.error().text());
    if (after_save) after_save(*this);
    return saved;
}

}  // namespace velmar_launcher::modules
