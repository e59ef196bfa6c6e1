/*
 * Drives an app through one repeating pass: stop check, sleep hand-over, input, the app's own
 * actions, idle sleep, orientation, then drawing. run() repeats pass() and waits in between unless
 * again_ asks for the next pass at once. The app takes part through hooks, which start() already
 * calls, so they have to be set before it. A finger's touch is followed from down to up by a few
 * flags that touch(), forget_touch() and a resume from sleep share. An End returned from pass() or
 * draw() finishes the loop; nothing returned means carry on.
 */
#include "velmar_ui/toolkit/app_loop.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/services/orient.h"
#include "velmar_ui/toolkit/typing_draw.h"

namespace velmar_ui::toolkit {

namespace input = orvell_platform_linux::input;
using Clock = std::chrono::steady_clock;

AppLoop::AppLoop(AppPlatform& platform, input::Input& in, AppLoopOptions options)
    : platform_(platform), input_(in), options_(std::move(options)) {
    // The app's option wins over the device's setting. With rotation off polling_ stays false too,
    // so run() does not shorten its waits for the orientation file.
    auto_rotate_ = options_.auto_rotate.value_or(orient::auto_rotate());
    polling_ = auto_rotate_;
}

void AppLoop::say(const std::string& line) const { orvell_platform_linux::log::say(options_.tag + ": " + line); }

// Converts a box in window units to panel pixels and adds it to the zones. Near edges round down
// and far edges up, so a pixel the box covers only in part is included: at scale 1.5, x 3 and
// width 5 give edges 4.5 and 12, so pixels 4 up to 12, a width of 8.
void add_window_box(twotone::Zones& zones, AppPlatform& platform, double x, double y, double width, double height) {
    const double k = platform.host().scale();
    // Clamping comes before the cast because a negative double has no defined value as an unsigned
    // integer. The inner max keeps the upper bound from falling below zero, which std::clamp does
    // not allow.
    const auto edge = [](double v, int most) {
        return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(std::max(most, 0))));
    };
    const std::uint32_t x0 = edge(std::floor(x * k), platform.width()), y0 = edge(std::floor(y * k), platform.height());
    const std::uint32_t x1 = edge(std::ceil((x + width) * k), platform.width());
    const std::uint32_t y1 = edge(std::ceil((y + height) * k), platform.height());
    // A box wholly off the surface collapses to equal edges here and adds nothing; the strict
    // comparisons also keep the unsigned subtractions from wrapping.
    if (x1 > x0 && y1 > y0) zones.add({x0, y0, x1 - x0, y1 - y0});
}

// The orientation is followed first so that the first frame is already the right way up. What the
// snapshot asks for is dropped, since a full draw follows whatever it says.
Status AppLoop::start() {
    follow_orientation();
    inhibit_.arm(input::Instant::clock::now());
    last_activity_ = Clock::now();
    if (hooks.snapshot) (void)hooks.snapshot();
    if (auto drawn = platform_.draw(true); !drawn) return orvell_platform::fail(drawn.error());
    return {};
}

Status AppLoop::open_input(input::InputKind kind) {
    auto opened = input::Input::open_watching(kind);
    if (!opened) return orvell_platform::fail(opened.error());
    // Replaced only once the new input has opened; after a failure the loop still has the one it
    // had.
    input_ = std::move(*opened);
    return {};
}

// Reads the orientation file once and turns the panel if the word calls for it. The orientation is
// filled in even when the panel already stands that way or accept refuses; turned is set only
// after the platform has been resized. An empty accept lets any size through.
OrientationRead follow_orientation_file(AppPlatform& platform, const std::function<bool(int, int)>& accept) {
    OrientationRead out;
    if (!platform.shell().awake()) return out;
    auto read = orient::read(orient::file_path());
    if (!read) {
        out.error = read.error().text();
        return out;
    }
    if (!*read) return out;
    out.orientation = **read;
    auto& panel = platform.shell().panel_mut();
    const fb::Rotation want = orient::rotation_for(**read, orvell_platform::native_portrait());
    const fb::Rotation was = panel.rotation();
    if (want == was) return out;
    // The rotation has to be set before the size is asked for, because accept judges the size of
    // the turned panel. A refusal puts the old rotation back before the platform has changed.
    panel.set_rotation(want);
    const fb::Point size = panel.logical_size();
    const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    if (accept && !accept(w, h)) {
        panel.set_rotation(was);
        return out;
    }
    platform.resize(w, h);
    out.turned = true;
    return out;
}

