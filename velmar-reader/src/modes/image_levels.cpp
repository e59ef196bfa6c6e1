// How a page with a picture comes out of the grey pipeline: as the engine
// drew it, through a whole-page rounding, and through the surface's own
// grey step (pictures dithered, the rest rounded).
#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>
#include <vector>

#include "modes/measure.h"
#include "orvell_platform/error.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "page/surface.h"
#include "say.h"
#include "velmar_ui/panel/grey.h"

namespace velmar_reader::app {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Pages count from one here, so a zero is refused along with whatever the parser rejects: "7"
// gives 7, while "0" gives none.
std::optional<std::uint32_t> page_number(std::string_view s) {
    const auto v = orvell_platform::number::parse_unsigned<std::uint32_t>(s);
    if (!v || *v == 0) return std::nullopt;
    return v;
}

// The picture's rectangle inside the page: the engine's boxes may reach
// past its edges, and nothing is read from outside the page.
velmar_ui::fb::Rect clipped(velmar_ui::fb::Rect r, std::uint32_t width, std::uint32_t height) {
    // A rectangle that starts at or past the right or bottom edge becomes empty. This test has to
    // come before the subtractions below, which are unsigned and would wrap to huge values if r.x
    // were beyond width.
    if (r.x >= width || r.y >= height) return {0, 0, 0, 0};
    // The size is held against the room left, not r.x + r.w against the width, so a very large r.w
    // cannot overflow. On a page 1000 wide, x 900 and w 300 leave w at 100.
    r.w = std::min(r.w, width - r.x);
    r.h = std::min(r.h, height - r.y);
    return r;
}

// Copies the rectangle row by row into a tightly packed buffer of r.w * r.h bytes. The page must
// hold width bytes per row with no padding, and r must already have been through clipped, since no
// bounds are checked here. An empty rectangle gives an empty buffer.
std::vector<std::uint8_t> cut(const std::vector<std::uint8_t>& page, std::uint32_t width, velmar_ui::fb::Rect r) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(r.w) * r.h);
    for (std::uint32_t y = r.y; y < r.y + r.h; ++y) {
        // The row offset is worked out in size_t so that y * width cannot wrap at 32 bits. With
        // width 1000, y 2 and x 5, the row starts at byte 2005.
        const auto row = page.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width + r.x);
        out.insert(out.end(), row, row + r.w);
    }
    return out;
}

// The time is optional because the engine's own drawing has no grey step to time; without it the
// line simply ends after the level counts.
void report(std::string_view label, std::span<const std::uint8_t> picture, std::span<const std::uint8_t> page,
            std::optional<std::uint64_t> ms) {
    const auto [pl, pf] = velmar_ui::grey::levels(picture);
    const auto [gl, gf] = velmar_ui::grey::levels(page);
    say("  " + std::string(label) + ": the picture is " + std::to_string(pl) + " distinct levels (" +
        std::to_string(pf) + " of them over 0.05 % of it) and the whole page is " + std::to_string(gl) + " (" +
        std::to_string(gf) + " over the floor)" + (ms ? ", in " + std::to_string(*ms) + " ms" : std::string()));
}

// The page and its first picture as two files; false (logged) when one
// could not be written.
bool write_pair(const fs::path& dir, const char* stem, const std::vector<std::uint8_t>& page, std::uint32_t width,
                std::uint32_t height, velmar_ui::fb::Rect pic) {
    const std::vector<std::uint8_t> picture = cut(page, width, pic);
    const std::pair<fs::path, std::string> files[] = {
        {dir / (std::string(stem) + ".pgm"), pgm(width, height, page.data())},
        {dir / (std::string(stem) + ".pic.pgm"), pgm(pic.w, pic.h, picture.data())},
    };
    // The page goes out before its picture and the first failure stops the loop, so a page file
    // can be left behind without its picture.
    for (const auto& [path, bytes] : files) {
        if (auto w = orvell_platform::files::write_whole(path, bytes); !w) {
            say("cannot write " + path.string() + ": " + w.error().text());
            return false;
        }
    }
    return true;
}

}  // namespace

// pixels must point to at least width * height bytes, one for each pixel. The result is binary
// data in a string: it may contain zero bytes, so it has to be passed on with its length and not
// as a C string.
std::string pgm(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels) {
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(pixels), static_cast<std::size_t>(width) * height);
    return out;
}

