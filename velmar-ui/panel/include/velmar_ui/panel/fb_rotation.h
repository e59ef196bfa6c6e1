// The four quarter turns between a program's logical picture and the
// panel's native scan order, and the geometry each turn implies.
//
// A program draws a logical picture whose size depends on how the device is
// held; the panel is always written in its own order. Every blit, update
// rectangle and touch point goes through these few functions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace velmar_ui::fb {

// A rectangle in pixels: logical or panel coordinates, as the caller says.
struct Rect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The clockwise turn from the logical picture to the panel. One byte.
class Rotation {
public:
    enum Value : std::uint8_t { None = 0, Cw90 = 1, Cw180 = 2, Cw270 = 3 };

    constexpr Rotation(Value v = None) noexcept : v_(v) {}
    // The turn of k quarters clockwise (k taken mod 4).
    static constexpr Rotation quarters(unsigned k) noexcept { return Rotation(static_cast<Value>(k % 4)); }

    // VELMAR_FB_ROTATE "0", "90", "180" or "270" exactly; anything else
    // (unset, blanks, a sign) gives the device default: None on a natively
    // portrait panel, else Cw90. Never fails, never logs.
    static Rotation from_env();
    // The same rule with the panel's native orientation given.
    static Rotation from_env_for(bool native_portrait);

    constexpr operator Value() const noexcept { return v_; }
    constexpr Value value() const noexcept { return v_; }
    // "None", "Cw90", "Cw180", "Cw270".
    std::string_view name() const noexcept;
    // The picture is turned sideways (Cw90 or Cw270).
    constexpr bool sideways() const noexcept { return v_ == Cw90 || v_ == Cw270; }

    // Logical size on a panel of xres x yres.
    constexpr Point logical_size(std::uint32_t xres, std::uint32_t yres) const noexcept {
        return sideways() ? Point{yres, xres} : Point{xres, yres};
    }

    // The panel pixel of a logical point inside the logical size.
    constexpr Point to_panel(std::uint32_t lx, std::uint32_t ly, std::uint32_t xres,
                             std::uint32_t yres) const noexcept {
        switch (v_) {
            case Cw90:
                return {xres - 1 - ly, lx};
            case Cw180:
                return {xres - 1 - lx, yres - 1 - ly};
            case Cw270:
                return {ly, yres - 1 - lx};
            default:
                return {lx, ly};
        }
    }

    // The logical point of a panel pixel. Subtractions saturate at 0, so a
    // point beyond the panel's extent gives 0 in that coordinate.
    constexpr Point to_logical(std::uint32_t px, std::uint32_t py, std::uint32_t xres,
                               std::uint32_t yres) const noexcept {
        auto back = [](std::uint32_t extent, std::uint32_t v) -> std::uint32_t {
            return extent == 0 || v >= extent - 1 ? 0 : extent - 1 - v;
        };
        switch (v_) {
            case Cw90:
                return {py, back(xres, px)};
            case Cw180:
                return {back(xres, px), back(yres, py)};
            case Cw270:
                return {back(yres, py), px};
            default:
                return {px, py};
        }
    }

    // The panel rectangle of a logical rectangle that lies inside the
    // logical size: the span of the images of its first and last pixels.
    constexpr Rect rect_to_panel(Rect r, std::uint32_t xres, std::uint32_t yres) const noexcept {
        switch (v_) {
            case Cw90:
                return {xres - r.y - r.h, r.x, r.h, r.w};
            case Cw180:
                return {xres - r.x - r.w, yres - r.y - r.h, r.w, r.h};
            case Cw270:
                return {r.y, yres - r.x - r.w, r.h, r.w};
            default:
                return r;
        }
    }

private:
    Value v_;
};

}  // namespace velmar_ui::fb
