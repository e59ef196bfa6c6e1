// The reader's shared widgets on their own (the paging bar, the pill, the
// battery gauge) and the look-up card's frame in the window: geometry by
// pixels of the rendered frame, touches through the host's pointer events.
#include <optional>
#include <string>
#include <vector>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "window/appearance.h"
#include "window_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

using velmar_ui::toolkit::TouchPhase;
using velmar_ui::toolkit::harness::Scene;

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kBlack = 0x0000;

Appearance* appearance() {
    auto& host = velmar_ui::toolkit::harness::host();
    return host.engine()->singletonInstance<Appearance*>(qmlTypeId("Velmar.Reader", 1, 0, "Appearance"));
}

// Dark mode for one test, put back when it ends.
struct DarkMode {
    DarkMode() { appearance()->set_dark_mode(true); }
    ~DarkMode() { appearance()->set_dark_mode(false); }
};

// The toolkit withdraws the current press.
void cancel_press() {
    QQuickItem* grabber = velmar_ui::toolkit::harness::host().window()->mouseGrabberItem();
    ASSERT_NE(grabber, nullptr);
    grabber->ungrabMouse();
}

std::unique_ptr<Scene> load(const char* qml, int w, int h) {
    auto scene = Scene::from_text(qml, w, h);
    EXPECT_TRUE(scene) << scene.error().text();
    return scene ? std::move(*scene) : nullptr;
}

bool dark(const Scene& s, int x, int y) { return s.grey(x, y) < 64; }

std::optional<std::pair<int, int>> dark_columns(const Scene& s, int y, int x0, int x1) {
    std::optional<std::pair<int, int>> out;
    for (int x = x0; x < x1; ++x) {
        if (!dark(s, x, y)) continue;
        if (!out) out = std::pair{x, x};
        out->second = x;
    }
    return out;
}

// ---- paging bar ---------------------------------------------------------

constexpr const char* kPagingBar = R"(
import QtQuick
import Velmar.Reader
Rectangle {
    color: "white"
    signal requested(int page)
    PagingBar {
        objectName: "bar"
        onPage_requested: (p) => parent.requested(p)
    }
})";

TEST(PagingBar, DefaultsDrawAtTheirPlaces) {
    auto s = load(kPagingBar, 1264, 1680);
    ASSERT_TRUE(s);
    s->render();
    // Track 2 wide at 1193 from 439 to 1418; the one-page thumb over all of
    // it, 13 wide from 1187 with a 2-pixel ring; the fill is transparent.
    EXPECT_TRUE(dark(*s, 1193, 900));
    EXPECT_TRUE(dark(*s, 1194, 900));
    EXPECT_FALSE(dark(*s, 1192 - 2, 900));
    EXPECT_TRUE(dark(*s, 1187, 900));
    EXPECT_TRUE(dark(*s, 1199, 900));
    EXPECT_FALSE(dark(*s, 1186, 900));
    EXPECT_FALSE(dark(*s, 1200, 900));
    EXPECT_EQ(dark_columns(*s, 900, 1100, 1264), (std::pair{1187, 1199}));
    // The thumb's round ends at 439 and 1418.
    EXPECT_TRUE(dark(*s, 1193, 439));
    EXPECT_FALSE(dark(*s, 1193, 437));
    EXPECT_TRUE(dark(*s, 1193, 1417));
    EXPECT_FALSE(dark(*s, 1193, 1419));
    // Chevrons centred on 1193 in their 52-pixel boxes.
    for (const auto& [y0, y1] : std::vector<std::pair<int, int>>{{355, 407}, {1452, 1504}}) {
        int first = -1, last = -1, rows = 0;
        for (int y = y0; y < y1; ++y) {
            if (const auto cols = dark_columns(*s, y, 1150, 1240)) {
                first = first < 0 ? cols->first : std::min(first, cols->first);
                last = std::max(last, cols->second);
                ++rows;
            }
        }
        EXPECT_GT(rows, 10) << y0;
        EXPECT_NEAR((first + last + 1) / 2.0, 1193, 1.5) << y0;
    }
    EXPECT_FALSE(dark(*s, 1193, 340));
    EXPECT_FALSE(dark(*s, 1193, 1520));

    // Five pages on page 2: the thumb is a fifth of the track.
    s->set("bar", "pages", 5);
    s->set("bar", "page", 2);
    s->render();
    EXPECT_NEAR(s->geometry("PagingBarThumb").y(), 439 + 979 * 2 / 5.0, 1e-3);
    EXPECT_NEAR(s->geometry("PagingBarThumb").height(), 979 / 5.0, 1e-3);
    EXPECT_TRUE(dark(*s, 1187, 439 + 979 / 2));
    EXPECT_FALSE(dark(*s, 1187, 439 + 979 / 5 - 5));

    DarkMode dark_mode;
    s->render();
    EXPECT_EQ(s->pixel(1193, 500), kWhite);  // the track in ink, now white
}

