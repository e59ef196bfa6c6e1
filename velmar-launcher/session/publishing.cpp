#include "publishing.h"

#include "features/frame.h"
#include "features/library/library.h"
#include "session_state.h"
#include "modules/books.h"
#include "modules/preferences.h"

namespace velmar_launcher::slate_session {

void read_navigation(Session& s) {
    s.views.nav.current_page = s.win().get_current_page().toStdString();
    s.views.nav.open_panel = s.win().get_open_panel().toStdString();
}

void publish_navigation(Session& s) {
    const auto& w = s.win();
    features::show_navigation(w, features::navigation(w), s.views.nav);
}

void publish_all(Session& s) {
    if (s.features.library) s.features.library->write_now();
    if (s.features.power) s.features.power->show();
}

void preferences_changed(Session& s) {
    auto& p = *s.features.preferences;
    if (!std::exchange(p.changed, false)) return;
    const std::int64_t now = p.wall();
    if (s.features.library) s.features.library->apply_preferences(p.prefs, now);
    mod::preferences::show_power_settings(p, now);
    if (s.features.appearance) s.features.appearance->show();
    if (s.features.clock) s.features.clock->show();
}

}  // namespace velmar_launcher::slate_session
