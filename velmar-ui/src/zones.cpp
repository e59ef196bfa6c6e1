/*
 * Converts a Layout to its word and back; parse() trims the text but compares case-sensitively, so
 * "Stacked" gives nothing.
 */
#include "velmar_ui/zones.h"

#include "orvell_platform/text.h"

namespace velmar_ui::zones {

std::optional<Layout> Layout::parse(std::string_view text) {
    std::string_view v = orvell_platform::text::trim(text);
    if (v == "thirds") return Thirds;
    if (v == "sides") return Sides;
    if (v == "sides-swapped") return SidesSwapped;
    if (v == "stacked") return Stacked;
    return std::nullopt;
}

std::string_view Layout::word() const noexcept {
    switch (kind_) {
    case Thirds: return "thirds";
    case Sides: return "sides";
    case SidesSwapped: return "sides-swapped";
    case Stacked: return "stacked";
    }
    // Reached only if kind_ holds none of the four values, since the switch returns for each of
    // them.
    return "thirds";
}

}  // namespace velmar_ui::zones
