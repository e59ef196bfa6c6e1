// Drawing and blitting: the update asked for each refresh kind, the frame
// inverted and sent again, and the fused way's damage check.
#include "reading/draw.h"

#include <utility>

#include "page_path_fixture.h"
#include "view/publish.h"

namespace {

using namespace page_path;
using orvell_testing::said;
using velmar_ui::fb::Framebuffer;

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new page_path::Environment);

TEST(UpdateFor, KindsAndDarkMode) {
    struct Case {
        std::uint8_t kind;
        bool dark;
        std::uint32_t waveform, mode;
        bool region;
    };
    for (const Case c : {Case{0, false, 2, 1, false}, Case{8, false, 2, 1, false}, Case{9, false, 257, 0, true},
                         Case{10, false, 257, 0, true}, Case{1, true, 9, 1, false}, Case{10, true, 10, 0, true}}) {
        const auto update = app::update_for(c.kind, c.dark);
        EXPECT_EQ(update.waveform, c.waveform) << int(c.kind) << c.dark;
        EXPECT_EQ(update.mode, c.mode) << int(c.kind) << c.dark;
        EXPECT_EQ(update.region, c.region) << int(c.kind) << c.dark;
    }
}

TEST(InvertFrame, ClippedToTheFrame) {
    std::vector<std::uint16_t> px(4 * 3, 0x1234);
    app::invert_frame(px.data(), px.size(), 4, 2, 1, 10, 10);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(px[y * 4 + x], (x >= 2 && y >= 1) ? 0xEDCB : 0x1234) << x << "," << y;
    const auto before = px;
    app::invert_frame(px.data(), px.size(), 0, 0, 0, 4, 3);
    app::invert_frame(px.data(), px.size(), 4, 9, 0, 4, 3);
    EXPECT_EQ(px, before);
}

TEST(BlitLastFrame, DarkModeLeavesTheFrameAndNativeCopiesGoFirst) {
    const auto layout = panel_layout(8, 4);
    Framebuffer fb = Framebuffer::over_memory(layout);
    std::vector<std::uint16_t> frame(32);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint16_t>(i * 977);
    const auto before = frame;
    const auto resent = app::blit_last_frame(fb, nullptr, frame, 8, 4, true);
    EXPECT_EQ(frame, before);
    EXPECT_FALSE(resent.native_sent);
    ASSERT_EQ(fb.sent().size(), 1u);
    EXPECT_EQ(fb.sent()[0].waveform, 9u);
    EXPECT_EQ(fb.sent()[0].mode, 1u);
    // The panel got the inverted frame.
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(fb.map())[5], static_cast<std::uint16_t>(~before[5]));

    const auto native = velmar_ui::fb::Native::of(layout, before.data(), before.size(), 8);
    std::fill(frame.begin(), frame.end(), 0);
    EXPECT_TRUE(app::blit_last_frame(fb, &native, frame, 8, 4, false).native_sent);
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(fb.map())[5], before[5]);
    EXPECT_EQ(fb.sent().back().waveform, 2u);

    // A copy made for another panel is not used: the frame goes instead.
    const auto other = velmar_ui::fb::Native::of(panel_layout(4, 8), before.data(), before.size(), 4);
    std::vector<std::string> lines;
    lines = said([&] { EXPECT_FALSE(app::blit_last_frame(fb, &other, frame, 8, 4, false).native_sent); });
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(fb.map())[5], 0);
    EXPECT_EQ(fb.sent().size(), 3u);
}

TEST(DrawAndBlit, PartialSendsTheRepaintFlashSendsAll) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    // Nothing changed: a partial update has nothing to send.
    auto drawn = app::draw_and_blit_timed(r.platform(), r.fb, kW, kH, app::kOrdinary, false);
    EXPECT_FALSE(drawn.marker);
    EXPECT_TRUE(r.fb.sent().empty());
    // A new page number in the footer: only the footer goes.
    ASSERT_TRUE(r.doc->go_to_page(2));
    app::update_where(r.view, *r.doc, r.contents);
    velmar_reader::view::publish(r.window(), r.view);
    drawn = app::draw_and_blit_timed(r.platform(), r.fb, kW, kH, app::kOrdinary, false);
    ASSERT_EQ(r.fb.sent().size(), 1u);
    EXPECT_EQ(r.fb.sent()[0].mode, 0u);
    // Only the bands' repaints reached panel memory (zero until written):
    // the page's own margin beside the text did not change.
    const auto panel = [&](std::uint32_t x, std::uint32_t y) {
        return reinterpret_cast<const std::uint16_t*>(r.fb.map())[std::size_t{y} * kW + x];
    };
    EXPECT_EQ(panel(10, kH / 2), 0u);
    const auto rows = app::chrome_rows(r.view);
    std::size_t written = 0;
    for (std::uint32_t y = rows.bottom; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) written += panel(x, y) != 0;
    EXPECT_GT(written, 0u) << "the footer went out";
    // A flash sends the whole frame even with nothing repainted.
    app::draw_and_blit_timed(r.platform(), r.fb, kW, kH, 8, false);
    EXPECT_EQ(r.fb.sent().back(), (velmar_ui::fb::Sent{0, 0, kW, kH, 2, 1, r.fb.sent().back().marker}));
    EXPECT_EQ(panel(10, kH / 2), 0xFFFFu);
}

