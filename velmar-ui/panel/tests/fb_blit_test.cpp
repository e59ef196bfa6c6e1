// Blits: clipping, the four turns, inversion, quantising and the four panel
// formats, checked against hand-written golden tables and against a plain
// per-pixel reference built from the rotation geometry.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>

#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/panel/frame.h"
#include "velmar_ui/panel/grey.h"

namespace {

using orvell_testing::count;
using orvell_testing::in_child;
using velmar_ui::fb::Framebuffer;
using velmar_ui::fb::Layout;
using velmar_ui::fb::Native;
using velmar_ui::fb::Point;
using velmar_ui::fb::Rotation;
using velmar_ui::twotone::Quantise;

constexpr Rotation kAll[] = {Rotation::None, Rotation::Cw90, Rotation::Cw180, Rotation::Cw270};
constexpr std::uint32_t kDepths[] = {8, 16, 24, 32};

// The panel bytes of one RGB565 pixel, written out by hand for the pixels
// the tables use.
std::vector<std::uint8_t> native_bytes(std::uint16_t p, std::uint32_t bpp) {
    const std::uint32_t r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
    switch (bpp) {
        case 8:
            return {static_cast<std::uint8_t>((29 * b + 150 * g + 77 * r) >> 8)};
        case 16:
            return {static_cast<std::uint8_t>(p & 0xFF), static_cast<std::uint8_t>(p >> 8)};
        case 24:
            return {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)};
        default:
            return {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r), 255};
    }
}

// A panel of w x h with four spare bytes at the end of every row, so that
// a wrong line stride shows.
Layout layout_of(std::uint32_t w, std::uint32_t h, std::uint32_t bpp, Rotation r) {
    return {w, h, bpp, w * ((bpp + 7) / 8) + 4, r};
}

std::vector<std::uint8_t> panel_bytes(const Framebuffer& fb) { return {fb.map(), fb.map() + fb.map_len()}; }

// The panel rectangle of the last update a framebuffer over memory sent.
velmar_ui::fb::Rect last_update(const Framebuffer& fb) {
    const auto& s = fb.sent().back();
    return {s.x, s.y, s.width, s.height};
}

// What the panel must hold after a whole-frame blit: each panel pixel the
// native bytes of the logical pixel the rotation puts there.
std::vector<std::uint8_t> reference(const Layout& l, const std::vector<std::uint16_t>& logical) {
    const Point size = l.rotation.logical_size(l.xres, l.yres);
    const std::uint32_t B = (l.bpp + 7) / 8;
    std::vector<std::uint8_t> out(std::size_t{l.line_length} * l.yres, 0);
    for (std::uint32_t ly = 0; ly < size.y; ++ly) {
        for (std::uint32_t lx = 0; lx < size.x; ++lx) {
            const Point p = l.rotation.to_panel(lx, ly, l.xres, l.yres);
            auto bytes = native_bytes(logical[std::size_t{ly} * size.x + lx], l.bpp);
            std::memcpy(&out[std::size_t{p.y} * l.line_length + p.x * B], bytes.data(), B);
        }
    }
    return out;
}

// Golden tables on a 4 x 3 panel. Logical pixels are numbered 1, 2, 3, ...
// in reading order; each table is the panel, row by row.
TEST(Blit, GoldenTablesForEveryTurnAndDepth) {
    const struct {
        Rotation r;
        std::uint16_t panel[3][4];
    } golden[] = {
        {Rotation::None, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}},
        {Rotation::Cw90, {{10, 7, 4, 1}, {11, 8, 5, 2}, {12, 9, 6, 3}}},
        {Rotation::Cw180, {{12, 11, 10, 9}, {8, 7, 6, 5}, {4, 3, 2, 1}}},
        {Rotation::Cw270, {{3, 6, 9, 12}, {2, 5, 8, 11}, {1, 4, 7, 10}}},
    };
    // Pixel n is a distinct colour so that every channel and byte shows.
    auto colour = [](std::uint16_t n) { return static_cast<std::uint16_t>(n * 0x1111u ^ (n << 3)); };
    for (const auto& g : golden) {
        for (std::uint32_t bpp : kDepths) {
            SCOPED_TRACE(std::string(g.r.name()) + " at " + std::to_string(bpp) + " bpp");
            const Layout l = layout_of(4, 3, bpp, g.r);
            const Point size = g.r.logical_size(4, 3);
            std::vector<std::uint16_t> src(std::size_t{size.x} * size.y);
            for (std::size_t i = 0; i < src.size(); ++i) src[i] = colour(static_cast<std::uint16_t>(i + 1));
            Framebuffer fb = Framebuffer::over_memory(l);
            fb.blit_from(src.data(), src.size(), size.x, 0, 0, 0, 0, size.x, size.y, Quantise::Off, false);
            std::vector<std::uint8_t> want(std::size_t{l.line_length} * 3, 0);
            const std::uint32_t B = (bpp + 7) / 8;
            for (std::uint32_t y = 0; y < 3; ++y)
                for (std::uint32_t x = 0; x < 4; ++x) {
                    auto b = native_bytes(colour(g.panel[y][x]), bpp);
                    std::memcpy(&want[y * l.line_length + x * B], b.data(), B);
                }
            EXPECT_EQ(panel_bytes(fb), want);

            // Inverting an inverted source lands the same bytes, through the
            // general copy for every turn.
            std::vector<std::uint16_t> inv(src);
            for (auto& p : inv) p ^= 0xFFFF;
            Framebuffer fb2 = Framebuffer::over_memory(l);
            fb2.blit_from(inv.data(), inv.size(), size.x, 0, 0, 0, 0, size.x, size.y, Quantise::Off, true);
            EXPECT_EQ(panel_bytes(fb2), want);
        }
    }
}

