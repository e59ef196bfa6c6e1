// The sleep, powered-off and restart faces on the 1264 x 1680 canvas.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "velmar_ui/services/cover_render.h"
#include "velmar_ui/services/face.h"
#include "velmar_ui/services/serif.h"

#include "orvell_platform/text.h"

namespace velmar_ui::face {
using orvell_formats::face::Grey;
using orvell_formats::face::resample;
using orvell_records::face::Facts;

namespace {

namespace text = orvell_platform::text;

struct Box {
    std::int32_t x, y, w, h;
};

// The cover and its frame in the framed face, the cover in the full-screen
// face, and where the full-screen face sets the words when there is no cover.
constexpr Box framed_box{226, 335, 812, 1129};
// Leaves 80 pixels of paper on each side: 80 + 1104 = 1184 of 1264 across, 80 + 1520 = 1600 of
// 1680 down.
constexpr Box full_box{80, 80, 1104, 1520};
// Ends at row 80 + 1007 = 1087, the first row of the label's light band in `full_screen`, so the
// box for the words and the band do not overlap.
constexpr Box full_words_box{80, 80, 1104, 1007};
constexpr std::int32_t centre = 632;
constexpr std::int32_t tab_ink = 75;  // the left margin of the full-screen face's label

// Pitches between baselines; the faces' own line heights rounded down.
constexpr std::int32_t title_pitch = 74;
constexpr std::int32_t line_pitch = 39;

void draw(Grey& canvas, const serif::Font& font, std::string_view s, std::int32_t x, std::int32_t baseline) {
    serif::draw(canvas.pixels, canvas.width, canvas.height, font, s, x, baseline);
}

// Centres the ink, not the pen position. With ink from 2 to 102 and column 632 the pen starts at
// 632 - 2 - 50 = 580, which puts the ink at 582 to 682.
void draw_centred(Grey& canvas, const serif::Font& font, std::string_view s, std::int32_t column,
                  std::int32_t baseline) {
    const serif::Ink ink = serif::measure(font, s);
    draw(canvas, font, s, column - ink.left - (ink.right - ink.left) / 2, baseline);
}

// Takes off the ink's left offset, so lines in different fonts start on the same column.
void draw_at_margin(Grey& canvas, const serif::Font& font, std::string_view s, std::int32_t margin,
                    std::int32_t baseline) {
    draw(canvas, font, s, margin - serif::measure(font, s).left, baseline);
}

// Black lines, bounds inclusive; parts off the canvas are skipped.
void black(Grey& canvas, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, std::int64_t(canvas.width) - 1);
    y1 = std::min<std::int64_t>(y1, std::int64_t(canvas.height) - 1);
    for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) canvas.pixels[std::size_t(y * canvas.width + x)] = 0;
    }
}

std::string percent_line(const Facts& facts) { return std::to_string(facts.percent) + "% read"; }

using GiveUp = std::function<bool()>;

bool never() { return false; }

// The cover scaled into the box; false when given up.
bool place_cover_in(Grey& canvas, const Grey& cover, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height, const GiveUp& give_up) {
    // An empty cover counts as placed: the canvas stays as it is, and the divisions below never
    // see a zero.
    if (cover.width == 0 || cover.height == 0) return true;
    // The smaller ratio keeps the whole cover inside the box, enlarging it if need be. A 600 x 800
    // cover in 812 x 1129 gets 1.353, not 1.411, and becomes 812 x 1083.
    const double scale = std::min(double(width) / cover.width, double(height) / cover.height);
    auto side = [&](std::uint32_t n) {
        // At least one pixel: a 1 x 5000 cover in the framed box would otherwise round to a width
        // of 0.
        return static_cast<std::uint32_t>(std::max<long long>(1, std::llround(scale * n)));
    };
    const std::uint32_t pw = side(cover.width);
    const std::uint32_t ph = side(cover.height);
    const std::optional<Grey> placed = resample(cover, pw, ph, give_up);
    if (!placed) return false;
    // Centres the cover in signed 64-bit arithmetic, so a box that starts off the canvas gives
    // negative positions, which the loops skip instead of wrapping.
    const std::int64_t left = std::int64_t(x) + (std::int64_t(width) - pw) / 2;
    const std::int64_t top = std::int64_t(y) + (std::int64_t(height) - ph) / 2;
    for (std::int64_t r = 0; r < ph; ++r) {
        const std::int64_t cy = top + r;
        if (cy < 0 || cy >= canvas.height) continue;
        for (std::int64_t c = 0; c < pw; ++c) {
            const std::int64_t cx = left + c;
            if (cx < 0 || cx >= canvas.width) continue;
            canvas.pixels[std::size_t(cy * canvas.width + cx)] = placed->pixels[std::size_t(r * pw + c)];
        }
    }
    return true;
}

