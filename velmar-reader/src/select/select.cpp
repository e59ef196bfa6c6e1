/*
 * Answers questions about the selection and its pop-up from the arguments alone, keeping no state:
 * boxes made unsigned, the mark under a point, and an item's row built from its label.
 */
#include "select/select.h"

namespace velmar_reader::select {

// Each number is clamped alone: x -5 with width 20 gives x 0 and width still 20.
Rect clamped(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    auto u = [](std::int32_t v) { return v < 0 ? 0u : static_cast<std::uint32_t>(v); };
    return {u(x), u(y), u(width), u(height)};
}

std::optional<std::uint32_t> hit(const std::vector<Shown>& marks, std::uint32_t x, std::uint32_t y) {
    std::optional<std::uint32_t> found;
    for (const Shown& m : marks)
        for (const Rect& b : m.boxes) {
            // Compared in 64 bits: a box at the far edge must not wrap round.
            const std::uint64_t x1 = std::uint64_t{b.x} + b.width, y1 = std::uint64_t{b.y} + b.height;
            // The far edges are outside: x 10 with width 5 covers 10 to 14, and a box of zero
            // width covers nothing.
            if (b.x <= x && x < x1 && b.y <= y && y < y1) {
                found = m.index;
                // Leaves this mark's boxes only; later marks are still tried and may replace the
                // answer.
                break;
            }
        }
    return found;
}

std::string_view label(Item item) noexcept {
    switch (item) {
        case Item::Highlight:
            return "Highlight";
        case Item::AddNote:
            return "Add Note";
        case Item::RemoveHighlight:
            return "Remove Highlight";
        case Item::DeleteAnnotation:
            return "Delete Annotation";
        case Item::EditNote:
            return "Edit Note";
        case Item::Search:
            return "Search";
        case Item::Back:
            return "Back";
        case Item::SearchInBook:
            return "Search in book";
        case Item::SearchWikipedia:
            return "Search Wikipedia";
        case Item::SearchWeb:
            return "Search the web";
    }
    return "";
}

// Only Search opens the second level; the three search choices within it do not.
PopupRow row_of(Item item) { return {std::string(label(item)), item == Item::Back, item == Item::Search}; }

}  // namespace velmar_reader::select
