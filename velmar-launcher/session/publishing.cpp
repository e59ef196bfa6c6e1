/*
 * Has the features present their state again, either at once or only when the preferences are
 * marked as changed.
 */
#include "publishing.h"

#include "features/window_hold.h"
#include "features/library/library.h"
#include "session_state.h"
#include "modules/books.h"
#include "modules/preferences.h"

namespace velmar_launcher::slate_session {

void publish_all(Session& s) {
    if (s.features.library) s.features.library->write_now();
    if (s.features.power) s.features.power->show();
}

void preferences_changed(Session& s) {
    auto& p = *s.features.preferences;
    // Reading the flag also clears it, so a second call without a new change does nothing.
    if (!std::exchange(p.changed, false)) return;
    // Read once, so the library and the power settings work from the same moment.
    const std::int64_t now = p.wall();
    if (s.features.library) s.features.library->apply_preferences(p.prefs, now);
    mod::preferences::show_power_settings(p, now);
    if (s.features.appearance) s.features.appearance->show();
    if (s.features.clock) s.features.clock->show();
}

}  // namespace velmar_launcher::slate_session
