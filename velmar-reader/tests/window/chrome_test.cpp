// The page chrome in the reader window: the header and footer bands, the
// chrome frame with the back control, the toolbar, the bottom bar and the
// page slider. Geometry is read from the rendered frame at the panel sizes
// the reader runs on (portrait and landscape); touches go through the host's
// pointer events, and the callbacks are the window's own.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "window/appearance.h"
#include "window/reader_window.h"

namespace velmar_reader::readerui::testing {
namespace {

using velmar_ui::toolkit::TouchPhase;
using Calls = std::vector<std::string>;

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kBlack = 0x0000;
// The page picture the chrome is laid over: mid grey, so paper shows.
constexpr QRgb kPageGrey = 0xFF808080;

struct Size {
    int w;
    int h;
};
const std::vector<Size> kSizes = {{1264, 1680}, {1404, 1872}, {1680, 1264}};

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A reader window of a given size, every callback of the chrome logged.
class Chrome : public ::testing::Test {
protected:
    void TearDown() override { close(); }

    void open(Size size, bool bars) {
        close();
        w_ = size.w;
        h_ = size.h;
        frame_.assign(static_cast<std::size_t>(w_) * h_, 0);
        ASSERT_TRUE(host().attach_frame({frame_.data(), w_, h_, w_}));
        auto made = ReaderWindow::create();
        ASSERT_TRUE(made) << made.error().text();
        window_.emplace(std::move(*made));
        {
            auto batch = win().batch();
            win().set_surface_width(static_cast<float>(w_));
            win().set_surface_height(static_cast<float>(h_));
            QImage page(w_, h_, QImage::Format_RGB32);
            page.fill(kPageGrey);
            win().set_page_image(page);
            win().set_bars_shown(bars);
            // No sheet is open, so the reader publishes no sheet paging bar.
            win().set_show_scroll_bar(false);
        }
        log_all();
    }
    void close() {
        if (!window_) return;
        window_->appearance()->set_dark_mode(false);
        window_.reset();
        host().detach_frame();
    }

    void log_all() {
        auto& w = win();
        w.on_page_touched([this](bool down, float, float) { calls_.push_back(down ? "page down" : "page up"); });
        w.on_page_tapped([this](float, float, float, float) { calls_.push_back("page tapped"); });
        w.on_bookmark_toggled([this] { calls_.push_back("bookmark"); });
        w.on_back_pressed([this] { calls_.push_back("back"); });
        w.on_icon_pressed([this](QString key) { calls_.push_back("pressed " + key.toStdString()); });
        w.on_icon_touched([this](QString key, bool down) {
            calls_.push_back("touched " + key.toStdString() + (down ? " true" : " false"));
        });
        w.on_back_to_page_pressed([this] { calls_.push_back("back to page"); });
        w.on_list_pressed([this] { calls_.push_back("list"); });
        w.on_annotations_pressed([this] { calls_.push_back("annotations"); });
        w.on_search_pressed([this] { calls_.push_back("search"); });
        w.on_slider_dragged([this](float x) { calls_.push_back("dragged " + num(x)); });
        w.on_slider_released([this](float x) { calls_.push_back("released " + num(x)); });
        w.on_slider_end([this](bool down, int dir) {
            calls_.push_back(std::string("end ") + (down ? "true " : "false ") + std::to_string(dir));
        });
    }
    Calls calls() {
        Calls out;
        out.swap(calls_);
        return out;
    }

    velmar_ui::toolkit::Host& host() { return velmar_ui::toolkit::harness::host(); }
    ReaderWindow& win() { return *window_; }
    QQuickItem* item(const char* name) {
        host().process();
        return window_->root()->findChild<QQuickItem*>(QString::fromUtf8(name));
    }