struct BarCase {
    const char* what;
    int pages;
    int page;
    bool arrows;
    // 'd'own, 'm'ove, 'u'p, 'c'ancel (then up), 't'ap; y in the window, x 1193
    std::vector<std::pair<char, double>> steps;
    std::vector<int> requested;
};

TEST(PagingBar, TouchTable) {
    const double top = 439;       // the track's top
    const double th = 979 / 5.0;  // the thumb's height with five pages
    const std::vector<BarCase> cases = {
        {"a tap on the thumb", 5, 0, true, {{'t', top + 100}}, {}},
        {"a tap below the thumb jumps there", 5, 0, true, {{'t', top + 500}}, {2}},
        {"a tap on the thumb's bottom edge is on the thumb", 5, 0, true, {{'t', top + th}}, {}},
        {"a tap on the thumb's top edge is on the thumb", 5, 2, true, {{'t', top + 2 * th}}, {}},
        {"a tap on the last page's part", 5, 0, true, {{'t', top + 800}}, {4}},
        {"1.5 thumb heights down is two pages",
         5,
         0,
         true,
         {{'d', top + 100}, {'m', top + 100 + 1.5 * th}, {'u', top + 100 + 1.5 * th}},
         {2}},
        {"over half a thumb up is one page",
         5,
         2,
         true,
         {{'d', top + 450}, {'m', top + 450 - 0.55 * th}, {'u', top + 450 - 0.55 * th}},
         {1}},
        {"under half a thumb is none",
         5,
         2,
         true,
         {{'d', top + 450}, {'m', top + 450 - 0.45 * th}, {'u', top + 450 - 0.45 * th}},
         {}},
        {"a drag back to its start",
         5,
         1,
         true,
         {{'d', top + 250}, {'m', top + 500}, {'m', top + 250}, {'u', top + 250}},
         {}},
        {"beyond the end stops at the last page", 5, 1, true, {{'d', top + 250}, {'m', 1670}, {'u', 1670}}, {4}},
        {"beyond the start stops at the first page", 5, 3, true, {{'d', top + 650}, {'m', 5}, {'u', 5}}, {0}},
        {"a cancelled drag", 5, 0, true, {{'d', top + 500}, {'m', top + 700}, {'c', top + 700}}, {}},
        {"one page", 1, 0, true, {{'d', top + 500}, {'m', top + 900}, {'u', top + 900}, {'t', 371}, {'t', 1472}}, {}},
        {"no pages", 0, 0, true, {{'d', top + 100}, {'m', top + 900}, {'u', top + 900}}, {}},
        {"previous", 5, 2, true, {{'t', 371}}, {1}},
        {"previous on the first page", 5, 0, true, {{'t', 371}}, {}},
        {"next", 5, 2, true, {{'t', 1472}}, {3}},
        {"next on the last page", 5, 4, true, {{'t', 1472}}, {}},
        {"the next area takes the drag area's last pixels", 5, 0, true, {{'t', 1410}}, {1}},
        {"without arrows the drag area has them", 5, 0, false, {{'t', 1410}}, {4}},
        {"without arrows nothing above the track", 5, 2, false, {{'t', 371}}, {}},
    };
    for (const auto& c : cases) {
        auto s = load(kPagingBar, 1264, 1680);
        ASSERT_TRUE(s);
        s->set("bar", "pages", c.pages);
        s->set("bar", "page", c.page);
        s->set("bar", "arrows", c.arrows);
        s->watch("requested");
        for (const auto& [kind, y] : c.steps) {
            switch (kind) {
                case 'd':
                    s->press(1193, y);
                    break;
                case 'm':
                    s->move(1193, y);
                    break;
                case 'u':
                    s->release(1193, y);
                    break;
                case 't':
                    s->tap(1193, y);
                    break;
                case 'c':
                    cancel_press();
                    s->process();
                    s->release(1193, y);
                    break;
            }
        }
        std::vector<int> got;
        for (const auto& call : s->log().calls()) got.push_back(call.args.value(0).toInt());
        EXPECT_EQ(got, c.requested) << c.what;
        EXPECT_FALSE(s->get("bar", "dragging").toBool()) << c.what;
        s->process();
        EXPECT_EQ(s->item("PagingBarUp") != nullptr, c.arrows) << c.what;
        EXPECT_EQ(s->item("PagingBarNext") != nullptr, c.arrows) << c.what;
    }
}

