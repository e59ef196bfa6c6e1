// The sudoku window's components, loaded offscreen and fed the rows and
// sizes the app's own layout and game make: geometry, colours, which
// element exists, and which callback a tap reaches.
#include <gtest/gtest.h>

#include <QFont>
#include <QQuickItem>

#include "sudokugame/game.h"
#include "sudokugame/layout.h"
#include "sudokugame/rows.h"
#include "velmar_ui/toolkit/harness.h"
#include "velmar_ui/toolkit/look.h"
#include "velmar_ui/toolkit/row_list.h"

namespace {

using namespace velmar_sudoku::sudokugame;
using velmar_ui::toolkit::Look;
using velmar_ui::toolkit::RowListOf;
using velmar_ui::toolkit::harness::Scene;
namespace gen = velmar_ui::sudokugen;

// The rows as the window's lists carry them (the face's box under cell_*
// and cap_*, since x and width are every item's own).
#define CELL_FIELDS(F)                                                                                         \
    F(float, cell_x) F(float, cell_y) F(float, cell_width) F(float, cell_height) F(float, touch_x)           \
    F(float, touch_y) F(float, touch_width) F(float, touch_height) F(QString, text) F(bool, given)           \
    F(QVariantList, marks) F(bool, selected) F(bool, wrong)
VELMAR_UI_ROW_RECORD(CellEntry, CELL_FIELDS)
#define CAP_FIELDS(F)                                                                                          \
    F(float, cap_x) F(float, cap_y) F(float, cap_width) F(float, cap_height) F(float, touch_x) F(float, touch_y) \
    F(float, touch_width) F(float, touch_height) F(QString, caption) F(bool, active) F(bool, pressed)
VELMAR_UI_ROW_RECORD(CapEntry, CAP_FIELDS)

std::vector<CellEntry> cell_entries(const std::vector<velmar_sudoku::ui::CellRow>& rows) {
    std::vector<CellEntry> out;
    for (const auto& r : rows) {
        QVariantList marks;
        for (bool m : r.marks) marks.push_back(m);
        out.push_back({r.x, r.y, r.width, r.height, r.touch_x, r.touch_y, r.touch_width, r.touch_height,
                       QString::fromStdString(r.text), r.given, marks, r.selected, r.wrong});
    }
    return out;
}

std::vector<CapEntry> cap_entries(const std::vector<velmar_sudoku::ui::CapRow>& rows) {
    std::vector<CapEntry> out;
    for (const auto& r : rows) {
        out.push_back({r.x, r.y, r.width, r.height, r.touch_x, r.touch_y, r.touch_width, r.touch_height,
                       QString::fromStdString(r.caption), r.active, r.pressed});
    }
    return out;
}

struct DarkMode {
    DarkMode() { Look::shared()->set_dark_mode(true); }
    ~DarkMode() { Look::shared()->set_dark_mode(false); }
};

constexpr std::uint16_t kBlack = 0x0000;
constexpr std::uint16_t kWhite = 0xFFFF;

// The window on a surface, placed and painted from the app's layout and game.
struct Window {
    std::unique_ptr<Scene> scene;
    RowListOf<CellEntry> cells;
    RowListOf<CapEntry> caps;

    bool load(int w, int h) {
        auto s = Scene::from_type("Velmar.Sudoku", "SudokuWindow", w, h);
        EXPECT_TRUE(s) << s.error().text();
        if (!s) return false;
        scene = std::move(*s);
        scene->set("surface_width", w);
        scene->set("surface_height", h);
        return true;
    }
    void place(const Layout& l) {
        scene->set("grid_x", l.grid_x);
        scene->set("grid_y", l.grid_y);
        scene->set("cell_size", l.cell);
        scene->set("status_x", l.status.x);
        scene->set("status_y", l.status.y);
        scene->set("status_width", l.status.width);
        scene->set("status_height", l.status.height);
    }
    void paint(const Layout& l, const Game& g, std::optional<std::size_t> pressed) {
        cells.assign(cell_entries(g.cells_model(l)));
        caps.assign(cap_entries(velmar_sudoku::ui::cap_rows(l, pressed)));
        scene->set("cells", QVariant::fromValue<QObject*>(&cells));
        scene->set("caps", QVariant::fromValue<QObject*>(&caps));
        scene->set("status", QString::fromStdString(g.status_text()));
        scene->process();
    }
    std::vector<std::string> taps() {
        std::vector<std::string> out;
        for (const auto& c : scene->log().calls()) {
            out.push_back(c.name + (c.args.isEmpty() ? "" : " " + c.args.value(0).toString().toStdString()));
        }
        scene->log().clear();
        return out;
    }
    void watch_all() {
        for (const char* s : {"back", "open_light", "close_light", "light_changed", "cell_tapped", "cap_tapped"}) {
            scene->watch(s);
        }
    }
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
    auto face = [&](int i) { return s.pixel(static_cast<int>(s.geometry("cap_" + std::to_string(i) + "_face").x()) + 3, 1425 + (i >= 9 ? 130 : 0)); };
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
    s.set("back_label", "Home");
    EXPECT_EQ(s.get("HeaderBackLabel", "text").toString(), QStringLiteral("Home"));
    EXPECT_EQ(s.get("HeaderTitle", "text").toString(), QStringLiteral("Sudoku"));
    EXPECT_EQ(s.get("HeaderActionLabel", "text").toString(), QStringLiteral("Light"));
    w.watch_all();
    s.tap(100, 60);
    s.tap(1100, 60);
    EXPECT_EQ(w.taps(), (Taps{"back", "open_light"}));

    s.set("light_open", true);
    s.set("brightness", 0.5);
    s.set("warmth", 0.25);
    s.set("has_warmth", true);
    s.process();
    EXPECT_EQ(s.geometry("LightCard"), QRectF(320, 120, 880, 440));
    EXPECT_EQ(s.geometry("LightPointerFill"), QRectF(1264 - 114 - 23, 108, 46, 16));
    // The brightness slider's low knob steps it down by one percent: the
    // window takes the new level and hears of it once.
    s.tap(320 + 40 + 50, 120 + 116 + 54);
    EXPECT_EQ(w.taps(), (Taps{"light_changed"}));
    EXPECT_NEAR(s.get("brightness").toDouble(), 0.49, 1e-6);
    EXPECT_NEAR(s.get("warmth").toDouble(), 0.25, 1e-6);
    // A level written by the app still reaches the card after that.
    s.set("brightness", 0.8);
    s.process();
    EXPECT_NEAR(s.get("SudokuLight", "brightness").toDouble(), 0.8, 1e-6);
    // Taps on the grid while the sheet is up close it and reach no cell.
    s.tap(200, 1000);
    EXPECT_EQ(w.taps(), (Taps{"close_light"}));
    s.set("light_open", false);
    s.process();
    EXPECT_FALSE(s.item("LightCard"));

    // No front light: no "Light", no zone, and no sheet whatever light_open says.
    s.set("has_frontlight", false);
    s.set("light_open", true);
    s.process();
    EXPECT_EQ(s.get("HeaderActionLabel", "text").toString(), QString());
    EXPECT_FALSE(s.item("LightCard"));
    s.tap(1100, 60);
    EXPECT_EQ(w.taps(), Taps{});
}

TEST(SudokuWindow, DarkModeSwapsInkAndPaper) {
    DarkMode dark;
    Window w;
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
