// The sudoku window's components, loaded offscreen and fed the rows and
// sizes the app's own layout and game make: geometry, colours, which
// element exists, and which callback a tap reaches.
#include <gtest/gtest.h>

#include <QFont>
#include <QQuickItem>

#include "game/game.h"
#include "layout/layout.h"
#include "sudoku_window/window.h"
#include "sudoku_window/window_handle.h"
#include "sudoku_window/window_model.h"
#include "sudoku_window/window_view.h"
#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/look.h"
#include "view/present.h"
#include "view/rows.h"

namespace {

using namespace velmar_sudoku::sudokugame;
using velmar_sudoku::ui::SudokuView;
using velmar_sudoku::ui::SudokuWindowHandle;
using velmar_sudoku::ui::SudokuWindowModel;
using velmar_ui::toolkit::Look;
using velmar_ui::toolkit::harness::Scene;
namespace gen = velmar_ui::sudokugen;

struct DarkMode {
    DarkMode() { Look::shared()->set_dark_mode(true); }
    ~DarkMode() { Look::shared()->set_dark_mode(false); }
};

constexpr std::uint16_t kBlack = 0x0000;
constexpr std::uint16_t kWhite = 0xFFFF;

// The window's handle over a model the test owns.
struct Handle : SudokuWindowHandle {
    explicit Handle(SudokuWindowModel* model) : SudokuWindowHandle(model) {}
};

// The window on a surface over its model, written as the app writes it:
// the view record filled by the app's own place and paint, then applied.
struct Window {
    std::unique_ptr<SudokuWindowModel> model = std::make_unique<SudokuWindowModel>();
    Handle handle{model.get()};
    std::unique_ptr<Scene> scene;
    SudokuView view;
    std::optional<SudokuView> shown;
    std::vector<std::string> calls;
    float brightness = -1, warmth = -1;

    bool load(int w, int h) {
        view.surface_width = static_cast<float>(w);
        view.surface_height = static_cast<float>(h);
        view.has_frontlight = true;
        publish();
        auto s = Scene::from_type("Velmar.Sudoku", "SudokuWindow", w, h,
                                  {{"win", QVariant::fromValue(static_cast<QObject*>(model.get()))}});
        EXPECT_TRUE(s) << s.error().text();
        if (!s) return false;
        scene = std::move(*s);
        handle.on_back([this] { calls.push_back("back"); });
        handle.on_open_light([this] { calls.push_back("open_light"); });
        handle.on_close_light([this] { calls.push_back("close_light"); });
        handle.on_light_changed([this](float b, float wm) {
            calls.push_back("light_changed");
            brightness = b;
            warmth = wm;
        });
        handle.on_cell_tapped([this](int i) { calls.push_back("cell_tapped " + std::to_string(i)); });
        handle.on_cap_tapped([this](int i) { calls.push_back("cap_tapped " + std::to_string(i)); });
        return true;
    }
    void publish() {
        view.apply(handle, shown ? &*shown : nullptr);
        shown = view;
        if (scene) scene->process();
    }
    void place(const Layout& l) {
        velmar_sudoku::place(view, l);
        publish();
    }
    void paint(const Layout& l, const Game& g, std::optional<std::size_t> pressed) {
        velmar_sudoku::paint(view, l, g, pressed);
        publish();
    }
    std::vector<std::string> taps() { return std::exchange(calls, {}); }
    void watch_all() { calls.clear(); }
};

using Taps = std::vector<std::string>;

}  // namespace

TEST(SudokuWindow, PortraitFrameBoxLinesAndStatusBox) {
    Window w;
    ASSERT_TRUE(w.load(1264, 1680));
    const Layout l = layout(1264, 1680, Level::Steady, false).value();
    w.place(l);
    auto& s = *w.scene;
    EXPECT_EQ(s.geometry("GridFrame"), QRectF(88, 239, 1088, 1088));
    EXPECT_EQ(s.geometry("BoxLineV1"), QRectF(450, 243, 5, 1080));
    EXPECT_EQ(s.geometry("BoxLineV2"), QRectF(810, 243, 5, 1080));
    EXPECT_EQ(s.geometry("BoxLineH1"), QRectF(92, 601, 1080, 5));
    EXPECT_EQ(s.geometry("BoxLineH2"), QRectF(92, 961, 1080, 5));
    EXPECT_EQ(s.geometry("StatusLine"), QRectF(52, 1344, 1160, 56));
    EXPECT_EQ(s.geometry("CapPanel"), QRectF(0, 0, 1264, 1680));
    // With no cells yet the frame and lines are all that is drawn there.
    s.render();
    EXPECT_EQ(s.pixel(88, 700), kBlack);
    EXPECT_EQ(s.pixel(91, 700), kBlack);
    EXPECT_EQ(s.pixel(92, 700), kWhite);
    EXPECT_EQ(s.pixel(449, 700), kWhite);
    EXPECT_EQ(s.pixel(450, 700), kBlack);
    EXPECT_EQ(s.pixel(454, 700), kBlack);
    EXPECT_EQ(s.pixel(455, 700), kWhite);
    EXPECT_EQ(s.pixel(700, 965), kBlack);
    EXPECT_EQ(s.pixel(700, 966), kWhite);
}

