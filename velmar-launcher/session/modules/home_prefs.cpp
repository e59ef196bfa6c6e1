#include "modules/home_prefs.h"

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
    if (!saved) std::cerr << "slate-session: could not save home.conf: " << saved.error().text() << "\n";
    if (after_save) after_save(*this);
    return saved;
}

}  // namespace velmar_launcher::modules
