#include "power_actions.h"

#include "quiet.h"
#include "pin_gate.h"

#include <algorithm>
#include <utility>

#include "dispatch.h"
#include "features/device/notice.h"
#include "lines.h"
#include "frame.h"
#include "modules/preferences.h"
#include "modules/power_states.h"
#include "modules/sharing.h"
#include "orvell_platform/files.h"
#include "publishing.h"
#include "session_state.h"
#include "signals.h"
#include "touch.h"
#include "orvell_records/relocation.h"
#include "machinery/wake_alarm.h"

namespace velmar_launcher::slate_session {

namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;
namespace rs = velmar_launcher::modules::power_states;
namespace pr = velmar_launcher::machinery;
using orvell_platform::Result;
using orvell_platform::Status;
using Pending = pr::Pending;

namespace {

void pointer_exit(Session& s) { s.platform->host().pointer_exit(); }

void redraw(Session& s) { s.loop.render.redraw = true; }

void answer(Session& s, bool ok) {
    if (s.power) s.power->answer(ok);
}

// What a restart, a power-off and a sleep stop first: the pictures made
// for Home and the sleep screen, and every feature.
void stop_for_power(Session& s) {
    if (s.features.artwork) s.features.artwork->stop();
    if (s.features.sleep_art) s.features.sleep_art->stop();
    s.features.list.stop();
}

// Catalogue fetches and package jobs give way to a power action or an
// opening that is waiting for them. An install that holds the input (its
// files half moved) is left to finish.
void ask_jobs_to_cancel(Session& s) {
    auto& m = s.features;
    if (m.catalogues && m.catalogues->helper_running()) m.catalogues->cancel_helper();
    if (m.updates) {
        auto& p = m.updates->state();
        if (p.job_in_flight() && !p.holds_input()) p.cancel->store(true);
    }
}

ActionEnd sleep(Session& s, Pending pending) {
    std::optional<std::uint32_t> seconds;
    bool power_off_after = false;
    if (pending == Pending::Sleep && s.power && s.power->pending()) {
        seconds = s.power->pending()->request.seconds;
        power_off_after = s.power->pending()->request.power_off_after;
    }
    stop_for_power(s);
    s.win().set_open_panel({});
    pointer_exit(s);
    s.input.reset();
    s.loop.pressed = false;

    auto woke = sleep_under_face(s, seconds, power_off_after);
    // Only a sleep that happened is "ok" to the one who asked: a Paper Pure
    // on its cable, or a retry the key cancelled, never slept.
    answer(s, woke && woke->slept);
    if (auto reopened = reopen_input(s, kAfterSuspend); !reopened) return ActionEnd::end_loop(reopened);

    if (woke && woke->slept && woke->power_off_due && s.power && s.power->await_power_off(*s.input)) {
        // The power-off follows on the next turn, without the PIN gate.
        s.loop.power_pending = Pending::PowerOff;
        return ActionEnd::end_turn();
    }
    if (!woke) say_err("slate-session: suspend failed: " + woke.error().text());
    if (auto passed = pass_pin_gate(s); !passed) return ActionEnd::end_loop(passed);
    if (auto reopened = reopen_input(s, kAfterGateOnResume); !reopened) return ActionEnd::end_loop(reopened);
    s.loop.last_screen.clear();
    s.platform->host().invalidate();
    s.loop.render.glass_lost = true;
    redraw(s);
    return ActionEnd::go();
}

}  // namespace

Status reopen_input(Session& s, std::string_view moment) {
    auto in = s.open_input ? s.open_input(moment) : reopen_touch(moment, s.input ? &*s.input : nullptr);
    if (!in) {
        s.input.reset();
        s.replaced_inputs.clear();
        return std::unexpected(in.error());
    }
    // What the replaced input holds from before the new one was open is
    // the person's too (a key pressed while Home was made): it is handed to
    // the next turn's dispatch ahead of the new input's own.
    if (s.input) {
        auto carried = in->take_over(*s.input);
        s.carried_events.insert(s.carried_events.end(), carried.begin(), carried.end());
    }
    // Closing an input's folder watch waits for the kernel to retire the
    // watch (a grace period, some 10 ms), so the one replaced here is let go
    // of after the next frame is on the glass, not before it. It is not
    // read again.
    if (s.input) s.replaced_inputs.push_back(std::move(*s.input));
    s.input.emplace(std::move(*in));
    return {};
}

ActionEnd power_actions(Session& s) {
    auto& r = *s.requests;
    const Pending pending = s.loop.power_pending;
    const bool wanted =
        pending != Pending::None || r.power_off || r.restart || r.sleep || r.open_request || r.app_open_request >= 0;
    if (!wanted) return ActionEnd::go();
    ask_jobs_to_cancel(s);
    if (!(pending != Pending::None || r.power_off || r.restart || r.sleep) || !quiet_for_power(s))
        return ActionEnd::go();

    if (std::exchange(r.restart, false)) {
        stop_for_power(s);
        const bool stock = std::exchange(r.stock_next_boot, false);
        Status done = stock ? features::device::set_next_boot(s.root) : Status{};
        if (done) done = rs::reboot(*s.panel, s.root, s.profile);
        if (done) {
            answer(s, true);
            return ActionEnd::end_loop({});
        }
        if (stock) features::device::clear_next_boot(s.root);
        answer(s, false);
        // The face and the parked panel were for a restart that is not
        // coming: the session needs its panel back.
        if (auto back = rs::resume_panel(*s.panel); !back)
            say_err("slate-session: the panel would not come back after a refused restart: " + back.error().text());
        features::device::restart_failed(s.win(), done.error().text());
        s.platform->host().invalidate();
        s.loop.render.glass_lost = true;
        redraw(s);
        return ActionEnd::go();
    }
    if (pending == Pending::PowerOff || std::exchange(r.power_off, false)) {
        r.power_off = false;
        stop_for_power(s);
        if (auto off = rs::power_off(*s.panel, s.root, s.profile); off) {
            answer(s, true);
            return ActionEnd::end_loop({});
        } else {
            answer(s, false);
            s.loop.power_pending = Pending::None;
            if (auto back = rs::resume_panel(*s.panel); !back)
                say_err("slate-session: the panel would not come back after a refused power-off: " +
                        back.error().text());
            features::device::power_off_failed(s.win(), off.error().text());
            s.platform->host().invalidate();
            s.loop.render.glass_lost = true;
            redraw(s);
            return ActionEnd::go();
        }
    }
    if (pending == Pending::Sleep || std::exchange(r.sleep, false)) {
        r.sleep = false;
        s.loop.power_pending = Pending::None;
        return sleep(s, pending);
    }
    return ActionEnd::go();
}

}  // namespace velmar_launcher::slate_session