TEST(PagingBar, TheThumbFollowsADragAndSpringsBack) {
    auto s = load(kPagingBar, 1264, 1680);
    ASSERT_TRUE(s);
    s->set("bar", "pages", 5);
    s->press(1193, 439 + 100);
    s->move(1193, 439 + 100 + 1.5 * 979 / 5.0);
    EXPECT_EQ(s->get("bar", "shown_page").toInt(), 2);
    s->render();
    EXPECT_TRUE(dark(*s, 1187, 439 + 979 * 2 / 5 + 100));
    EXPECT_FALSE(dark(*s, 1187, 439 + 100));
    s->release(1193, 439 + 100 + 1.5 * 979 / 5.0);
    // The owner did not take the page up: the thumb shows page 0 again.
    EXPECT_EQ(s->get("bar", "shown_page").toInt(), 0);
}

// ---- toggle switch (the toolkit's) ----------------------------------------------------------------

TEST(ToggleSwitch, ATapFlipsItAndAnOutsideChangeDoesNotRaise) {
    auto s = load(R"(
        import QtQuick
        import Velmar.Reader
        Rectangle {
            color: "white"
            signal toggled(bool on)
            ToggleSwitch { objectName: "pill"; x: 10; y: 10; onToggled: parent.toggled(is_on) }
        })",
                  200, 100);
    ASSERT_TRUE(s);
    s->watch("toggled");
    s->render();
    // Off: paper capsule with an ink outline, the ink-ringed knob at the left.
    EXPECT_EQ(s->pixel(10 + 1, 35), kBlack);
    EXPECT_EQ(s->pixel(10 + 70, 35), kWhite);
    EXPECT_EQ(s->pixel(10 + 7, 35), kBlack);   // knob's ring
    EXPECT_EQ(s->pixel(10 + 25, 35), kWhite);  // knob's face
    EXPECT_EQ(s->pixel(10 + 48, 10 + 1), kBlack);

    s->tap(10 + 90, 10 + 45);
    s->render();
    EXPECT_TRUE(s->get("pill", "is_on").toBool());
    // On: ink capsule, plain paper knob at the right.
    EXPECT_EQ(s->pixel(10 + 30, 35), kBlack);
    EXPECT_EQ(s->pixel(10 + 53, 35), kWhite);
    EXPECT_EQ(s->pixel(10 + 71, 35), kWhite);
    EXPECT_EQ(s->pixel(10 + 91, 35), kBlack);

    s->tap(10 + 5, 10 + 25);
    EXPECT_FALSE(s->get("pill", "is_on").toBool());
    ASSERT_EQ(s->log().count("toggled"), 2);
    EXPECT_EQ(s->log().calls()[0].args.value(0).toBool(), true);
    EXPECT_EQ(s->log().calls()[1].args.value(0).toBool(), false);

    s->set("pill", "is_on", true);
    s->render();
    EXPECT_EQ(s->log().count("toggled"), 2);
    EXPECT_EQ(s->pixel(10 + 30, 35), kBlack);
    // A press lifted outside is no tap.
    s->press(50, 35);
    s->release(190, 90);
    EXPECT_EQ(s->log().count("toggled"), 2);

    // Dark mode: on is a paper (black) knob... on an ink (white) capsule.
    DarkMode dark_mode;
    s->render();
    EXPECT_EQ(s->pixel(10 + 30, 35), kWhite);
    EXPECT_EQ(s->pixel(10 + 71, 35), kBlack);
    s->set("pill", "is_on", false);
    s->render();
    EXPECT_EQ(s->pixel(10 + 70, 35), kBlack);
    EXPECT_EQ(s->pixel(10 + 1, 35), kWhite);
    EXPECT_EQ(s->pixel(10 + 7, 35), kWhite);
}

// ---- battery gauge ---------------------------------------------------------

struct GaugeCase {
    const char* what;
    int percent;
    const char* status;
    double bar_width;  // at size 70
    bool bolt;
    bool bolt_on_fill;
    // Pixels that must be ink (true) or paper (false).
    std::vector<std::tuple<int, int, bool>> pixels;
};

