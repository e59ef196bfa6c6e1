// The input dispatch: touch points through the ranges, the mirroring, the
// rotation and the scale; the swipe thresholds; and, on a session in this
// process, what taps, swipes and keys do to the window, the modules and the
// log.
#include "dispatch.h"
#include "orvell_testing/env.h"
#include "session_fixture.h"

#include <gtest/gtest.h>

#include <regex>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <filesystem>
#include <utility>

#include "orvell_testing/files.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace fb = velmar_ui::fb;
namespace fs = std::filesystem;
using orvell_platform_linux::input::Event;
using ss::Swipe;
using ss::WindowPoint;

// Panel pixels to one window pixel: the wants below divide by it, and down() and up() multiply by
// it. Panel x 702 is window x 632.
constexpr double kScale = 1404.0 / 1264.0;

// The reMarkable 2's panel in memory, turned `rotation`; `across` builds it
// landscape.
fb::Framebuffer panel(fb::Rotation rotation = fb::Rotation::None, bool across = false) {
    const auto* rm2 = session_test::remarkable2();
    // Without a profile the sizes are 0, so a caller asserts that remarkable2() is there before it
    // builds a panel. The swap has to come before the line length is worked out: at 16 bits a
    // pixel that is twice the final width.
    std::uint32_t width = rm2 ? rm2->panel_width : 0, height = rm2 ? rm2->panel_height : 0;
    if (across) std::swap(width, height);
    auto f = fb::Framebuffer::over_memory({width, height, 16, width * 2});
    f.set_rotation(rotation);
    return f;
}

void expect_near(WindowPoint got, WindowPoint want, const char* what) {
    // The tolerance covers arithmetic rounding and no more. One panel pixel is about 0.9 window
    // pixels, so a mapping that is off by one fails.
    EXPECT_NEAR(got.x, want.x, 1e-6) << what;
    EXPECT_NEAR(got.y, want.y, 1e-6) << what;
}

TEST(TouchMapping, RangesMirroringRotationAndScale) {
    ASSERT_NE(session_test::remarkable2(), nullptr);
    // The fields are x from and to, y from and to, then whether x and y are mirrored. With y
    // mirrored, raw y 1871 lands on window y 0. The rM1's coarser range 0..767 is also stretched
    // over the panel's 1404 columns.
    const ss::TouchRanges rm2{0, 1403, 0, 1871, false, true};
    const ss::TouchRanges rm1{0, 767, 0, 1023, true, true};
    // One value leaves no width to divide by. Raw 900 is outside the range as well, and the point
    // still has to come out as 0.
    const ss::TouchRanges flat{500, 500, 0, 1871, false, false};
    const ss::TouchRanges offset{100, 1503, 50, 1921, false, false};
    const ss::TouchRanges plain{0, 1403, 0, 1871, false, false};
    // The cases hold references to these panels and to the ranges, so each one is a named local
    // that lives until the loop is done.
    const auto none = panel();
    const auto half = panel(fb::Rotation::Cw180);
    const auto quarter = panel(fb::Rotation::Cw90);
    const auto three_quarters = panel(fb::Rotation::Cw270);
    // A panel built landscape that start-up takes turned a quarter.
    const auto landscape = panel(fb::Rotation::Cw90, true);
    // The ranges follow the panel as built, so x is the long axis here, and the quarter turn makes
    // it the window's height.
    const ss::TouchRanges wide{0, 1871, 0, 1403, false, false};
    struct Case {
        const char* what;
        const ss::TouchRanges& ranges;
        const fb::Framebuffer& fb;
        std::int32_t x, y;
        WindowPoint want;
    };
    // Each want is the turned panel pixel divided by the scale. Pixel (100, 200) on the 1404x1872
    // panel turns to (200, 1403 - 100) at Cw90, to (1403 - 100, 1871 - 200) at Cw180 and to (1871
    // - 200, 100) at Cw270. The last pixel is 1403 or 1871, not the size, which is what keeps a
    // corner inside the window.
    const Case cases[] = {
        {"rM2 top left of the glass", rm2, none, 0, 1871, {0, 0}},
        {"rM2 y runs against the panel", rm2, none, 0, 0, {0, 1871 / kScale}},
        {"rM2 far corner", rm2, none, 1403, 0, {1403 / kScale, 1871 / kScale}},
        {"rM1 both axes mirrored", rm1, none, 0, 0, {1403 / kScale, 1871 / kScale}},
        {"rM1 middle of its own range", rm1, none, 767, 1023, {0, 0}},
        {"outside the range is clamped", rm2, none, -50, 5000, {0, 0}},
        {"a range of one value is its start", flat, none, 900, 0, {0, 0}},
        {"ranges that do not start at 0", offset, none, 100 + 1403, 50, {1403 / kScale, 0}},
        // Turned half round, the panel's (0, 0) is the window's far corner.
        {"rotated Cw180", rm2, half, 0, 1871, {1403 / kScale, 1871 / kScale}},
        // Panel pixel (100, 200) in the turned frames.
        {"rotated Cw90", plain, quarter, 100, 200, {200 / kScale, 1303 / kScale}},
        {"rotated Cw180 off the corner", plain, half, 100, 200, {1303 / kScale, 1671 / kScale}},
        {"rotated Cw270", plain, three_quarters, 100, 200, {1671 / kScale, 100 / kScale}},
        // Its corners land on the window's corners, never past them.
        {"landscape panel, its origin", wide, landscape, 0, 0, {0, 1871 / kScale}},
        {"landscape panel, its far corner", wide, landscape, 1871, 1403, {1403 / kScale, 0}},
    };
    for (const auto& c : cases) expect_near(ss::map_touch(c.ranges, c.fb, c.x, c.y, kScale), c.want, c.what);
}

