// The arithmetic behind the reader's settings sheets, kept apart from the
// loop so that the publish step and the drag handlers share one copy of it:
// where a step control's knob sits on its track, which step a finger's x
// picks, and how the face list is cut into pages that wrap around.
//
// Two tracks exist. The font sheet's runs from window x 483 to W - 152 (its
// knob's fill is drawn from 505); the advanced sheet's from 421 to W - 200
// (fill from 443). W is the window's width in whole pixels; everything here
// is whole-number arithmetic, so the knob the reader publishes and the step
// it reads back from a drag agree pixel for pixel.
#pragma once

#include <cstdint>
#include <string>

namespace velmar_reader::app::sheet_steps {

enum class Track : std::uint8_t {
    Font,      // the font sheet's Font Size, Line Spacing and Margins rows
    Advanced,  // the advanced sheet's font-size and weight rows
};

// Number of steps of each control (the largest step plus one).
inline constexpr std::uint32_t size_steps = 24;
inline constexpr std::uint32_t spacing_steps = 21;
inline constexpr std::uint32_t margins_steps = 9;
inline constexpr std::uint32_t weight_steps = 9;

// The window x of the knob's centre for `step` of a control with `steps`
// steps: the track's start plus the step's share of the track, rounded to
// the nearest pixel (halves up). A step past the last counts as the last;
// fewer than 2 steps put the knob at the start.
std::int32_t knob_x(Track track, std::int32_t window_width, std::uint32_t steps, std::uint32_t step) noexcept;

// The width of the filled part of the track for a knob at `knob`: the knob
// less the fill's start, never negative; 0 for fewer than 2 steps.
std::int32_t fill_width(Track track, std::int32_t knob, std::uint32_t steps) noexcept;

// The step a finger at window x picks on a track: x is limited to the
// track, then mapped to the nearest step. 0 when the window is too narrow
// for a track or the control has fewer than 2 steps.
std::uint32_t step_at(Track track, std::int32_t window_width, std::uint32_t steps, std::int64_t x) noexcept;

// Which list a page of faces is cut for: the font sheet's face list or the
// advanced sheet's, which starts lower and so holds fewer rows.
enum class FaceList : std::uint8_t { Font, Advanced };

// How many faces one page shows in a window `window_height` high: as many
// 92-high rows as fit below the list's top, at most 12, at least 1.
std::uint32_t faces_per_page(FaceList list, std::int32_t window_height) noexcept;

// The pages `faces` faces take at `per_page` a page; at least 1.
std::uint32_t page_count(std::uint32_t faces, std::uint32_t per_page) noexcept;

// One page of the face list: the faces [first, end) in list order.
struct FacePage {
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    std::uint32_t index = 0;  // the page shown: the counter modulo the pages
    std::uint32_t pages = 1;
    bool paged = false;       // the faces do not fit one page

    std::uint32_t rows() const noexcept { return end - first; }
    bool operator==(const FacePage&) const = default;
};

// The page the face-list counter shows. The counter only ever goes up (each
// "next page" adds one); the page wraps to the first after the last.
FacePage face_page(FaceList list, std::int32_t window_height, std::uint32_t faces, std::uint64_t counter) noexcept;

// The margins sheet's sentence on the page box: "The page runs rows {first}
// to {last}, with the header {on|off} and the footer {on|off}." The box
// starts 48 down without a header, else 117 (compact) or 221 (standard);
// it ends 48 above the window's bottom without a footer, else 118 or 215
// above it, and at row 0 when the window is shorter than that.
std::string page_box_note(std::int32_t window_height, bool compact, bool header, bool footer);

}  // namespace velmar_reader::app::sheet_steps
