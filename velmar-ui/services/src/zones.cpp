/*
 * Maps a layout to its word and back, and sorts a touch stroke into an up or down swipe. The words
 * in parse and word must stay in step, or a written layout no longer reads back.
 */
#include "velmar_ui/services/zones.h"

#include "velmar_ui/services/gesture.h"

#include <algorithm>

#include "orvell_platform/text.h"

namespace velmar_ui::zones {

std::optional<Layout> Layout::parse(std::string_view text) {
    // Blanks around the word are dropped but case counts: " sides " gives Sides, "Sides" gives
    // nothing.
    std::string_view v = orvell_platform::text::trim(text);
    if (v == "thirds") return Thirds;
    if (v == "sides") return Sides;
    if (v == "sides-swapped") return SidesSwapped;
    if (v == "stacked") return Stacked;
    return std::nullopt;
}

std::string_view Layout::word() const noexcept {
    switch (kind_) {
        case Thirds:
            return "thirds";
        case Sides:
            return "sides";
        case SidesSwapped:
            return "sides-swapped";
        case Stacked:
            return "stacked";
    }
    return "thirds";
}

std::optional<Swipe> swipe_up_down(std::int32_t start_x, std::int32_t start_y, std::int32_t end_x,
                                   std::int32_t end_y) noexcept {
    // Widened to 64 bits before subtracting, since the difference of two extreme 32-bit
    // coordinates would overflow.
    const auto d = gesture::swipe(static_cast<double>(std::int64_t{end_x} - start_x),
                                  static_cast<double>(std::int64_t{end_y} - start_y), gesture::kSwipeTravel,
                                  gesture::Axes::Vertical);
    if (!d) return std::nullopt;
    return *d == gesture::Direction::Down ? Swipe::Down : Swipe::Up;
}

}  // namespace velmar_ui::zones
