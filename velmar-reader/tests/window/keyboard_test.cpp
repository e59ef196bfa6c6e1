// The on-screen keyboard: the band, the key grid from the window's key rows
// (faces where the rows put them, taps by touch box, the later row winning),
// the faces' label sizes and inversions, and a publish that repaints one key.
#include <string>
#include <vector>

#include <QFont>

#include "keyboard_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

TEST_F(KeyboardTest, TapsGoToTheTouchBoxesAndTheLaterRowWinsWhereTheyOverlap) {
    std::vector<KeyCap> keys = {
        key("q", 20, 1200, 120, 120, 10),   // touch box 10..150 x 1190..1330
        key("q", 140, 1200, 120, 120, 10),  // same label; its box overlaps the first's from 130 to 150
        key("x", 300, 1200, 120, 120, 0),
        key("z", 500, 1200, 120, 120, 0),
    };
    keys[3].hit_width = 0;  // never tappable
    show(keys);

    struct Case {
        const char* what;
        double x, y;
        Calls expected;
    };
    const std::vector<Case> cases = {
        {"on the first face", 60, 1260, {"key_tapped 0"}},
        {"in the gap left of the first face", 14, 1260, {"key_tapped 0"}},
        {"in the overlap: the later row", 135, 1260, {"key_tapped 1"}},
        {"the twin key reports its own row", 220, 1260, {"key_tapped 1"}},
        {"a key with no touch margin, on its edge", 300, 1200, {"key_tapped 2"}},
        {"a touch box of zero width", 560, 1260, {}},
        {"on the band between keys", 450, 1500, {}},
        {"above the band, on no key: the page", 450, 600, {"page_tapped"}},
    };
    for (const auto& c : cases) EXPECT_EQ(tap(c.x, c.y), c.expected) << c.what;

    // A press on one key released on another is no tap.
    render();
    calls_.clear();
    host().touch(velmar_ui::toolkit::TouchPhase::Down, {60, 1260});
    host().touch(velmar_ui::toolkit::TouchPhase::Up, {360, 1260});
    EXPECT_EQ(calls_, Calls{});

    // Boxes move with a new publish; the index is the row's place now.
    std::vector<KeyCap> moved = {key("x", 20, 1200, 120, 120, 0), key("q", 300, 1200, 120, 120, 0)};
    w().set_keys(moved);
    EXPECT_EQ(tap(360, 1260), Calls{"key_tapped 1"});
    EXPECT_EQ(faces().size(), 2u);
    w().set_keys({});
    EXPECT_EQ(tap(60, 1260), Calls{});
    EXPECT_TRUE(faces().empty());
}

TEST_F(KeyboardTest, TheBandItsRuleAndItsTouchSink) {
    show({});
    w().set_keyboard_top(1300);
    render();
    EXPECT_EQ(pixel(600, 1300), 0xCE79);  // #CDCDCD
    EXPECT_EQ(pixel(600, 1301), kWhite);
    dark(true);
    render();
    EXPECT_EQ(pixel(600, 1300), 0x3186);  // #323232
    EXPECT_EQ(pixel(600, 1301), kBlack);
    EXPECT_EQ(pixel(600, 1679), kBlack);
    dark(false);

    // The band swallows what it covers; above it the page gets the tap.
    EXPECT_EQ(tap(600, 1400), Calls{});
    EXPECT_EQ(tap(600, 1299), Calls{"page_tapped"});
    w().set_keyboard_top(0);
    EXPECT_EQ(tap(600, 10), Calls{});
    // A band at or below the window's foot has no height: nothing is swallowed.
    w().set_keyboard_top(1680);
    EXPECT_EQ(tap(600, 1679), Calls{"page_tapped"});
    EXPECT_EQ(box("KeyboardBand").height(), 0);
}