    void render() {
        host().process();
        auto damage = host().render();
        ASSERT_TRUE(damage) << damage.error().text();
    }
    std::uint16_t px(int x, int y) const { return frame_[static_cast<std::size_t>(y) * w_ + x]; }
    bool dark(int x, int y) const { return (px(x, y) >> 11) < 8; }  // red channel below a quarter
    bool white(int x, int y) const { return px(x, y) == kWhite; }
    // First and last dark column of row y within [x0, x1), or nothing.
    std::optional<std::pair<int, int>> dark_columns(int y, int x0, int x1) const {
        std::optional<std::pair<int, int>> out;
        for (int x = x0; x < x1; ++x) {
            if (!dark(x, y)) continue;
            if (!out) out = std::pair{x, x};
            out->second = x;
        }
        return out;
    }
    // First and last row of [y0, y1) with a dark pixel in [x0, x1), or nothing.
    std::optional<std::pair<int, int>> dark_rows(int x0, int x1, int y0, int y1) const {
        std::optional<std::pair<int, int>> out;
        for (int y = y0; y < y1; ++y) {
            if (!dark_columns(y, x0, x1)) continue;
            if (!out) out = std::pair{y, y};
            out->second = y;
        }
        return out;
    }

    void press(double x, double y) { host().touch(TouchPhase::Down, {x, y}), host().process(); }
    void move(double x, double y) { host().touch(TouchPhase::Move, {x, y}), host().process(); }
    void release(double x, double y) { host().touch(TouchPhase::Up, {x, y}), host().process(); }
    void tap(double x, double y) {
        press(x, y);
        release(x, y);
    }
    // The toolkit withdraws the press (as when another item takes the
    // pointer over); the finger is then lifted.
    void cancel_and_lift(double x, double y) {
        QQuickItem* grabber = host().window()->mouseGrabberItem();
        ASSERT_NE(grabber, nullptr);
        grabber->ungrabMouse();
        host().process();
        release(x, y);
    }

    int w_ = 0;
    int h_ = 0;
    std::vector<std::uint16_t> frame_;
    std::optional<ReaderWindow> window_;
    Calls calls_;
};

// ---- header and footer bands --------------------------------------------

TEST_F(Chrome, BandsStandAtTheirPlacesAtEverySize) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        open(s, false);
        {
            auto batch = win().batch();
            win().set_header_text(QStringLiteral("Chapter Three"));
            win().set_footer_text(QStringLiteral("217"));
            win().set_progress_fill(300);
        }
        render();
        const int h = s.h;
        // Track: one ink row at H - 17 past the fill; the fill H - 19 to
        // H - 15 exclusive, 300 wide.
        EXPECT_TRUE(dark(s.w - 5, h - 17));
        EXPECT_FALSE(dark(s.w - 5, h - 18));
        EXPECT_FALSE(dark(s.w - 5, h - 16));
        for (int y = h - 19; y < h - 14; ++y) EXPECT_TRUE(dark(299, y)) << y;
        EXPECT_FALSE(dark(299, h - 20));
        EXPECT_FALSE(dark(299, h - 14));
        EXPECT_FALSE(dark(301, h - 19));
        EXPECT_EQ(dark_columns(h - 17, 0, s.w), (std::pair{0, s.w - 1}));

        // Header: centred on the window, its ink starting below 37.7.
        const auto head = dark_rows(0, s.w, 0, 120);
        ASSERT_TRUE(head);
        EXPECT_GE(head->first, 38);
        EXPECT_LE(head->first, 60);
        const auto head_cols = dark_columns(head->first + 10, 0, s.w);
        ASSERT_TRUE(head_cols);
        EXPECT_NEAR((head_cols->first + head_cols->second) / 2.0, s.w / 2.0, 3);
        // Footer: its box starts at H - 80.3.
        const auto foot = dark_rows(0, s.w, h - 120, h - 30);
        ASSERT_TRUE(foot);
        EXPECT_GE(foot->first, static_cast<int>(std::ceil(h - 80.3)));
        EXPECT_LE(foot->second, h - 30);

        const QRectF corner = item("BookmarkCorner")->mapRectToScene(item("BookmarkCorner")->boundingRect());
        EXPECT_EQ(corner, QRectF(s.w - 160, 0, 160, 160));
    }
}

