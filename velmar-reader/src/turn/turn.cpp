/*
 * Decides what to do about the second layout and checks afterwards that a panel turn took its
 * steps in a sound order. The first part goes through ask, which looks at the stored state and
 * lets too_big veto the work by file size. The second part is a record: the steps are gathered in
 * an Order, and kept_the_position judges the list without changing anything.
 */
#include "turn/turn.h"

#include <algorithm>

#include "orvell_platform/text.h"

namespace velmar_reader::turn {

std::string Ask::debug() const {
    const auto size_text = [&] {
        return "((" + std::to_string(size.first) + ", " + std::to_string(size.second) + "))";
    };
    switch (kind) {
        case Open:
            return "Open" + size_text();
        case LayOutAgain:
            return "LayOutAgain" + size_text();
        case Drop:
            return "Drop(" + orvell_platform::text::quoted(reason) + ")";
        case Refuse:
            return "Refuse(" + orvell_platform::text::quoted(reason) + ")";
        case Nothing:
            break;
    }
    return "Nothing";
}

std::optional<std::string> too_big(std::uint64_t bytes) {
    // Zero stands for an unreadable size and has to be caught first, or it would pass the limit
    // below as the smallest of books.
    if (bytes == 0) {
        return "this book's size could not be read, and a book that cannot be measured is treated as a book too big "
               "to lay out twice";
    }
    // The limit itself is allowed: 100000 bytes passes, 100001 is refused.
    if (bytes <= kSecondLayoutLimit) return std::nullopt;
    return std::to_string(bytes) + " bytes is over the " + std::to_string(kSecondLayoutLimit) +
           " a second layout may be opened for at idle. Opening one is a parse and a render with no interruption "
           "point in either, measured at 934 to 4,280 ms on the books on this card, and nothing on the tap path may "
           "block for more than " +
           std::to_string(kTapBoundMs) + " ms";
}

Ask ask(const Second& state, Size wanted, std::uint64_t bytes) {
    switch (state.kind) {
        case Second::None:
            if (auto why = too_big(bytes)) return {Ask::Refuse, {0, 0}, *why};
            return {Ask::Open, wanted, {}};
        case Second::Owes:
            // The same veto as above, but a second layout is already owed here, so the answer is
            // Drop and not Refuse.
            if (auto why = too_big(bytes)) return {Ask::Drop, {0, 0}, *why};
            // The size is the one stored when the layout became owed; wanted counts only for a
            // first opening.
            return {Ask::LayOutAgain, state.size, {}};
        case Second::LaidOut:
        case Second::Refused:
        case Second::GivenUp:
            break;
    }
    return {};
}

const char* word(Step step) {
    switch (step) {
        case Step::Position:
            return "position";
        case Step::Panel:
            return "panel";
        case Step::Frame:
            return "frame";
        case Step::Layout:
            return "layout";
        case Step::Back:
            return "back";
        case Step::Page:
            return "page";
        case Step::Again:
            return "again";
    }
    return "?";
}

std::string Order::as_words() const {
    std::string out;
    for (Step s : steps) {
        if (!out.empty()) out += ", ";
        out += word(s);
    }
    return out;
}

std::optional<std::string> Order::kept_the_position() const {
    // Gives the index of a step's first occurrence; the comparisons below are between these
    // indexes.
    const auto first = [&](Step s) -> std::optional<std::size_t> {
        auto it = std::find(steps.begin(), steps.end(), s);
        if (it == steps.end()) return std::nullopt;
        return static_cast<std::size_t>(it - steps.begin());
    };
    const auto has = [&](Step s) { return first(s).has_value(); };

    const auto panel = first(Step::Panel);
    if (!panel) return "the turn never turned the panel";
    const auto again = first(Step::Again);
    // Again must be the last step: in Panel, Again it stands at index 1 of 2 and passes, while a
    // step after it fails.
    if (again && *again + 1 != steps.size()) return "the turn went on after it had given itself up";
    const bool gave_up = again.has_value();

    // A sound relayout is Position, Panel, Frame, Layout, Back, Page: 0 comes before the panel at
    // 1, no Frame follows 3, Back at 4 is after Layout and Page at 5 is after Back.
    if (const auto layout = first(Step::Layout)) {
        const auto position = first(Step::Position);
        const auto back = first(Step::Back);
        if (!position) return "the book was laid out again with no position taken first";
        if (!back) return "the book was laid out again and the position was never put back";
        const auto page = first(Step::Page);
        if (!page && !gave_up) return "the relayout put no page on the glass";
        if (*position > *panel) return "the position was taken after the surface changed shape";
        for (std::size_t i = *layout + 1; i < steps.size(); ++i) {
            if (steps[i] == Step::Frame) return "the relayout went in front of the frame the turn answers with";
        }
        if (*back < *layout) return "the position was put back before the relayout, which then moved it";
        // Reading page is sound here, because a missing page without Again has already returned
        // above. A turn that gave up is measured by its Again instead.
        const std::size_t down = gave_up ? *again : *page;
        if (down < *back) return "the page went down before the position was put back";
        return std::nullopt;
    }
    // Giving up before any relayout needs no frame, and a Position already taken is accepted; only
    // Back or Page is wrong.
    if (gave_up) {
        if (has(Step::Back) || has(Step::Page)) return "the turn gave up before the relayout and drew a page anyway";
        return std::nullopt;
    }
    if (has(Step::Position) || has(Step::Back)) return "the turn laid nothing out and moved the position anyway";
    if (!has(Step::Frame)) return "the turn drew no frame";
    return std::nullopt;
}

}  // namespace velmar_reader::turn