// Both ends belong to the reach: 1193 - 65 = 1128 and 1193 + 65 = 1258 still count, and one pixel
// further out does not.
TEST(TouchMapping, TheRowControlsColumnReaches65PixelsEitherSideOf1193) {
    EXPECT_FALSE(ss::near_row_controls(1127));
    EXPECT_TRUE(ss::near_row_controls(1128));
    EXPECT_TRUE(ss::near_row_controls(1193));
    EXPECT_TRUE(ss::near_row_controls(1258));
    EXPECT_FALSE(ss::near_row_controls(1259));
    // The press's own point counts, not its whole pixel.
    EXPECT_TRUE(ss::near_row_controls(1258.0));
    // The two fractions catch the two ways of going to whole pixels: cutting 1258.5 down to 1258
    // would let it in, and so would rounding 1127.9 up to 1128.
    EXPECT_FALSE(ss::near_row_controls(1258.5));
    EXPECT_FALSE(ss::near_row_controls(1127.9));
}

TEST(Swipes, NinetySevenPixelsSwipeNinetySixTap) {
    // Every travel below is measured from this point, so a release at x 503 has gone 97 to the
    // left and one at y 897 has gone 97 down.
    const std::optional<ss::PressOrigin> at = ss::PressOrigin{600, 800, "home"};
    struct Case {
        const char* what;
        std::optional<ss::PressOrigin> origin;
        int x, y;
        bool carousel, list;
        Swipe want;
    };
    // Left and up step by 1, right and down by -1. The longer axis decides, so the diagonal with
    // 97 on both gives no swipe although both flags are set. The flags say which kind of swipe the
    // screen would take. An empty Swipe means the release stays a tap.
    const Case cases[] = {
        {"97 left moves on", at, 503, 800, true, false, {Swipe::Kind::Carousel, 1}},
        {"97 right moves back", at, 697, 810, true, false, {Swipe::Kind::Carousel, -1}},
        {"96 is a tap", at, 504, 800, true, false, {}},
        {"a diagonal is neither", at, 503, 897, true, true, {}},
        {"not on an idle carousel", at, 400, 800, false, false, {}},
        {"97 up turns on", at, 600, 703, false, true, {Swipe::Kind::List, 1}},
        {"97 down turns back", at, 590, 897, false, true, {Swipe::Kind::List, -1}},
        {"96 up is a tap", at, 600, 704, false, true, {}},
        {"horizontal on a list", at, 400, 800, false, true, {}},
        {"no press origin", std::nullopt, 100, 100, true, true, {}},
        {"horizontal wins on both", at, 400, 790, true, true, {Swipe::Kind::Carousel, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(ss::decide_swipe(c.origin, c.x, c.y, c.carousel, c.list), c.want) << c.what;
}

// With false as the second argument the text keeps the event's name and drops its fields, which is
// the form the log uses where taps are private.
TEST(EventText, EachVariantWithItsFieldsOrWithoutPositions) {
    EXPECT_EQ(ss::event_text(Event::touch_down(300, 400)), "TouchDown { x: 300, y: 400 }");
    EXPECT_EQ(ss::event_text(Event::touch_up(1, -2)), "TouchUp { x: 1, y: -2 }");
    EXPECT_EQ(ss::event_text(Event::touch_move(7, 8), false), "TouchMove");
    // The log's words differ from the factories' names: page_back reads PageUp and page_forward
    // reads PageDown.
    EXPECT_EQ(ss::event_text(Event::page_back(true)), "PageUp { long: true }");
    EXPECT_EQ(ss::event_text(Event::page_forward(false)), "PageDown { long: false }");
    EXPECT_EQ(ss::event_text(Event::pinch(300)), "Pinch { span: 300 }");
    EXPECT_EQ(ss::event_text(Event::home()), "Home");
    EXPECT_EQ(ss::event_text(Event::power()), "Power");
    EXPECT_EQ(ss::event_text(Event::screenshot()), "Screenshot");
}

// ---- on a session --------------------------------------------------------

// A touch area over the whole window, above the pages, that counts taps.
struct Probe {
    QQuickItem* item = nullptr;
    int clicks = 0;
    explicit Probe(session_test::SessionFixture& f) {
        auto& host = f.session().platform->host();
        // The component is built on the host's own engine, the one that runs the window's pages,
        // and the high z puts the area above them so that it gets the touches first.
        QQmlComponent c(host.engine());
        c.setData("import QtQuick\nimport Velmar.Ui\nTouchArea { anchors.fill: parent; z: 100000 }", QUrl());
        item = qobject_cast<QQuickItem*>(c.create());
        EXPECT_TRUE(item) << c.errorString().toStdString();
        // A failed create has already been recorded by the expectation. Leaving here keeps the
        // null item from being used, and pressed() and the destructor both cope with it.
        if (!item) return;
        // An item made by create() has no visual parent. Until it gets one it is not in the
        // window, and anchors.fill has nothing to fill.
        item->setParentItem(f.window().root());
        (void)host.on(item, "clicked", [this](const QVariantList&) { ++clicks; });
        f.settle();
    }
    // A test declares its probe after the fixture, so this runs first and the item goes while the
    // window and the engine still stand. The click handler holds this probe's address, so the
    // probe has to stay where it was made.
    ~Probe() { delete item; }
    bool pressed() const { return item && item->property("pressed").toBool(); }
};

// Raw points of the reMarkable 2's glass for a window point (its y runs
// against the panel's).
Event down(double x, double y) {
    // Rounding to a raw point moves the position by up to half a panel pixel. Window y 840 becomes
    // raw 938, which maps back to 839.97, so tests near a threshold have to allow for it.
    return Event::touch_down(static_cast<std::int32_t>(std::lround(x * kScale)),
                             static_cast<std::int32_t>(std::lround(1871 - y * kScale)));
}
Event up(double x, double y) {
    return Event::touch_up(static_cast<std::int32_t>(std::lround(x * kScale)),
                           static_cast<std::int32_t>(std::lround(1871 - y * kScale)));
}

// The events go out as one batch and the window settles once, after the last. To look at the state
// between a press and its release, a test sends them in two calls.
void send(session_test::SessionFixture& f, std::initializer_list<Event> events) {
    const std::vector<Event> batch(events);
    ss::dispatch(f.session(), batch);
    f.settle();
}

// The touch half alone, as the screen harnesses run it: the conditions are
// asked at a release that has an origin and only then, a swipe leaves the
// press taken back, and events other than touches reach nothing.
TEST(HandTouch, ConditionsAreAskedOnlyWhenAReleaseCanSwipe) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    Probe probe(f);
    auto& host = f.session().platform->host();
    const ss::TouchRanges rm2{0, 1403, 0, 1871, false, true};
    const auto& glass = f.panel();
    // The origin belongs to the caller and carries the press over to its release, so the same
    // variable goes into every call.
    std::optional<ss::PressOrigin> origin;
    int asked = 0;
    const auto idle = [&] {
        ++asked;
        return ss::SwipeConditions{true, false};
    };
    // The same page name and conditions go in each time, so a difference in the result comes from
    // the event and the origin alone.
    const auto hand = [&](const Event& e) {
        const auto step = ss::hand_touch(host, e, rm2, glass, kScale, "home", origin, idle);
        f.settle();
        return step.swipe;
    };

    EXPECT_EQ(hand(down(600, 800)), Swipe{});
    ASSERT_TRUE(origin);
    EXPECT_NEAR(origin->x, 600, 1);  // the whole pixel of a raw point
    EXPECT_EQ(origin->page, "home");
    EXPECT_TRUE(probe.pressed());
    EXPECT_EQ(hand(Event::touch_move(static_cast<std::int32_t>(std::lround(550 * kScale)),
                                     static_cast<std::int32_t>(std::lround(1871 - 800 * kScale)))),
              Swipe{});
    // Neither the press nor the move may ask. The count goes up at the release below, which is 100
    // pixels to the left and so past the 97 a swipe needs.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(hand(up(500, 800)), (Swipe{Swipe::Kind::Carousel, 1}));
    EXPECT_EQ(asked, 1);
    // The press was taken back, not released: the area is no longer pressed and has counted no
    // click.
    EXPECT_FALSE(probe.pressed());
    EXPECT_EQ(probe.clicks, 0);

    // Begun at the row controls: no origin, nothing asked, a plain tap.
    asked = 0;
    EXPECT_EQ(hand(down(1190, 800)), Swipe{});
    // 1190 lies within 1128..1258, so no origin is kept. The 290 pixels of travel that follow
    // would otherwise be a swipe.
    EXPECT_FALSE(origin);
    EXPECT_EQ(hand(up(900, 800)), Swipe{});
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(probe.clicks, 1);
    // Just past their reach a swipe starts.
    EXPECT_EQ(hand(down(1127, 800)), Swipe{});
    // 1127 maps back to about 1127.2, still short of 1128, so this press had an origin. Being a
    // swipe it adds no click, and the count stays at 1 to the end of the test.
    EXPECT_EQ(hand(up(900, 800)), (Swipe{Swipe::Kind::Carousel, 1}));

    for (const Event& e :
         {Event::home(), Event::power(), Event::pinch(300), Event::page_forward(false), Event::screenshot()}) {
        EXPECT_EQ(hand(e), Swipe{});
    }
    EXPECT_EQ(probe.clicks, 1);
    EXPECT_FALSE(probe.pressed());
}

// One tap shows three forms of the same point: the raw 702,938 as decoded, the window's 632.0,
// 839.9658 where (1871 - 938) / kScale gives the y, and 632,839 with the fraction cut off.
TEST(Dispatch, ATapReachesTheWindowAndIsLogged) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    Probe probe(f);
    send(f, {down(632, 840), up(632, 840)});
    EXPECT_EQ(probe.clicks, 1);
    EXPECT_FALSE(f.session().loop.pressed);
    const auto lines = f.take_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0].text.starts_with(
        "slate-session: touch: the first event this session decoded was TouchDown { x: 702, y: 938 } at "))
        << lines[0].text;
    EXPECT_EQ(lines[1].text, "touch down: 702,938 -> LogicalPosition { x: 632.0, y: 839.9658 }");
    EXPECT_TRUE(lines[2].text.starts_with(
        "slate-session: touch: the first press this session dispatched was at 632,839 on screen home at "))
        << lines[2].text;
}

