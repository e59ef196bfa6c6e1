// The reader's one grey image of the current page. The engine renders into
// it (0 black, 255 paper); before the page reaches the panel its pictures
// are dithered and everything else is rounded to the panel's sixteen greys.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "crengine/document.h"
#include "orvell_platform/error.h"
#include "orvell_platform/int128.h"
#include "velmar_ui/panel/fb_rotation.h"

namespace velmar_reader::page {

inline constexpr std::uint32_t kMostPictures = 64;

// What one engine render of a page came to.
struct PageDraw {
    orvell_platform::u128 render_ms = 0;    // the engine's render, whole milliseconds
    orvell_platform::u128 pictures_ms = 0;  // asking where the pictures are
    std::array<velmar_ui::fb::Rect, kMostPictures> pictures{};
    std::uint32_t picture_count = 0;
    bool no_picture_map = false;  // the engine would not list them
    // The line shown in place of a page the engine could not draw (its
    // bytes at fault: too large to decode, damaged); empty for a page drawn.
    std::string undrawn;

    std::span<const velmar_ui::fb::Rect> valid() const { return {pictures.data(), picture_count}; }
};

class Surface {
public:
    // A page of paper white, already at panel levels.
    Surface(std::uint32_t width, std::uint32_t height);
    ~Surface();
    Surface(Surface&&) noexcept;
    Surface& operator=(Surface&&) noexcept;

    // Renders the engine's current page into the pixels and finds its
    // pictures; the record is returned, not stored.
    orvell_platform::Result<PageDraw> draw(crengine::document::Document& doc);
    // In place of a page the engine could not draw for the page's own sake
    // (its bytes are too large to decode or damaged, or the engine failed
    // inside it): paper with one line in the middle saying so and why, and
    // the record that carries the line. None for a failure of the call
    // itself (a wrong buffer, no book), which the caller reports.
    std::optional<PageDraw> show_undrawn(const crengine::error::Error& error);
    // draw on the surface's own thread, begun at once, while the caller
    // does work that needs neither the engine nor this surface (a turn's
    // bands published and its chrome drawn); draw_done waits for it and
    // answers as draw would. In between nothing else may use the document
    // or the surface, and the surface is not moved. The thread is made at
    // the first call and kept for the surface's life, in the locale of the
    // thread that made it, with every signal blocked; on a machine of one
    // core, or with no thread to be had, draw_beside draws at once.
    void draw_beside(crengine::document::Document& doc);
    orvell_platform::Result<PageDraw> draw_done();
    // Runs `beside` on the surface's thread while the caller runs `here`,
    // and returns once both are done; with no thread (one core, or no page
    // drawn beside yet) or while a page is being drawn there, the two run
    // here in turn. Neither may throw.
    void both(const std::function<void()>& beside, const std::function<void()>& here);
    // draw, store the record, then bring the page to panel levels: the
    // time of the render and of the levels.
    orvell_platform::Result<std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>> render_timed(
        crengine::document::Document& doc);
    // Leaves the rows outside the page box, above `top` and from `bottom`
    // on, paper white: they are the margins the header and footer bands sit
    // in, and the engine paints a block's background on into them when the
    // block runs past the page. The last render's pictures keep their rows.
    // Whether those rows are all paper now (false only where a picture
    // reaches into them), which the fused turn asks of them.
    bool keep_page_box(std::uint32_t top, std::uint32_t bottom);
    // Quantises the pixels with the stored picture table.
    std::chrono::nanoseconds levels_now();
    // The same quantising with another record's table, untimed, leaving
    // levels_done alone.
    void to_greys(const PageDraw& record);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const {
        return width_ == 0 || !pixels_ ? 0 : static_cast<std::uint32_t>(pixels_->size() / width_);
    }
    // The page to write into: one the window was lent is copied first, so
    // what it shows never changes under it.
    std::vector<std::uint8_t>& pixels();
    const std::vector<std::uint8_t>& pixels() const { return *pixels_; }
    // The page's own pixels, lent as they are to the window's page image:
    // the window shows the engine's page itself rather than a copy of it.
    // While anything holds what was lent, the next draw goes into a buffer
    // of its own (the page before, once the window let it go), so a page
    // being drawn on the surface's thread is never the one the window
    // repaints from; writing through pixels() copies it first. A start
    // that has not turned a page holds one buffer, a reader turning pages
    // at most three.
    std::shared_ptr<const std::vector<std::uint8_t>> lend() const { return pixels_; }
    // After a draw that came out as the page lent before (a redraw of the
    // same page), the surface takes the lent one back, so one buffer holds
    // the page shown, not two. Whether it did.
    bool back_to_lent_if_same();

    PageDraw record{};        // the last render
    bool flash = false;       // the page wants a flashing refresh
    bool levels_done = true;  // the pixels hold panel levels

private:
    class Drawer;

    // A buffer of the page's size that nothing else holds, for a draw to
    // write over whole.
    void fresh();
    // The same, keeping the page's pixels.
    void own();
    static bool lent(const std::shared_ptr<std::vector<std::uint8_t>>& b) { return b && b.use_count() > 1; }

    std::uint32_t width_;
    std::shared_ptr<std::vector<std::uint8_t>> pixels_;  // the page
    // The pages before, for the next draws: the window may still hold the
    // one it shows and the one before that until it renders again.
    std::vector<std::shared_ptr<std::vector<std::uint8_t>>> spares_;
    std::unique_ptr<Drawer> drawer_;
    std::optional<orvell_platform::Result<PageDraw>> drawn_;  // draw_beside's, until draw_done
    bool drawing_ = false;                                    // the thread has a page to draw or drawn
};

// Copies the engine's picture list into the record's table, keeping the
// first kMostPictures (with one line when there were more).
void take_pictures(PageDraw& record, std::span<const crengine::document::Rect> rects);

}  // namespace velmar_reader::page