// That part of the canvas on the panel's grey levels; false when given up.
bool dither_in(Grey& canvas, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
               const GiveUp& give_up) {
    // A region wholly off the canvas leaves nothing to do, which is success and not giving up.
    if (x >= canvas.width || y >= canvas.height) return true;
    // Added in 64 bits so that x + width cannot wrap before it is cut to the canvas.
    const std::uint32_t right = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(x) + width, canvas.width));
    const std::uint32_t bottom = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(y) + height, canvas.height));
    const std::uint32_t w = right - x;
    const std::uint32_t h = bottom - y;
    if (w == 0 || h == 0) return true;
    // The region is copied out row by row because `render` wants exactly w * h bytes with no gap
    // between rows.
    std::vector<std::uint8_t> region(std::size_t(w) * h);
    for (std::uint32_t r = 0; r < h; ++r) {
        auto from = canvas.pixels.begin() + std::ptrdiff_t(std::size_t(y + r) * canvas.width + x);
        std::copy(from, from + w, region.begin() + std::ptrdiff_t(std::size_t(r) * w));
    }
    // Equal sizes in and out make every sample fall on its own pixel, so this only dithers. With w
    // and h above zero and the region sized to match, an empty result can only mean that it was
    // given up.
    const std::vector<std::uint8_t> dithered = cover_render::render(region, w, h, w, h, give_up);
    if (dithered.empty()) return false;
    for (std::uint32_t r = 0; r < h; ++r) {
        auto from = dithered.begin() + std::ptrdiff_t(std::size_t(r) * w);
        std::copy(from, from + w, canvas.pixels.begin() + std::ptrdiff_t(std::size_t(y + r) * canvas.width + x));
    }
    return true;
}

// Dithers the whole box, including any paper left around the cover. When this returns false the
// canvas may be partly drawn, and the caller has to drop it.
bool cover_into(Grey& canvas, const Grey& cover, Box b, const GiveUp& give_up) {
    return place_cover_in(canvas, cover, b.x, b.y, b.w, b.h, give_up) &&
           dither_in(canvas, std::uint32_t(b.x), std::uint32_t(b.y), std::uint32_t(b.w), std::uint32_t(b.h), give_up);
}

// The title, the frame and the percent line lie outside `framed_box`, so the dithering does not
// touch them, whichever is drawn first.
bool framed(Grey& canvas, const Scene& scene, const GiveUp& give_up) {
    draw_centred(canvas, serif::TITLE, word(scene.state), centre, 98);
    black(canvas, 149, 258, 1114, 258);
    black(canvas, 149, 1540, 1114, 1540);
    black(canvas, 149, 258, 149, 1540);
    black(canvas, 1114, 258, 1114, 1540);
    if (scene.cover) {
        if (!cover_into(canvas, *scene.cover, framed_box, give_up)) return false;
    } else {
        book_words(canvas, scene.facts, framed_box.x, framed_box.y, framed_box.w, framed_box.h);
    }
    draw_centred(canvas, serif::LINE, percent_line(scene.facts), centre, 1623);
    return true;
}