void AppLoop::forget_touch() {
    // A touch taken by hooks.touch was never pressed in the window, so the window gets no exit for
    // it. With the flags cleared, the rest of the finger's moves and its up are ignored until the
    // next down.
    if (down_ && !taken_) platform_.host().pointer_exit();
    down_ = accepted_ = swipe_armed_ = taken_ = false;
}

// True only when the panel has turned, which tells pass() to draw the whole window.
bool AppLoop::follow_orientation() {
    if (!auto_rotate_ || !platform_.shell().awake()) return false;
    // Set before the read, so a read that fails also waits its 500 ms before the next try.
    next_orientation_read_ = Clock::now() + std::chrono::milliseconds(500);
    const OrientationRead read = follow_orientation_file(platform_, hooks.turning);
    if (!read.error.empty()) {
        // Keep looking: the file is written by something outside the apps,
        // and one written in place reads empty between being emptied and
        // given its word; the word that follows must still turn the panel.
        // Said once while the file stays wrong the same way.
        polling_ = true;
        if (read.error != orientation_error_) {
            orientation_error_ = read.error;
            if (hooks.orientation_error)
                hooks.orientation_error(read.error);
            else
                say("the orientation file says " + read.error);
        }
        return false;
    }
    // Forgetting the last error after a good read, or after finding no file, means the same error
    // is reported again if it comes back.
    orientation_error_.clear();
    // No file yet is no reason to stop looking: whatever writes it (the
    // session's orientation watch) may start after the app, and the panel
    // must follow its first word as it follows every later one.
    polling_ = true;
    // A missing file leaves the last known orientation in place.
    if (read.orientation) orientation_ = read.orientation;
    if (!read.turned) return false;
    if (hooks.turned) hooks.turned(platform_.width(), platform_.height());
    return true;
}