TEST_F(Chrome, BandsComeAndGoWithTheirConditions) {
    open(kSizes[0], false);
    EXPECT_EQ(item("HeaderText"), nullptr);
    EXPECT_EQ(item("FooterText"), nullptr);
    win().set_show_progress(false);
    win().set_progress_fill(500);
    render();
    EXPECT_EQ(item("ProgressTrack"), nullptr);
    EXPECT_EQ(item("ProgressFill"), nullptr);
    for (int y = kSizes[0].h - 30; y < kSizes[0].h; ++y) EXPECT_FALSE(dark(100, y)) << y;

    // A line wider than the window is cut, not wrapped: one line of ink.
    win().set_header_text(QString(200, QLatin1Char('W')));
    render();
    const auto rows = dark_rows(0, w_, 0, 200);
    ASSERT_TRUE(rows);
    EXPECT_LT(rows->second - rows->first, 45);
    EXPECT_NE(item("BookmarkCorner"), nullptr);

    win().set_bars_shown(true);
    for (const char* name : {"BookmarkCorner", "HeaderText", "FooterText", "ProgressTrack", "ProgressFill"}) {
        EXPECT_EQ(item(name), nullptr) << name;
    }
}

TEST_F(Chrome, TheBookmarkCornerTakesItsTapsBeforeThePage) {
    open(kSizes[0], false);
    win().set_header_text(QString(200, QLatin1Char('W')));  // over the corner: takes nothing
    tap(w_ - 1, 1);
    EXPECT_EQ(calls(), (Calls{"bookmark"}));
    tap(w_ - 161, 1);
    EXPECT_EQ(calls(), (Calls{"page down", "page tapped", "page up"}));
    tap(w_ - 80, 159);
    EXPECT_EQ(calls(), (Calls{"bookmark"}));
    // A cancelled press in the corner is no tap.
    press(w_ - 80, 80);
    cancel_and_lift(w_ - 80, 80);
    EXPECT_EQ(calls(), Calls{});
}

// ---- chrome frame, back control ---------------------------------------

TEST_F(Chrome, TheFrameCoversThePageAtTopAndBottom) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        open(s, true);
        win().set_clock_text(QStringLiteral("10:42"));
        render();
        const int x = s.w / 2 - 200;  // clear of the rule, the clock and the buttons
        EXPECT_TRUE(white(x, 0));
        EXPECT_TRUE(white(x, 157));
        EXPECT_TRUE(dark(x, 158));          // the top rule, the panel's last row
        EXPECT_EQ(px(x, 159), px(x, 200));  // the page, right under the rule
        EXPECT_FALSE(white(x, 200));
        EXPECT_FALSE(white(x, s.h - 337));
        EXPECT_TRUE(dark(x, s.h - 336));  // the bottom rule, the panel's first row
        EXPECT_TRUE(white(x, s.h - 335));
        EXPECT_TRUE(white(x, s.h - 1));
        EXPECT_EQ(dark_columns(158, 0, s.w), (std::pair{0, s.w - 1}));

        // The status rule starts 11 left of the centre line.
        const double rx = std::nearbyint(s.w * 0.5 - 11);
        EXPECT_EQ(dark_columns(34, static_cast<int>(rx) - 40, static_cast<int>(rx) + 90),
                  (std::pair{static_cast<int>(rx), static_cast<int>(rx) + 49}));
        // The clock starts at 50.
        const auto clock = dark_columns(30, 0, 400);
        ASSERT_TRUE(clock);
        EXPECT_GE(clock->first, 50);
        EXPECT_LE(clock->first, 62);  // a glyph's side bearing
        // The battery's outline inside its slot at W - 100.
        const auto battery = dark_columns(34, s.w - 110, s.w);
        ASSERT_TRUE(battery);
        EXPECT_NEAR(battery->first, s.w - 100 + 7.4, 1.5);
        const QRectF slot = item("BatteryGauge")->mapRectToScene(item("BatteryGauge")->boundingRect());
        EXPECT_EQ(slot.x(), s.w - 100);
        EXPECT_NEAR(slot.y(), -2.0916667, 1e-6);
        EXPECT_EQ(slot.size(), QSizeF(70, 70));
        // The back arrow's shaft at (24.5, 15.5) + 12/24 of 57, the label
        // from 105.
        const auto arrow = dark_columns(64 + 44, 0, 100);
        ASSERT_TRUE(arrow);
        EXPECT_NEAR(arrow->first, 24.5 + 0.95 + 3 * (55.1 / 24) - 0.95, 1.5);
        const auto label = dark_columns(64 + 45, 100, 440);
        ASSERT_TRUE(label);
        EXPECT_GE(label->first, 105);
        EXPECT_LE(label->second, 432);
    }
}

