// The events the input layer hands to a program, and the raw evdev record
// they are decoded from.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvell_platform_linux::input {

// A moment on the monotonic clock (CLOCK_MONOTONIC, which steady_clock
// reads).
using Instant = std::chrono::steady_clock::time_point;

// One evdev record without its time stamp.
struct RawRecord {
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::int32_t value = 0;
    friend constexpr bool operator==(const RawRecord&, const RawRecord&) = default;
};

enum class EventKind : std::uint8_t {
    PageBack = 0,
    PageForward = 1,
    Home = 2,
    TouchDown = 3,
    TouchMove = 4,
    TouchUp = 5,
    Pinch = 6,
    Power = 7,
    Screenshot = 8,
};

// A small value: a kind, up to two numbers and when it happened. Touch and
// pen positions are raw touch-panel units (pen points already scaled into
// the touch axis ranges); the program maps them to screen points.
//
// `at` is when the device reported it (the kernel's stamp of the record
// that completed it, or the moment it was read where the kernel's cannot be
// trusted), not when the program got round to it: a loop that is late
// hands a press and its lift over together, and only the stamps still say
// how long the finger stayed down. Time every hold, long press and double
// tap from them. Events compare equal by what happened (kind and values),
// whenever it happened.
struct Event {
    EventKind kind = EventKind::Home;
    std::int32_t a = 0;
    std::int32_t b = 0;
    Instant at = {};

    static constexpr Event page_back(bool long_press) { return {EventKind::PageBack, long_press ? 1 : 0, 0}; }
    static constexpr Event page_forward(bool long_press) { return {EventKind::PageForward, long_press ? 1 : 0, 0}; }
    static constexpr Event home() { return {EventKind::Home, 0, 0}; }
    static constexpr Event touch_down(std::int32_t x, std::int32_t y) { return {EventKind::TouchDown, x, y}; }
    static constexpr Event touch_move(std::int32_t x, std::int32_t y) { return {EventKind::TouchMove, x, y}; }
    static constexpr Event touch_up(std::int32_t x, std::int32_t y) { return {EventKind::TouchUp, x, y}; }
    static constexpr Event pinch(std::int32_t distance) { return {EventKind::Pinch, distance, 0}; }
    static constexpr Event power() { return {EventKind::Power, 0, 0}; }
    static constexpr Event screenshot() { return {EventKind::Screenshot, 0, 0}; }

    // The page key was held at least 800 ms (PageBack, PageForward).
    constexpr bool long_press() const { return a != 0; }
    constexpr std::int32_t x() const { return a; }
    constexpr std::int32_t y() const { return b; }
    constexpr std::int32_t distance() const { return a; }

    // The stamp, or `now` for an event made without one (a test's own).
    constexpr Instant at_or(Instant now) const { return at == Instant{} ? now : at; }
    // The same event, stamped at `when`.
    constexpr Event stamped(Instant when) const {
        Event e = *this;
        e.at = when;
        return e;
    }

    friend constexpr bool operator==(const Event& l, const Event& r) {
        return l.kind == r.kind && l.a == r.a && l.b == r.b;
    }
};

}  // namespace orvell_platform_linux::input