TEST(Dispatch, ACarouselSwipeOnIdleHomeCancelsThePress) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    Probe probe(f);
    std::vector<int> steps;
    f.window().on_carousel_swiped([&](int step) { steps.push_back(step); });
    f.window().model()->set_home_carousel(true);

    // The press goes out alone so that the area can be seen pressed before the swipe takes the
    // press back.
    send(f, {down(600, 800)});
    EXPECT_TRUE(probe.pressed());
    send(f, {up(500, 805)});  // 100 to the left
    EXPECT_EQ(steps, std::vector<int>{1});
    EXPECT_EQ(probe.clicks, 0);
    EXPECT_FALSE(probe.pressed());

    send(f, {down(600, 800), up(700, 800)});
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));

    // Within the row controls' reach no swipe starts, and the release is
    // the tap's.
    send(f, {down(1190, 800), up(1000, 800)});
    // The 190 pixels of travel from 1190 add no step, and the release clicks, because the probe
    // lies under the whole path.
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_EQ(probe.clicks, 1);

    // With a panel open over Home the carousel stays.
    f.window().set_open_panel(QStringLiteral("wifi"));
    // 200 pixels to the left would be a swipe on the bare page. The unchanged count shows that the
    // open panel stops it.
    send(f, {down(600, 800), up(400, 800)});
    EXPECT_EQ(steps.size(), 2u);
}

