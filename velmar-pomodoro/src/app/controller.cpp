/*
 * Turns queued action codes and clock readings into timer changes, a save and a choice of redraw,
 * without drawing anything itself. tick and apply raise the flags that the later steps use up:
 * save_if_changed clears changed, and choose clears dirty and full. The caller runs fill once
 * choose has returned a kind other than None, so the view is built from the state that asked for
 * the redraw.
 */
#include "app/controller.h"

#include <cstdio>

namespace velmar_pomodoro {

using timer::Phase;
using timer::Status;

void say(const std::string& text) { std::fprintf(stderr, "velmar-pomodoro: %s\n", text.c_str()); }

void Controller::tick(const Now& now) {
    const Status before = timer.status;
    // Reset ahead of the early return, so the flag holds for one pass only and cannot block a
    // later press of code 5.
    ran_out = false;
    if (!timer.tick(now)) return;
    ran_out = before == Status::Running && timer.status == Status::Done;
    say(std::string("state ") + timer::status_name(timer.status) + ", completed " + std::to_string(timer.completed));
    dirty = full = changed = true;
}

bool Controller::drain(const Now& now) {
    // The codes are taken out before any is applied; those behind a leaving code are dropped with
    // the local vector.
    std::vector<int> codes = std::move(queue);
    queue.clear();
    for (int code : codes)
        if (apply(code, now)) return true;
    return false;
}

bool Controller::apply(int code, const Now& now) {
    dirty = true;
    switch (code) {
        case 1:
            // With the settings open this code only closes them; it leaves the program when they
            // are already closed.
            if (!settings_open) return true;
            settings_open = false;
            full = true;
            break;
        case 2:
            settings_open = true;
            full = true;
            break;
        case 3:
            if (timer.phase != Phase::Focus) choose_phase(Phase::Focus);
            break;
        case 4: {
            // The zero test is needed because 0 % 4 is 0: 4 or 8 completed give the long break, 0,
            // 3 or 5 the short one.
            const Phase brk = timer.completed != 0 && timer.completed % 4 == 0 ? Phase::LongBreak : Phase::ShortBreak;
            if (brk != timer.phase) choose_phase(brk);
            break;
        }
        case 5:
            // A tap meant for Pause that met the phase's end starts nothing.
            if (ran_out) break;
            timer.toggle(now);
            changed = true;
            break;
        case 6:
        case 7:
            step_length(code == 6 ? -1 : 1);
            break;
        // Reset: the phase under way again, asked about like any other.
        case 8:
            choose_phase(timer.phase);
            break;
        case 10:
            answer(false);
            break;
        case 11:
            answer(true);
            break;
        default:
            if (code >= 20 && code <= 25) {
                // Codes pair up by index, even for minus and odd for plus: 20 gives index 0 and
                // -1, 23 gives (23 - 20) / 2 = 1 and +1.
                timer.adjust(static_cast<std::size_t>((code - 20) / 2), code % 2 == 0 ? -1 : 1);
                changed = true;
            }
            break;
    }
    return false;
}

// A phase chosen while one is under way is only asked about.
void Controller::choose_phase(Phase phase) {
    if (timer.status == Status::Running || timer.status == Status::Paused) {
        confirm_text = kStartOver;
        pending = phase;
    } else {
        timer.reset_to(phase);
        changed = true;
    }
    full = true;
}

// The minus and plus beside the time: five minutes of focus, one of a
// break, while the timer is ready.
void Controller::step_length(int sign) {
    if (timer.status == Status::Ready) {
        const bool focus = timer.phase == Phase::Focus;
        const int step = focus ? 5 : 1;
        timer.adjust(static_cast<std::size_t>(timer.phase), sign * step);
    }
    changed = true;
}

// The confirmation's answer: the phase asked about starts over, or nothing.
void Controller::answer(bool start_over) {
    if (start_over && pending) {
        timer.reset_to(*pending);
        changed = true;
    }
    full = true;
    confirm_text.clear();
    pending.reset();
}

void Controller::save_if_changed() {
    if (!changed) return;
    // Cleared before the attempt, so a failed save is not repeated every pass; the next change
    // sets it again.
    changed = false;
    if (auto ok = timer::save_timer(path, timer); !ok) {
        message = kCannotSave;
        say("save: " + ok.error().text());
    }
}

void Controller::resumed() {
    queue.clear();
    pending.reset();
    confirm_text.clear();
    say("resumed; deadline retained");
    dirty = full = true;
}

Redraw Controller::choose(const Now& now, bool minute_passed, bool forced) {
    const std::uint32_t r = timer.remaining(now);
    // An empty last_shown differs from any number, so the first call always counts as a change.
    if (last_shown != r) {
        last_shown = r;
        if (!settings_open) dirty = true;
    }
    if (timer.status == Status::Running && !settings_open && minute_passed) dirty = full = true;
    if (forced) dirty = full = true;
    // full counts only together with dirty: a second passing sets dirty alone and gives Fast.
    const Redraw kind = !dirty ? Redraw::None : full ? Redraw::Full : Redraw::Fast;
    if (kind != Redraw::None) dirty = full = false;
    return kind;
}

void Controller::fill(TimerView& view, const Now& now) const {
    view.message = message;
    view.confirm_text = confirm_text;
    view.settings_open = settings_open;
    update_view(view, timer, now);
}

std::int64_t Controller::wait_ms(const Now& now, bool orientation_seen) const {
    // Tested first, so a running timer also wakes every 500 ms rather than 1000 while an
    // orientation is being read.
    if (orientation_seen) return 500;
    if (timer.status == Status::Running) return 1000;
    return until_midnight_ms(now);
}

}  // namespace velmar_pomodoro
