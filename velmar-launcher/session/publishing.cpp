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

void publish_books(Session& s) { features::library::write(s.win(), {s.views.library, s.views.home}); }

void publish_all(Session& s) {
    publish_books(s);
    if (s.modules.power) s.modules.power->show();
}

void preferences_changed(Session& s) {
    auto& p = *s.modules.preferences;
    if (!std::exchange(p.changed, false)) return;
    auto& v = s.views;
    const std::int64_t now = p.wall();
    s.modules.books->set_library_view({v.library, v.home}, p.prefs.library_view);
    s.modules.books->show_recent(v.home, p.prefs, now);
    mod::preferences::show_power_settings(p, now);
    publish_books(s);
    if (s.modules.appearance) s.modules.appearance->show();
    if (s.modules.clock) s.modules.clock->show();
}

}  // namespace velmar_launcher::slate_session
