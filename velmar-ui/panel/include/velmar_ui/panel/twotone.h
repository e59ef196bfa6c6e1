// Screen areas drawn in two tones (black and white only), so that the
// framebuffer can quantise them and send them with the fast direct-update
// waveform.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "velmar_ui/panel/fb_rotation.h"

namespace velmar_ui::twotone {

// How a two-tone area's pixels become black or white (the pixel rules live
// with the blits).
enum class Quantise : std::uint8_t {
    Off = 0,        // pixels pass unchanged
    Threshold = 1,  // black or white by luma
    Ordered = 2,    // black or white by a 4 x 4 ordered-dither matrix
};

std::string_view name(Quantise q) noexcept;

// VELMAR_DITHER "off" gives Off, "ordered" gives Ordered, anything else
// (unset included) Threshold. No message.
Quantise shipped();

struct Part {
    fb::Rect rect;
    Quantise quantise = Quantise::Off;
    friend bool operator==(const Part&, const Part&) = default;
};

class Zones {
public:
    explicit Zones(Quantise choice = shipped()) : choice_(choice) {}

    // Appends the rectangle unless it is empty.
    void add(fb::Rect r);

    // Splits a dirty rectangle into parts that lie wholly inside or wholly
    // outside the zones, in reading order, covering it exactly. Parts inside
    // take the zones' choice, the rest Off.
    std::vector<Part> split(fb::Rect r) const;

    const std::vector<fb::Rect>& rects() const noexcept { return rects_; }
    Quantise choice() const noexcept { return choice_; }
    void clear() { rects_.clear(); }

private:
    std::vector<fb::Rect> rects_;
    Quantise choice_;
};

}  // namespace velmar_ui::twotone