TEST(BatteryGauge, Table) {
    // At size 70 the bar spans x 11.375 to 49.875 and y 26.83 to 43.17; the
    // bolt's inside point (11.5, 11.5) of the 24-unit box is (33, 33); the
    // "Not charging" half bar ends at 30.6 with the bolt on both sides of
    // it, (27, 35) over the bar, (36, 35) past it.
    const std::vector<GaugeCase> cases = {
        {"no reading: outline only", -1, "", 0, false, false, {{33, 33, false}, {45, 35, false}, {8, 35, true}}},
        {"37 % discharging",
         37,
         "Discharging",
         70 * 13.2 / 24 * 0.37,
         false,
         false,
         {{13, 35, true}, {24, 35, true}, {27, 35, false}}},
        {"above 100 is full", 150, "", 70 * 13.2 / 24, false, false, {{48, 35, true}, {33, 33, true}}},
        {"below 0 is empty", -20, "", 0, false, false, {{13, 35, false}}},
        {"full shows the bolt in paper over a full bar",
         97,
         "Full",
         70 * 13.2 / 24,
         true,
         true,
         {{33, 33, false}, {45, 35, true}, {13, 35, true}}},
        {"charging from empty: the ink bolt alone",
         0,
         "Charging",
         0,
         true,
         false,
         {{33, 33, true}, {45, 35, false}, {13, 35, false}}},
        {"not charging at half",
         50,
         "Not charging",
         70 * 13.2 / 24 * 0.5,
         true,
         true,
         {{27, 35, false}, {36, 35, true}, {13, 35, true}, {45, 35, false}}},
        {"the status words are exact",
         50,
         "charging",
         70 * 13.2 / 24 * 0.5,
         false,
         false,
         {{27, 35, true}, {36, 35, false}}},
    };
    auto s = load(R"(
        import QtQuick
        import Velmar.Reader
        Rectangle {
            color: "white"
            BatteryGauge { objectName: "gauge"; size: 70 }
        })",
                  80, 80);
    ASSERT_TRUE(s);
    for (const auto& c : cases) {
        s->set("gauge", "percent", c.percent);
        s->set("gauge", "status", QString::fromUtf8(c.status));
        s->render();
        EXPECT_NEAR(s->geometry("BatteryBar").width(), c.bar_width, 1e-4) << c.what;
        EXPECT_EQ(s->item("ChargeBolt") != nullptr, c.bolt) << c.what;
        EXPECT_EQ(s->item("ChargeBoltOnFill") != nullptr, c.bolt_on_fill) << c.what;
        for (const auto& [x, y, ink] : c.pixels) EXPECT_EQ(dark(*s, x, y), ink) << c.what << " at " << x << "," << y;
        // The outline always: its left side about 8 px in, its nub to 62.
        EXPECT_NEAR(dark_columns(*s, 35, 0, 80).value_or(std::pair{-1, -1}).first, 0.95 + 2.6 * 68.1 / 24 - 0.95, 1)
            << c.what;
    }
    // The last case's bar: from (3.9, 9.2) of the 24-unit box, 5.6 high.
    const QRectF bar = s->geometry("BatteryBar");
    EXPECT_NEAR(bar.x(), 11.375, 1e-4);
    EXPECT_NEAR(bar.y(), 70 * 9.2 / 24, 1e-4);
    EXPECT_NEAR(bar.height(), 70 * 5.6 / 24, 1e-4);
    {
        DarkMode dark_mode;
        s->set("gauge", "percent", 97);
        s->set("gauge", "status", QStringLiteral("Full"));
        s->render();
        EXPECT_EQ(s->pixel(45, 35), kWhite);  // the bar in ink
        EXPECT_EQ(s->pixel(33, 33), kBlack);  // the bolt over it in paper
        EXPECT_EQ(s->pixel(78, 78), kWhite);  // the scene's own white
    }
}

// ---- look-up card frame ------------------------------------------------------