TEST_F(Chrome, TheBackControlTakesATapAnywhereInItsBox) {
    open(kSizes[0], true);
    EXPECT_EQ(item("BackLabel")->property("text").toString(), QStringLiteral("Back to My Books"));
    win().set_from_books(false);
    EXPECT_EQ(item("BackLabel")->property("text").toString(), QStringLiteral("Back to Home"));
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 64}, {50, 100}, {200, 100}, {439, 151}}) {
        tap(x, y);
        EXPECT_EQ(calls(), (Calls{"back"})) << x << "," << y;
    }
    tap(441, 100);
    EXPECT_EQ(calls(), (Calls{"page down", "page tapped", "page up"}));
    EXPECT_EQ(item("ClockText"), nullptr);
}

// ---- battery gauge in its slot ----------------------------------------

TEST_F(Chrome, TheSlotsGaugeFollowsTheBatteryProperties) {
    open(kSizes[0], true);
    QQuickItem* gauge = item("BatteryGauge");
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->property("percent").toInt(), -1);
    win().set_battery_level(37);
    win().set_battery_text(QStringLiteral("Charging"));
    host().process();
    EXPECT_EQ(gauge->property("percent").toInt(), 37);
    EXPECT_TRUE(gauge->property("on_charger").toBool());
    EXPECT_NEAR(gauge->property("level").toDouble(), 0.37, 1e-6);
}

// ---- top toolbar -------------------------------------------------------

struct ButtonPlace {
    const char* key;
    int c;
};
const std::vector<ButtonPlace> kButtons = {{"rotate", 423}, {"light", 332}, {"aa", 247}, {"gear", 160}, {"more", 65}};

TEST_F(Chrome, ToolbarButtonsStandAtTheirPlacesAndShowTheOpenPanel) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        open(s, true);
        for (const char* name : {"RotateButton", "LightButton", "AaButton", "GearButton", "MoreButton"}) {
            ASSERT_NE(item(name), nullptr) << name;
        }
        // Frames at W - c - 45, 64, 90 x 88.
        const char* names[] = {"RotateButton", "LightButton", "AaButton", "GearButton", "MoreButton"};
        for (std::size_t i = 0; i < kButtons.size(); ++i) {
            QQuickItem* b = item(names[i]);
            EXPECT_EQ(b->mapRectToScene(b->boundingRect()), QRectF(s.w - kButtons[i].c - 45, 64, 90, 88)) << names[i];
        }
        // A selected button: an ink disc of diameter 80 centred at
        // (W - c, 108), its glyph in paper.
        for (const auto& [panel, c] :
             std::vector<std::pair<const char*, int>>{{"rotate", 423}, {"light", 332}, {"facelist", 247}}) {
            win().set_open_panel(QString::fromUtf8(panel));
            render();
            const int cx = s.w - c;
            const auto mid = dark_columns(108, cx - 60, cx + 60);
            ASSERT_TRUE(mid) << panel;
            EXPECT_NEAR(mid->first, cx - 40, 1.5) << panel;
            EXPECT_NEAR(mid->second, cx + 39, 1.5) << panel;
            const auto column = dark_rows(cx - 1, cx + 1, 60, 155);  // above the top rule
            ASSERT_TRUE(column) << panel;
            EXPECT_NEAR(column->first, 68, 1.5) << panel;
            EXPECT_NEAR(column->second, 147, 1.5) << panel;
            // Paper inside the disc: the glyph.
            int paper = 0;
            for (int y = 80; y < 136; ++y) {
                for (int x = cx - 28; x < cx + 28; ++x) paper += white(x, y) ? 1 : 0;
            }
            EXPECT_GT(paper, 40) << panel;
        }
        // Gear and more are never selected; nothing is drawn outside the
        // glyph of an unselected button.
        for (const char* panel : {"gear", "more", ""}) {
            win().set_open_panel(QString::fromUtf8(panel));
            render();
            for (const auto& b : kButtons) {
                EXPECT_FALSE(dark(s.w - b.c - 38, 108)) << panel << " " << b.key;
            }
        }
    }
}

