// What the header and footer bands over the page show.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmar_ui::bands {

// One band's content: "pages", "percent", "time" or "off", numbered 0 to 3.
class Value {
public:
    enum Kind : std::uint8_t { Pages = 0, Percent = 1, Time = 2, Off = 3 };

    constexpr Value(Kind kind = Pages) noexcept : kind_(kind) {}
    constexpr operator Kind() const noexcept { return kind_; }

    // The trimmed word, or `fallback` after one warning line naming `key`.
    static Value parse(std::string_view value, std::string_view key, Value fallback);

    std::string_view word() const noexcept;

private:
    Kind kind_;
};

}  // namespace velmar_ui::bands
