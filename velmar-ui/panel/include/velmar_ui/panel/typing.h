// The fast typing path: only the changed span of each changed row of a
// window's 16-bit frame goes to the panel, in one small update.
//
// While a text field has the focus every key must answer within a fraction
// of a second, and a full-screen update would flash and lag. The toolkit
// renders the whole window as usual (toolkit/typing_draw.h); the new frame
// is compared row by row with the frame already on the panel, and the
// union of the changed spans is sent as a single update, with the fast
// two-tone waveform when nothing grey changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "velmar_ui/panel/fb.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_ui::typing {

// The run of one row from its first to its last changed pixel.
struct Span {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 1;
    bool operator==(const Span&) const = default;
};

// The changed span of each changed row, top to bottom. None when the two
// frames cannot be compared: lengths that differ, a width of 0, or a length
// that is not whole rows.
std::optional<std::vector<Span>> changed_rows(std::span<const std::uint16_t> frame,
                                              std::span<const std::uint16_t> before, std::size_t width);

// Whether an update request asks for the whole panel; such a request takes
// the whole frame without comparing.
constexpr bool whole_panel(const fb::UpdateSpec& request) noexcept { return !request.region; }

// Paints the spans in which `frame` differs from `before` through one pass
// of the framebuffer, split at the two-tone zones; `invert` is the pass's
// rendering flag. Frames that cannot be compared (a window that changed
// size) are sent whole instead, with one log line. The update's marker, or
// none when nothing was sent.
std::optional<std::uint32_t> paint_delta(fb::Framebuffer& framebuffer, std::span<const std::uint16_t> frame,
                                         std::span<const std::uint16_t> before, std::size_t width,
                                         fb::UpdateSpec request, const twotone::Zones& zones, bool invert);

}  // namespace velmar_ui::typing
