#include "page/surface.h"

#include <algorithm>
#include <cstring>

#include "say.h"
#include "velmar_ui/panel/grey.h"

namespace velmar_reader::page {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace {

using Clock = std::chrono::steady_clock;

orvell_platform::u128 ms_of(Clock::duration d) { return whole_ms(d); }

// Every byte of the row is paper white: sixty-four at a step, eight words
// folded together and one comparison, then eight at a step.
bool is_paper(const std::uint8_t* row, std::size_t width) {
    std::size_t x = 0;
    for (; x + 64 <= width; x += 64) {
        std::uint64_t all = ~std::uint64_t{0};
        for (std::size_t i = 0; i < 64; i += 8) {
            std::uint64_t v;
            std::memcpy(&v, row + x + i, sizeof v);
            all &= v;
        }
        if (all != ~std::uint64_t{0}) return false;
    }
    for (; x + 8 <= width; x += 8) {
        std::uint64_t v;
        std::memcpy(&v, row + x, sizeof v);
        if (v != ~std::uint64_t{0}) return false;
    }
    for (; x < width; ++x)
        if (row[x] != 255) return false;
    return true;
}

}  // namespace

Surface::Surface(std::uint32_t width, std::uint32_t height)
    : width_(width), pixels_(static_cast<std::size_t>(width) * height, 255) {}

void take_pictures(PageDraw& record, std::span<const crengine::document::Rect> rects) {
    record.picture_count = 0;
    for (const crengine::document::Rect& r : rects) {
        if (record.picture_count == kMostPictures) {
            say("this page carries more than " + std::to_string(kMostPictures) +
                " pictures, so the rest are drawn in the panel's sixteen levels of grey.");
            break;
        }
        record.pictures[record.picture_count++] = {static_cast<std::uint32_t>(r.x), static_cast<std::uint32_t>(r.y),
                                                   static_cast<std::uint32_t>(r.w), static_cast<std::uint32_t>(r.h)};
    }
}

orvell_platform::Result<PageDraw> Surface::draw(crengine::document::Document& doc) {
    const auto start = Clock::now();
    if (auto r = doc.render_page(pixels_, width_); !r) {
        return fail(ErrorKind::Other, "the engine would not render the page: " + r.error().text());
    }
    PageDraw d;
    d.render_ms = ms_of(Clock::now() - start);
    const auto looked = Clock::now();
    auto rects = doc.page_image_rects();
    if (rects) {
        take_pictures(d, *rects);
    } else {
        d.no_picture_map = true;
        say("the engine would not say where this page's pictures are (" + rects.error().text() +
            "), so all of it is drawn in the panel's sixteen levels of grey, with a full refresh.");
    }
    d.pictures_ms = ms_of(Clock::now() - looked);
    return d;
}

orvell_platform::Result<std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>> Surface::render_timed(
    crengine::document::Document& doc) {
    const auto start = Clock::now();
    auto d = draw(doc);
    if (!d) return std::unexpected(d.error());
    const auto rendered = Clock::now() - start;
    record = *d;
    flash = record.picture_count > 0 || record.no_picture_map;
    levels_done = false;
    const auto levels = levels_now();
    return std::pair{std::chrono::duration_cast<std::chrono::nanoseconds>(rendered), levels};
}

bool Surface::keep_page_box(std::uint32_t top, std::uint32_t bottom) {
    const std::uint32_t rows = height();
    top = std::min(top, rows);
    bottom = std::clamp(bottom, top, rows);
    const auto pics = record.valid();
    bool paper = true;
    for (std::uint32_t y = 0; y < rows; ++y) {
        if (y >= top && y < bottom) continue;
        std::uint8_t* row = pixels_.data() + std::size_t{y} * width_;
        // The engine clears the page before it draws, so these rows are
        // nearly always paper already: looking costs a read, where writing
        // them again cost a store of every byte on every turn.
        if (is_paper(row, width_)) continue;
        // A row a picture crosses is the picture's (a cover set to the
        // page's edges), not a bleed.
        if (std::any_of(pics.begin(), pics.end(),
                        [y](const velmar_ui::fb::Rect& p) { return y >= p.y && y - p.y < p.h; })) {
            paper = false;
            continue;
        }
        std::fill(row, row + width_, std::uint8_t{255});
    }
    return paper;
}

void Surface::to_greys(const PageDraw& r) {
    for (const velmar_ui::fb::Rect& pic : r.valid()) {
        velmar_ui::grey::dither_photo(pixels_.data(), pixels_.size(), width_, pic);
    }
    velmar_ui::grey::quantise_body_outside(pixels_.data(), pixels_.size(), width_, r.valid());
}

std::chrono::nanoseconds Surface::levels_now() {
    const auto start = Clock::now();
    to_greys(record);
    levels_done = true;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
}

}  // namespace velmar_reader::page