void AppLoop::touch(const input::Event& e) {
    Host& host = platform_.host();
    // When the finger did it, not when this pass came to it: holds, double
    // taps and the inhibit go by the stamp.
    touch_at_ = e.at_or(Clock::now());
    switch (e.kind) {
        case input::EventKind::TouchDown: {
            // The answer given at the down holds for the whole touch: after a refused down, its
            // moves and its up are dropped as well.
            accepted_ = inhibit_.accepts(touch_at_);
            if (!accepted_) return;
            const QPointF at = platform_.touch_point(e.x(), e.y(), input_);
            press_ = at;
            down_ = true;
            // The hook's answer here settles who owns the touch until it ends. Since taken_ can be
            // true only with a hook set, the move and up branches call hooks.touch without testing
            // for it.
            taken_ = hooks.touch && hooks.touch(e.kind, at);
            if (taken_) {
                swipe_armed_ = false;
                note_activity();
                return;
            }
            // Arming checks that hooks.swiped exists, which the up relies on when it calls the
            // hook. The start point is judged here, at the down, not when the finger lifts.
            swipe_armed_ =
                options_.swipe_threshold > 0 && hooks.swiped && (!hooks.swipe_may_start || hooks.swipe_may_start(at));
            host.pointer_move(at, touch_at_);
            host.pointer_press(at, Qt::LeftButton, touch_at_);
            note_activity();
            return;
        }
        case input::EventKind::TouchMove:
            if (!accepted_ || !down_) return;
            if (taken_) {
                (void)hooks.touch(e.kind, platform_.touch_point(e.x(), e.y(), input_));
                note_activity();
                return;
            }
            // Moves can be kept from the window while the finger still counts as activity.
            if (!hooks.moves_reach_window || hooks.moves_reach_window())
                host.pointer_move(platform_.touch_point(e.x(), e.y(), input_), touch_at_);
            note_activity();
            return;
        case input::EventKind::TouchUp: {
            if (!accepted_ || !down_) return;
            const QPointF at = platform_.touch_point(e.x(), e.y(), input_);
            if (taken_) {
                (void)hooks.touch(e.kind, at);
                down_ = taken_ = false;
                note_activity();
                return;
            }
            bool taken = false;
            if (swipe_armed_) {
                // The swipe is measured from the down to the up alone; the path between does not
                // matter. A press at (300, 200) lifted at (180, 210) gives d = (-120, 10). If no
                // direction comes out, or the hook returns false, the touch goes on as an ordinary
                // release.
                const QPointF d = at - press_;
                if (auto dir = gesture::swipe(d.x(), d.y(), options_.swipe_threshold, options_.swipe_axes))
                    taken = hooks.swiped(Swipe{*dir, press_, at});
            }
            if (taken) {
                if (options_.swipe_cancel == SwipeCancel::ReleaseAway)
                    host.cancel_press();
                else
                    host.pointer_exit();
                // Remembered until pass() clears it before the next batch, so that later touches
                // in this batch can be told apart.
                swiped_in_batch_ = true;
            } else if (swiped_in_batch_ && options_.swipe_cancel == SwipeCancel::ExitOnly) {
                // The window has not seen this batch's swipe end yet: it gets no
                // second release.
                host.pointer_exit();
            } else {
                host.pointer_release(at, Qt::LeftButton, touch_at_);
                host.pointer_exit();
            }
            // Clearing down_ is enough to make a stray move or up do nothing; accepted_ is decided
            // afresh at the next down.
            down_ = false;
            swipe_armed_ = false;
            note_activity();
            return;
        }
        default:
            return;
    }
}

void AppLoop::handle(const input::Event& raw) {
    const bool awake = platform_.shell().awake();
    // Events are turned to match the panel's rotation only while awake. Asleep they stay raw:
    // touches are then dropped, but page keys, power and other events still reach their hooks.
    const input::Event e = awake ? orient::through(raw, platform_.shell().panel().rotation()) : raw;
    switch (e.kind) {
        case input::EventKind::TouchDown:
        case input::EventKind::TouchMove:
        case input::EventKind::TouchUp:
            if (awake) touch(e);
            return;
        case input::EventKind::PageBack:
        case input::EventKind::PageForward:
            if (hooks.page_key) hooks.page_key(e.kind, e.a != 0);
            return;
        case input::EventKind::Power:
            if (hooks.power_key) hooks.power_key();
            return;
        default:
            if (hooks.event) hooks.event(e);
            return;
    }
}

// Nothing returned means the loop may go on, whether or not anything was sent. The typing path is
// tried for Fast updates while awake, and a null zones pointer falls through to the ordinary draw.
// There hooks.drawn runs only if an update went out, while on the typing path it always runs.
std::optional<AppLoop::End> AppLoop::draw(Update update) {
    if (update == Update::None) return std::nullopt;
    auto& shell = platform_.shell();
    if (update == Update::Fast && hooks.typing_zones && shell.awake()) {
        if (const twotone::Zones* zones = hooks.typing_zones()) {
            (void)typing::draw(platform_.host(), shell.panel_mut(), {}, *zones, false);
            if (hooks.drawn) hooks.drawn(update);
            return std::nullopt;
        }
    }
    auto drawn = platform_.draw(update == Update::Full);
    if (!drawn) return End{Ending::DrawFailed, drawn.error().text()};
    if (*drawn && hooks.drawn) hooks.drawn(update);
    return std::nullopt;
}

