// The 2048 window (TilesWindow, TileView) over the shared chrome: what
// show_layout and show_state write (only the rows that changed), the
// tiles' looks and label sizes, the board frame, the header's touch areas
// and the light sheet's card, levels and callbacks. Touches go through the
// host's pointer events; pixels are read from the rendered frame.
#include "velmar_ui/testing/harness.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "layout/layout.h"
#include "view/window_sync.h"
#include "tiles_window/window.h"

namespace velmar_2048 {
namespace {

using tilesboard::Board;
using tilesboard::Direction;
using velmar_ui::toolkit::TouchPhase;
using Calls = std::vector<std::string>;

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kBlack = 0x0000;

class TilesWindowTest : public ::testing::Test {
protected:
    void TearDown() override { close(); }

    void open(int w, int h) {
        close();
        w_ = w;
        h_ = h;
        frame_.assign(static_cast<std::size_t>(w) * h, 0);
        ASSERT_TRUE(host().attach_frame({frame_.data(), w, h, w}));
        auto made = ui::TilesWindow::create(host());
        ASSERT_TRUE(made) << made.error().text();
        window_.emplace(std::move(*made));
        auto l = Layout::for_surface(w, h);
        ASSERT_TRUE(l) << l.error();
        layout_ = *l;
        view_ = TilesView{};
        view_.title = "2048";
        view_.has_frontlight = true;
        show_layout(view_, layout_);
        board_.cells = {2, 2, 0, 0, 64, 0, 128, 0, 512, 0, 1024, 0, 0, 0, 0, 2048};
        publish();
        auto& win = *window_;
        win.on_back_pressed([this] { calls_.push_back("back"); });
        win.on_light_pressed([this] { calls_.push_back("light"); });
        win.on_light_dismissed([this] { calls_.push_back("dismissed"); });
        win.on_cap_pressed([this](int i) { calls_.push_back("cap " + std::to_string(i)); });
        win.on_light_changed([this](float b, float wm) {
            char s[64];
            std::snprintf(s, sizeof s, "changed %.3f %.3f", b, wm);
            calls_.push_back(s);
        });
    }
    void publish(std::optional<std::size_t> pressed = std::nullopt) {
        show_state(view_, layout_, board_, pressed);
        view_.apply(*window_, shown_ ? &*shown_ : nullptr);
        shown_ = view_;
        host().process();
    }
    void close() {
        if (!window_) return;
        window_.reset();
        shown_.reset();
        host().detach_frame();
    }
    void render() { ASSERT_TRUE(host().render()); }
    std::uint16_t px(int x, int y) const { return frame_[static_cast<std::size_t>(y) * w_ + x]; }
    void tap(double x, double y) {
        host().touch(TouchPhase::Down, {x, y});
        host().process();
        host().touch(TouchPhase::Up, {x, y});
        host().process();
    }
    Calls calls() {
        Calls out;
        out.swap(calls_);
        return out;
    }
    QQuickItem* item(const char* name) {
        host().process();
        return host().root()->findChild<QQuickItem*>(QString::fromUtf8(name));
    }
    // Items of a name anywhere in the scene (loaded items included).
    std::vector<QQuickItem*> all(const char* name) {
        host().process();
        std::vector<QQuickItem*> out;
        const auto walk = [&](auto&& self, QQuickItem* at) -> void {
            if (at->objectName() == QString::fromUtf8(name)) out.push_back(at);
            for (auto* c : at->childItems()) self(self, c);
        };
        walk(walk, host().root());
        return out;
    }
    QRectF box(const char* name) {
        QQuickItem* i = item(name);
        if (!i) return {};
        return QRectF(i->mapToScene(QPointF(0, 0)), QSizeF(i->width(), i->height()));
    }

    velmar_ui::toolkit::Host& host() { return velmar_ui::toolkit::harness::host(); }

