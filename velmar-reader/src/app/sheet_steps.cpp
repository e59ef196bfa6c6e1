/*
 * Turns window sizes, steps and counters into positions, steps and page ranges for the settings
 * sheets. Nothing is stored between calls, so equal arguments give equal results. One table of
 * track measures serves both directions, from step to knob and from finger to step, which keeps
 * them in agreement.
 */
#include "app/sheet_steps.h"

#include <algorithm>

namespace velmar_reader::app::sheet_steps {
namespace {

// A track's measures in window x: where it starts, where its fill is drawn
// from, and how much narrower than the window the span between its first
// and its last step is.
struct Geometry {
    std::int64_t start;
    // Lies 22 to the right of start on both tracks, so a knob at step 0 has no fill.
    std::int64_t fill_start;
    std::int64_t span_less;  // the span is window_width - span_less
};

constexpr Geometry geometry(Track track) noexcept {
    return track == Track::Font ? Geometry{483, 505, 635} : Geometry{421, 443, 621};
}

}  // namespace

std::int32_t knob_x(Track track, std::int32_t window_width, std::uint32_t steps, std::uint32_t step) noexcept {
    const Geometry g = geometry(track);
    if (steps < 2) return static_cast<std::int32_t>(g.start);
    const std::int64_t last = steps - 1;
    const std::int64_t span = static_cast<std::int64_t>(window_width) - g.span_less;
    const std::int64_t at = std::min<std::int64_t>(step, last);
    // Adding half of last rounds to the nearest pixel. Font track, window 1239, 9 steps, step 3:
    // the span is 604, (604 * 3 + 4) / 8 is 227, and the knob stands at 710.
    return static_cast<std::int32_t>(g.start + (span * at + last / 2) / last);
}

std::int32_t fill_width(Track track, std::int32_t knob, std::uint32_t steps) noexcept {
    if (steps < 2) return 0;
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(knob) - geometry(track).fill_start));
}

std::uint32_t step_at(Track track, std::int32_t window_width, std::uint32_t steps, std::int64_t x) noexcept {
    if (steps < 2) return 0;
    const Geometry g = geometry(track);
    const std::int64_t span = static_cast<std::int64_t>(window_width) - g.span_less;
    // A track needs at least one pixel between its first and its last step.
    if (span < 1) return 0;
    // The span check above keeps the clamp's limits in order and the division below away from
    // zero. With the same track, x 710 gives offset 227 and (227 * 8 + 302) / 604 is 3, the step
    // it came from.
    const std::int64_t offset = std::clamp<std::int64_t>(x, g.start, g.start + span) - g.start;
    const std::int64_t last = steps - 1;
    return static_cast<std::uint32_t>((offset * last + span / 2) / span);
}

std::uint32_t faces_per_page(FaceList list, std::int32_t window_height) noexcept {
    // The advanced sheet's list opens 210 lower than the font sheet's.
    const std::int64_t top = list == FaceList::Font ? 248 : 458;
    // In a window 1000 high the font list has room for 752 / 92, or 8 rows, and the advanced list
    // for 542 / 92, or 5.
    const std::int64_t room = std::max<std::int64_t>(static_cast<std::int64_t>(window_height) - top, 0);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(room / 92, 1, 12));
}

std::uint32_t page_count(std::uint32_t faces, std::uint32_t per_page) noexcept {
    if (per_page == 0) per_page = 1;
    // The remainder test rounds up without adding to faces first, which could overflow near the
    // type's limit.
    return std::max<std::uint32_t>(1, faces / per_page + (faces % per_page != 0 ? 1 : 0));
}

FacePage face_page(FaceList list, std::int32_t window_height, std::uint32_t faces, std::uint64_t counter) noexcept {
    const std::uint32_t per_page = faces_per_page(list, window_height);
    FacePage page;
    page.pages = page_count(faces, per_page);
    page.index = static_cast<std::uint32_t>(counter % page.pages);
    page.first = std::min<std::uint32_t>(faces, page.index * per_page);
    // Multiplied in 64 bits, because the end of the last full page may pass 32 bits before it is
    // limited to faces. With 20 faces, 8 a page and counter 5, index is 2 and the range is 16 to
    // 20.
    page.end = static_cast<std::uint32_t>(std::min<std::uint64_t>(faces, std::uint64_t{page.index + 1} * per_page));
    page.paged = faces > per_page;
    return page;
}

std::string page_box_note(std::int32_t window_height, bool compact, bool header, bool footer) {
    // Compact matters only while the header is shown, and likewise for the footer below. A
    // standard page 1000 high with both runs from 221 to 785.
    const std::int64_t first = !header ? 48 : compact ? 117 : 221;
    const std::int64_t below = !footer ? 48 : compact ? 118 : 215;
    const std::int64_t last = std::max<std::int64_t>(0, static_cast<std::int64_t>(window_height) - below);
    return "The page runs rows " + std::to_string(first) + " to " + std::to_string(last) + ", with the header " +
           (header ? "on" : "off") + " and the footer " + (footer ? "on" : "off") + ".";
}

}  // namespace velmar_reader::app::sheet_steps
