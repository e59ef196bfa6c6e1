/*
 * Holds reading settings that may each be unset, filled from key=value pairs and written back in
 * the same form. take() handles one pair at a time, so a later call overrides an earlier one, and
 * a value it cannot accept is logged and leaves the field alone. render() writes only the fields
 * that are set, and untouched() tells whether a control's field is still unset.
 */
#include "velmar_ui/typography.h"

#include "decimal_text.h"

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::typography {
namespace {

namespace text = orvell_platform::text;

void warn(std::string_view source, std::string_view key, std::string_view raw, std::string_view expectation) {
    std::string line = "velmar-reader: ";
    line += source;
    line += ": ";
    line += key;
    line += "=";
    line += text::quoted(raw);
    line += " is not ";
    line += expectation;
    line += " - ignoring it";
    orvell_platform_linux::log::say(line);
}

// The text in `what` ends in "0 to ", and the maximum is appended for the warning. A step over the
// maximum is refused, not clamped: with max 5, a 6 leaves the field as it was.
void take_step(std::optional<std::uint32_t>& field, std::string_view key, std::string_view raw,
               std::string_view source, std::string_view what, std::uint32_t max) {
    auto n = detail::parse_u32(text::trim(raw));
    if (n && *n <= max) {
        field = *n;
        return;
    }
    warn(source, key, raw, std::string(what) + std::to_string(max));
}

}  // namespace

// Keys not listed here are passed over without a warning. Words are compared trimmed and
// case-sensitively, while the warnings quote the value as it came.
void Typography::take(std::string_view key, std::string_view value, std::string_view source) {
    std::string_view v = text::trim(value);
    if (key == "font-face") {
        // An empty value takes back an earlier choice, so render() leaves the line out and
        // untouched() is true for the face again.
        if (v.empty()) face.reset();
        else if (v == "publisher") face = Face::publisher();
        else face = Face::named(std::string(v));
    } else if (key == "font-size") {
        take_step(size, key, value, source, "a font size step, 0 to ", max_size);
    } else if (key == "line-spacing") {
        take_step(spacing, key, value, source, "a line spacing step, 0 to ", max_spacing);
    } else if (key == "margins") {
        take_step(margins, key, value, source, "a margins step, 0 to ", max_margins);
    } else if (key == "weight") {
        take_step(weight, key, value, source, "a weight step, 0 to ", max_weight);
    } else if (key == "justification") {
        if (v == "off") justification = Justification::Off;
        else if (v == "left") justification = Justification::Left;
        else if (v == "full") justification = Justification::Full;
        else warn(source, key, value, "one of off, left, full");
    } else if (key == "vertical") {
        if (v == "kobo") vertical = Vertical::Kobo;
        else if (v == "compact") vertical = Vertical::Compact;
        else warn(source, key, value, "one of kobo, compact");
    }
}

std::string Typography::render() const {
    std::string out;
    auto line = [&](std::string_view key, std::string_view value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    // An unset field writes no line, which keeps it distinct from a step set to 0: that one writes
    // "font-size=0".
    if (face) line("font-face", face->is_publisher() ? std::string_view("publisher") : face->name());
    if (size) line("font-size", std::to_string(*size));
    if (spacing) line("line-spacing", std::to_string(*spacing));
    if (margins) line("margins", std::to_string(*margins));
    if (weight) line("weight", std::to_string(*weight));
    if (justification) {
        line("justification", *justification == Justification::Off    ? "off"
                              : *justification == Justification::Left ? "left"
                                                                      : "full");
    }
    if (vertical) line("vertical", *vertical == Vertical::Kobo ? "kobo" : "compact");
    return out;
}

bool Typography::untouched(Control control) const noexcept {
    switch (control) {
    case Control::Face: return !face;
    case Control::Size: return !size;
    case Control::Spacing: return !spacing;
    case Control::Margins: return !margins;
    case Control::Justification: return !justification;
    case Control::Weight: return !weight;
    case Control::Vertical: return !vertical;
    }
    // A control without a case above counts as untouched.
    return true;
}

}  // namespace velmar_ui::typography
