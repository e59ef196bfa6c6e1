/*
 * Checks the quick repaint used while typing, which compares a new frame with the one before it
 * and sends only what changed. changed_rows() finds the changed span of each row, and
 * paint_delta() copies those spans to the panel and sends one update around them. A requested
 * update or a frame of another size makes it send the whole panel instead. The tests read the
 * result from a framebuffer held in memory, through its pixels and its list of sent updates.
 */
#include "velmar_ui/panel/typing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvell_testing/log.h"

namespace typing = velmar_ui::typing;
namespace fb = velmar_ui::fb;
namespace twotone = velmar_ui::twotone;
using orvell_testing::said;
using typing::Span;

namespace {

constexpr std::uint32_t W = 100;
constexpr std::uint32_t H = 20;

// The memory starts at zero while the frames are white, so a pixel that still reads 0x0000 under a
// white frame was not copied.
fb::Framebuffer panel() { return fb::Framebuffer::over_memory(fb::Layout{W, H, 16, W * 2, fb::Rotation::None}); }

std::vector<std::uint16_t> white() { return std::vector<std::uint16_t>(W * H, 0xFFFF); }

// Rows are found by line length in bytes and pixels are two bytes wide; memcpy reads one without
// assuming alignment.
std::uint16_t on_panel(const fb::Framebuffer& f, std::uint32_t x, std::uint32_t y) {
    std::uint16_t v = 0;
    std::memcpy(&v, f.map() + y * f.line_length() + x * 2, 2);
    return v;
}

}  // namespace

TEST(TypingRows, ChangedSpans) {
    auto before = white();
    auto frame = before;
    EXPECT_EQ(typing::changed_rows(frame, before, W), std::vector<Span>{});
    frame[7 * W + 5] = 0;
    EXPECT_EQ(typing::changed_rows(frame, before, W), (std::vector<Span>{{5, 7, 1, 1}}));
    frame = before;
    frame[2 * W] = 0;
    frame[2 * W + W - 1] = 0;
    EXPECT_EQ(typing::changed_rows(frame, before, W), (std::vector<Span>{{0, 2, W, 1}}));
    frame = before;
    frame[3 * W + 10] = 0;
    frame[3 * W + 12] = 0;
    frame[10 * W + 40] = 0;
    // A row gives one span from its first to its last changed pixel, so changes at 10 and 12 make
    // a width of 3 that takes in the unchanged 11. Untouched rows give none.
    EXPECT_EQ(typing::changed_rows(frame, before, W), (std::vector<Span>{{10, 3, 3, 1}, {40, 10, 1, 1}}));

    // Frames that cannot be compared.
    std::vector<std::uint16_t> shorter(W * (H - 1), 0xFFFF);
    EXPECT_EQ(typing::changed_rows(shorter, before, W), std::nullopt);
    EXPECT_EQ(typing::changed_rows(frame, before, 0), std::nullopt);
    // 2000 pixels do not divide into rows of 7. Such input gives nullopt, as distinct from the
    // empty list that means no change.
    EXPECT_EQ(typing::changed_rows(frame, before, 7), std::nullopt);
}

TEST(TypingDelta, OneUpdateForTheUnionOfTheChangedRows) {
    fb::Framebuffer f = panel();
    twotone::Zones none(twotone::Quantise::Threshold);
    auto before = white();
    auto frame = before;
    EXPECT_EQ(typing::paint_delta(f, frame, before, W, {}, none, false), std::nullopt);
    EXPECT_TRUE(f.sent().empty());

    frame[3 * W + 10] = 0x1234;
    frame[10 * W + 40] = 0x4321;
    auto marker = typing::paint_delta(f, frame, before, W, {}, none, false);
    ASSERT_TRUE(marker);
    ASSERT_EQ(f.sent().size(), 1u);
    const fb::Sent& s = f.sent()[0];
    // The union runs from x 10 to 40 and y 3 to 10, both ends included: 31 wide and 8 high.
    EXPECT_EQ((fb::Rect{s.x, s.y, s.width, s.height}), (fb::Rect{10, 3, 31, 8}));
    EXPECT_EQ(s.waveform, fb::kWaveformAuto);
    EXPECT_EQ(on_panel(f, 10, 3), 0x1234);
    EXPECT_EQ(on_panel(f, 40, 10), 0x4321);
    EXPECT_EQ(on_panel(f, 11, 3), 0x0000);  // only the changed spans were copied
}

TEST(TypingDelta, TwoToneZonesAndTheRenderingFlag) {
    fb::Framebuffer f = panel();
    twotone::Zones zones(twotone::Quantise::Threshold);
    zones.add({0, 0, W, 5});
    auto before = white();
    auto frame = before;
    frame[2 * W + 20] = 0x0000;
    typing::paint_delta(f, frame, before, W, {}, zones, false);
    ASSERT_EQ(f.sent().size(), 1u);
    EXPECT_EQ(f.sent()[0].waveform, fb::kWaveformDirect);  // nothing grey changed

    // Without this step the change in row 2 would be found again and join the second update. Row 8
    // lies below the zone, which covers rows 0 to 4, so the waveform is no longer the direct one.
    before = frame;
    frame[8 * W + 20] = 0x0000;
    typing::paint_delta(f, frame, before, W, {}, zones, true);
    ASSERT_EQ(f.sent().size(), 2u);
    EXPECT_EQ(f.sent()[1].waveform, fb::kWaveformAuto);
    EXPECT_EQ(on_panel(f, 20, 8), 0xFFFF);  // drawn inverted
}

TEST(TypingDelta, WholePanelRequestsAndFramesOfAnotherSize) {
    fb::Framebuffer f = panel();
    twotone::Zones none(twotone::Quantise::Off);
    auto before = white();
    auto frame = before;
    frame[0] = 0;
    typing::paint_delta(f, frame, before, W, fb::UpdateSpec{fb::kWaveformAuto, 1, false}, none, false);
    ASSERT_EQ(f.sent().size(), 1u);
    EXPECT_EQ((fb::Rect{f.sent()[0].x, f.sent()[0].y, f.sent()[0].width, f.sent()[0].height}), (fb::Rect{0, 0, W, H}));
    // This pixel is the same in both frames, so its white shows that a requested update copies the
    // whole frame and not just the changed span.
    EXPECT_EQ(on_panel(f, 99, 19), 0xFFFF);

    // The window grew a row: the new frame goes out whole, and the program goes on.
    std::vector<std::uint16_t> taller(W * (H + 1), 0x0841);
    auto lines = said([&] { EXPECT_TRUE(typing::paint_delta(f, taller, before, W, {}, none, false)); });
    ASSERT_EQ(f.sent().size(), 2u);
    // The frame has 21 rows and the panel 20, so the update stops at the panel's height.
    EXPECT_EQ((fb::Rect{f.sent()[1].x, f.sent()[1].y, f.sent()[1].width, f.sent()[1].height}), (fb::Rect{0, 0, W, H}));
    EXPECT_EQ(on_panel(f, 50, 19), 0x0841);
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-launcher2: typing: a frame of 2100 pixels in rows of 100 cannot "
                                              "be compared with the 2000 pixels before it; sending the whole frame"});
}