TEST(SudokuWindow, LandscapeAfterATurn) {
    Window w;
    ASSERT_TRUE(w.load(1680, 1264));
    const Layout l = layout(1680, 1264, Level::Steady, false).value();
    w.place(l);
    auto& s = *w.scene;
    EXPECT_EQ(s.geometry("GridFrame"), QRectF(48, 239, 953, 953));
    EXPECT_EQ(s.geometry("BoxLineV1").x(), 365);
    EXPECT_EQ(s.geometry("BoxLineV2").x(), 680);
    EXPECT_EQ(s.geometry("BoxLineH1").y(), 556);
    EXPECT_EQ(s.geometry("BoxLineH2"), QRectF(52, 871, 945, 5));
    EXPECT_EQ(s.geometry("HeaderActionLabel").x(), 1230);
    EXPECT_EQ(s.geometry("HeaderTitle").width(), 1552);
    EXPECT_EQ(s.geometry("HeaderRule").width(), 1552);
    EXPECT_EQ(s.geometry("CapPanel"), QRectF(0, 0, 1680, 1264));
}

TEST(SudokuWindow, CellsShowGivensEntriesMarksSelectionAndWrong) {
    Window w;
    ASSERT_TRUE(w.load(1264, 1680));
    const Layout l = layout(1264, 1680, Level::Steady, false).value();
    w.place(l);
    // Seed 1 at Steady: cell 2 holds the given 9; cell 0 gets a wrong 4 and
    // stays selected; cell 10 gets the right 4 and the marks 5 and 9.
    Game g = Game::from_puzzle(gen::generate(Level::Steady, 1));
    g.handle(Input::cell(10));
    g.handle(Input::digit(g.puzzle().solution[10]));
    g.handle(Input::of_control(Control::Pencil));
    g.handle(Input::digit(5));
    g.handle(Input::digit(9));
    g.handle(Input::of_control(Control::Pencil));
    g.handle(Input::cell(0));
    g.handle(Input::digit(4));
    g.handle(Input::of_control(Control::Check));
    w.paint(l, g, std::nullopt);
    auto& s = *w.scene;

    EXPECT_EQ(s.geometry("cell_0_face"), QRectF(92, 243, 120, 120));
    EXPECT_EQ(s.geometry("cell_0_touch"), QRectF(0, 223, 212, 140));
    EXPECT_EQ(s.geometry("cell_80_touch"), QRectF(1052, 1203, 212, 130));

    EXPECT_TRUE(s.item("cell_2_given"));
    EXPECT_FALSE(s.item("cell_2_entry"));
    EXPECT_EQ(s.get("cell_2_given", "text").toString(), QStringLiteral("9"));
    EXPECT_TRUE(s.get("cell_2_given", "font").value<QFont>().bold());
    EXPECT_TRUE(s.item("cell_10_entry"));
    EXPECT_FALSE(s.item("cell_10_given"));
    EXPECT_EQ(s.get("cell_10_entry", "font").value<QFont>().family(), QStringLiteral("Noto Serif"));
    EXPECT_EQ(s.geometry("cell_10_mark_5"), QRectF(212 + 40, 363 + 40, 40, 40));
    EXPECT_EQ(s.geometry("cell_10_mark_9"), QRectF(212 + 80, 363 + 80, 40, 40));
    EXPECT_FALSE(s.item("cell_10_mark_1"));
    EXPECT_FALSE(s.item("cell_10_wrong"));
    EXPECT_EQ(s.geometry("cell_0_wrong"), QRectF(96, 247, 112, 112));

    s.render();
    // The selected cell is an ink face; its paper digit and its ink wrong
    // frame (which cannot be told from the face) sit on it.
    EXPECT_EQ(s.pixel(100, 250), kBlack);
    EXPECT_GT(s.count_not({92 + 30, 243 + 20, 60, 80}, kBlack), 50);
    // Cell 10 is a paper face with its 1-pixel border and ink text.
    EXPECT_EQ(s.pixel(213, 364), kWhite);
    EXPECT_EQ(s.pixel(212, 370), kBlack);
    EXPECT_GT(s.count_not({212 + 40, 363 + 40, 40, 40}, kWhite), 10) << "the mark 5";

    // A tap left of the grid, inside cell 0's widened box, selects cell 0;
    // one below the grid's bottom row, cell 76.
    w.watch_all();
    s.tap(20, 300);
    s.tap(92 + 4 * 120 + 60, 243 + 1080 + 5);
    EXPECT_EQ(w.taps(), (Taps{"cell_tapped 0", "cell_tapped 76"}));

    // The check goes away with the next input: the frame with it.
    g.handle(Input::cell(0));
    w.paint(l, g, std::nullopt);
    EXPECT_FALSE(s.item("cell_0_wrong"));
}