TEST_F(Chrome, ToolbarTouchesAreTouchedPressedTouched) {
    open(kSizes[0], true);
    for (const auto& b : kButtons) {
        const double cx = w_ - b.c;
        const std::string k = b.key;
        tap(cx, 108);
        EXPECT_EQ(calls(), (Calls{"touched " + k + " true", "pressed " + k, "touched " + k + " false"}));
        // Lifted outside the frame: no tap, but the release is reported.
        press(cx, 108);
        move(cx, 400);
        release(cx, 400);
        EXPECT_EQ(calls(), (Calls{"touched " + k + " true", "touched " + k + " false"}));
        // A cancelled press: no second touched.
        press(cx, 108);
        cancel_and_lift(cx, 108);
        EXPECT_EQ(calls(), (Calls{"touched " + k + " true"}));
    }
    // Where frames overlap the later button takes the touch: light 887-977
    // under aa 972-1062, aa under gear 1059-1149.
    tap(974, 100);
    EXPECT_EQ(calls(), (Calls{"touched aa true", "pressed aa", "touched aa false"}));
    tap(1060, 100);
    EXPECT_EQ(calls(), (Calls{"touched gear true", "pressed gear", "touched gear false"}));
    tap(976, 100);
    EXPECT_EQ(calls(), (Calls{"touched aa true", "pressed aa", "touched aa false"}));
    tap(971, 100);
    EXPECT_EQ(calls(), (Calls{"touched light true", "pressed light", "touched light false"}));

    // Without a front light its place stays empty; the others stay put.
    win().set_has_frontlight(false);
    EXPECT_EQ(item("LightButton"), nullptr);
    tap(w_ - 332, 108);
    EXPECT_EQ(calls(), (Calls{"page down", "page tapped", "page up"}));
    EXPECT_EQ(item("AaButton")->x(), 972);
}

// ---- bottom bar -------------------------------------------------------

TEST_F(Chrome, BottomBarPiecesStandAtTheirPlaces) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        open(s, true);
        {
            auto batch = win().batch();
            win().set_progress_text(QStringLiteral("Page 12 of 300"));
            win().set_chapter_text(QStringLiteral("Chapter"));
            win().set_back_to_page_text(QStringLiteral("Back to page 3"));
        }
        render();
        const int h = s.h;
        const auto box = [&](const char* name) {
            QQuickItem* i = item(name);
            return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
        };
        EXPECT_EQ(box("BackToPageButton"), QRectF(73, h - 294, 340, 70));
        EXPECT_EQ(box("ChapterButton"), QRectF(0, h - 100, 460, 47));
        EXPECT_EQ(box("AnnotationsButton"), QRectF(s.w - 215, h - 121, 90, 90));
        EXPECT_EQ(box("SearchButton"), QRectF(s.w - 135, h - 121, 90, 90));
        EXPECT_EQ(box("PageSlider"), QRectF(0, h - 202, s.w, 68));

        // The progress line is centred, the back-to-page label at the left
        // of the same rows.
        const auto progress = dark_rows(500, s.w - 500, h - 300, h - 220);
        ASSERT_TRUE(progress);
        EXPECT_GE(progress->first, static_cast<int>(std::ceil(h - 280.3)));
        const auto progress_cols = dark_columns(progress->first + 10, 430, s.w);
        ASSERT_TRUE(progress_cols);
        EXPECT_NEAR((progress_cols->first + progress_cols->second) / 2.0, s.w / 2.0, 3);
        const auto label = dark_columns(h - 294 + 40, 0, 420);
        ASSERT_TRUE(label);
        EXPECT_GE(label->first, 73);
        EXPECT_LE(label->first, 80);

        // The chapter row's icon: IcList at (70.7, 0.1) of size 44, its first
        // bullet from 1.8/24 of it.
        const auto bullet = dark_columns(h - 100 + static_cast<int>(0.1 + 7.3 * 44 / 24), 0, 140);
        ASSERT_TRUE(bullet);
        EXPECT_NEAR(bullet->first, 70.7 + 1.8 * 44 / 24, 1.5);
        EXPECT_NEAR(bullet->second, 70.7 + 22.2 * 44 / 24, 1.5);
        // The icon buttons: ink around the frames' centres, nothing in the
        // frames' corners.
        for (const int c : {170, 90}) {
            const auto ink = dark_rows(s.w - c - 45, s.w - c + 45, h - 121, h - 31);
            ASSERT_TRUE(ink) << c;
            EXPECT_NEAR((ink->first + ink->second) / 2.0, h - 76, 4) << c;
            EXPECT_FALSE(dark(s.w - c - 44, h - 120)) << c;
        }
    }
}

