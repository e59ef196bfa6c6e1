// Touch decoding: one touchscreen node's multitouch records, in either of
// the kernel's protocols (B with slots and tracking identifiers, A with one
// report per contact per frame), with or without BTN_TOUCH, become one
// tracked finger (TouchDown, TouchMove, TouchUp) plus a Pinch distance while
// a second finger is down. Dropped events never leave a finger stuck down,
// and a press without coordinates is held rather than reported at 0,0.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orvell_platform_linux/input/event.h"

namespace orvell_platform_linux::input {

inline constexpr std::size_t kTouchSlots = 32;

class Touch {
public:
    struct Slot {
        std::optional<std::int32_t> x;
        std::optional<std::int32_t> y;
    };
    struct Second {
        std::optional<std::int32_t> x;
        std::optional<std::int32_t> y;
        std::int32_t slot = 0;
        bool changed = false;  // a position of it arrived in this frame
    };
    // How the current press announced itself.
    enum class Pending : std::uint8_t { None, BtnTouch, TrackingId };

    // Feeds one record; events are appended at the end of each frame.
    void feed(std::uint16_t type, std::uint16_t code, std::int32_t value, std::vector<Event>& out);

    // The node advertised slots when it was opened: protocol B from the
    // start, with the slots' current positions (as many as given) and the
    // current slot.
    void start_protocol_b(std::int32_t current_slot, const std::vector<std::int32_t>& xs,
                          const std::vector<std::int32_t>& ys);
    void set_protocol_b() { protocol_b_ = true; }

    // A touch is down or announced.
    bool in_flight() const { return down_ || pending_ != Pending::None; }
    bool down() const { return down_; }
    bool protocol_b() const { return protocol_b_; }
    // Not "slots": the name is a macro wherever Qt's headers came first.
    const std::array<Slot, kTouchSlots>& touch_slots() const { return slots_; }

private:
    void end_frame(std::vector<Event>& out);
    void position(bool is_x, std::int32_t value);
    void reset_keeping_protocol();

    std::array<Slot, kTouchSlots> slots_{};
    std::optional<std::int32_t> tracked_;
    std::optional<std::int32_t> x_, y_;
    std::optional<Second> second_;
    std::int32_t slot_ = 0;
    std::uint32_t mt_reports_ = 0;
    std::uint32_t no_position_frames_ = 0;
    bool protocol_b_ = false;
    bool down_ = false;
    bool released_ = false;
    bool moved_ = false;
    bool dropped_ = false;
    Pending pending_ = Pending::None;
};

// Watches a node for a touch that stops mid-way: the reMarkable 2's
// touchscreen has been seen to fall silent with a finger down.
struct Silence {
    std::optional<Instant> last;

    // Called before each record of an armed node. Prints one line when a
    // touch was in flight and the node said nothing for over 2 seconds.
    void check(std::string_view path, bool in_flight, Instant now);
};

namespace touch_messages {
// The three messages of touch decoding are printed once per process; this
// makes them printable again (for tests).
void reset_said_once();
}  // namespace touch_messages

}  // namespace orvell_platform_linux::input
