// Putting the reader's window, with the current page in it, on the panel:
// the window rendered into the frame and the changed part sent as one
// update, the page published with the view first (the published way), or
// the page band written into the frame straight from the grey surface
// while the toolkit renders only the chrome (the fused way of a plain
// turn). Every operation times its phases and hands them back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "page/surface.h"
#include "reading/platform.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/services/fuse.h"
#include "view/pages.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

using Nanos = std::chrono::nanoseconds;

// The page's marks brought up to date for the current page (highlights,
// selection boxes, the bookmark corner). The event loop hands in its own;
// an empty one leaves the marks as they are.
using MarksRefresh = std::function<void()>;

// Refresh kinds: 0 to 8 flash (a full update), 9 and above are ordinary
// partial updates; dark mode asks for the eclipse waveforms.
inline constexpr std::uint8_t kFlash = 1;
inline constexpr std::uint8_t kOrdinary = 10;
inline constexpr std::uint8_t kPanelTurned = 6;
velmar_ui::fb::UpdateSpec update_for(std::uint8_t kind, bool dark);

// What one render-and-send came to.
struct Drawn {
    Nanos composite{}, blit{}, owner{};
    std::optional<std::uint32_t> marker;  // none: nothing went to the panel
};

// Renders the window into the frame and sends what the renderer repainted
// (the whole frame for a flashing kind).
Drawn draw_and_blit_timed(ReaderPlatform& platform, velmar_ui::fb::Framebuffer& fb, std::uint32_t width,
                          std::uint32_t height, std::uint8_t kind, bool dark);

// The fused way. With damage the toolkit repainted into the page band
// [top, bottom): nothing was fused and nothing was painted. A caller whose
// view is bare (nothing of the window over the page) says so with bare:
// then the toolkit compares only the chrome rows, and the band goes
// straight into the panel's pixels where the panel keeps them as the frame
// does. Without it the whole frame is compared, so a window element over
// the band is found as damage.
//
// A caller whose page is still being drawn (Surface::draw_beside) gives
// page_ready: it is called once the toolkit has drawn, before the surface
// is read, waits for the page and answers whether it may go the fused way
// after all; when it may not, nothing was painted and `refused` is set.
struct Fused {
    Nanos fuse{}, composite{}, blit{}, owner{};
    std::optional<std::uint32_t> marker;
    std::optional<velmar_ui::fb::Rect> damage;
    bool refused = false;
};
Fused draw_and_blit_fused(ReaderPlatform& platform, velmar_ui::fb::Framebuffer& fb, page::Surface& surface,
                          std::uint32_t width, std::uint32_t height, std::uint8_t kind, std::uint32_t top,
                          std::uint32_t bottom, bool bare = false, const std::function<bool()>& page_ready = {});
// The line a damaged fused attempt is logged with (without the prefix).
std::string damage_line(const velmar_ui::fb::Rect& damage, std::uint32_t top, std::uint32_t bottom);

// The published way in one call: the page to panel levels, published with
// the view (the "greys" figure), then rendered and sent.
struct Published {
    Nanos greys{};
    Drawn drawn;
};
Published publish_and_blit_timed(ReaderPlatform& platform, velmar_ui::fb::Framebuffer& fb,
                                 const readerui::ReaderWindow& window, view::Pages& pages, page::Surface& surface,
                                 const view::View& view, std::uint32_t top, std::uint32_t bottom, std::uint32_t width,
                                 std::uint32_t height, std::uint8_t kind, bool dark);

// The chrome rows of the page as the view shows it now.
velmar_ui::fuse::Rows chrome_rows(const view::View& view);

// Publishes the page only when the window's page image is stale (a fused
// turn drew the page past it, or building it failed): the guard every
// redraw that is not a fused turn goes through.
void ensure_page(const readerui::ReaderWindow& window, view::Pages& pages, page::Surface& surface, view::View& view,
                 const MarksRefresh& refresh_marks = {});

// Sends the last frame again with a flashing full update: the native copy
// taken at a park when given and it fits, else the frame itself (shown
// inverted in dark mode, the frame left as it was).
struct Resent {
    std::optional<std::uint32_t> marker;
    bool native_sent = false;
};
Resent blit_last_frame(velmar_ui::fb::Framebuffer& fb, const velmar_ui::fb::Native* native,
                       std::vector<std::uint16_t>& frame, std::uint32_t width, std::uint32_t height, bool dark);

// Replaces every pixel of the rectangle by its bitwise complement, clipped
// to the frame (count pixels, rows stride apart); a zero stride does
// nothing.
void invert_frame(std::uint16_t* pixels, std::size_t count, std::size_t stride, std::uint32_t x, std::uint32_t y,
                  std::uint32_t width, std::uint32_t height);

}  // namespace velmar_reader::app