TEST_F(Chrome, BottomBarTapsRaiseTheirCallbacks) {
    open(kSizes[0], true);
    win().set_back_to_page_text(QStringLiteral("Back to page 3"));
    const int h = h_;
    tap(73 + 5, h - 294 + 5);
    EXPECT_EQ(calls(), (Calls{"back to page"}));
    tap(20, h - 100 + 20);  // the chapter row, left of its icon, with no title
    EXPECT_EQ(calls(), (Calls{"list"}));
    tap(w_ - 170 - 44, h - 76 + 44);
    EXPECT_EQ(calls(), (Calls{"annotations"}));
    tap(w_ - 170 + 44, h - 76 + 44);  // where the frames overlap the later one, search, takes it
    EXPECT_EQ(calls(), (Calls{"search"}));
    tap(w_ - 90, h - 76);
    EXPECT_EQ(calls(), (Calls{"search"}));
    // No back-to-page label: no button there.
    win().set_back_to_page_text(QString());
    EXPECT_EQ(item("BackToPageButton"), nullptr);
    tap(73 + 5, h - 294 + 5);
    EXPECT_EQ(calls(), (Calls{"page down", "page tapped", "page up"}));
    // With the chrome closed none of them exists.
    win().set_bars_shown(false);
    tap(w_ - 90, h - 76);
    tap(20, h - 80);
    EXPECT_EQ(calls(), (Calls{"page down", "page tapped", "page up", "page down", "page tapped", "page up"}));
}

// ---- page slider -------------------------------------------------------

TEST_F(Chrome, TheSliderDrawsTrackFillDotAndThumb) {
    for (const Size s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        open(s, true);
        {
            auto batch = win().batch();
            win().set_slider_fill(400);
            win().set_thumb_x(700);
            win().set_page_back_x(300);
        }
        render();
        const int top = s.h - 202;
        const int mid = top + 34;
        // The track from 130 to W - 130 on the middle row; the fill 5 high
        // from 130, 400 wide.
        EXPECT_FALSE(dark(129, mid));
        EXPECT_TRUE(dark(130, mid));
        EXPECT_TRUE(dark(s.w - 131, mid));
        EXPECT_FALSE(dark(s.w - 130, mid));
        EXPECT_FALSE(dark(s.w - 131, mid + 1));
        for (int y = top + 32; y < top + 37; ++y) EXPECT_TRUE(dark(529, y)) << y;
        EXPECT_FALSE(dark(529, top + 31));
        EXPECT_FALSE(dark(529, top + 37));
        EXPECT_FALSE(dark(531, top + 32));
        // No dot while show_page_back is false.
        EXPECT_FALSE(dark(300, top + 29));
        // The thumb's rings: outer 48 and inner 30 across, centred on 700,
        // paper between them hiding the fill and the track.
        const auto ring = dark_columns(mid - 6, 650, 750);
        ASSERT_TRUE(ring);
        EXPECT_NEAR(ring->first, 676, 1.5);
        EXPECT_NEAR(ring->second, 723, 1.5);
        EXPECT_TRUE(white(680, mid));
        EXPECT_TRUE(white(700, mid));
        const auto outer = dark_rows(699, 701, top, top + 68);
        ASSERT_TRUE(outer);
        EXPECT_NEAR(outer->first, top + 10, 1);
        EXPECT_NEAR(outer->second, top + 57, 1);
        // End icons at 73 and W - 95, 22 x 28 from y 20.
        const auto start = dark_rows(60, 110, top, top + 68);
        ASSERT_TRUE(start);
        // The bar's ends, 0.5 and 27.5 units, scaled 20/22 from 1.27.
        EXPECT_NEAR(start->first, top + 20 + 1.27 + 0.5 * 20 / 22, 1);
        EXPECT_NEAR(start->second, top + 20 + 1.27 + 27.5 * 20 / 22 - 1, 1);
        const auto start_cols = dark_columns(top + 34, 60, 110);
        ASSERT_TRUE(start_cols);
        EXPECT_NEAR(start_cols->first, 73, 1.5);
        const auto end_cols = dark_columns(top + 22, s.w - 110, s.w - 60);
        ASSERT_TRUE(end_cols);
        EXPECT_NEAR(end_cols->second, s.w - 95 + 21, 1.5);

        // The back-to-page dot: 12 across, centred on page_back_x.
        win().set_show_page_back(true);
        render();
        const auto dot = dark_columns(top + 29, 250, 350);
        ASSERT_TRUE(dot);
        EXPECT_NEAR((dot->first + dot->second) / 2.0, 299.5, 1);
        const auto dot_rows = dark_rows(290, 310, top, top + 32);
        ASSERT_TRUE(dot_rows);
        EXPECT_NEAR(dot_rows->first, top + 28, 1);
        // A fill of 0 leaves the track line alone.
        win().set_slider_fill(0);
        render();
        EXPECT_TRUE(dark(200, mid));
        EXPECT_FALSE(dark(200, mid - 1));
        EXPECT_FALSE(dark(200, mid + 1));
    }
}

