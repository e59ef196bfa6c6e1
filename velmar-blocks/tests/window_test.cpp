// The falling-blocks window built from its tables over the test host, fed
// by the app's own layout and paint: where the field, the previews and the
// controls land, their colours, the light sheet and the header's "Light",
// dark mode, and which callback each tap raises with which value.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "blocks_window/window.h"
#include "blocks_window/window_view.h"
#include "game/blocksgame.h"
#include "layout/blockslayout.h"
#include "view/show.h"
#include "velmar_ui/testing/harness.h"

namespace {

namespace tk = velmar_ui::toolkit;
using namespace velmar_blocks;
using blocksboard::Kind;

struct Screen {
    int width, height;
    std::vector<std::uint16_t> frame;
    std::optional<ui::BlocksWindow> window;
    ui::BlocksView view, shown;
    bool applied = false;
    blockslayout::Layout layout;
    std::vector<std::string> calls;

    Screen(int w, int h) : width(w), height(h), frame(static_cast<std::size_t>(w) * h, 0xFFFF) {
        tk::Host& host = tk::harness::host();
        EXPECT_TRUE(host.attach_frame({frame.data(), width, height, width}));
        auto made = ui::BlocksWindow::create(host);
        if (!made) {
            ADD_FAILURE() << made.error().text();
            std::abort();
        }
        window.emplace(std::move(*made));
        window->on_cap_pressed([this](int i) { calls.push_back("cap_pressed " + std::to_string(i)); });
        window->on_field_tapped([this] { calls.push_back("field_tapped"); });
        window->on_back([this] { calls.push_back("back"); });
        window->on_light_opened([this] { calls.push_back("light_opened"); });
        window->on_light_closed([this] { calls.push_back("light_closed"); });
        window->on_light_changed([this](float b, float wm) {
            calls.push_back("light_changed " + std::to_string(static_cast<int>(b * 100 + 0.5f)) + " " +
                            std::to_string(static_cast<int>(wm * 100 + 0.5f)));
        });
        layout = *blockslayout::layout(w, h);
        view.has_frontlight = true;
        blockspaint::place(view, layout);
    }
    ~Screen() {
        window.reset();
        tk::harness::host().detach_frame();
        tk::harness::host().process();
    }
    void show(const blocksgame::Game& g, std::optional<std::size_t> pressed = {}) {
        blockspaint::paint(view, layout, g, pressed);
        view.apply(*window, applied ? &shown : nullptr);
        shown = view;
        applied = true;
        render();
    }
    void apply() {
        view.apply(*window, &shown);
        shown = view;
        render();
    }
    void render() {
        tk::Host& host = tk::harness::host();
        host.process();
        auto damage = host.render();
        EXPECT_TRUE(damage) << damage.error().text();
    }
    int grey(int x, int y) const {
        const std::uint16_t p = frame[static_cast<std::size_t>(y) * width + x];
        return ((p >> 5) & 63) * 255 / 63;
    }
    void tap(double x, double y) {
        tk::Host& host = tk::harness::host();
        host.touch(tk::TouchPhase::Down, QPointF(x, y));
        host.touch(tk::TouchPhase::Up, QPointF(x, y));
        host.process();
    }
};

bool ink(int g) { return g < 64; }
bool paper(int g) { return g > 192; }

TEST(BlocksWindow, DrawsTheFieldFramePreviewsAndControlsWhereTheLayoutPutsThem) {
    Screen s(1264, 1680);
    blocksgame::Game g = blocksgame::Game::make(1, 0);  // a Z falls, a T is next
    g.hold = Kind::I;
    s.show(g);
    // The frame (354, 240, 556, 1106), 3 px of ink outside the field.
    EXPECT_TRUE(ink(s.grey(354, 600)));
    EXPECT_TRUE(ink(s.grey(356, 600)));
    EXPECT_TRUE(paper(s.grey(357 + 30, 600)));
    EXPECT_TRUE(ink(s.grey(354 + 555, 600)));
    EXPECT_TRUE(ink(s.grey(600, 240)));
    EXPECT_TRUE(ink(s.grey(600, 240 + 1105)));
    // The Z's cells at row 0, columns 3 and 4: ink inside a 2 px paper
    // border; its neighbour at column 2 paper.
    const int x3 = 357 + 3 * 55, x2 = 357 + 2 * 55;
    EXPECT_TRUE(ink(s.grey(x3 + 27, 243 + 27)));
    EXPECT_TRUE(paper(s.grey(x3, 243 + 27)));
    EXPECT_TRUE(paper(s.grey(x3 + 1, 243 + 27)));
    EXPECT_TRUE(ink(s.grey(x3 + 2, 243 + 27)));
    EXPECT_TRUE(paper(s.grey(x2 + 27, 243 + 27)));
    // The held I: four 52 px squares at y 375 from x 80.
    EXPECT_TRUE(ink(s.grey(80 + 26, 375 + 26)));
    EXPECT_TRUE(ink(s.grey(236 + 26, 375 + 26)));
    EXPECT_TRUE(paper(s.grey(80 + 26, 349)));
    // The hold box's 2 px border at (74, 291).
    EXPECT_TRUE(ink(s.grey(74, 400)));
    EXPECT_TRUE(ink(s.grey(75, 400)));
    EXPECT_TRUE(paper(s.grey(76, 400)));
    // The first upper control: box (62, 1373, 366, 110), ink border, paper
    // inside; the pause control is drawn inverted (ink).
    EXPECT_TRUE(paper(s.grey(60, 1420)));
    EXPECT_TRUE(ink(s.grey(62, 1420)));
    EXPECT_TRUE(ink(s.grey(64, 1420)));
    EXPECT_TRUE(paper(s.grey(66, 1380)));
    EXPECT_TRUE(ink(s.grey(438 + 10 + 5, 1373 + 5)));
    // A lower arrow control (slot 284, 1530): its arrow's shaft crosses the
    // box's middle row in ink; the box's corner inside is paper.
    int shaft = 0;
    for (int x = 294 + 82; x < 294 + 82 + 48; ++x) shaft += ink(s.grey(x, 1540 + 31 + 24)) ? 1 : 0;
    EXPECT_GT(shaft, 20);
    EXPECT_TRUE(paper(s.grey(294 + 6, 1540 + 6)));
}

TEST(BlocksWindow, PressedAndPausedTurnTheControlsOver) {
    Screen s(1264, 1680);
    blocksgame::Game g = blocksgame::Game::make(1, 0);
    s.show(g, std::size_t{0});
    EXPECT_TRUE(ink(s.grey(66, 1380)));  // Hold pressed: ink
    EXPECT_TRUE(ink(s.grey(438 + 16, 1373 + 6)));
    s.show(g, std::size_t{1});
    EXPECT_TRUE(paper(s.grey(66, 1380)));
    EXPECT_TRUE(paper(s.grey(438 + 16, 1373 + 6)));  // Pause pressed: paper
    s.show(g, std::nullopt);
    EXPECT_TRUE(paper(s.grey(66, 1380)));
    EXPECT_TRUE(ink(s.grey(438 + 16, 1373 + 6)));
}

TEST(BlocksWindow, TapsRaiseTheirCallbacksWithTheControlsNumber) {
    Screen s(1264, 1680);
    s.show(blocksgame::Game::make(1, 0));
    struct Case {
        double x, y;
        std::string call;
    } cases[] = {
        {100, 1400, "cap_pressed 0"},  {700, 1400, "cap_pressed 1"},
        {1210, 1400, "cap_pressed 2"}, {100, 1600, "cap_pressed 3"},
        {400, 1600, "cap_pressed 4"},  {600, 1600, "cap_pressed 5"},
        {900, 1600, "cap_pressed 6"},  {1210, 1600, "cap_pressed 7"},
        {600, 800, "field_tapped"},    {100, 60, "back"},
        {1100, 60, "light_opened"},
    };
    for (const auto& c : cases) {
        s.calls.clear();
        s.tap(c.x, c.y);
        EXPECT_EQ(s.calls, std::vector<std::string>{c.call}) << c.x << "," << c.y;
    }
    // Without a front light there is no "Light" to tap.
    s.view.has_frontlight = false;
    s.apply();
    s.calls.clear();
    s.tap(1100, 60);
    EXPECT_TRUE(s.calls.empty());
}

TEST(BlocksWindow, TheLightSheetCoversTheWindowAndRaisesTheLevelLetGoAt) {
    Screen s(1264, 1680);
    s.show(blocksgame::Game::make(1, 0));
    s.view.light_open = true;
    s.view.light_brightness = 0.5f;
    s.apply();
    // The card (320, 120, 880, 440): its left border in ink.
    EXPECT_TRUE(ink(s.grey(321, 300)));
    // A tap on the field now lands on the sheet's layer: it closes.
    s.calls.clear();
    s.tap(600, 900);
    EXPECT_EQ(s.calls, std::vector<std::string>{"light_closed"});
    // The brightness knob's step up (the slider's second knob).
    s.calls.clear();
    s.tap(320 + 40 + 800 - 50, 120 + 116 + 54);
    EXPECT_EQ(s.calls, std::vector<std::string>{"light_changed 51 0"});
    // No front light: no sheet even while light_open.
    s.view.has_frontlight = false;
    s.apply();
    s.calls.clear();
    s.tap(600, 900);
    EXPECT_EQ(s.calls, std::vector<std::string>{"field_tapped"});
}

TEST(BlocksWindow, DarkModeSwapsInkAndPaper) {
    Screen s(1264, 1680);
    s.view.dark_mode = true;
    s.show(blocksgame::Game::make(1, 0));
    EXPECT_TRUE(paper(s.grey(354, 600)));  // the frame
    EXPECT_TRUE(ink(s.grey(600, 900)));    // the empty field
    EXPECT_TRUE(paper(s.grey(357 + 3 * 55 + 27, 243 + 27)));
    s.view.dark_mode = false;
    s.apply();
}

}  // namespace