std::optional<AppLoop::End> AppLoop::pass() {
    auto& shell = platform_.shell();
    // The wait before this pass emptied the wake socket; a stop that comes
    // after this look leaves its byte there for the next wait.
    if (appsleep::STOP_ASKED.load()) return End{Ending::Stopped, {}};
    auto slept = appsleep::sleep_handover(shell, appsleep::STOP_ASKED, input_, inhibit_, hooks.save);
    if (!slept) return End{Ending::HandoverFailed, slept.error().text()};
    if (*slept == appsleep::SleepOutcome::Stop) return End{Ending::StopRequested, {}};
    if (*slept == appsleep::SleepOutcome::Resumed) {
        // Whatever the finger did before the sleep is over.
        injected_.clear();
        platform_.host().pointer_exit();
        down_ = accepted_ = swipe_armed_ = taken_ = false;
        sleep_wanted_ = false;
        note_activity();
        if (hooks.resumed) hooks.resumed();
    }
    if (hooks.pass_started) hooks.pass_started();

    swiped_in_batch_ = false;
    // Injected events are handled ahead of those polled from the devices.
    std::vector<input::Event> events = std::move(injected_);
    injected_.clear();
    for (input::Event& e : input_.poll()) events.push_back(e);
    for (const input::Event& e : events) handle(e);
    // Comes after the whole batch and before hooks.actions, so that callbacks the window raises by
    // now can be answered in this same pass.
    platform_.host().process();

    // The request is carried out by sleep_handover at the top of the next pass. again_ makes that
    // pass start without a wait, and this one ends without drawing.
    if (sleep_wanted_) {
        sleep_wanted_ = false;
        shell.request_sleep();
        again_ = true;
        return std::nullopt;
    }
    const Flow flow = hooks.actions ? hooks.actions() : Flow{};
    if (flow.leave) return End{Ending::Left, {}};
    // An update the actions ask for counts as activity; one that only the snapshot asks for does
    // not, so a window that refreshes itself can still fall idle.
    if (flow.update != Update::None) note_activity();

    // An unset or zero idle_after turns idle sleep off, and hooks.may_idle_sleep can hold it back
    // for as long as it returns false.
    if (options_.idle_after && options_.idle_after->count() > 0 && (!hooks.may_idle_sleep || hooks.may_idle_sleep()) &&
        Clock::now() - last_activity_ >= *options_.idle_after) {
        shell.request_sleep();
        again_ = true;
        return std::nullopt;
    }

    if (polling_ && Clock::now() >= next_orientation_read_ && follow_orientation()) {
        // A turned window is drawn whole at once, and the next pass begins
        // without waiting.
        shell.redraw = false;
        if (hooks.snapshot) (void)hooks.snapshot();
        if (auto failed = draw(Update::Full)) return failed;
        again_ = true;
        return std::nullopt;
    }

    // Without a snapshot hook the pass still draws Fast, so whatever the window has changed gets
    // sent.
    Update update = hooks.snapshot ? hooks.snapshot() : Update::Fast;
    // The larger enumerator wins, so this depends on the order of Update's values. A pending
    // redraw then overrides both, even when neither asked for anything.
    update = std::max(update, flow.update);
    if (shell.redraw) update = Update::Full;
    if (auto failed = draw(update)) return failed;
    if (update != Update::None) shell.redraw = false;
    return std::nullopt;
}

AppLoop::End AppLoop::run() {
    for (;;) {
        if (auto end = pass()) return *end;
        if (std::exchange(again_, false)) continue;
        WaitPlan plan = hooks.wait ? hooks.wait() : WaitPlan{};
        if (polling_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(next_orientation_read_ - Clock::now());
            // An overdue read gives 0 and the wait is then over at once. Otherwise the wait is
            // only ever shortened: with 120 ms left, a plan of 1000 or of -1 becomes 120, while a
            // plan of 50 stays 50.
            const int ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 500));
            if (plan.timeout_ms < 0 || ms < plan.timeout_ms) plan.timeout_ms = ms;
        }
        if (auto waited = platform_.wait(input_, plan.extra, plan.timeout_ms, plan.may_idle); !waited)
            return End{Ending::LostIdleWork, waited.error().text()};
        if (appsleep::STOP_ASKED.load()) return End{Ending::Stopped, {}};
    }
}

}  // namespace velmar_ui::toolkit