TEST(Dispatch, NinetySixPixelsOnTheCarouselIsATap) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    Probe probe(f);
    int swiped = 0;
    f.window().on_carousel_swiped([&](int) { ++swiped; });
    f.window().model()->set_home_carousel(true);
    // 96.5 logical pixels of travel come to 96 whole pixels.
    send(f, {down(600.4, 800), up(504.2, 800)});
    // The raw x is 667 and then 560, which map to about 600.49 and 504.16. The whole pixels 600
    // and 504 are 96 apart, one short of a swipe.
    EXPECT_EQ(swiped, 0);
    EXPECT_EQ(probe.clicks, 1);
}

TEST(Dispatch, NoPositionIsLoggedOnThePinPageOrWhileTyping) {
    // Each session names its preferences folder in place of this empty one:
    // the second would otherwise add it again beside the first's threads.
    orvell_testing::ScopedEnv prefs("VELMAR_PREFS_DIR", "");
    // A fresh session for each page matters, as the lines about the first event and the first
    // press are the ones most likely to carry a position.
    for (const char* page : {"lock", "terminal"}) {
        session_test::SessionFixture f;
        ASSERT_TRUE(f.ok());
        f.window().set_current_page(QString::fromUtf8(page));
        ASSERT_TRUE(f.window().get_taps_private()) << page;
        // Window x 300 becomes raw x 333 (300 * kScale is 333.2), which is the number searched for
        // below.
        send(f, {down(300, 500), up(300, 500)});
        const std::string p = page;
        for (const auto& line : f.take_lines()) {
            // The tap's coordinate, as a number of its own: the lines' times
            // in milliseconds can hold the same digits.
            EXPECT_FALSE(std::regex_search(line.text, std::regex("(^|[^0-9])333([^0-9]|$)"))) << line.text;
            EXPECT_EQ(line.text.find("LogicalPosition"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find(" x: "), std::string::npos) << line.text;
        }
    }
}

// The counterpart of the test above, which an empty log would also pass: here the three lines have
// to be there, naming the page in place of the position.
TEST(Dispatch, PrivateTapsStillSayThatTheyHappened) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    f.window().set_current_page(QStringLiteral("lock"));
    send(f, {down(300, 500), up(300, 500)});
    const auto lines = f.take_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(
        lines[0].text.starts_with("slate-session: touch: the first event this session decoded was TouchDown at "))
        << lines[0].text;
    EXPECT_EQ(lines[1].text, "touch down: on lock, where the log keeps no positions");
    EXPECT_TRUE(lines[2].text.starts_with(
        "slate-session: touch: the first press this session dispatched was on screen lock at "))
        << lines[2].text;
}