TEST(FusedBlit, DamageInThePageBandPaintsNothingAndThePublishedWaySendsWhatItDrew) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    const auto rows = app::chrome_rows(r.view);
    // The contents sheet comes up over the page.
    r.view.sheet = 1;
    velmar_reader::view::publish(r.window(), r.view);
    const auto frame_before = r.platform().frame();
    const auto fused =
        app::draw_and_blit_fused(r.platform(), r.fb, r.surface, kW, kH, app::kOrdinary, rows.top, rows.bottom);
    ASSERT_TRUE(fused.damage);
    EXPECT_LT(fused.damage->y, rows.bottom);
    EXPECT_GT(fused.damage->y + fused.damage->h, rows.top);
    EXPECT_FALSE(fused.marker);
    EXPECT_TRUE(r.fb.sent().empty());
    EXPECT_NE(r.platform().frame(), frame_before) << "the toolkit did render";
    // The turn then goes the published way, and what this render drew
    // reaches the panel with it: the sheet as the frame holds it.
    const auto published = app::publish_and_blit_timed(r.platform(), r.fb, r.window(), r.pages, r.surface, r.view,
                                                       rows.top, rows.bottom, kW, kH, app::kOrdinary, false);
    ASSERT_TRUE(published.drawn.marker);
    const auto* panel = reinterpret_cast<const std::uint16_t*>(r.fb.map());
    const auto& frame = r.platform().frame();
    std::size_t differ = 0;
    for (std::uint32_t y = fused.damage->y; y < fused.damage->y + fused.damage->h; ++y)
        for (std::uint32_t x = fused.damage->x; x < fused.damage->x + fused.damage->w; ++x)
            differ += panel[std::size_t{y} * kW + x] != frame[std::size_t{y} * kW + x];
    EXPECT_EQ(differ, 0u) << "of the " << fused.damage->w << "x" << fused.damage->h << " the sheet covers";
    EXPECT_EQ(app::damage_line({1, 2, 3, 4}, 221, 1465),
              "a bare turn's own render damaged 3x4 at 1,2, which reaches the page's own rows 221..1465. Nothing was "
              "fused and nothing was painted, so this turn goes on the glass the way every turn did before the fused "
              "one.");
}

TEST(EnsurePage, RebuildsOnlyAStaleImage) {
    PAGE_PATH_NEEDS_WORLD();
    Reader r(reader_test::books() / "sample-pandoc.epub");
    int marks = 0;
    app::ensure_page(r.window(), r.pages, r.surface, r.view, [&] { ++marks; });
    EXPECT_EQ(marks, 0);
    const std::size_t next = r.pages.next();
    r.pages.stale = true;
    app::ensure_page(r.window(), r.pages, r.surface, r.view, [&] { ++marks; });
    EXPECT_EQ(marks, 1);
    EXPECT_FALSE(r.pages.stale);
    // The page came out the same, so the window keeps the image it shows,
    // which holds the page rebuilt: the surface's own pixels, lent, and
    // no second buffer of the same page beside them.
    EXPECT_EQ(r.pages.next(), next) << "no second image of the same page";
    const QImage& shown = r.pages.shown();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.constBits(), r.surface.lend()->data());
    const auto& grey = std::as_const(r.surface).pixels();
    ASSERT_EQ(shown.format(), QImage::Format_Grayscale8);
    std::size_t differ = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const uchar* row = shown.constScanLine(y);
        for (int x = 0; x < shown.width(); ++x)
            differ += row[x] != grey[std::size_t(y) * std::size_t(shown.width()) + std::size_t(x)];
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_TRUE(r.pages.margins_paper);
}

}  // namespace
