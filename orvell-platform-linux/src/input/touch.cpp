/*
 * Decodes a touchscreen's evdev records into single-finger events plus a pinch distance, for both
 * multitouch protocols. Records only gather state about the tracked finger and a possible second
 * one; end_frame() turns that state into events at each SYN_REPORT. A landing stays pending until
 * both coordinates are known, and only then does the touch count as down. Silence separately logs
 * a touch node that went quiet in the middle of a touch.
 */
#include "orvell_platform_linux/input/touch.h"

#include <linux/input.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <utility>

#include "orvell_platform_linux/log.h"

namespace orvell_platform_linux::input {
namespace {

std::atomic<bool> g_drop_said{false};
std::atomic<bool> g_landing_said{false};
std::atomic<bool> g_no_position_said{false};

// The exchange lets just one caller through per flag, whichever thread or Touch it comes from.
void say_once(std::atomic<bool>& flag, const std::string& line) {
    if (!flag.exchange(true)) log::say(line);
}

const char* announced_by(Touch::Pending p) {
    return p == Touch::Pending::BtnTouch ? "BTN_TOUCH (EV_KEY code 330)" : "ABS_MT_TRACKING_ID (EV_ABS code 57)";
}

// The slot number comes from the device, so it is checked before it indexes slots_. A finger in a
// slot past the table can still be tracked, only without a remembered position.
bool slot_in_range(std::int32_t slot) { return slot >= 0 && slot < static_cast<std::int32_t>(kTouchSlots); }

constexpr std::uint32_t kNoPositionFrames = 8;

}  // namespace

namespace touch_messages {
void reset_said_once() {
    g_drop_said = false;
    g_landing_said = false;
    g_no_position_said = false;
}
}  // namespace touch_messages

void Touch::start_protocol_b(std::int32_t current_slot, const std::vector<std::int32_t>& xs,
                             const std::vector<std::int32_t>& ys) {
    protocol_b_ = true;
    slot_ = current_slot;
    // Seeds each slot's position, because the kernel does not resend an axis value that has not
    // changed: a finger landing where the slot's last one was may bring no coordinates. Stops at
    // the shortest of the table and the two lists.
    for (std::size_t i = 0; i < kTouchSlots && i < xs.size() && i < ys.size(); ++i) {
        slots_[i].x = xs[i];
        slots_[i].y = ys[i];
    }
}

void Touch::position(bool is_x, std::int32_t value) {
    if (protocol_b_ && slot_in_range(slot_)) (is_x ? slots_[slot_].x : slots_[slot_].y) = value;
    auto to_second = [&] {
        if (!second_) second_ = Second{};
        second_->slot = slot_;
        (is_x ? second_->x : second_->y) = value;
        second_->changed = true;
    };
    // No SYN_MT_REPORT yet in this frame: either protocol B, where the slot tells whose position
    // this is, or protocol A's first contact. Contacts after protocol A's second are ignored.
    if (mt_reports_ == 0) {
        if (!tracked_ || *tracked_ == slot_) {
            auto& cur = is_x ? x_ : y_;
            // Only a real change counts as movement, so a frame that repeats the same position
            // sends no touch_move.
            if (cur != value) moved_ = true;
            cur = value;
        } else {
            to_second();
        }
    } else if (mt_reports_ == 1) {
        // Protocol A's second contact of the frame.
        to_second();
    }
}

void Touch::feed(std::uint16_t type, std::uint16_t code, std::int32_t value, std::vector<Event>& out) {
    if (type == EV_ABS) {
        switch (code) {
            case ABS_MT_SLOT:
                slot_ = value;
                protocol_b_ = true;
                return;
            case ABS_MT_POSITION_X:
                position(true, value);
                return;
            case ABS_MT_POSITION_Y:
                position(false, value);
                return;
            case ABS_MT_TRACKING_ID:
                if (value >= 0) {
                    const bool stored = protocol_b_ && slot_in_range(slot_);
                    // A finger landing in another slot while one is tracked becomes the second,
                    // replacing an earlier second if there was one. It does not start a touch of
                    // its own.
                    if (tracked_ && *tracked_ != slot_) {
                        Second s;
                        if (stored) {
                            s.x = slots_[slot_].x;
                            s.y = slots_[slot_].y;
                        }
                        s.slot = slot_;
                        s.changed = true;
                        second_ = s;
                    } else if (!tracked_) {
                        tracked_ = slot_;
                        // Starts from the slot's remembered position, or from none, so that the
                        // previous finger's x_ and y_ are not taken for this one's.
                        x_ = stored ? slots_[slot_].x : std::nullopt;
                        y_ = stored ? slots_[slot_].y : std::nullopt;
                        pending_ = Pending::TrackingId;
                        no_position_frames_ = 0;
                    }
                } else if (tracked_ && *tracked_ == slot_) {
                    released_ = true;
                } else if (second_ && second_->slot == slot_) {
                    second_.reset();
                }
                return;
            default:
                return;
        }
    }
    if (type == EV_KEY && code == BTN_TOUCH) {
        // When a tracking id has already announced the landing, BTN_TOUCH adds nothing and the
        // first announcement stands.
        if (value == 1 && pending_ == Pending::None) {
            pending_ = Pending::BtnTouch;
            no_position_frames_ = 0;
        } else if (value == 0) {
            released_ = true;
        }
        return;
    }
    if (type == EV_SYN) {
        if (code == SYN_MT_REPORT)
            ++mt_reports_;
        else if (code == SYN_DROPPED)
            dropped_ = true;
        else if (code == SYN_REPORT)
            end_frame(out);
    }
}

// Everything but the protocol returns to its initial value, the remembered slot positions
// included. The protocol is a property of the device, not of the touch that was lost.
void Touch::reset_keeping_protocol() {
    const bool b = protocol_b_;
    *this = Touch{};
    protocol_b_ = b;
}

void Touch::end_frame(std::vector<Event>& out) {
    // The per-frame flags are taken and cleared up front, so that no early return below carries
    // them into the next frame.
    const bool released = std::exchange(released_, false);
    const bool moved = std::exchange(moved_, false);
    const std::uint32_t reports = std::exchange(mt_reports_, 0);

    if (second_) {
        const bool changed = std::exchange(second_->changed, false);
        // Protocol A: a contact not reported in a frame is gone.
        if (reports > 0 && !changed) second_.reset();
    }

    if (dropped_) {
        say_once(g_drop_said, orvell_platform_linux::log::prefix() +
                                  "touch: the kernel reported SYN_DROPPED - its event buffer overran and events "
                                  "were thrown away. Releasing the current touch and resyncing. Said once.");
        const bool was_down = down_;
        // Copied before the reset wipes them: the lift has to go out at the finger's last
        // position, or the receiver would be left with a touch that never ends.
        const auto lx = x_, ly = y_;
        reset_keeping_protocol();
        if (was_down && lx && ly) out.push_back(Event::touch_up(*lx, *ly));
        return;
    }

    if (!down_) {
        if (released) {
            // A press that lifts before it could be reported produces nothing.
            tracked_.reset();
            x_.reset();
            y_.reset();
            second_.reset();
            pending_ = Pending::None;
            return;
        }
        if (pending_ == Pending::None) return;
        if (!x_ || !y_) {
            // Equality, not at least: the message belongs to the eighth frame without a position.
            // The press stays pending after it, and a later frame that completes the coordinates
            // still lands the touch.
            if (++no_position_frames_ == kNoPositionFrames) {
                say_once(g_no_position_said,
                         std::string(orvell_platform_linux::log::prefix() + "touch: ") + announced_by(pending_) +
                             " said a finger landed but " + std::to_string(kNoPositionFrames) +
                             " samples have gone by with no ABS_MT_POSITION_X/Y for it. Expected a coordinate in "
                             "the same frame as the press. Holding the press rather than reporting a tap at 0,0. "
                             "Said once.");
            }
            return;
        }
        no_position_frames_ = 0;
        down_ = true;
        const Pending how = std::exchange(pending_, Pending::None);
        say_once(g_landing_said,
                 std::string(orvell_platform_linux::log::prefix() + "touch: fingers land via ") + announced_by(how));
        // The landing frame reports the down alone; moves and pinches start with the next frame.
        out.push_back(Event::touch_down(*x_, *y_));
        return;
    }

    if (!x_ || !y_) return;
    if (released) {
        out.push_back(Event::touch_up(*x_, *y_));
        // The finger and its position are forgotten, so a later press that
        // brings no coordinates is held rather than reported here.
        tracked_.reset();
        x_.reset();
        y_.reset();
        // A second finger still on the glass is dropped as well. With nothing pending, its further
        // movement reports nothing until a new press.
        second_.reset();
        down_ = false;
        pending_ = Pending::None;
        return;
    }
    if (moved) out.push_back(Event::touch_move(*x_, *y_));
    if (second_ && second_->x && second_->y) {
        const double dx = static_cast<double>(*x_) - static_cast<double>(*second_->x);
        const double dy = static_cast<double>(*y_) - static_cast<double>(*second_->y);
        // Truncated toward zero, saturating like any float-to-integer cast here.
        const double d = std::min(std::sqrt(dx * dx + dy * dy), 2147483647.0);
        // The distance between the two fingers, sent each frame while both positions are known,
        // whether or not they moved. Fingers at 100,100 and 400,500 differ by 300 and 400, which
        // gives 500.
        out.push_back(Event::pinch(static_cast<std::int32_t>(d)));
    }
}

void Silence::check(std::string_view path, bool in_flight, Instant now) {
    std::optional<std::chrono::milliseconds> since;
    if (last) since = std::chrono::duration_cast<std::chrono::milliseconds>(now - *last);
    last = now;
    // The gap is noticed only at the next call, and the first call has nothing to compare with. It
    // was cut to whole milliseconds, so 2000.5 ms counts as 2000 and is not reported, while 2001
    // ms is.
    if (in_flight && since && *since > std::chrono::seconds(2)) {
        log::say(orvell_platform_linux::log::prefix() + "input " + std::string(path) +
                 ": the touch node had a touch in flight and then said nothing for " + std::to_string(since->count()) +
                 " ms. The rest of that touch, its lift included, did not reach this process.");
    }
}

}  // namespace orvell_platform_linux::input
