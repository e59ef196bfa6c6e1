// The render paths on a session in this process, over a panel in memory
// whose updates are recorded: nothing is sent when nothing changed, a page
// change goes as a full update and later frames of the page as partial
// ones, the typing path sends only the rows that changed, the terminal
// path only the terminal's changed row, and the hand-over page is drawn at
// once.
#include "session_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "loop.h"
#include "render.h"
#include "features/terminal/terminal.h"
#include "velmar_ui/panel/frame.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace fb = velmar_ui::fb;

ss::Canvas canvas(ss::Session& s) { return {s.platform->host(), s.framebuffer(), s.pixels, s.width}; }

// The ink of the frame's rows: the first and last row holding a pixel that
// is not white, or none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> inked_rows(const ss::Session& s) {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> rows;
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x)
            if (s.pixels[static_cast<std::size_t>(y) * s.width + x] != 0xFFFF) {
                if (!rows) rows = std::pair{y, y};
                rows->second = y;
                break;
            }
    return rows;
}

TEST(RenderPaths, NothingChangedNothingSentAndAPageChangeFlashes) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    auto& sent = f.panel().sent();
    f.window().set_current_page(QStringLiteral("handover"));
    f.window().set_handover_text(QStringLiteral("Opening Alice"));
    f.settle();
    auto drawn = ss::render_plain(canvas(s), s.loop.render, true);
    ASSERT_TRUE(drawn) << drawn.error().text();
    EXPECT_TRUE(*drawn);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mode, 1u) << "the first frame of a page is a full update";
    ASSERT_TRUE(inked_rows(s)) << "the hand-over screen draws its text";

    // A turn in which nothing changed sends nothing.
    drawn = ss::render_plain(canvas(s), s.loop.render, false);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(*drawn);
    EXPECT_EQ(sent.size(), 1u);

    f.window().set_handover_text(QStringLiteral("Opening Bob"));
    f.settle();
    drawn = ss::render_plain(canvas(s), s.loop.render, false);
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(*drawn);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].mode, 0u) << "later frames of the page are partial";
    EXPECT_LT(sent[1].height, 300u) << "only the changed text went";
}

TEST(RenderPaths, TypingSendsOnlyTheChangedRows) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    auto& sent = f.panel().sent();
    f.window().set_current_page(QStringLiteral("handover"));
    f.window().set_handover_text(QStringLiteral("Opening a"));
    f.settle();
    ASSERT_TRUE(ss::render_plain(canvas(s), s.loop.render, true));
    const auto before = s.pixels;

    f.window().set_handover_text(QStringLiteral("Opening ab"));
    f.settle();
    auto drawn = ss::render_typing(canvas(s), s.loop.render, false);
    ASSERT_TRUE(drawn) << drawn.error().text();
    ASSERT_TRUE(*drawn);
    // The rows that differ, worked out here from the two frames.
    std::uint32_t first = s.height, last = 0, left = s.width, right = 0;
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * s.width + x;
            if (s.pixels[i] != before[i]) {
                first = std::min(first, y), last = std::max(last, y);
                left = std::min(left, x), right = std::max(right, x);
            }
        }
    ASSERT_LE(first, last);
    const auto& u = sent.back();
    EXPECT_EQ(u.mode, 0u);
    // The update covers exactly the changed span, wherever the panel's
    // layout puts it.
    EXPECT_EQ(u.height, last - first + 1);
    EXPECT_EQ(u.width, right - left + 1);
    EXPECT_EQ(s.loop.render.typed, s.pixels);

    // Nothing more typed: nothing sent.
    const auto count = sent.size();
    drawn = ss::render_typing(canvas(s), s.loop.render, false);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(*drawn);
    EXPECT_EQ(sent.size(), count);
}

// The glass taken from the window (the sleep face, a program in front): the
// window drawn again unchanged would differ from the last typed frame
// nowhere, so the typing and terminal paths send the whole frame once.
TEST(RenderPaths, AfterTheGlassWasLostTheTypingPathSendsTheWholeFrame) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    auto& sent = f.panel().sent();
    f.window().set_current_page(QStringLiteral("handover"));
    f.window().set_handover_text(QStringLiteral("Opening a"));
    f.settle();
    ASSERT_TRUE(ss::render_plain(canvas(s), s.loop.render, true));
    f.window().set_handover_text(QStringLiteral("Opening ab"));
    f.settle();
    ASSERT_TRUE(ss::render_typing(canvas(s), s.loop.render, false));

    // Only asked again: the same frame, nothing to send.
    std::size_t count = sent.size();
    s.platform->host().invalidate();
    s.loop.render.redraw = true;
    auto drawn = ss::render_typing(canvas(s), s.loop.render, false);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(*drawn);
    EXPECT_EQ(sent.size(), count);

    // The glass lost: the whole window goes, once.
    s.platform->host().invalidate();
    s.loop.render.redraw = true;
    s.loop.render.glass_lost = true;
    drawn = ss::render_typing(canvas(s), s.loop.render, false);
    ASSERT_TRUE(drawn) << drawn.error().text();
    EXPECT_TRUE(*drawn);
    ASSERT_EQ(sent.size(), count + 1);
    EXPECT_EQ(sent.back().x, 0u);
    EXPECT_EQ(sent.back().y, 0u);
    EXPECT_EQ(sent.back().width, s.width);
    EXPECT_EQ(sent.back().height, s.height);
    EXPECT_FALSE(s.loop.render.glass_lost);
    EXPECT_EQ(s.loop.render.typed, s.pixels);
    count = sent.size();
    drawn = ss::render_typing(canvas(s), s.loop.render, false);
    ASSERT_TRUE(drawn);
    EXPECT_FALSE(*drawn);
    EXPECT_EQ(sent.size(), count);
}

