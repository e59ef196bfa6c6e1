/*
 * Holds a reader's typography choices as optional fields, where an empty field means nothing was
 * chosen, and turns them into numbers for drawing. Text enters one key at a time through take and
 * leaves through render, while set_step and clear change single controls. Choices are layered: a
 * book's own values go over a set of defaults, and resolve works only on the merged result.
 * Presence alone decides between layers, so a step of 0 is a choice like another.
 */
#include "orvell_records/typography.h"

#include <algorithm>

#include "orvell_formats/decimal_text.h"

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::typography {
namespace {

namespace text = orvell_platform::text;

// Quotes the value as it was written, spaces included, and changes no field.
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

// A bad or too large number is refused, not clamped, and the field keeps what it held before. The
// text in what ends in "0 to ", so that the warning can finish it with max.
void take_step(std::optional<std::uint32_t>& field, std::string_view key, std::string_view raw, std::string_view source,
               std::string_view what, std::uint32_t max) {
    auto n = orvell_formats::detail::parse_u32(text::trim(raw));
    if (n && *n <= max) {
        field = *n;
        return;
    }
    warn(source, key, raw, std::string(what) + std::to_string(max));
}

}  // namespace

// A key not listed here is passed over without a warning. An empty font-face clears the choice,
// and other text is taken as a font's name unchecked; the remaining keys keep their old value when
// the new one is refused.
void Typography::take(std::string_view key, std::string_view value, std::string_view source) {
    std::string_view v = text::trim(value);
    if (key == "font-face") {
        if (v.empty())
            face.reset();
        else if (v == "publisher")
            face = Face::publisher();
        else
            face = Face::named(std::string(v));
    } else if (key == "font-size") {
        // The untrimmed value is handed on, since take_step trims for itself and the warning
        // should show the original text.
        take_step(size, key, value, source, "a font size step, 0 to ", max_size);
    } else if (key == "line-spacing") {
        take_step(spacing, key, value, source, "a line spacing step, 0 to ", max_spacing);
    } else if (key == "margins") {
        take_step(margins, key, value, source, "a margins step, 0 to ", max_margins);
    } else if (key == "weight") {
        take_step(weight, key, value, source, "a weight step, 0 to ", max_weight);
    } else if (key == "justification") {
        if (v == "off")
            justification = Justification::Off;
        else if (v == "left")
            justification = Justification::Left;
        else if (v == "full")
            justification = Justification::Full;
        else
            warn(source, key, value, "one of off, left, full");
    } else if (key == "vertical") {
        if (v == "kobo")
            vertical = Vertical::Kobo;
        else if (v == "compact")
            vertical = Vertical::Compact;
        else
            warn(source, key, value, "one of kobo, compact");
    }
}

// Writes key=value lines that take can read back once split at the equals sign. Unset fields get
// no line, so a choice left to the defaults is still left to them after a save and a load.
std::string Typography::render() const {
    std::string out;
    auto line = [&](std::string_view key, std::string_view value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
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

// The switch has no default, so a compiler can point out a control added later; the last return
// serves only values outside the enumeration.
bool Typography::untouched(Control control) const noexcept {
    switch (control) {
        case Control::Face:
            return !face;
        case Control::Size:
            return !size;
        case Control::Spacing:
            return !spacing;
        case Control::Margins:
            return !margins;
        case Control::Justification:
            return !justification;
        case Control::Weight:
            return !weight;
        case Control::Vertical:
            return !vertical;
    }
    return true;
}

// The row's label differs from the keyword "publisher" that take and render use. The match is
// exact, and any other label becomes a font name.
Face Face::of_row(std::string_view label) {
    if (label == "Publisher Default") return publisher();
    return named(std::string(label));
}

// Fields are merged one by one: size 5 and no weight over a base of size 2 and weight 3 gives size
// 5 and weight 3. What neither side sets stays empty.
Typography Typography::over(const Typography& base) const {
    Typography t;
    t.face = face ? face : base.face;
    t.size = size ? size : base.size;
    t.spacing = spacing ? spacing : base.spacing;
    t.margins = margins ? margins : base.margins;
    t.justification = justification ? justification : base.justification;
    t.weight = weight ? weight : base.weight;
    t.vertical = vertical ? vertical : base.vertical;
    return t;
}

// Own step first, then the defaults' step, then the built-in one. Controls without steps answer 0,
// which is not a setting of theirs.
std::uint32_t Typography::shown_step(const Typography& defaults, Control control) const noexcept {
    auto pick = [](std::optional<std::uint32_t> mine, std::optional<std::uint32_t> theirs, std::uint32_t built_in) {
        return mine ? *mine : theirs ? *theirs : built_in;
    };
    switch (control) {
        case Control::Size:
            return pick(size, defaults.size, shown_size);
        case Control::Spacing:
            return pick(spacing, defaults.spacing, shown_spacing);
        case Control::Margins:
            return pick(margins, defaults.margins, shown_margins);
        case Control::Weight:
            return pick(weight, defaults.weight, shown_weight);
        case Control::Face:
        case Control::Justification:
        case Control::Vertical:
            return 0;
    }
    return 0;
}

Face Typography::shown_face(const Typography& defaults) const {
    if (face) return *face;
    if (defaults.face) return *defaults.face;
    return Face::publisher();
}

// Unlike take, this clamps a step above the maximum. Controls that have no steps are left as they
// were.
void Typography::set_step(Control control, std::uint32_t step) noexcept {
    switch (control) {
        case Control::Size:
            size = std::min(step, max_size);
            break;
        case Control::Spacing:
            spacing = std::min(step, max_spacing);
            break;
        case Control::Margins:
            margins = std::min(step, max_margins);
            break;
        case Control::Weight:
            weight = std::min(step, max_weight);
            break;
        case Control::Face:
        case Control::Justification:
        case Control::Vertical:
            break;
    }
}

// After this the control counts as untouched, render leaves its line out, and the defaults show
// through again.
void Typography::clear(Control control) noexcept {
    switch (control) {
        case Control::Face:
            face.reset();
            break;
        case Control::Size:
            size.reset();
            break;
        case Control::Spacing:
            spacing.reset();
            break;
        case Control::Margins:
            margins.reset();
            break;
        case Control::Justification:
            justification.reset();
            break;
        case Control::Weight:
            weight.reset();
            break;
        case Control::Vertical:
            vertical.reset();
            break;
    }
}

Resolved Typography::resolve(const Typography& defaults, std::string_view fallback_face) const {
    // Glyph gamma per weight step, in hundredths: lighter type is drawn
    // darker so that thin strokes survive the panel.
    static constexpr std::uint32_t gamma[max_weight + 1] = {130, 120, 115, 110, 100, 90, 85, 80, 70};
    // Merge before any calculation, so that each value below comes from the book or, failing that,
    // from the defaults.
    const Typography t = over(defaults);
    Resolved r;
    if (t.face && !t.face->is_publisher()) {
        r.face_name = t.face->name();
        r.face_chosen = true;
    } else {
        // The publisher's face and no face at all end alike: the caller's fallback name is used
        // and face_chosen is not set.
        r.face_name = std::string(fallback_face);
    }
    // Step 0 gives 38 and each further step adds 3. A size set nowhere leaves the value Resolved
    // starts with, as for spacing, margins and weight below.
    if (t.size) r.font_size = 38 + 3 * std::min(*t.size, max_size);
    if (t.spacing) {
        const std::uint32_t s = std::min(*t.spacing, max_spacing);
        // Step 0 stands outside the formula, which would give 99; steps 1 and 2 give 109 and 119.
        r.line_spacing = s == 0 ? 100 : 99 + 10 * s;
    }
    // The cast comes before the subtraction because low steps go below zero: step 0 gives -72,
    // step 3 gives 0. Unsigned arithmetic would wrap.
    if (t.margins) r.margin_offset = 24 * static_cast<std::int32_t>(std::min(*t.margins, max_margins)) - 72;
    if (t.weight) {
        const std::uint32_t w = std::min(*t.weight, max_weight);
        // Pairs the weight with its gamma: step 0 gives 300 and 130, step 4 gives 400 and 100. The
        // clamp keeps the index inside the table; raising max_weight needs new entries there, or
        // the added steps read zero.
        r.weight = std::make_pair(300 + 25 * w, gamma[w]);
    }
    // An empty optional equals no value, so an unset vertical gives false, as Kobo does.
    r.compact = t.vertical == Vertical::Compact;
    // Off and unset both end as 2.
    if (t.justification == Justification::Left)
        r.justify = 0;
    else if (t.justification == Justification::Full)
        r.justify = 1;
    else
        r.justify = 2;
    return r;
}

}  // namespace orvell_records::typography
