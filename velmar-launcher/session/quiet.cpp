#include "quiet.h"

#include "modules/preferences.h"
#include "session_state.h"

namespace velmar_launcher::slate_session {

bool quiet_for_opening(const Session& s) {
    const auto& m = s.features;
    if (m.updates && m.updates->state().job_in_flight()) return false;
    if (m.catalogues && m.catalogues->helper_running()) return false;
    if (m.sharing && (m.sharing->state().share_job || m.sharing->state().calibre_job)) return false;
    if (m.usb_share && m.usb_share->state().running()) return false;
    if (m.sync && m.sync->state().job) return false;
    return true;
}

bool quiet_for_power(const Session& s) {
    if (!quiet_for_opening(s)) return false;
    // The clock job holds a sleep or a power-off back (a date half set),
    // not an opening.
    if (s.features.preferences && mod::preferences::set_time_running(*s.features.preferences)) return false;
    return !(s.features.weather && s.features.weather->state().running());
}

}  // namespace velmar_launcher::slate_session