// Everything the key should close is opened first, the typed password included, so that one key
// press has to clear it all. On the PIN page the same key must leave the page as it is.
TEST(Dispatch, TheHomeKeyClosesEverythingButNeverLeavesThePinPage) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    const auto& w = f.window();
    w.set_current_page(QStringLiteral("apps"));
    w.set_menu_key(QStringLiteral("tiles"));
    w.set_app_details_id(QStringLiteral("app:notes"));
    w.set_open_panel(QStringLiteral("wifi"));
    w.set_wifi_password(QStringLiteral("secret"));
    send(f, {Event::home()});
    EXPECT_EQ(w.get_current_page(), QStringLiteral("home"));
    EXPECT_TRUE(w.get_menu_key().isEmpty());
    EXPECT_TRUE(w.get_app_details_id().isEmpty());
    EXPECT_TRUE(w.get_open_panel().isEmpty());
    EXPECT_TRUE(w.model()->get_wifi_password().isEmpty());

    w.set_current_page(QStringLiteral("lock"));
    send(f, {Event::home()});
    EXPECT_EQ(w.get_current_page(), QStringLiteral("lock"));
}

TEST(Dispatch, PowerAsksForSleepPinchAndScreenshotChangeNothing) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    f.window().set_current_page(QStringLiteral("apps"));
    send(f, {Event::pinch(400), Event::screenshot()});
    // Checked before the power key goes out, so a request found here could not be the power key's
    // own.
    EXPECT_FALSE(f.session().requests->sleep);
    EXPECT_EQ(f.window().get_current_page(), QStringLiteral("apps"));
    send(f, {Event::power()});
    EXPECT_TRUE(f.session().requests->sleep);
}