TEST(SudokuWindow, KeysInvertWhenExactlyOneOfActiveAndPressed) {
    Window w;
    ASSERT_TRUE(w.load(1264, 1680));
    const Layout pencil = layout(1264, 1680, Level::Steady, true).value();
    w.place(pencil);
    Game g = Game::from_puzzle(gen::generate(Level::Steady, 1));
    w.paint(pencil, g, 3);
    auto& s = *w.scene;
    EXPECT_EQ(s.geometry("cap_8_face"), QRectF(1120, 1420, 140, 130));
    EXPECT_EQ(s.geometry("cap_8_touch"), QRectF(1120, 1420, 144, 130));
    EXPECT_EQ(s.get("cap_12_caption", "text").toString(), QStringLiteral("Steady"));
    s.render();
    auto face = [&](int i) {
        return s.pixel(static_cast<int>(s.geometry("cap_" + std::to_string(i) + "_face").x()) + 3,
                       1425 + (i >= 9 ? 130 : 0));
    };
    EXPECT_EQ(face(3), kBlack) << "pressed";
    EXPECT_EQ(face(4), kWhite);
    EXPECT_EQ(face(9), kBlack) << "Pencil, active";

    // The Pencil key pressed while active shows paper for the flash.
    w.paint(pencil, g, 9);
    s.render();
    EXPECT_EQ(face(9), kWhite);
    EXPECT_EQ(face(3), kWhite);

    // Just right of the ninth key's face, and New's widened box.
    w.watch_all();
    s.tap(1262, 1500);
    s.tap(1262, 1600);
    s.tap(600, 1400);  // between the status box and the keys: nothing
    EXPECT_EQ(w.taps(), (Taps{"cap_tapped 8", "cap_tapped 13"}));
}

TEST(SudokuWindow, HeaderAndTheLightSheet) {
    Window w;
    ASSERT_TRUE(w.load(1264, 1680));
    auto& s = *w.scene;
    w.view.back_label = "Home";
    w.publish();
    EXPECT_EQ(s.get("HeaderBackLabel", "text").toString(), QStringLiteral("Home"));
    EXPECT_EQ(s.get("HeaderTitle", "text").toString(), QStringLiteral("Sudoku"));
    EXPECT_EQ(s.get("HeaderActionLabel", "text").toString(), QStringLiteral("Light"));
    w.watch_all();
    s.tap(100, 60);
    s.tap(1100, 60);
    EXPECT_EQ(w.taps(), (Taps{"back", "open_light"}));

    w.view.light_open = true;
    w.view.light_brightness = 0.5f;
    w.view.light_warmth = 0.25f;
    w.view.light_has_warmth = true;
    w.publish();
    EXPECT_EQ(s.geometry("LightCard"), QRectF(320, 120, 880, 440));
    EXPECT_EQ(s.geometry("LightPointerFill"), QRectF(1264 - 114 - 23, 108, 46, 16));
    // The brightness slider's low knob steps it down by one percent: the app
    // hears of it once, with both levels.
    s.tap(320 + 40 + 50, 120 + 116 + 54);
    EXPECT_EQ(w.taps(), (Taps{"light_changed"}));
    EXPECT_NEAR(w.brightness, 0.49, 1e-6);
    EXPECT_NEAR(w.warmth, 0.25, 1e-6);
    // A level written by the app still reaches the card after that.
    w.view.light_brightness = 0.8f;
    w.publish();
    EXPECT_NEAR(s.get("SudokuLight", "brightness").toDouble(), 0.8, 1e-6);
    // Taps on the grid while the sheet is up close it and reach no cell.
    s.tap(200, 1000);
    EXPECT_EQ(w.taps(), (Taps{"close_light"}));
    w.view.light_open = false;
    w.publish();
    EXPECT_FALSE(s.item("LightCard"));

    // No front light: no "Light", no zone, and no sheet whatever light_open says.
    w.view.has_frontlight = false;
    w.view.light_open = true;
    w.publish();
    EXPECT_EQ(s.get("HeaderActionLabel", "text").toString(), QString());
    EXPECT_FALSE(s.item("LightCard"));
    s.tap(1100, 60);
    EXPECT_EQ(w.taps(), Taps{});
}

TEST(SudokuWindow, DarkModeSwapsInkAndPaper) {
    DarkMode dark;
    Window w;
    w.view.dark_mode = true;
    ASSERT_TRUE(w.load(1264, 1680));
    const Layout l = layout(1264, 1680, Level::Steady, false).value();
    w.place(l);
    Game g = Game::from_puzzle(gen::generate(Level::Steady, 1));
    g.handle(Input::cell(0));
    w.paint(l, g, std::nullopt);
    auto& s = *w.scene;
    s.render();
    EXPECT_EQ(s.pixel(10, 1000), kBlack) << "paper";
    EXPECT_EQ(s.pixel(450, 700), kWhite) << "box line";
    EXPECT_EQ(s.pixel(100, 250), kWhite) << "the selected cell";
    EXPECT_EQ(s.pixel(300, 250), kBlack) << "another cell";
    EXPECT_NEAR(s.grey(600, 222), 0x32, 2) << "the header rule";
}
