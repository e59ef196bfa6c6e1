// Input helpers of the reader: the word that names the tap-zone layout and
// the vertical-swipe test (raw touch points become pixels through
// velmar_ui/services/touch.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmar_ui::zones {

// The tap-zone layout: "thirds", "sides", "sides-swapped", "stacked"
// (0 to 3). What a tap in each zone does is the reader's business.
class Layout {
public:
    enum Kind : std::uint8_t { Thirds = 0, Sides = 1, SidesSwapped = 2, Stacked = 3 };

    constexpr Layout(Kind kind = Thirds) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }

    // The trimmed word, exactly; none for anything else (the caller reports).
    static std::optional<Layout> parse(std::string_view text);

    std::string_view word() const noexcept;

private:
    Kind kind_;
};

enum class Swipe : std::uint8_t { Up, Down };

// A stroke of at least gesture::kSwipeTravel pixels that travels more
// vertically than sideways is a swipe, down when it ends lower; anything
// else is none (velmar_ui/services/gesture.h with vertical strokes only).
std::optional<Swipe> swipe_up_down(std::int32_t start_x, std::int32_t start_y, std::int32_t end_x,
                                   std::int32_t end_y) noexcept;

}  // namespace velmar_ui::zones