// The status clock is one of the window's fast areas: a new minute on the
// typing path goes in two tones with the direct waveform, inside the clock's
// area on the panel; the same change without the areas goes as greys.
TEST(RenderPaths, TheClockGoesInTwoTonesOnTheTypingPath) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    auto& sent = f.panel().sent();
    const auto& w = f.window();
    w.set_status_clock_text(QStringLiteral("10:41"));
    f.settle();
    ASSERT_TRUE(ss::render_plain(canvas(s), s.loop.render, true));

    const auto zones = ss::typing_zones(s);
    ASSERT_FALSE(zones.rects().empty());
    const fb::Rect clock = zones.rects().front();
    EXPECT_EQ(clock, (fb::Rect{71, 44, 267, 90})) << "(64, 40) 240 x 80 at 1404 / 1264, outward";
    for (bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "with the areas" : "without them");
        w.set_status_clock_text(fast ? QStringLiteral("10:42") : QStringLiteral("10:43"));
        f.settle();
        auto c = canvas(s);
        if (fast) c.zones = zones;
        auto drawn = ss::render_typing(c, s.loop.render, false);
        ASSERT_TRUE(drawn) << drawn.error().text();
        ASSERT_TRUE(*drawn);
        const auto& u = sent.back();
        EXPECT_EQ(u.waveform, fast ? fb::kWaveformDirect : fb::kWaveformAuto);
        EXPECT_GE(u.x, clock.x);
        EXPECT_GE(u.y, clock.y);
        EXPECT_LE(u.x + u.width, clock.x + clock.w);
        EXPECT_LE(u.y + u.height, clock.y + clock.h);
    }

    // With the keyboard up (the cloud folder's entry open) its band is one
    // of them, from the band's line (the four-row keyboard's, 1160) to the
    // foot of the window.
    w.set_cloud_folder_entry_open(true);
    f.settle();
    const auto typing = ss::typing_zones(s);
    ASSERT_EQ(typing.rects().size(), 2u);
    EXPECT_EQ(typing.rects()[1].y, 1289u) << "1161 at 1404 / 1264, outward";
    EXPECT_EQ(typing.rects()[1].y + typing.rects()[1].h, 1867u);
    EXPECT_EQ(typing.rects()[1].w, s.width);
}

TEST(RenderPaths, AKeystrokeOnTheTerminalRepaintsOneRow) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    auto& terminal = s.features.terminal->terminal();
    velmar_launcher::features::terminal::TerminalView view;
    terminal.start_command(view, "/bin/sh", {"PS1=$ ", "PATH=/usr/bin:/bin", "TERM=xterm"});
    ASSERT_TRUE(terminal.has_shell());
    f.window().set_current_page(QStringLiteral("terminal"));
    f.settle();
    const auto settle_shell = [&] {
        for (int i = 0; i < 100; ++i) {
            terminal.poll(view);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    settle_shell();
    ASSERT_TRUE(ss::render_terminal(canvas(s), s.loop.render, terminal, false, true));
    auto& sent = f.panel().sent();
    const auto count = sent.size();

    terminal.send_text("x", false);
    settle_shell();
    auto drawn = ss::render_terminal(canvas(s), s.loop.render, terminal, false, false);
    ASSERT_TRUE(drawn) << drawn.error().text();
    ASSERT_TRUE(*drawn);
    ASSERT_EQ(sent.size(), count + 1);
    EXPECT_LE(sent.back().height, velmar_ui::termdraw::kCellHeight) << "one cell row";
    EXPECT_EQ(sent.back().mode, 0u);
    terminal.close(view);
}

TEST(HandoverPage, OpeningTheBookIsOnTheGlassAtOnce) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    f.window().set_open_panel(QStringLiteral("wifi"));
    f.window().set_home_notice(QStringLiteral("Back from the book"));
    ASSERT_TRUE(ss::show_handover(s, "/books/alice.epub", "Alice"));
    EXPECT_EQ(f.window().get_current_page(), QStringLiteral("handover"));
    EXPECT_EQ(f.window().model()->get_handover_text(), QStringLiteral("Opening Alice"));
    EXPECT_TRUE(f.window().get_open_panel().isEmpty());
    EXPECT_TRUE(f.window().get_home_notice().isEmpty());
    ASSERT_FALSE(f.panel().sent().empty());
    EXPECT_EQ(f.panel().sent().back().mode, 1u);
    EXPECT_TRUE(inked_rows(s));
    EXPECT_TRUE(f.said("slate-session: opening /books/alice.epub"));

    ASSERT_TRUE(ss::show_handover(s, "/books/untitled.epub", ""));
    EXPECT_EQ(f.window().model()->get_handover_text(), QStringLiteral("Opening book"));
}

}  // namespace
