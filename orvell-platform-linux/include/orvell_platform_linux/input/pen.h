// Pen decoding: the digitiser's absolute axes become the same TouchDown,
// TouchMove and TouchUp that touch produces, scaled into the touchscreen's
// own axis ranges so one mapping to screen points serves both. The eraser
// end never draws; a dropped-events report lifts the pen until the
// hardware lifts it too.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/input/event.h"

namespace orvell_platform_linux::input::pen {

// The kernel's record of one absolute axis.
struct AxisInfo {
    std::int32_t value = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t fuzz = 0;
    std::int32_t flat = 0;
    std::int32_t resolution = 0;

    static AxisInfo from(const input_absinfo& a) {
        return {a.value, a.minimum, a.maximum, a.fuzz, a.flat, a.resolution};
    }
};

// The rectangle pen points are scaled into (the touch axis ranges).
struct Target {
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;
};

class Pen {
public:
    // Prints one line when the map was not checked on this device's glass.
    Pen(AxisInfo x_axis, AxisInfo y_axis, orvell_platform::PenMap map);

    // Appends 0 or 1 event.
    void feed(std::uint16_t type, std::uint16_t code, std::int32_t value, std::vector<Event>& out,
              const Target& target);

    bool in_range() const { return in_range_; }
    bool down() const { return down_; }
    bool touching() const { return touching_; }
    bool rubber() const { return rubber_; }
    bool dropped() const { return dropped_; }

private:
    std::optional<std::pair<std::int32_t, std::int32_t>> position(const Target& t) const;

    orvell_platform::PenMap map_;
    AxisInfo x_axis_;
    AxisInfo y_axis_;
    bool down_ = false;
    std::pair<std::int32_t, std::int32_t> last_{0, 0};
    bool touching_ = false;
    bool in_range_ = false;
    bool rubber_ = false;
    bool dropped_ = false;
};

}  // namespace orvell_platform_linux::input::pen
