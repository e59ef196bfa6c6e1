// The five-letter window in the test host, fed by the view record from the
// app's own layout, round and keyboard, light and dark: tile marks, the
// outlines over keys, the band and its hairline, the message wrapped then
// elided, which callback a tap reaches, and the light sheet's presence.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "fiveletters_window/window.h"
#include "view/publish.h"
#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/testing/harness.h"
#include "orvell_testing/must.h"

namespace {

using namespace velmar_fiveletters;
using velmar_ui::toolkit::harness::host;

constexpr int kW = 1264, kH = 1680;

const fivewords::WordList& words() {
    static const auto list =
        *fivewords::WordList::parse("alley\napple\nbench\ncrane\neerie\nllama\npaper\nquilt\nslate\ntrace\n");
    return list;
}

// The window on a 1264 x 1680 frame with the day whose word is "slate" and
// the guess "trace" entered: t elsewhere, r and c plain, a and e in place.
struct Window {
    std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(std::size_t{kW} * kH, 0xFFFF);
    std::optional<ui::FiveLettersWindow> win;
    fiveview::Layout layout = *fiveview::Layout::for_surface(kW, kH);
    std::vector<velmar_ui::keyboard::Cap> caps = velmar_ui::keyboard::Keyboard::on_surface("Enter", kW, kH).caps();
    fivegame::Game game;
    ui::FiveLettersView view;