TEST_F(KeyboardTest, FacesAreInsetInTheirBoxesAndInvertWithActiveAndDarkMode) {
    // A face box of 200 x 140 at (100, 1200): the face is 188 x 126 at (106, 1207).
    KeyCap k = key("", 100, 1200, 200, 140);
    k.locked = true;
    show({k});
    EXPECT_EQ(box("KeyFace"), QRectF(106, 1207, 188, 126));

    struct Case {
        bool dark, active;
        std::uint16_t background, border, ink;
    };
    for (const Case c : {Case{false, false, kWhite, kBlack, kBlack}, Case{false, true, kBlack, kBlack, kWhite},
                         Case{true, false, kBlack, kWhite, kWhite}, Case{true, true, kWhite, kWhite, kBlack}}) {
        dark(c.dark);
        k.on = c.active;
        w().set_keys({k});
        render();
        const std::string what = std::string(c.dark ? "dark" : "light") + (c.active ? ", active" : "");
        EXPECT_EQ(pixel(106, 1270), c.border) << what;  // left border, 2 pixels
        EXPECT_EQ(pixel(107, 1270), c.border) << what;
        EXPECT_EQ(pixel(112, 1270), c.background) << what;
        EXPECT_EQ(pixel(103, 1270), c.dark ? kBlack : kWhite) << what;  // the band in the inset
        // The lock bar: 48 x 4 centred, its top 26 above the face's foot.
        EXPECT_EQ(count(176, 1307, 48, 4, c.ink), 48 * 4) << what;
        EXPECT_EQ(pixel(200, 1306), c.background) << what;
        EXPECT_EQ(pixel(200, 1311), c.background) << what;
    }
}

TEST_F(KeyboardTest, LabelSizeFollowsTheBoxWidthAndTheSixWords) {
    struct Case {
        const char* label;
        float width;
        int size;
    };
    const std::vector<Case> cases = {
        {"a", 150, 48},   {"a", 151, 32},   {"space", 600, 32}, {"ABC", 120, 32}, {"123", 120, 32},  {"#+=", 120, 32},
        {"Esc", 120, 32}, {"Tab", 120, 32}, {"Ctrl", 120, 32},  {"abc", 120, 48}, {"ctrl", 120, 48}, {"Shift", 120, 48},
    };
    for (const auto& c : cases) {
        show({key(c.label, 100, 1200, c.width, 120)});
        QQuickItem* label = item("KeyLabel");
        ASSERT_NE(label, nullptr);
        const QFont font = label->property("font").value<QFont>();
        EXPECT_EQ(font.pixelSize(), c.size) << c.label << " on " << c.width;
        EXPECT_EQ(font.family(), QStringLiteral("Noto Sans"));
    }

    // A label that does not fit keeps one line and ends in an ellipsis.
    show({key("Supercalifragilistic", 100, 1200, 140, 120)});
    EXPECT_TRUE(item("KeyLabel")->property("truncated").toBool());
    EXPECT_EQ(item("KeyLabel")->property("lineCount").toInt(), 1);

    // The label is drawn in the face's ink, centred.
    show({key("W", 100, 1200, 140, 120)});
    render();
    EXPECT_GT(count(112, 1213, 116, 94, kBlack), 100);
    dark(true);
    w().set_keys({key("W", 100, 1200, 140, 120)});
    render();
    EXPECT_GT(count(112, 1213, 116, 94, kWhite), 100);
}

TEST_F(KeyboardTest, APublishThatChangesOneKeyRepaintsThatKeyOnly) {
    std::vector<KeyCap> keys;
    for (int i = 0; i < 10; ++i)
        keys.push_back(key(std::string(1, char('a' + i)).c_str(), 20 + 120 * i, 1200, 120, 120));
    show(keys);
    render();
    const auto before = faces();
    keys[3].on = true;
    w().set_keys(keys);
    const auto damage = render();
    EXPECT_EQ(faces(), before);  // the same cells: the grid was not rebuilt
    ASSERT_FALSE(damage.empty());
    EXPECT_GE(damage.bounds.x, 20 + 360);
    EXPECT_LE(damage.bounds.right(), 20 + 480);
    EXPECT_GE(damage.bounds.y, 1200);
    EXPECT_LE(damage.bounds.bottom(), 1320);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