// Seven books: two pages of the library's list.
void shelve(session_test::SessionFixture& f) {
    // copy_file throws when the target exists, so a fixture is shelved once. The poll then makes
    // the feature read the folder and fill the library's view, on which the page count rests.
    for (int i = 0; i < 7; ++i)
        fs::copy_file(fs::path(ORVELL_TESTDATA) / "books/small.epub",
                      f.root() / ("root/books/book-" + std::to_string(i) + ".epub"));
    f.session().features.books->poll({f.session().views.library});
}

TEST(Dispatch, PageKeysTurnTheLibraryOnlyOnABoardThatHasThem) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    shelve(f);
    auto& s = f.session();
    ASSERT_EQ(s.views.library.library_page_count, 2);
    f.window().set_current_page(QStringLiteral("library"));
    send(f, {Event::page_forward(false)});
    EXPECT_EQ(s.features.books->page, 0u) << "the reMarkable 2 has no page keys";

    // Changing the board's keys on the running session lets the same event be tried both ways.
    // Pages count from 0, so 1 is the second page.
    s.page_buttons = orvell_platform::PageButtons::Remarkable1;
    send(f, {Event::page_forward(false)});
    EXPECT_EQ(s.features.books->page, 1u);
    EXPECT_EQ(f.window().model()->get_library_page(), 1);
    send(f, {Event::page_back(false)});
    EXPECT_EQ(s.features.books->page, 0u);
}

// The Home key closes the library's open menu through its feature, so the
// library's next write does not bring the menu back.
TEST(Dispatch, TheHomeKeyClosesTheLibrarysMenuForGood) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    shelve(f);
    auto& s = f.session();
    const auto& w = f.window();
    w.set_current_page(QStringLiteral("library"));
    w.invoke_library_menu_toggled(QStringLiteral("sort"), 600.0f, 200.0f);
    ASSERT_EQ(w.model()->get_library_menu_key(), QStringLiteral("sort"));
    send(f, {Event::home()});
    EXPECT_EQ(w.get_current_page(), QStringLiteral("home"));
    EXPECT_TRUE(w.model()->get_library_menu_key().isEmpty());
    // The view is checked as well as the window: a key left in the view would come back with the
    // feature's next write, which the paging below brings about.
    EXPECT_TRUE(s.views.library.library_menu_key.empty());
    w.set_current_page(QStringLiteral("library"));
    w.invoke_library_paged(1);
    EXPECT_TRUE(w.model()->get_library_menu_key().isEmpty());
}