    explicit Window(bool dark) {
        EXPECT_TRUE(host().attach_frame({frame.data(), kW, kH, kW}));
        win.emplace(orvell_testing::must(ui::FiveLettersWindow::create(host()), "the window is made"));
        std::int64_t day = 0;
        while (words().for_day(day) != "slate") ++day;
        game = fivegame::Game::today(words(), day, {});
        game.typed = "trace";
        EXPECT_TRUE(game.enter(words()));
        view.dark_mode = dark;
        view.has_frontlight = true;
        ui::publish_layout(view, layout);
        ui::publish(view, fiveview::screen(layout, caps, game, -1, -1));
        show();
    }
    ~Window() {
        win.reset();
        host().unload();
        host().detach_frame();
    }
    void show() {
        view.apply(*win);
        host().process();
        EXPECT_TRUE(host().render());
    }
    int grey(int x, int y) const {
        const std::uint16_t v = frame[std::size_t(y) * kW + x];
        return ((v >> 5) & 0x3f) * 255 / 63;
    }
    const velmar_ui::keyboard::Cap& cap(const std::string& text) const {
        for (const auto& c : caps)
            if (c.text == text) return c;
        ADD_FAILURE() << "no key " << text;
        return caps.front();
    }
    int index_of(const std::string& text) const {
        for (std::size_t i = 0; i < caps.size(); ++i)
            if (caps[i].text == text) return int(i);
        return -1;
    }
    void tap(double x, double y) {
        host().pointer_move({x, y});
        host().pointer_press({x, y});
        host().pointer_release({x, y});
        host().pointer_exit();
        host().process();
    }
    QQuickItem* item(const char* name) const { return host().root()->findChild<QQuickItem*>(name); }
};

class FiveWindow : public testing::TestWithParam<bool> {};

TEST_P(FiveWindow, TilesKeysOutlinesAndTheBandInBothModes) {
    const bool dark = GetParam();
    Window w(dark);
    const int ink = dark ? 255 : 0, paper = dark ? 0 : 255;
    const int x0 = w.layout.board_x, y0 = w.layout.board_y, cell = w.layout.cell;
    // t elsewhere: a 7-pixel ink frame; r plain: a 2-pixel one; a in place:
    // ink inside a thin paper frame.
    EXPECT_EQ(w.grey(x0 + 1, y0 + 40), ink);
    EXPECT_EQ(w.grey(x0 + 5, y0 + 40), ink);
    EXPECT_EQ(w.grey(x0 + 9, y0 + 40), paper);
    EXPECT_EQ(w.grey(x0 + cell + 1, y0 + 40), ink);
    EXPECT_EQ(w.grey(x0 + cell + 5, y0 + 40), paper);
    EXPECT_EQ(w.grey(x0 + 2 * cell + 1, y0 + 40), paper);
    EXPECT_EQ(w.grey(x0 + 2 * cell + 10, y0 + 10), ink);
    // An empty tile of the next row: paper with a thin ink frame.
    EXPECT_EQ(w.grey(x0 + 1, y0 + cell + 40), ink);
    EXPECT_EQ(w.grey(x0 + 10, y0 + cell + 10), paper);

    // Keys: a filled, t outlined over its cap, r plain.
    const auto& a = w.cap("a");
    EXPECT_EQ(w.grey(int(a.drawn.x) + 4, int(a.drawn.y) + 4), ink);
    const auto& t = w.cap("t");
    EXPECT_EQ(w.grey(int(t.drawn.x) + 3, int(t.drawn.y) + 30), ink);
    EXPECT_EQ(w.grey(int(t.drawn.x) + 10, int(t.drawn.y) + 10), paper);
    const auto& r = w.cap("r");
    EXPECT_EQ(w.grey(int(r.drawn.x) + 3, int(r.drawn.y) + 30), paper);

    // The band's hairline, light grey (dark grey in dark mode).
    EXPECT_NEAR(w.grey(10, w.layout.keyboard_top), dark ? 0x32 : 0xcd, 6);
    EXPECT_EQ(w.grey(10, w.layout.keyboard_top + 2), paper);
    // The window's paper and the title's ink.
    EXPECT_EQ(w.grey(5, 300), paper);
}

TEST_P(FiveWindow, TapsReachTheirCallbacksAndTheBandSwallowsTheRest) {
    Window w(GetParam());
    std::vector<int> keys, actions;
    w.win->on_key_tapped([&](int i) { keys.push_back(i); });
    w.win->on_action_tapped([&](int i) { actions.push_back(i); });
    const auto& q = w.cap("q");
    w.tap(q.touch.x + q.touch.width / 2.0, q.touch.y + q.touch.height / 2.0);
    const auto& today = w.layout.actions[1];
    w.tap(kW - 5, today.target.y + 60);  // Today's target reaches the edge
    EXPECT_EQ(keys, std::vector<int>{w.index_of("q")});
    EXPECT_EQ(actions, std::vector<int>{1});

    // An action cap inside the band with no key over it is covered by the
    // band; with the band gone below the window it takes its tap.
    keys.clear();
    actions.clear();
    w.view.keyboard_rows.clear();
    w.view.action_rows[0].hit_y = w.view.action_rows[0].cap_y = float(w.layout.keyboard_top + 100);
    w.show();
    w.tap(w.view.action_rows[0].hit_x + 50, w.view.action_rows[0].hit_y + 50);
    EXPECT_TRUE(actions.empty());
    // The band and its hairline stay without keys.
    EXPECT_NEAR(w.grey(10, w.layout.keyboard_top), GetParam() ? 0x32 : 0xcd, 6);
    w.view.keyboard_top = float(kH);
    w.show();
    w.tap(w.view.action_rows[0].hit_x + 50, w.view.action_rows[0].hit_y + 50);
    EXPECT_EQ(actions, std::vector<int>{0});
    EXPECT_TRUE(keys.empty());
}

TEST_P(FiveWindow, TheMessageWrapsThenElidesAndTheLightSheetComesWithLight) {
    Window w(GetParam());
    QQuickItem* message = w.item("Message");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("lineCount").toInt(), 1);  // "Streak 0, best 0, played 0."
    // The legend whole in the 620 x 130 box: its first sentence is wider
    // than the box at 40 px, so the type gives way, not the words.
    const std::string legend = "Filled: right place. Outline: elsewhere.\nPlain: not in the word.";
    w.view.message = legend;
    w.show();
    EXPECT_EQ(message->width(), 620);
    EXPECT_FALSE(message->property("truncated").toBool());
    EXPECT_EQ(message->property("lineCount").toInt(), 2);
    // Turned, the box beside the board holds its three lines at 40 px.
    const auto wide = *fiveview::Layout::for_surface(1680, 1264);
    w.view.message_width = float(wide.message.width);
    w.view.message_height = float(wide.message.height);
    w.show();
    EXPECT_FALSE(message->property("truncated").toBool());
    EXPECT_EQ(message->property("lineCount").toInt(), 3);
    EXPECT_NEAR(message->property("contentHeight").toDouble(), 3 * 54.5, 2);
    // Past what even the smallest type holds, the last line is elided.
    ui::publish_layout(w.view, w.layout);
    w.view.message = legend +
                     " And then a sentence far too long for the box to hold, however small its type is made "
                     "to be, so that it has to be cut off somewhere along the way.";
    w.show();
    EXPECT_TRUE(message->property("truncated").toBool());

    std::vector<std::string> said;
    w.win->on_light_clicked([&] { said.push_back("light"); });
    w.win->on_light_dismissed([&] { said.push_back("dismissed"); });
    w.tap(kW - 100, 60);
    EXPECT_FALSE(w.item("LightSheet"));
    w.view.light_open = true;
    w.show();
    ASSERT_TRUE(w.item("LightSheet"));
    EXPECT_EQ(w.item("LightCard")->x(), kW - 64 - 880);
    EXPECT_EQ(w.item("LightCard")->y(), 120);
    w.tap(200, 1000);  // beside the card
    EXPECT_TRUE(w.item("LightSheet")) << "the app closes it, not the window";
    // No front light: no "Light" and no sheet, whatever light_open says.
    w.view.has_frontlight = false;
    w.show();
    EXPECT_FALSE(w.item("LightSheet"));
    w.tap(kW - 100, 60);
    EXPECT_EQ(said, (std::vector<std::string>{"light", "dismissed"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, FiveWindow, testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