TEST(Blit, PixelFormats) {
    struct Case {
        std::uint16_t p;
        std::vector<std::uint8_t> b8, b24, b32;
    };
    const Case cases[] = {
        {0xFFFF, {255}, {255, 255, 255}, {255, 255, 255, 255}}, {0x0000, {0}, {0, 0, 0}, {0, 0, 0, 255}},
        {0xF800, {76}, {0, 0, 255}, {0, 0, 255, 255}},          {0x07E0, {149}, {0, 255, 0}, {0, 255, 0, 255}},
        {0x001F, {28}, {255, 0, 0}, {255, 0, 0, 255}},          {0x8410, {129}, {131, 129, 131}, {131, 129, 131, 255}},
    };
    for (const Case& c : cases) {
        for (std::uint32_t bpp : {8u, 24u, 32u}) {
            Framebuffer fb = Framebuffer::over_memory(layout_of(1, 1, bpp, Rotation::None));
            fb.blit_from(&c.p, 1, 1, 0, 0, 0, 0, 1, 1, Quantise::Off, false);
            const auto& want = bpp == 8 ? c.b8 : bpp == 24 ? c.b24 : c.b32;
            EXPECT_EQ(std::vector<std::uint8_t>(fb.map(), fb.map() + want.size()), want)
                << std::hex << c.p << " " << bpp;
        }
        EXPECT_EQ(velmar_ui::fb::rgb565_to_native32(c.p),
                  c.b32[0] | c.b32[1] << 8 | c.b32[2] << 16 | static_cast<std::uint32_t>(c.b32[3]) << 24);
    }
}

TEST(Blit, EveryPathAgreesWithThePerPixelReference) {
    std::mt19937 rng(5);
    // Sizes beyond one 64-pixel run and tile in both directions.
    const std::uint32_t W = 150, H = 131;
    for (Rotation r : kAll) {
        const Point size = r.logical_size(W, H);
        std::vector<std::uint16_t> src(std::size_t{size.x} * size.y);
        for (auto& p : src) p = static_cast<std::uint16_t>(rng());
        for (std::uint32_t bpp : kDepths) {
            SCOPED_TRACE(std::string(r.name()) + " at " + std::to_string(bpp) + " bpp");
            const Layout l = layout_of(W, H, bpp, r);
            Framebuffer fb = Framebuffer::over_memory(l);
            fb.blit_from(src.data(), src.size(), size.x, 0, 0, 0, 0, size.x, size.y, Quantise::Off, false);
            EXPECT_EQ(panel_bytes(fb), reference(l, src));
            EXPECT_EQ(Native::of(l, src.data(), src.size(), size.x).bytes, reference(l, src));
        }
    }
}

// What the panel must hold after blit_from of any rectangle, worked out
// pixel by pixel from the clipping rules, the rotation geometry and the
// shading rules (inversion first, then the grey level against 128 or
// against the 4 x 4 ordered matrix at logical coordinates).
struct BlitCase {
    Layout l;
    std::size_t stride;
    std::uint32_t sx, sy, dx, dy, w, h;
    Quantise q;
    bool invert;
};

