// What taps, swipes and paging-bar touches mean, which list a swipe pages,
// how typed keys change a text, and which boxes are drawn over the page.
#include <cstdlib>

#include "orvell_platform/text.h"
#include "velmar_ui/services/gesture.h"
#include "view/view.h"

namespace velmar_reader::view {

namespace {

using u32 = std::uint32_t;
namespace text = orvell_platform::text;

// Moves a page by step within [0, count - 1]; whether it changed.
bool step_page(u32& page, std::int32_t step, u32 count) {
    // A count of 0 is handled like a single page, so page 0 is the only place a forward step can
    // land.
    const std::int64_t last = count == 0 ? 0 : std::int64_t{count} - 1;
    // Signed 64-bit, so a step back from page 0 gives -1 and is clamped to 0 instead of wrapping
    // to a huge page number.
    std::int64_t to = std::int64_t{page};
    if (step < 0)
        to = std::max<std::int64_t>(0, to + step);
    else if (step > 0)
        to = std::min<std::int64_t>(std::max<std::int64_t>(last, 0), to + step);
    // A page already past the end moves back, but a forward step never
    // moves it further.
    if (step > 0 && to < page) return false;
    if (to == page) return false;
    page = static_cast<u32>(to);
    return true;
}

// An ask of 255 counts as nothing asked. Both paged_by_swipe and page_overlay test this first, so
// no list pages under an open question or note editor.
bool blocked_by_dialog(const View& v) { return v.question || v.ask != 255 || v.note_editor.open(); }

// Subtraction that stops at 0, so a width smaller than the offset doesn't wrap.
u32 less(u32 a, u32 b) { return a > b ? a - b : 0; }

}  // namespace

std::uint8_t tap_means_at(std::uint8_t layout, bool taps_turn, u32 x, u32 y, u32 width, u32 height) {
    if (width == 0 || height == 0) return TapChrome;
    // Tripling the point instead of dividing the size keeps the thirds exact: with width 100, x 33
    // gives 99 and is column 0, x 34 gives 102 and is column 1, x 67 gives 201 and is column 2.
    const std::uint64_t X = 3ull * x, Y = 3ull * y;
    const int column = X < width ? 0 : X < 2ull * width ? 1 : 2;
    const int row = Y < height ? 0 : Y < 2ull * height ? 1 : 2;
    constexpr std::uint8_t chrome = TapChrome;
    // With taps_turn off the turning zones do nothing, while the chrome zone keeps working.
    const std::uint8_t prev = taps_turn ? TapPrevious : TapNone;
    const std::uint8_t next = taps_turn ? TapNext : TapNone;
    switch (layout) {
        case 1:
        case 2: {
            if (column == 1) return row == 2 ? chrome : next;
            const bool left = column == 0;
            // Layout 2 mirrors layout 1: the left column goes back in 1, the right column in 2.
            return (layout == 1) == left ? prev : next;
        }
        case 3:
            return row == 0 ? prev : row == 1 ? chrome : next;
        default:
            return column == 0 ? prev : column == 1 ? chrome : next;
    }
}

std::uint8_t swipe_means(u32 x0, u32 y0, u32 x1, u32 y1) {
    namespace gesture = velmar_ui::gesture;
    // Widened to signed before subtracting, so a leftward or upward move comes out negative.
    const auto d =
        gesture::swipe(static_cast<double>(std::int64_t{x1} - x0), static_cast<double>(std::int64_t{y1} - y0),
                       gesture::kSwipeTravel, gesture::Axes::Horizontal);
    if (!d) return SwipeNone;
    return *d == gesture::Direction::Right ? SwipePrevious : SwipeNext;
}

std::uint8_t paged_by_swipe(const View& v) {
    if (blocked_by_dialog(v) || v.note_card) return TargetNone;
    // A dictionary card with a single page doesn't end the search here; the lists below it may
    // still take the swipe.
    if (v.dict_card && v.dict_pages() > 1 && v.popup != 6) return TargetDictionary;
    if (v.popup != 2) return TargetNone;
    if (v.settings_open && v.settings_pages() > 1) return TargetSettings;
    if (v.details_open() && v.detail_pages() > 1) return TargetDetails;
    if (v.sheet == 0) return TargetNone;
    // With the keyboard up and no search finished, sheet 3 pages only while a search is running.
    if (v.sheet == 3 && v.keyboard_up() && !v.searched)
        return v.searching && v.sheet_pages() > 1 && !v.annot_menu ? TargetSheet : TargetNone;
    return v.sheet_pages() > 1 && !v.annot_menu ? TargetSheet : TargetNone;
}

bool page_by_swipe(View& v, std::int32_t step) {
    switch (paged_by_swipe(v)) {
        case TargetDictionary:
            return step_page(v.dict_card->page, step, v.dict_pages());
        case TargetSettings:
            if (!step_page(v.settings_page, step, v.settings_pages())) return false;
            // The menu is dropped only once the page has really changed; a swipe at either end
            // leaves it open.
            v.settings_menu.reset();
            return true;
        case TargetDetails:
            return step_page(v.details_page, step, v.detail_pages());
        case TargetSheet: {
            const u32 pages = v.sheet_pages();
            // A reference, so step_page writes the new page into the view itself.
            u32& page = v.sheet == 1 ? v.toc_page : v.sheet == 2 ? v.annot_page : v.match_page;
            return step_page(page, step, pages);
        }
        default:
            return false;
    }
}

// Returns 1 when a page changed, 0 when nothing moved, and 2 when popup 2 is up with no panel,
// statistics, settings, details or sheet over it, which leaves the step to the caller.
std::uint8_t page_overlay(View& v, std::int32_t step) {
    if (blocked_by_dialog(v) || v.settings_menu || v.annot_menu) return 0;
    if (v.note_card) return step_page(v.note_card->page, step, v.notecard_pages()) ? 1 : 0;
    if (v.dict_card) {
        if (v.popup == 6) return 0;
        // Unlike in paged_by_swipe, a one-page card stops the step here.
        return step_page(v.dict_card->page, step, v.dict_pages()) ? 1 : 0;
    }
    if (v.popup == 2 && v.panel == 0 && !v.stats_open) {
        if (v.settings_open || v.details_open() || v.sheet != 0) return page_by_swipe(v, step) ? 1 : 0;
        return 2;
    }
    return 0;
}

bool on_paging_bar(const View& v, const velmar_ui::geom::Geom& g, u32 x) {
    u32 centre = 0;
    switch (paged_by_swipe(v)) {
        case TargetDictionary:
            centre = less(g.width, 78);
            break;
        case TargetSettings:
            centre = 1197;
            break;
        case TargetSheet:
            centre = less(g.width, 96);
            break;
        default:
            return false;  // the details card's bar is not tappable
    }
    // Within 50 of the centre, both ends included: a dictionary on a width of 1000 has centre 922
    // and takes x 872 to 972. Adding 50 to x avoids going below 0 on the centre's side.
    return std::uint64_t{x} + 50 >= centre && x <= std::uint64_t{centre} + 50;
}

std::optional<std::uint8_t> icon_named(std::string_view name) {
    static constexpr std::string_view names[] = {"rotate", "light", "aa", "gear", "more"};
    // The position in the list is the result, so reordering the names changes what callers get.
    for (std::uint8_t i = 0; i < std::size(names); ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}

std::optional<std::uint8_t> control_named(std::string_view name) {
    static constexpr std::string_view names[] = {"font-face",     "font-size", "line-spacing", "margins",
                                                 "justification", "weight",    "vertical"};
    for (std::uint8_t i = 0; i < std::size(names); ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}

bool type_key(std::string& t, std::string_view key) {
    for (std::size_t i = 0; i < key.size();) {
        // Decoding moves i past the character; the loop has no step of its own.
        const char32_t c = text::decode_utf8(key, i);
        // Ends the typing at once: text before the line feed is kept, the rest of the key is
        // ignored. It has to come before the control-character test, which would swallow it.
        if (c == 0x0A) return true;
        if (c == 0x08) {
            // One whole character: its continuation bytes, then its lead.
            while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
            if (!t.empty()) t.pop_back();
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        text::append_utf8(t, c);
    }
    return false;
}

std::vector<marks::PageOp> page_ops(const View& v) {
    std::vector<marks::PageOp> ops;
    for (const select::Shown& m : v.page_marks) {
        // A mark whose index no longer fits the annotations is skipped, not read out of bounds.
        if (m.index >= v.annotations.size()) continue;
        // Bookmarks get no wash; Pages::image_with_pictures takes the bookmark as a separate flag.
        if (v.annotations[m.index].kind == orvell_records::notes::Kind::Bookmark) continue;
        for (const auto& b : m.boxes) ops.push_back({marks::PageOp::Wash, b});
    }
    // A selection with its annotation set is not inverted.
    if (v.selection && !v.selection->annotation)
        for (const auto& b : v.selection->boxes) ops.push_back({marks::PageOp::Invert, b});
    return ops;
}

}  // namespace velmar_reader::view