class CardFrame : public WindowTest {
protected:
    void log_all() {
        w().on_wiki_closed([this] { calls.push_back("wiki closed"); });
        w().on_dict_closed([this] { calls.push_back("dict closed"); });
        w().on_wiki_stepped([this](int step) { calls.push_back("wiki stepped " + std::to_string(step)); });
        w().on_dict_paged([this](int page) { calls.push_back("dict paged " + std::to_string(page)); });
        w().on_page_touched([this](bool down, float, float) { calls.push_back(down ? "page down" : "page up"); });
        w().on_page_tapped([this](float, float, float, float) { calls.push_back("page tapped"); });
    }
    void tap(double x, double y) {
        host().touch(TouchPhase::Down, {x, y});
        host().touch(TouchPhase::Up, {x, y});
        host().process();
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> calls;
};

TEST_F(CardFrame, TheWikipediaCardStandsAtItsPlaceWithItsRules) {
    log_all();
    {
        auto batch = w().batch();
        w().set_wiki_open(true);
        w().set_wiki_pages(3);
        w().set_wiki_page(1);
    }
    render();
    // (31, 809), 1202 x 840: a 1-pixel ink border on paper.
    EXPECT_EQ(pixel(31, 1000), 0x0000);
    EXPECT_EQ(pixel(1232, 1000), 0x0000);
    EXPECT_EQ(pixel(30, 1000), 0xFFFF);
    EXPECT_EQ(pixel(1233, 1000), 0xFFFF);
    EXPECT_EQ(pixel(600, 809), 0x0000);
    EXPECT_EQ(pixel(600, 808), 0xFFFF);
    EXPECT_EQ(pixel(600, 1648), 0x0000);
    EXPECT_EQ(pixel(32, 1000), 0xFFFF);
    // Title rule grey at 809 + 101, pager rule ink at 809 + 720.
    EXPECT_EQ(pixel(600, 910), 0x8410);
    EXPECT_EQ(pixel(600, 1529), 0x0000);
    EXPECT_EQ(pixel(600, 1530), 0xFFFF);
    // The title, 802 wide from 50 in the card.
    EXPECT_EQ(item("LookupTitle")->width(), 802);
    EXPECT_EQ(item("LookupTitle")->property("text").toString(), QStringLiteral("Wikipedia · CC BY-SA"));
    // The chevrons, 48 wide, centred on the quarters of the card.
    for (const double cx : {31 + 1202 / 4.0, 31 + 3 * 1202 / 4.0}) {
        int first = -1, last = -1;
        for (int y = 1529 + 27; y < 1529 + 78; ++y) {
            for (int x = static_cast<int>(cx) - 30; x < static_cast<int>(cx) + 30; ++x) {
                if (pixel(x, y) < 0x4000) {
                    first = first < 0 ? x : std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        EXPECT_NEAR((first + last + 1) / 2.0, cx, 1.5);
    }

    // Back and forward step relative to the shown page; a tap in the card's
    // empty part does nothing; outside the card closes it.
    tap(300, 1600);
    EXPECT_EQ(take(), (std::vector<std::string>{"wiki stepped -1"}));
    tap(900, 1600);
    EXPECT_EQ(take(), (std::vector<std::string>{"wiki stepped 1"}));
    tap(600, 840);
    tap(1000, 1200);
    EXPECT_EQ(take(), std::vector<std::string>{});
    tap(600, 400);
    EXPECT_EQ(take(), (std::vector<std::string>{"wiki closed"}));

    // The article fills the window.
    w().set_wiki_article(true);
    render();
    EXPECT_EQ(pixel(0, 800), 0x0000);
    EXPECT_EQ(pixel(1263, 800), 0x0000);
    EXPECT_EQ(pixel(600, 0), 0x0000);
}

TEST_F(CardFrame, TheDictionaryCardPagesAbsolutelyAndStopsAtItsEnds) {
    log_all();
    {
        auto batch = w().batch();
        w().set_dict_open(true);
        w().set_dict_pages(2);
        w().set_dict_page(0);
    }
    const double zone_y = 1680 - 60;  // the dictionary's pager rule is at 1529 by default
    tap(200, zone_y);                 // back on the first page
    EXPECT_EQ(take(), std::vector<std::string>{});
    tap(1000, zone_y);
    EXPECT_EQ(take(), (std::vector<std::string>{"dict paged 1"}));
    w().set_dict_page(1);
    tap(1000, zone_y);  // forward on the last page
    EXPECT_EQ(take(), std::vector<std::string>{});
    tap(200, zone_y);
    EXPECT_EQ(take(), (std::vector<std::string>{"dict paged 0"}));
    {
        auto batch = w().batch();
        w().set_dict_pages(1);
        w().set_dict_page(0);
    }
    tap(200, zone_y);
    tap(1000, zone_y);
    EXPECT_EQ(take(), std::vector<std::string>{});
    tap(10, 10);
    EXPECT_EQ(take(), (std::vector<std::string>{"dict closed"}));

    // Closed: nothing of it draws, and the page takes its taps again.
    w().set_dict_open(false);
    render();
    EXPECT_EQ(pixel(31, 1100), 0xFFFF);
    tap(10, 10);
    EXPECT_EQ(take(), (std::vector<std::string>{"page down", "page tapped", "page up"}));
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