void reference_blit(const BlitCase& c, const std::vector<std::uint16_t>& src, std::vector<std::uint8_t>& panel) {
    static constexpr std::uint8_t M[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const Point size = c.l.rotation.logical_size(c.l.xres, c.l.yres);
    const std::size_t rows = src.size() / c.stride;
    const std::uint32_t B = (c.l.bpp + 7) / 8;
    for (std::uint32_t ly = c.dy; ly < std::min<std::uint64_t>(size.y, std::uint64_t{c.dy} + c.h); ++ly) {
        if (c.sy + (ly - c.dy) >= rows) break;
        for (std::uint32_t lx = c.dx; lx < std::min<std::uint64_t>(size.x, std::uint64_t{c.dx} + c.w); ++lx) {
            if (c.sx + (lx - c.dx) >= c.stride) break;
            std::uint16_t p = src[(c.sy + (ly - c.dy)) * c.stride + c.sx + (lx - c.dx)];
            if (c.invert) p ^= 0xFFFF;
            const std::uint8_t grey = native_bytes(p, 8)[0];
            if (c.q == Quantise::Threshold) p = grey >= 128 ? 0xFFFF : 0;
            if (c.q == Quantise::Ordered) p = grey > 16 * M[ly % 4][lx % 4] + 8 ? 0xFFFF : 0;
            const Point at = c.l.rotation.to_panel(lx, ly, c.l.xres, c.l.yres);
            const auto bytes = native_bytes(p, c.l.bpp);
            std::memcpy(&panel[std::size_t{at.y} * c.l.line_length + at.x * B], bytes.data(), B);
        }
    }
}

// Runs a check with and without the wider vector build of the quarter
// turns (the same code, built for AVX2 where the machine has it).
void with_and_without_wide_vectors(const std::function<void()>& check) {
    for (bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide vectors allowed" : "baseline vectors only");
        velmar_ui::fb::allow_wide_vectors(wide);
        check();
    }
    velmar_ui::fb::allow_wide_vectors(true);
}

TEST(Blit, RandomRectanglesAgreeWithThePerPixelReference) {
    with_and_without_wide_vectors([] {
        std::mt19937 rng(18);
        auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
        constexpr Quantise kQuantise[] = {Quantise::Off, Quantise::Threshold, Quantise::Ordered};
        for (int round = 0; round < 600; ++round) {
            BlitCase c;
            const std::uint32_t W = 1 + below(90), H = 1 + below(90), bpp = kDepths[below(4)];
            c.l = {W, H, bpp, W * ((bpp + 7) / 8) + below(3) * 4, kAll[below(4)]};
            const Point size = c.l.rotation.logical_size(W, H);
            c.stride = 1 + below(size.x + 20);
            const std::size_t rows = 1 + below(size.y + 20);
            std::vector<std::uint16_t> src(c.stride * rows + below(c.stride));
            for (auto& p : src) p = static_cast<std::uint16_t>(rng());
            // Mostly rectangles inside both frames; sometimes ones that run
            // past an edge of the source or of the panel.
            c.dx = below(size.x), c.dy = below(size.y);
            c.sx = below(static_cast<std::uint32_t>(c.stride)), c.sy = below(static_cast<std::uint32_t>(rows));
            c.w = 1 + below(size.x - c.dx + (round % 4 == 0 ? 20 : 0));
            c.h = 1 + below(size.y - c.dy + (round % 4 == 0 ? 20 : 0));
            c.q = kQuantise[below(3)];
            c.invert = below(2) == 1;
            SCOPED_TRACE(std::string(c.l.rotation.name()) + " " + std::to_string(W) + "x" + std::to_string(H) + " at " +
                         std::to_string(bpp) + " bpp, " + std::to_string(c.w) + "x" + std::to_string(c.h) + " from (" +
                         std::to_string(c.sx) + "," + std::to_string(c.sy) + ") stride " + std::to_string(c.stride) +
                         " to (" + std::to_string(c.dx) + "," + std::to_string(c.dy) + "), " +
                         std::string(velmar_ui::twotone::name(c.q)) + (c.invert ? ", inverted" : ""));
            Framebuffer fb = Framebuffer::over_memory(c.l);
            // Panel memory starts as noise so that a stray write shows.
            for (std::size_t i = 0; i < fb.map_len(); ++i) fb.map()[i] = static_cast<std::uint8_t>(rng());
            std::vector<std::uint8_t> want = panel_bytes(fb);
            reference_blit(c, src, want);
            fb.blit_from(src.data(), src.size(), c.stride, c.sx, c.sy, c.dx, c.dy, c.w, c.h, c.q, c.invert);
            ASSERT_EQ(panel_bytes(fb), want);
        }
    });
}

// Every RGB565 value through the turned paths, which work out grey levels
// eight pixels at a time rather than from the table.
TEST(Blit, EveryPixelValueTurnedAgreesWithTheReference) {
    with_and_without_wide_vectors([] {
        std::vector<std::uint16_t> src(65536);
        for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint16_t>(i * 40503u);
        for (Rotation r : {Rotation::Cw90, Rotation::Cw270}) {
            for (std::uint32_t bpp : kDepths) {
                for (Quantise q : {Quantise::Off, Quantise::Threshold, Quantise::Ordered}) {
                    SCOPED_TRACE(std::string(r.name()) + " at " + std::to_string(bpp) + " bpp, " +
                                 std::string(velmar_ui::twotone::name(q)));
                    const BlitCase c{layout_of(256, 256, bpp, r), 256, 0, 0, 0, 0, 256, 256, q, false};
                    Framebuffer fb = Framebuffer::over_memory(c.l);
                    std::vector<std::uint8_t> want = panel_bytes(fb);
                    reference_blit(c, src, want);
                    fb.blit_from(src.data(), src.size(), 256, 0, 0, 0, 0, 256, 256, q, false);
                    EXPECT_EQ(panel_bytes(fb), want);
                }
            }
        }
    });
}

// A blit of some blocks of a rectangle (the turned panel's page band, where
// the rest is paper on both pages) writes those blocks from the new source
// and leaves the rest of the panel as the old one had it; the part marked
// for the update is the span of the blocks. A panel the quarter turns do
// not take gets that span whole. Blocks of a ragged last column or row are
// written as 8 x 8 squares shifted back over their neighbours, so there a
// pixel next to a named block may be brought up to date too.
TEST(Blit, OnlyTheNamedBlocksOfARectangleAreWritten) {
    with_and_without_wide_vectors([] {
        std::mt19937 rng(41);
        const std::uint32_t W = 70, H = 61;
        for (Rotation r : kAll) {
            const Point size = r.logical_size(W, H);
            std::vector<std::uint16_t> old_frame(std::size_t{size.x} * size.y), new_frame(old_frame.size());
            for (auto& p : old_frame) p = static_cast<std::uint16_t>(rng());
            for (auto& p : new_frame) p = static_cast<std::uint16_t>(rng() | 1);
            // Whole blocks, then ragged in both directions.
            for (const auto [x, y, w, h] : {std::array<std::uint32_t, 4>{8, 16, 40, 32},
                                            std::array<std::uint32_t, 4>{3, 5, size.x - 3, size.y - 5}}) {
                for (std::uint32_t bpp : kDepths) {
                    SCOPED_TRACE(std::string(r.name()) + " at " + std::to_string(bpp) + " bpp, " + std::to_string(w) +
                                 "x" + std::to_string(h) + " at " + std::to_string(x) + "," + std::to_string(y));
                    const Layout l = layout_of(W, H, bpp, r);
                    Framebuffer fb = Framebuffer::over_memory(l);
                    fb.blit_from(old_frame.data(), old_frame.size(), size.x, 0, 0, 0, 0, size.x, size.y,
                                 Quantise::Off, false);
                    const auto old_panel = panel_bytes(fb);
                    fb.blit_from(new_frame.data(), new_frame.size(), size.x, 0, 0, 0, 0, size.x, size.y,
                                 Quantise::Off, false);
                    const auto new_panel = panel_bytes(fb);
                    fb.blit_from(old_frame.data(), old_frame.size(), size.x, 0, 0, 0, 0, size.x, size.y,
                                 Quantise::Off, false);

                    velmar_ui::fb::Blocks which;
                    which.reset(w, h);
                    // Not the first block, so that the span starts inside.
                    for (std::uint32_t row = 0; row < which.rows; ++row)
                        for (std::uint32_t col = 0; col < which.cols; ++col)
                            if ((row || col) && rng() % 3 == 0) which.set(col, row);
                    which.set(1, 0);
                    velmar_ui::fb::Rect marked;
                    fb.paint({}, [&](velmar_ui::fb::Paint& p) {
                        marked = p.rect_blocks(new_frame.data(), new_frame.size(), size.x, x, y, w, h, which);
                    });
                    const auto span = which.span(w, h);
                    EXPECT_EQ(marked, (velmar_ui::fb::Rect{x + span.x, y + span.y, span.w, span.h}));
                    ASSERT_EQ(fb.sent().size(), 1u);
                    const auto expected_update = r.rect_to_panel(marked, W, H);
                    EXPECT_EQ(last_update(fb), expected_update);

                    const bool blocks_alone = r.sideways() && bpp != 24;
                    const std::uint32_t B = (bpp + 7) / 8;
                    const auto panel = panel_bytes(fb);
                    std::size_t written = 0, kept = 0;
                    for (std::uint32_t ly = 0; ly < size.y; ++ly) {
                        for (std::uint32_t lx = 0; lx < size.x; ++lx) {
                            const Point at = r.to_panel(lx, ly, W, H);
                            const std::size_t o = std::size_t{at.y} * l.line_length + at.x * B;
                            const bool is_new = std::memcmp(&panel[o], &new_panel[o], B) == 0;
                            const bool is_old = std::memcmp(&panel[o], &old_panel[o], B) == 0;
                            ASSERT_TRUE(is_new || is_old) << lx << "," << ly;
                            const bool inside = lx >= x && ly >= y && lx < x + w && ly < y + h;
                            const bool in_span = lx >= marked.x && ly >= marked.y && lx < marked.x + marked.w &&
                                                 ly < marked.y + marked.h;
                            bool want_new = in_span, either = false;
                            if (blocks_alone && inside) {
                                want_new = which.test((lx - x) / 8, (ly - y) / 8);
                                // The ragged last column or row of blocks.
                                either = !want_new && (((lx - x) / 8 + 2 >= which.cols && w % 8 != 0) ||
                                                       ((ly - y) / 8 + 2 >= which.rows && h % 8 != 0));
                            }
                            if (either) continue;
                            ASSERT_EQ(want_new ? is_new : is_old, true) << lx << "," << ly;
                            (want_new ? written : kept) += 1;
                        }
                    }
                    EXPECT_GT(written, 0u);
                    EXPECT_GT(kept, 0u);
                }
            }
        }
    });
}

// Nothing named, nothing written and nothing marked; a record of another
// shape names the whole rectangle.
TEST(Blit, BlocksOfNoneOrOfAnotherShape) {
    const Layout l = layout_of(40, 32, 32, Rotation::Cw90);
    const Point size = l.rotation.logical_size(l.xres, l.yres);
    std::vector<std::uint16_t> src(std::size_t{size.x} * size.y, 0x1234);
    Framebuffer fb = Framebuffer::over_memory(l);
    velmar_ui::fb::Blocks none;
    none.reset(size.x, size.y);
    velmar_ui::fb::Blocks other;
    other.reset(size.x / 2, size.y, true);
    velmar_ui::fb::Rect first, second;
    fb.paint({}, [&](velmar_ui::fb::Paint& p) {
        first = p.rect_blocks(src.data(), src.size(), size.x, 0, 0, size.x, size.y, none);
    });
    EXPECT_EQ(first, velmar_ui::fb::Rect{});
    EXPECT_TRUE(fb.sent().empty());
    EXPECT_EQ(panel_bytes(fb), std::vector<std::uint8_t>(fb.map_len(), 0));
    fb.paint({}, [&](velmar_ui::fb::Paint& p) {
        second = p.rect_blocks(src.data(), src.size(), size.x, 0, 0, size.x, size.y, other);
    });
    EXPECT_EQ(second, (velmar_ui::fb::Rect{0, 0, size.x, size.y}));
    EXPECT_EQ(panel_bytes(fb), reference(l, src));
}

// A grey picture written straight into a turned panel: each block of the
// rectangle's grid that holds ink (a grey under 255, even one that rounds
// to white) or that the panel's record names is its rounded greys at the
// panel's sixteen levels, turned, as a blit of the rounded frame puts them;
// every other pixel keeps what the panel held. A ragged last block is the
// 8 x 8 square shifted back over its neighbour, read and written whole.
TEST(Blit, AGreyPictureGoesStraightIntoATurnedPanelBlockByBlock) {
    with_and_without_wide_vectors([] {
        std::mt19937 rng(57);
        const std::uint32_t W = 70, H = 61;
        for (Rotation r : {Rotation::Cw90, Rotation::Cw270}) {
            const Point size = r.logical_size(W, H);
            for (const auto [x, y, w, h] : {std::array<std::uint32_t, 4>{8, 16, 40, 32},
                                            std::array<std::uint32_t, 4>{3, 5, size.x - 3, size.y - 5}}) {
                for (std::uint32_t bpp : {16u, 32u}) {
                    for (bool record : {true, false}) {
                        SCOPED_TRACE(std::string(r.name()) + " at " + std::to_string(bpp) + " bpp, " +
                                     std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(x) + "," +
                                     std::to_string(y) + (record ? "" : ", no record"));
                        // Noise outside the rectangle; inside, each block
                        // paper, ink, or paper but for one faint grey.
                        std::vector<std::uint8_t> grey(std::size_t{size.x} * size.y);
                        for (auto& g : grey) g = static_cast<std::uint8_t>(rng());
                        std::uint32_t next = 0;
                        for (std::uint32_t by = 0; by < h; by += 8) {
                            for (std::uint32_t bx = 0; bx < w; bx += 8) {
                                const auto kind = rng() % 3;
                                const std::uint32_t faint = rng() % 64;
                                for (std::uint32_t k = 0; k < 64; ++k) {
                                    const std::uint32_t gx = bx + k % 8, gy = by + k / 8;
                                    if (gx >= w || gy >= h) continue;
                                    auto& g = grey[std::size_t{y + gy} * size.x + x + gx];
                                    g = kind == 0    ? 255
                                        : kind == 1  ? static_cast<std::uint8_t>(37 * next++)
                                        : k == faint ? 254
                                                     : 255;
                                }
                            }
                        }
                        velmar_ui::fb::Blocks shown;
                        if (record) {
                            shown.reset(w, h);
                            for (std::uint32_t row = 0; row < shown.rows; ++row)
                                for (std::uint32_t col = 0; col < shown.cols; ++col)
                                    if (rng() % 3 == 0) shown.set(col, row);
                        }
                        // The blocks' squares, what they hold and whether
                        // they are written.
                        velmar_ui::fb::Blocks ink_want, written;
                        ink_want.reset(w, h);
                        written.reset(w, h);
                        for (std::uint32_t row = 0; row < ink_want.rows; ++row) {
                            for (std::uint32_t col = 0; col < ink_want.cols; ++col) {
                                const std::uint32_t sx = std::min(8 * col, w - 8), sy = std::min(8 * row, h - 8);
                                bool ink = false;
                                for (std::uint32_t k = 0; k < 64; ++k)
                                    ink |= grey[std::size_t{y + sy + k / 8} * size.x + x + sx + k % 8] != 255;
                                if (ink) ink_want.set(col, row);
                                if (ink || !record || shown.under(sx, sy)) written.set(col, row);
                            }
                        }
                        auto in_written = [&](std::uint32_t lx, std::uint32_t ly) {
                            if (lx < x || ly < y || lx >= x + w || ly >= y + h) return false;
                            for (std::uint32_t row = 0; row < written.rows; ++row)
                                for (std::uint32_t col = 0; col < written.cols; ++col) {
                                    const std::uint32_t sx = x + std::min(8 * col, w - 8),
                                                        sy = y + std::min(8 * row, h - 8);
                                    if (written.test(col, row) && lx >= sx && lx < sx + 8 && ly >= sy && ly < sy + 8)
                                        return true;
                                }
                            return false;
                        };

                        const Layout l = layout_of(W, H, bpp, r);
                        Framebuffer fb = Framebuffer::over_memory(l);
                        for (std::size_t i = 0; i < fb.map_len(); ++i) fb.map()[i] = static_cast<std::uint8_t>(rng());
                        const auto old_panel = panel_bytes(fb);
                        std::vector<std::uint16_t> levels(grey.size());
                        for (std::size_t i = 0; i < grey.size(); ++i) {
                            const std::uint8_t g = velmar_ui::grey::kNearestLevel[grey[i]];
                            levels[i] = velmar_ui::frame::rgb565(g, g, g);
                        }
                        const auto new_panel = reference(l, levels);

                        velmar_ui::fb::Blocks ink;
                        std::optional<velmar_ui::fb::Rect> marked;
                        fb.paint({}, [&](velmar_ui::fb::Paint& p) {
                            marked = p.grey_blocks(grey, size.x, x, y, w, h, shown, ink);
                        });
                        ASSERT_TRUE(marked);
                        EXPECT_EQ(ink.bits, ink_want.bits);
                        auto span = written.span(w, h);
                        span.x += x;
                        span.y += y;
                        EXPECT_EQ(*marked, span);
                        ASSERT_EQ(fb.sent().size(), 1u);
                        EXPECT_EQ(last_update(fb), r.rect_to_panel(span, W, H));

                        const std::uint32_t B = bpp / 8;
                        const auto panel = panel_bytes(fb);
                        std::size_t fresh = 0, kept = 0;
                        for (std::uint32_t ly = 0; ly < size.y; ++ly) {
                            for (std::uint32_t lx = 0; lx < size.x; ++lx) {
                                const Point at = r.to_panel(lx, ly, W, H);
                                const std::size_t o = std::size_t{at.y} * l.line_length + at.x * B;
                                const bool want_new = in_written(lx, ly);
                                ASSERT_EQ(std::memcmp(&panel[o], want_new ? &new_panel[o] : &old_panel[o], B), 0)
                                    << lx << "," << ly << (want_new ? " new" : " old");
                                (want_new ? fresh : kept) += 1;
                            }
                        }
                        EXPECT_GT(fresh, 0u);
                        EXPECT_GT(kept, 0u);
                        // The spare bytes after each row are never touched.
                        for (std::uint32_t py = 0; py < H; ++py)
                            for (std::uint32_t i = W * B; i < l.line_length; ++i)
                                ASSERT_EQ(panel[std::size_t{py} * l.line_length + i],
                                          old_panel[std::size_t{py} * l.line_length + i]);
                    }
                }
            }
        }
    });
}

// Where the grey cannot go straight in, nothing is written or sent: the
// caller takes the frame's way.
TEST(Blit, GreyBlocksRefuseWhatTheyCannotTurn) {
    struct Case {
        const char* what;
        Layout l;
        std::uint32_t x, y, w, h;
        std::size_t grey_bytes;
        bool invert;
    };
    const Case cases[] = {
        {"not turned", layout_of(40, 32, 32, Rotation::None), 0, 0, 40, 32, 40 * 32, false},
        {"turned half over", layout_of(40, 32, 32, Rotation::Cw180), 0, 0, 40, 32, 40 * 32, false},
        {"8 bits", layout_of(32, 40, 8, Rotation::Cw90), 0, 0, 40, 32, 40 * 32, false},
        {"24 bits", layout_of(32, 40, 24, Rotation::Cw90), 0, 0, 40, 32, 40 * 32, false},
        {"under eight rows", layout_of(32, 40, 32, Rotation::Cw90), 0, 0, 40, 7, 40 * 32, false},
        {"past the panel", layout_of(32, 40, 32, Rotation::Cw270), 8, 0, 40, 32, 48 * 32, false},
        {"past the picture", layout_of(32, 40, 32, Rotation::Cw90), 0, 0, 40, 32, 40 * 31, false},
        {"inverted", layout_of(32, 40, 32, Rotation::Cw90), 0, 0, 40, 32, 40 * 32, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Framebuffer fb = Framebuffer::over_memory(c.l);
        std::vector<std::uint8_t> grey(c.grey_bytes, 0);
        velmar_ui::fb::Blocks shown, ink;
        std::optional<velmar_ui::fb::Rect> marked{velmar_ui::fb::Rect{1, 1, 1, 1}};
        const std::size_t stride = c.grey_bytes / 32 < 40 ? 40 : c.grey_bytes / 32;
        fb.paint({}, [&](velmar_ui::fb::Paint& p) {
            p.invert = c.invert;
            marked = p.grey_blocks(grey, stride, c.x, c.y, c.w, c.h, shown, ink);
        });
        EXPECT_FALSE(marked);
        EXPECT_TRUE(fb.sent().empty());
        EXPECT_EQ(panel_bytes(fb), std::vector<std::uint8_t>(fb.map_len(), 0));
    }
}

// A turned panel's pixels come back into the frame as they went out, at
// every RGB565 value: the frame can catch up from the panel alone.
TEST(Blit, ATurnedPanelIsReadBackIntoTheFrame) {
    std::mt19937 rng(63);
    const std::uint32_t W = 70, H = 61;
    for (Rotation r : {Rotation::Cw90, Rotation::Cw270}) {
        for (std::uint32_t bpp : {16u, 32u}) {
            SCOPED_TRACE(std::string(r.name()) + " at " + std::to_string(bpp) + " bpp");
            const Layout l = layout_of(W, H, bpp, r);
            const Point size = r.logical_size(W, H);
            std::vector<std::uint16_t> src(std::size_t{size.x} * size.y);
            for (auto& p : src) p = static_cast<std::uint16_t>(rng());
            Framebuffer fb = Framebuffer::over_memory(l);
            fb.blit_from(src.data(), src.size(), size.x, 0, 0, 0, 0, size.x, size.y, Quantise::Off, false);
            for (const auto [x, y, w, h] :
                 {std::array<std::uint32_t, 4>{0, 0, size.x, size.y}, std::array<std::uint32_t, 4>{3, 5, 41, 27}}) {
                std::vector<std::uint16_t> frame(src.size(), 0);
                ASSERT_TRUE(velmar_ui::fb::read_turned(l, fb.map(), fb.map_len(), frame.data(), frame.size(), size.x,
                                                       {x, y, w, h}));
                for (std::uint32_t ly = 0; ly < size.y; ++ly)
                    for (std::uint32_t lx = 0; lx < size.x; ++lx) {
                        const bool inside = lx >= x && ly >= y && lx < x + w && ly < y + h;
                        const std::size_t i = std::size_t{ly} * size.x + lx;
                        ASSERT_EQ(frame[i], inside ? src[i] : 0) << lx << "," << ly;
                    }
            }
        }
    }
    // Every value, through both rotations and both depths.
    std::vector<std::uint16_t> all(65536);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint16_t>(i * 40503u);
    for (Rotation r : {Rotation::Cw90, Rotation::Cw270})
        for (std::uint32_t bpp : {16u, 32u}) {
            const Layout l = layout_of(256, 256, bpp, r);
            Framebuffer fb = Framebuffer::over_memory(l);
            fb.blit_from(all.data(), all.size(), 256, 0, 0, 0, 0, 256, 256, Quantise::Off, false);
            std::vector<std::uint16_t> back(all.size(), 0);
            ASSERT_TRUE(
                velmar_ui::fb::read_turned(l, fb.map(), fb.map_len(), back.data(), back.size(), 256, {0, 0, 256, 256}));
            EXPECT_EQ(back, all) << r.name() << " at " << bpp << " bpp";
        }
    // Nothing read where it cannot be: not turned, 8 or 24 bits, outside
    // the panel or the frame, a map that ends inside the last row's pixels
    // (its spare bytes are not needed).
    const std::vector<std::uint16_t> kept(40 * 40, 0x1234);
    struct Refused {
        Layout l;
        velmar_ui::fb::Rect rect;
        std::size_t frame_pixels, map_len;
    };
    for (const auto& c : {Refused{layout_of(40, 40, 16, Rotation::None), {0, 0, 40, 40}, 1600, 0},
                          Refused{layout_of(40, 40, 8, Rotation::Cw90), {0, 0, 40, 40}, 1600, 0},
                          Refused{layout_of(40, 40, 24, Rotation::Cw270), {0, 0, 40, 40}, 1600, 0},
                          Refused{layout_of(40, 40, 32, Rotation::Cw90), {8, 0, 40, 40}, 1600, 0},
                          Refused{layout_of(40, 40, 32, Rotation::Cw90), {0, 0, 40, 40}, 1599, 0},
                          Refused{layout_of(40, 40, 32, Rotation::Cw90), {0, 0, 40, 40}, 1600, 5}}) {
        Framebuffer fb = Framebuffer::over_memory(c.l);
        std::vector<std::uint16_t> frame = kept;
        EXPECT_FALSE(velmar_ui::fb::read_turned(c.l, fb.map(), fb.map_len() - c.map_len, frame.data(), c.frame_pixels,
                                                40, c.rect));
        EXPECT_EQ(frame, kept);
    }
}

TEST(Blit, InvertAndQuantise) {
    auto one = [](std::uint16_t p, Quantise q, bool invert) {
        Framebuffer fb = Framebuffer::over_memory(layout_of(1, 1, 16, Rotation::Cw90));
        fb.blit_from(&p, 1, 1, 0, 0, 0, 0, 1, 1, q, invert);
        std::uint16_t out;
        std::memcpy(&out, fb.map(), 2);
        return out;
    };
    EXPECT_EQ(one(0xFFFF, Quantise::Off, true), 0x0000);
    EXPECT_EQ(one(0xF800, Quantise::Threshold, false), 0x0000);  // luma 19635
    EXPECT_EQ(one(0x07E0, Quantise::Threshold, false), 0xFFFF);  // luma 38250
    EXPECT_EQ(one(0x07E0, Quantise::Threshold, true), 0x0000);   // inverted first: magenta

    // Ordered on flat 0x8410 (luma >> 8 = 129): white where 16 M + 8 < 129,
    // i.e. where the 4 x 4 matrix holds 0 to 7, at logical coordinates.
    const std::uint8_t M[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (Rotation r : kAll) {
        const std::uint32_t W = 8, H = 6;
        const Point size = r.logical_size(W, H);
        std::vector<std::uint16_t> flat(std::size_t{size.x} * size.y, 0x8410);
        Framebuffer fb = Framebuffer::over_memory(layout_of(W, H, 8, r));
        fb.blit_from(flat.data(), flat.size(), size.x, 0, 0, 0, 0, size.x, size.y, Quantise::Ordered, false);
        int white = 0;
        for (std::uint32_t ly = 0; ly < size.y; ++ly)
            for (std::uint32_t lx = 0; lx < size.x; ++lx) {
                const Point p = r.to_panel(lx, ly, W, H);
                const std::uint8_t got = fb.map()[p.y * fb.line_length() + p.x];
                EXPECT_EQ(got, M[ly % 4][lx % 4] <= 7 ? 255 : 0) << r.name() << " " << lx << "," << ly;
                white += got == 255;
            }
        EXPECT_EQ(white * 2, static_cast<int>(W * H));
    }
}

TEST(Blit, ClippingOfSourceAndDestination) {
    const Layout l = layout_of(8, 6, 16, Rotation::None);
    std::vector<std::uint16_t> src(8 * 3, 0x1234);  // three rows only
    auto count_written = [](const Framebuffer& fb) {
        int n = 0;
        for (std::uint32_t y = 0; y < fb.yres(); ++y)
            for (std::uint32_t x = 0; x < fb.xres(); ++x) {
                std::uint16_t p;
                std::memcpy(&p, fb.map() + y * fb.line_length() + x * 2, 2);
                n += p == 0x1234;
            }
        return n;
    };
    {
        Framebuffer fb = Framebuffer::over_memory(l);
        fb.blit_from(src.data(), src.size(), 0, 0, 0, 0, 0, 8, 6, Quantise::Off, false);  // stride 0
        EXPECT_EQ(count_written(fb), 0);
    }
    {
        Framebuffer fb = Framebuffer::over_memory(l);
        fb.blit_from(src.data(), src.size(), 8, 0, 0, 0, 0, 8, 6, Quantise::Off, false);  // short source
        EXPECT_EQ(count_written(fb), 8 * 3);
    }
    {
        Framebuffer fb = Framebuffer::over_memory(l);
        fb.blit_from(src.data(), src.size(), 8, 0, 1, 5, 4, 8, 6, Quantise::Off, false);  // past the frame's edge
        EXPECT_EQ(count_written(fb), 3 * 2);
    }
    {
        Framebuffer fb = Framebuffer::over_memory(l);
        fb.blit_from(src.data(), src.size(), 8, 6, 0, 0, 0, 8, 6, Quantise::Threshold, false);  // source x near stride
        EXPECT_EQ(count_written(fb), 0);
        fb.blit_from(src.data(), src.size(), 8, 0, 0, 8, 0, 1, 1, Quantise::Off, false);  // origin outside
        EXPECT_EQ(count_written(fb), 0);
    }
}

// The out-of-map warning is process-wide and said once, so this runs in a
// child process of its own.
TEST(Blit, RunsPastTheMappingAreDroppedAndLoggedOnce) {
    auto child = in_child([] {
        std::vector<std::uint8_t> mem(4 * 2 * 3 - 2, 0);
        const Layout l{4, 3, 16, 8, Rotation::None};
        auto keep = std::make_shared<int>(0);
        Framebuffer fb = Framebuffer::over_owner_side(mem.data(), mem.size(), l, keep, nullptr, nullptr);
        std::vector<std::uint16_t> src(12, 0xABCD);
        fb.blit_from(src.data(), src.size(), 4, 0, 0, 0, 0, 4, 3, Quantise::Off, false);
        // Rows 0 and 1 were written, row 2 dropped.
        const bool ok = mem[0] == 0xCD && mem[15] == 0xAB && mem[16] == 0 && mem[21] == 0;
        fb.blit_from(src.data(), src.size(), 4, 0, 0, 0, 0, 4, 3, Quantise::Threshold, false);
        return ok ? 0 : 3;
    });
    EXPECT_EQ(child.status, 0);
    const std::string& err = child.err;
    const std::string line =
        " velmar-launcher2: fb: a blit run ended at byte 24 but the mapping is 22 bytes (4x3, line 8). "
        "Expected every run to be clamped inside the panel before it got here. Dropping it; the "
        "screen will be wrong.\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(count(err, line), 1) << err;
}

}  // namespace