TEST_F(Chrome, SliderTouchTable) {
    open(kSizes[0], true);
    const double y = 1680 - 202 + 34;
    struct Case {
        const char* what;
        std::vector<std::pair<char, double>> steps;  // 'd'own, 'm'ove, 'u'p, 'c'ancel then up, at x
        Calls expected;
    };
    const std::vector<Case> cases = {
        {"press and lift without moving", {{'d', 500}, {'u', 500}}, {"released 500"}},
        {"a drag",
         {{'d', 500}, {'m', 520.5}, {'m', 600}, {'u', 610}},
         {"dragged 520.5", "dragged 600", "released 610"}},
        {"over the end zones the drag goes on",
         {{'d', 500}, {'m', 100}, {'m', 5}, {'m', 1200}, {'u', 1250}},
         {"dragged 100", "dragged 5", "dragged 1200", "released 1250"}},
        {"a cancelled drag", {{'d', 500}, {'m', 520}, {'c', 520}}, {"dragged 520"}},
        {"the start zone", {{'d', 60}, {'m', 400}, {'u', 400}}, {"end true -1", "end false -1"}},
        {"the far zone", {{'d', 1200}, {'u', 1200}}, {"end true 1", "end false 1"}},
        {"the far zone starts at 1134", {{'d', 1134}, {'u', 1134}}, {"end true 1", "end false 1"}},
        {"the drag area ends at 1134", {{'d', 1133.5}, {'u', 1133.5}}, {"released 1133.5"}},
        {"the start zone ends at 130", {{'d', 129.5}, {'u', 129.5}}, {"end true -1", "end false -1"}},
        {"a cancelled end press", {{'d', 60}, {'c', 60}}, {"end true -1", "end false -1"}},
    };
    for (const auto& c : cases) {
        for (const auto& [kind, x] : c.steps) {
            switch (kind) {
                case 'd':
                    press(x, y);
                    break;
                case 'm':
                    move(x, y);
                    break;
                case 'u':
                    release(x, y);
                    break;
                case 'c':
                    cancel_and_lift(x, y);
                    break;
            }
        }
        EXPECT_EQ(calls(), c.expected) << c.what;
    }
    // A move with nothing pressed raises nothing.
    move(500, y);
    EXPECT_EQ(calls(), Calls{});
}

// ---- dark mode ----------------------------------------------------------

TEST_F(Chrome, DarkModeSwapsInkAndPaperAtOnce) {
    open(kSizes[0], true);
    win().set_clock_text(QStringLiteral("10:42"));
    render();
    const int x = 400;
    EXPECT_EQ(px(x, 100), kWhite);   // top panel
    EXPECT_EQ(px(x, 158), kBlack);   // top rule
    EXPECT_EQ(px(640, 34), kBlack);  // status rule
    window_->appearance()->set_dark_mode(true);
    render();
    EXPECT_EQ(px(x, 100), kBlack);
    EXPECT_EQ(px(x, 158), kWhite);
    EXPECT_EQ(px(640, 34), kWhite);
    EXPECT_EQ(px(x, h_ - 336), kWhite);
    EXPECT_EQ(px(x, h_ - 300), kBlack);
    // The slider's track and the thumb's ring: ink is white now.
    EXPECT_EQ(px(1000, h_ - 202 + 34), kWhite);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
