// Input helpers of the reader: the word that names the tap-zone layout.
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

}  // namespace velmar_ui::zones