int image_levels(crengine::document::Document& doc, std::string_view book, std::string_view page_text,
                 const fs::path& dir, std::uint32_t width, std::uint32_t height) {
    const auto first = page_number(page_text);
    if (!first) {
        say(orvell_platform::text::quoted(page_text) + " is not a page number.");
        return 1;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        say("cannot make " + dir.string() + ": " + orvell_platform::os_error_text(ec.value()));
        return 1;
    }

    page::Surface surface(width, height);
    std::optional<std::pair<std::uint32_t, page::PageDraw>> found;
    // The search covers at most 400 pages and last itself is not tried: from page 10 it looks at
    // 10 to 409. The sum is made in 64 bits, and a start so high that it passes the 32-bit range
    // skips the loop, which keeps p from wrapping.
    const std::uint64_t last = std::uint64_t{*first} + 400;
    if (last <= 0xFFFFFFFFull) {
        for (std::uint32_t p = *first; p < last; ++p) {
            // Running off the end of the book only ends the search, and the check on found below
            // then returns 1. A page that fails to draw ends the whole mode at once.
            if (auto turned = doc.go_to_page(p); !turned) {
                say("this book has no page " + std::to_string(p) + ": " + turned.error().text());
                break;
            }
            auto drawn = surface.draw(doc);
            if (!drawn) {
                say(drawn.error().text());
                return 1;
            }
            if (drawn->picture_count == 0) continue;
            // The record is copied because drawn ends with this pass of the loop. The loop is left
            // before another page is drawn, so the surface still holds the pixels this record
            // describes.
            found = {p, *drawn};
            if (p != *first) {
                say("page " + std::to_string(*first) +
                    " carries no picture; the first that does, at or after it, is page " + std::to_string(p));
            }
            break;
        }
    }
    if (!found) {
        say("no page of " + std::string(book) + " between " + std::to_string(*first) + " and " + std::to_string(last) +
            " carries a picture, so there is nothing here to measure.");
        return 1;
    }
    const auto& [p, record] = *found;
    // The first element can be read because the search accepted only a page whose picture count is
    // not zero. The engine's rectangle is kept unclipped for the message, while the pixels are cut
    // with the clipped one.
    const velmar_ui::fb::Rect first_picture = record.pictures[0];
    const velmar_ui::fb::Rect pic = clipped(first_picture, width, height);
    const auto render_ms = static_cast<std::uint64_t>(record.render_ms);
    const auto pictures_ms = static_cast<std::uint64_t>(record.pictures_ms);
    say("page " + std::to_string(p) + " of " + std::string(book) + " at " + std::to_string(width) + "x" +
        std::to_string(height) + ": the engine drew it in " + std::to_string(render_ms) + " ms and its " +
        std::to_string(record.picture_count) + " picture(s) cost " + std::to_string(pictures_ms) +
        " ms; the first is at " + std::to_string(first_picture.x) + ".." +
        std::to_string(std::uint64_t{first_picture.x} + first_picture.w) + " by " + std::to_string(first_picture.y) +
        ".." + std::to_string(std::uint64_t{first_picture.y} + first_picture.h) + ", " +
        std::to_string(std::uint64_t{first_picture.w} * first_picture.h) +
        " pixels, drawn by the engine, at the publisher's size and position");

    // This is a reference into the surface, not a copy, and to_greys changes what it shows further
    // down. The raw figures and files must therefore be finished before that call.
    std::vector<std::uint8_t>& pixels = surface.pixels();
    report("as the engine drew it", cut(pixels, width, pic), pixels, std::nullopt);
    if (!write_pair(dir, "raw", pixels, width, height, pic)) return 1;

    // The rounding works on a copy, so that the surface's own grey step later starts from the same
    // engine pixels. The copy is made before the clock starts and is not part of old_ms.
    std::vector<std::uint8_t> old = pixels;
    auto start = Clock::now();
    // Each pixel's value is the index of its replacement in the table, so a pixel's result does
    // not depend on its neighbours or on whether it lies in a picture.
    for (std::uint8_t& v : old) v = velmar_ui::grey::kNearestLevel[v];
    const std::uint64_t old_ms = ms_since(start);
    report("through the body's eight levels", cut(old, width, pic), old, old_ms);
    if (!write_pair(dir, "old", old, width, height, pic)) return 1;

    start = Clock::now();
    // Works on the surface in place, guided by the record of the page it holds; from here on
    // pixels shows the result and the raw page is gone from memory.
    surface.to_greys(record);
    const std::uint64_t now_ms = ms_since(start);
    report("through round 64's dither", cut(pixels, width, pic), pixels, now_ms);
    if (!write_pair(dir, "now", pixels, width, height, pic)) return 1;

    // Both totals share the same engine and picture times and differ only in the grey step: 80 and
    // 20 ms with 5 or 12 ms of grey give 105 before and 112 after.
    say("the whole page is " + std::to_string(render_ms + pictures_ms + old_ms) + " ms before (" +
        std::to_string(render_ms) + " engine, " + std::to_string(pictures_ms) + " picture, " + std::to_string(old_ms) +
        " grey) and " + std::to_string(render_ms + pictures_ms + now_ms) + " ms after (" + std::to_string(render_ms) +
        " engine, " + std::to_string(pictures_ms) + " picture, " + std::to_string(now_ms) + " grey)");
    say("six PGMs in " + dir.string());
    return 0;
}

}  // namespace velmar_reader::app