// The order matters here. The cover goes in undithered, the band is lightened over it, and only
// then is the box dithered, so the lightened greys also land on the panel's levels. Lines and
// words come last and keep their own edges.
bool full_screen(Grey& canvas, const Scene& scene, const GiveUp& give_up) {
    if (scene.cover) {
        if (!place_cover_in(canvas, *scene.cover, full_box.x, full_box.y, full_box.w, full_box.h, give_up))
            return false;
    } else
        book_words(canvas, scene.facts, full_words_box.x, full_words_box.y, full_words_box.w, full_words_box.h);
    // The label's light band keeps a quarter of the picture's contrast over
    // a light grey, so the words stay readable on any cover.
    for (std::uint32_t y = 1087; y <= 1317 && y < canvas.height; ++y) {
        for (std::uint32_t x = 0; x <= 469 && x < canvas.width; ++x) {
            std::uint8_t& p = canvas.pixels[std::size_t(y) * canvas.width + x];
            // Fixed-point p / 4 + 191.75, rounded down: 0 becomes 191, 128 becomes 223 and 255
            // stays 255, so the band does not show on plain paper. The largest sum, 133,958,650,
            // fits in 32 bits.
            p = static_cast<std::uint8_t>((std::uint32_t(p) * 131075u + 100534525u) >> 19);
        }
    }
    // Without a cover there is no artwork to dither, so the words are left as they were drawn.
    if (scene.cover && !dither_in(canvas, std::uint32_t(full_box.x), std::uint32_t(full_box.y),
                                  std::uint32_t(full_box.w), std::uint32_t(full_box.h), give_up))
        return false;
    // Three lines only: the label is open on the left, where it meets the canvas edge. The band
    // reaches 25 pixels past it above, below and to the right.
    black(canvas, 0, 1112, 444, 1112);
    black(canvas, 0, 1292, 444, 1292);
    black(canvas, 444, 1112, 444, 1292);
    draw_at_margin(canvas, serif::TITLE, word(scene.state), tab_ink, 1186);
    draw_at_margin(canvas, serif::LINE, percent_line(scene.facts), tab_ink, 1260);
    return true;
}

}  // namespace

std::string_view word(State state) {
    switch (state) {
        case State::Sleeping:
            return "Sleeping";
        case State::PoweredOff:
            return "Powered off";
        case State::Restarting:
            return "Restarting";
    }
    return "Sleeping";
}

// The dereference relies on `never`: no value comes back only when drawing was given up. A new way
// for the other overload to return nothing must not be reachable from here.
Grey compose(const Scene& scene) { return *compose(scene, never); }

std::optional<Grey> compose(const Scene& scene, const std::function<bool()>& give_up) {
    Grey canvas = Grey::paper(canvas_width, canvas_height);
    bool whole = true;
    // This choice comes before the full-screen one, which then only picks the cover's box. With no
    // cover the canvas stays blank paper.
    if (scene.sleep_without_text) {
        if (scene.cover)
            whole = cover_into(canvas, *scene.cover, scene.covers_full_screen ? full_box : framed_box, give_up);
    } else if (scene.covers_full_screen) {
        whole = full_screen(canvas, scene, give_up);
    } else {
        whole = framed(canvas, scene, give_up);
    }
    // A canvas that was given up is partly drawn and is not handed out.
    if (!whole) return std::nullopt;
    return canvas;
}

void book_words(Grey& canvas, const Facts& facts, std::int32_t x, std::int32_t y, std::int32_t width,
                std::int32_t height) {
    std::string_view title = text::trim(facts.title);
    if (title.empty()) title = "Untitled";
    const std::vector<std::string> title_lines = serif::wrap(serif::TITLE, title, width);
    const std::string_view author = text::trim(facts.author);
    std::vector<std::string> author_lines;
    if (!author.empty()) author_lines = serif::wrap(serif::LINE, author, width);

    // The two offsets make up for the author's line below the title. For one title line in a
    // height of 1129, the title's baseline is y + 584 alone, and y + 537 with an author, whose
    // first baseline is then y + 592.
    const std::int64_t room = author.empty() ? std::int64_t(height) + 34 : std::int64_t(height) - 61;
    // Only the title's lines enter the centring; further author lines run on downwards without
    // moving the title.
    const std::int64_t lines = std::max<std::int64_t>(std::int64_t(title_lines.size()), 1);
    const std::int64_t top = y + (room - title_pitch * lines) / 2;
    const std::int32_t column = x + width / 2;
    for (std::size_t i = 0; i < title_lines.size(); ++i) {
        draw_centred(canvas, serif::TITLE, title_lines[i], column,
                     static_cast<std::int32_t>(top + 40 + title_pitch * std::int64_t(i)));
    }
    const std::int64_t first = top + title_pitch * std::int64_t(title_lines.size()) + 21;
    for (std::size_t i = 0; i < author_lines.size(); ++i) {
        draw_centred(canvas, serif::LINE, author_lines[i], column,
                     static_cast<std::int32_t>(first + line_pitch * std::int64_t(i)));
    }
}

void place_cover(Grey& canvas, const Grey& cover, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height) {
    place_cover_in(canvas, cover, x, y, width, height, never);
}

void dither_artwork(Grey& canvas, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    dither_in(canvas, x, y, width, height, never);
}

}  // namespace velmar_ui::face