    int w_ = 0, h_ = 0;
    std::vector<std::uint16_t> frame_;
    std::optional<ui::TilesWindow> window_;
    Layout layout_;
    TilesView view_;
    std::optional<TilesView> shown_;
    Board board_;
    Calls calls_;
};

TEST_F(TilesWindowTest, AMoveRewritesOnlyTheRowsThatChanged) {
    open(1264, 1680);
    auto* tiles = window_->model()->get_tiles();
    ASSERT_EQ(tiles->count(), 16);
    std::set<int> announced;
    QObject::connect(tiles, &QAbstractItemModel::dataChanged, [&](const QModelIndex& first, const QModelIndex& last) {
        for (int i = first.row(); i <= last.row(); ++i) announced.insert(i);
    });
    const Board before = board_;
    ASSERT_TRUE(board_.play(Direction::Left));
    publish();
    std::set<int> differ;
    for (int i = 0; i < 16; ++i)
        if (before.cells[i] != board_.cells[i]) differ.insert(i);
    // 2 2 merged into cell 0 (cell 1 emptied), 128 slid to 5, 1024 to 9, 2048
    // to 12, and one new tile.
    EXPECT_EQ(announced, differ);
    EXPECT_GE(differ.size(), 8u);
    // A publish of the same state rewrites nothing.
    publish();
    EXPECT_TRUE(announced == differ);
    // After a turn every row moves.
    auto turned = Layout::for_surface(1680, 1264);
    ASSERT_TRUE(turned);
    layout_ = *turned;
    announced.clear();
    show_layout(view_, layout_);
    publish();
    EXPECT_EQ(announced.size(), 16u);
    EXPECT_EQ(tiles->row(5).value("x").toDouble(), 52 + 236);
}

TEST_F(TilesWindowTest, TilesAreInkOnPaperUntil128AndLongNumbersTakeTheSmallType) {
    open(1264, 1680);
    render();
    const auto inside = [&](int cell) { return px(74 + 279 * (cell % 4) + 10, 335 + 279 * (cell / 4) + 10); };
    const auto border = [&](int cell) { return px(74 + 279 * (cell % 4) + 1, 335 + 279 * (cell / 4) + 100); };
    EXPECT_EQ(inside(1), kWhite);  // empty
    EXPECT_EQ(inside(4), kWhite);  // 64
    EXPECT_EQ(border(4), kBlack);
    EXPECT_EQ(inside(6), kBlack);  // 128, inverted
    EXPECT_EQ(border(6), kWhite);
    EXPECT_EQ(inside(10), kBlack);  // 1024
    // The board's 3-pixel frame lies just outside the tiles.
    EXPECT_EQ(box("BoardFrame"), QRectF(71, 332, 1122, 1122));
    EXPECT_EQ(px(72, 600), kBlack);
    EXPECT_EQ(px(70, 600), kWhite);
    // 88 px up to three digits, 56 from four on; none on an empty cell.
    std::vector<std::pair<std::string, int>> labels;
    for (auto* t : all("TileLabel")) labels.push_back({t->property("text").toString().toStdString(), 88});
    for (auto* t : all("TileLongLabel")) labels.push_back({t->property("text").toString().toStdString(), 56});
    std::multiset<std::string> texts;
    for (auto& [text, size] : labels) texts.insert(text);
    EXPECT_EQ(texts, (std::multiset<std::string>{"2", "2", "64", "128", "512", "1024", "2048"}));
    for (auto* t : all("TileLabel"))
        EXPECT_EQ(t->property("font").value<QFont>().pixelSize(), 88) << t->property("text").toString().toStdString();
    for (auto* t : all("TileLongLabel")) EXPECT_EQ(t->property("font").value<QFont>().pixelSize(), 56);
    // Dark mode turns every tile over.
    view_.dark_mode = true;
    publish();
    render();
    EXPECT_EQ(inside(4), kBlack);
    EXPECT_EQ(border(4), kWhite);
    EXPECT_EQ(inside(6), kWhite);
    EXPECT_EQ(px(2, 2), kBlack);
    EXPECT_EQ(px(72, 600), kWhite);
}

TEST_F(TilesWindowTest, TheHeaderAndTheCapReportTheirTaps) {
    open(1264, 1680);
    tap(640, 115);  // past the label, inside the back area
    tap(660, 60);   // between the two areas
    tap(1000, 60);  // "Light"
    tap(600, 900);  // the board takes no taps
    tap(30, 1600);  // "New game"
    EXPECT_EQ(calls(), (Calls{"back", "light", "cap 0"}));
    EXPECT_EQ(box("HeaderActionLabel"), QRectF(814, 29, 386, 84));
    // The pressed cap is drawn turned over.
    publish(0);
    render();
    EXPECT_EQ(px(20, 1600), kBlack);
    publish();
    render();
    EXPECT_EQ(px(20, 1600), kWhite);
    // No front light: no "Light", no sheet even when asked.
    view_.has_frontlight = false;
    view_.light_open = true;
    publish();
    tap(1000, 60);
    EXPECT_EQ(calls(), Calls{});
    EXPECT_EQ(item("HeaderActionLabel")->property("text").toString(), QString());
    EXPECT_EQ(item("LightSheet"), nullptr);
}

TEST_F(TilesWindowTest, TheLightSheetHangsUnderLightAndReportsLevels) {
    open(1264, 1680);
    view_.light_brightness = 0.42f;
    view_.light_warmth = 0.95f;
    view_.light_has_warmth = true;
    view_.light_open = true;
    publish();
    ASSERT_NE(item("LightSheet"), nullptr);
    EXPECT_EQ(box("LightCard"), QRectF(320, 120, 880, 440));
    EXPECT_EQ(box("LightPointerFill"), QRectF(1127, 108, 46, 16));
    EXPECT_EQ(item("LightPercent")->property("text").toString(), QStringLiteral("42%"));
    auto* slider = item("BrightnessSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_NEAR(slider->property("thumb_x").toDouble(), 113 + 574 * 0.42 - 26, 1e-3);
    // A tap on the card does nothing; a lift at 70 % of the track reports
    // both levels; the warmth's ends step ten points.
    tap(1180, 150);
    const double left = 320 + 40 + 113, y = 120 + 116 + 54;
    host().touch(TouchPhase::Down, {left + 100, y});
    host().process();
    host().touch(TouchPhase::Move, {left + 574 * 0.7, y});
    host().process();
    host().touch(TouchPhase::Up, {left + 574 * 0.7, y});
    host().process();
    EXPECT_EQ(calls(), (Calls{"changed 0.700 0.950"}));
    // The app writes a chosen level back, as it does on light_changed.
    view_.light_brightness = 0.7f;
    publish();
    tap(320 + 40 + 800 - 50, 120 + 320 + 54);
    EXPECT_EQ(calls(), (Calls{"changed 0.700 1.000"}));
    view_.light_warmth = 1.0f;
    publish();
    tap(320 + 40 + 800 - 50, 120 + 320 + 54);
    view_.light_warmth = 0.95f;
    publish();
    tap(320 + 40 + 50, 120 + 320 + 54);
    EXPECT_EQ(calls(), (Calls{"changed 0.700 1.000", "changed 0.700 0.850"}));
    EXPECT_EQ(item("LightPercent")->property("text").toString(), QStringLiteral("70%"));
    // Anywhere else, "Light" included, closes it once.
    tap(1150, 60);
    EXPECT_EQ(calls(), Calls{"dismissed"});
    // A wider window moves the card, not its size.
    open(1680, 1264);
    view_.light_open = true;
    publish();
    EXPECT_EQ(box("LightCard"), QRectF(736, 120, 880, 440));
}

}  // namespace
}  // namespace velmar_2048