// The page keys turn My Apps through its feature, never while something
// lies over the page; the Home key's closing of its menu holds, so a later
// turn does not open the menu again.
TEST(Dispatch, PageKeysTurnMyAppsAndTheHomeKeyClosesItsMenuForGood) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    s.page_buttons = orvell_platform::PageButtons::Remarkable1;
    auto& apps = s.features.apps->state();
    apps.apps.clear();
    for (int i = 0; i < 7; ++i)
        apps.apps.push_back({"app:" + std::to_string(i), "App " + std::to_string(i), "", "1.0 \u00b7 Build 1", {}, 1});
    // The list was changed behind the feature's back. Choosing a category makes it work out the
    // shown apps and the page count again.
    w.invoke_apps_category_chosen(0);
    w.set_current_page(QStringLiteral("apps"));
    ASSERT_EQ(w.model()->get_apps_page_count(), 2);

    struct Turn {
        Event key;
        int page;
    };
    // The second turn each way finds no further page and stays where it is: 1, 1, 0, 0, with no
    // wrapping round.
    for (const Turn& t : {Turn{Event::page_forward(false), 1}, Turn{Event::page_forward(false), 1},
                          Turn{Event::page_back(false), 0}, Turn{Event::page_back(false), 0}}) {
        send(f, {t.key});
        EXPECT_EQ(apps.page, t.page);
        EXPECT_EQ(w.model()->get_apps_page(), t.page);
    }
    // These are indexes into the app list, five to a page, which leaves 5 and 6 for the second
    // page.
    EXPECT_EQ(apps.shown, (std::vector<std::size_t>{0, 1, 2, 3, 4}));

    // A tile's menu covers the page: the keys leave it alone.
    w.invoke_open_app_tile_menu(0);
    ASSERT_EQ(w.get_menu_key(), QStringLiteral("row"));
    send(f, {Event::page_forward(false)});
    // A second page is there to turn to, so staying on 0 shows that the menu held the key back.
    EXPECT_EQ(apps.page, 0);

    send(f, {Event::home()});
    EXPECT_TRUE(w.get_menu_key().isEmpty());
    w.set_current_page(QStringLiteral("apps"));
    send(f, {Event::page_forward(false)});
    EXPECT_EQ(w.model()->get_apps_page(), 1);
    EXPECT_EQ(apps.shown, (std::vector<std::size_t>{5, 6}));
    EXPECT_TRUE(w.get_menu_key().isEmpty());
}

TEST(Dispatch, AVerticalSwipeTurnsTheLibrary) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    shelve(f);
    Probe probe(f);
    f.window().set_current_page(QStringLiteral("library"));
    // The 200 pixels upward outweigh the 10 sideways, so this is a list swipe and turns one page
    // on.
    send(f, {down(600, 900), up(610, 700)});
    EXPECT_EQ(f.session().features.books->page, 1u);
    EXPECT_EQ(probe.clicks, 0);
    send(f, {down(600, 700), up(600, 796)});  // 96: a tap
    // A downward swipe would have turned back to page 0, so the page staying at 1 and the click
    // together show a tap.
    EXPECT_EQ(f.session().features.books->page, 1u);
    EXPECT_EQ(probe.clicks, 1);
}

TEST(Dispatch, TheRemovalGuardDropsTouchesButNotKeys) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    Probe probe(f);
    auto& s = f.session();
    // The guard is a point in time, and touches are dropped while it lies ahead. Half a minute
    // leaves ample room for the taps sent here.
    s.features.books->removal_guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    f.window().set_current_page(QStringLiteral("library"));
    send(f, {down(300, 300), up(300, 300)});
    EXPECT_EQ(probe.clicks, 0);
    // The touch is dropped before it is logged, not merely kept from the window.
    EXPECT_FALSE(f.said("touch down:"));
    send(f, {Event::home()});
    EXPECT_EQ(f.window().get_current_page(), QStringLiteral("home"));
}

TEST(Dispatch, TheFirstTouchClearsTheBootCounterOnce) {
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const fs::path counter = f.root() / "root/preferences/boot-count";
    fs::create_directories(counter.parent_path());
    orvell_testing::spill(counter, "3\n");
    // Set by hand to agree with the file written above, as the log line takes its number from the
    // session.
    s.boot_count = 3;
    send(f, {Event::power()});
    EXPECT_TRUE(fs::exists(counter)) << "a key is not a touch";
    send(f, {down(100, 100)});
    EXPECT_FALSE(fs::exists(counter));
    EXPECT_TRUE(f.said("session up: a touch arrived, the boot counter was 3 and is cleared"));
    orvell_testing::spill(counter, "5\n");
    // The release ends the earlier press, so the second down is a whole new touch. The file
    // written anew must survive it.
    send(f, {up(100, 100), down(100, 100)});
    EXPECT_TRUE(fs::exists(counter)) << "cleared once a session";
}

}  // namespace
