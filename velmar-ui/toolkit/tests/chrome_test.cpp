// The shared app chrome of Velmar.Ui: the header band, the slider's and the
// switch's other names, the keyboard's key in its unframed and pressed looks
// and the space mark, the apps' light panel and popup, the glyph fit, and the
// key record built from the keyboard model.
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include <QRawFont>

#include <gtest/gtest.h>

#include "orvell_testing/process.h"
#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/fonts.h"
#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/look.h"
#include "velmar_ui/toolkit/slider_end.h"

namespace velmar_ui::toolkit {
namespace {

using harness::Scene;

constexpr std::uint16_t kBlack = 0x0000;
constexpr std::uint16_t kWhite = 0xFFFF;

// Dark mode for one test.
struct DarkMode {
    DarkMode() { Look::shared()->set_dark_mode(true); }
    ~DarkMode() { Look::shared()->set_dark_mode(false); }
};

std::unique_ptr<Scene> load(const std::string& body, int width, int height) {
    auto s = Scene::from_text("import QtQuick\nimport Velmar.Ui\n" + body, width, height);
    EXPECT_TRUE(s) << s.error().text();
    return s ? std::move(*s) : nullptr;
}

// ---- header band -----------------------------------------------------------

constexpr const char* kHeader = R"(
Rectangle {
    color: "white"
    signal raised(string what)
    HeaderBar {
        objectName: "bar"
        width: 1264
        title: "Files"
        onBack_pressed: parent.raised("back_pressed")
        onBack_tapped: parent.raised("back_tapped")
        onAction_pressed: parent.raised("action_pressed")
        onRight_tapped: parent.raised("right_tapped")
        onStatus_pressed: parent.raised("status_pressed")
    }
})";

std::vector<std::string> whats(Scene& s) {
    std::vector<std::string> out;
    for (const auto& c : s.log().calls()) out.push_back(c.args.value(0).toString().toStdString());
    s.log().clear();
    return out;
}

TEST(HeaderBar, TapsReachTheZonesOnlyWhileTheyExist) {
    auto s = load(kHeader, 1264, 400);
    ASSERT_TRUE(s);
    s->watch("raised");
    using W = std::vector<std::string>;
    // The back zone reaches x 650 and y 120, past the label's own box.
    s->tap(640, 115);
    EXPECT_EQ(whats(*s), (W{"back_pressed", "back_tapped"}));
    // No action text: no action zone.
    s->tap(1000, 60);
    EXPECT_EQ(whats(*s), W{});
    // Another screen's name for the same text makes the zone.
    s->set("bar", "right_label", "Light");
    EXPECT_EQ(s->get("bar", "action_text").toString(), QStringLiteral("Light"));
    s->tap(1000, 60);
    EXPECT_EQ(whats(*s), (W{"action_pressed", "right_tapped", "status_pressed"}));
    // Between the two zones nothing answers.
    s->tap(660, 60);
    EXPECT_EQ(whats(*s), W{});
    EXPECT_EQ(s->geometry("HeaderActionArea"), QRectF(824, 0, 440, 120));
    s->set("bar", "status", "");
    s->tap(1000, 60);
    EXPECT_EQ(whats(*s), W{});
}

TEST(HeaderBar, BoxesTitleReserveAndColours) {
    auto s = load(kHeader, 1264, 400);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("HeaderBackLabel"), QRectF(116, 29, 520, 84));
    EXPECT_EQ(s->geometry("HeaderActionLabel"), QRectF(814, 29, 386, 84));
    EXPECT_EQ(s->geometry("HeaderTitle"), QRectF(64, 121, 1136, 90));
    s->set("bar", "title_reserve", 136);
    EXPECT_EQ(s->geometry("HeaderTitle").width(), 1000);
    EXPECT_EQ(s->geometry("HeaderRule"), QRectF(64, 221, 1136, 2));
    s->render();
    // Greys as the 16-bit frame keeps them.
    EXPECT_NEAR(s->grey(600, 222), 0xCD, 2);
    EXPECT_EQ(s->pixel(10, 300), kWhite);  // no background of its own
    DarkMode dark;
    s->render();
    EXPECT_NEAR(s->grey(600, 222), 0x32, 2);
}

TEST(HeaderBar, ALongBackLabelIsCutAndItsWidthIsHarfBuzzs) {
    auto s = load(kHeader, 1264, 400);
    ASSERT_TRUE(s);
    s->set("bar", "back_label", "Back to the folder with a very long name indeed, far past the box");
    s->process();
    EXPECT_TRUE(s->get("HeaderBackLabel", "truncated").toBool());
    if (!orvell_testing::have("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    // The label's natural width at 30 pixels is HarfBuzz's advance sum on the
    // same Noto file.
    s->set("bar", "back_label", "My Apps");
    s->process();
    const std::string file = fonts::default_dir() + "/NotoSans-Regular.ttf";
    const QRawFont raw(QString::fromStdString(file), 30);
    ASSERT_TRUE(raw.isValid()) << file;
    const auto out = orvell_testing::run("export LC_ALL=C.UTF-8; hb-shape --no-glyph-names --no-clusters " +
                                         orvell_testing::sh(file) + " 'My Apps'");
    ASSERT_TRUE(out);
    long units = 0;
    static const std::regex advance(R"(\+(-?\d+))");
    for (auto it = std::sregex_iterator(out->begin(), out->end(), advance); it != std::sregex_iterator(); ++it) {
        units += std::stol((*it)[1]);
    }
    EXPECT_NEAR(s->get("HeaderBackLabel", "implicitWidth").toDouble(), units * 30.0 / raw.unitsPerEm(), 1.0);
}

// ---- glyph fit -------------------------------------------------------------

TEST(PathGlyphFit, WholeBoxOrInsetByHalfTheStroke) {
    auto s = load(R"(
        Rectangle {
            color: "white"
            IcChevronBack { objectName: "whole"; x: 0; y: 0; size: 48; fit: PathGlyph.Whole }
            IcChevronBack { objectName: "inset"; x: 100; y: 0; size: 48 }
        })",
                  200, 60);
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->get("whole", "scale_factor").toDouble(), 2.0);
    EXPECT_NEAR(s->get("inset", "scale_factor").toDouble(), (48 - 1.9) / 24.0, 1e-6);
    EXPECT_FALSE(s->get("whole", "inset").toBool());
    EXPECT_TRUE(s->get("inset", "inset").toBool());
    // The chevron's tip (8, 12): at 16 in the whole box, 0.95 + 8 x 2.004 inset.
    s->render();
    EXPECT_EQ(s->pixel(16, 24), kBlack);
    EXPECT_EQ(s->pixel(100 + 17, 24), kBlack);
}

// ---- slider, switch, end names --------------------------------------------

TEST(SliderNames, TheOtherScreensNamesAreTheSameMembers) {
    auto s = load(R"(
        Rectangle {
            color: "white"
            signal raised(string what, real v)
            Slider {
                objectName: "slider"; x: 0; y: 0; width: 800
                left_inset: 113; right_inset: 113; value: 0.5
                left_end: SliderEnd.Dim; right_end: SliderEnd.Warm
                onDragged: (v) => parent.raised("dragged", v)
                onMoved: (v) => parent.raised("moved", v)
                onReleased: (v) => parent.raised("released", v)
                onChanged: (v) => parent.raised("changed", v)
            }
            property bool same_ends: SliderEnd.Dim === SliderEnd.SunFirst && SliderEnd.Bright === SliderEnd.SunSecond
                                     && SliderEnd.Cool === SliderEnd.Moon && SliderEnd.Warm === SliderEnd.MoonFilled
        })",
                  800, 120);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get("slider", "inset_left").toDouble(), 113);
    EXPECT_EQ(s->get("slider", "track_width").toDouble(), 574);
    EXPECT_EQ(s->get("slider", "thumb_x").toDouble(), s->get("slider", "knob_x").toDouble());
    EXPECT_TRUE(s->get("same_ends").toBool());
    EXPECT_EQ(static_cast<int>(SliderEnd::Warm), 4);
    s->watch("raised");
    s->tap(113 + 287, 54);
    ASSERT_EQ(s->log().calls().size(), 4u);
    const std::vector<std::string> order = {"dragged", "moved", "released", "changed"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(s->log().calls()[i].args.value(0).toString().toStdString(), order[i]);
        EXPECT_NEAR(s->log().calls()[i].args.value(1).toDouble(), 0.5, 1e-6);
    }
    // The knob's top follows knob_y.
    s->set("slider", "knob_y", 30);
    EXPECT_EQ(s->geometry("SliderKnob").y(), 30);
}

TEST(ToggleSwitch, OnIsTheSameStateAsIsOn) {
    auto s = load(R"(
        Rectangle { color: "white"; ToggleSwitch { objectName: "sw"; x: 0; y: 0 } })",
                  100, 60);
    ASSERT_TRUE(s);
    s->set("sw", "on", true);
    EXPECT_TRUE(s->get("sw", "is_on").toBool());
    s->tap(48, 25);
    EXPECT_FALSE(s->get("sw", "on").toBool());
}

// The apps' front-light chrome as their Parts draw it: the slider's drag,
// lift and cancel, its stepped end buttons, its dark looks, an end button
// without an end, and the switch's two looks.
constexpr const char* kLevelSlider = R"(
Rectangle {
    color: "white"
    signal raised(string what, real v)
    Slider {
        objectName: "slider"; x: 0; y: 0; width: 800
        left_inset: 113; right_inset: 113; value: 0.95; step: 10
        left_end: SliderEnd.Cool; right_end: SliderEnd.Warm
        onMoved: (v) => parent.raised("moved", v)
        onChanged: (v) => parent.raised("changed", v)
    }
    SliderButton { objectName: "bare"; x: 0; y: 120 }
})";

std::vector<std::string> reports(Scene& s) {
    std::vector<std::string> out;
    for (const auto& c : s.log().calls()) {
        char v[32];
        std::snprintf(v, sizeof v, " %.4f", c.args.value(1).toDouble());
        out.push_back(c.args.value(0).toString().toStdString() + v);
    }
    s.log().clear();
    return out;
}

TEST(LevelSlider, DragLiftCancelAndTheStepsOfItsEnds) {
    auto s = load(kLevelSlider, 800, 240);
    ASSERT_TRUE(s);
    s->watch("raised");
    using R = std::vector<std::string>;
    // Down at the track's start, dragged past its end and beyond the slider:
    // 0, then 1 and 1; the lift reports where the finger left.
    s->press(113, 54);
    s->move(113 + 600, 54);
    s->move(900, 54);
    EXPECT_TRUE(s->get("slider", "dragging").toBool());
    EXPECT_NEAR(s->get("slider", "shown_value").toDouble(), 1, 1e-9);
    s->release(113 + 287, 54);
    EXPECT_EQ(reports(*s), (R{"moved 0.0000", "moved 1.0000", "moved 1.0000", "changed 0.5000"}));
    EXPECT_FALSE(s->get("slider", "dragging").toBool());
    EXPECT_NEAR(s->get("slider", "shown_value").toDouble(), 0.95, 1e-9);
    // A cancelled touch falls back to the value and chooses nothing.
    s->press(113 + 100, 54);
    s->set("SliderDragArea", "enabled", false);
    s->process();
    EXPECT_EQ(reports(*s), (R{"moved 0.1742", "moved 0.9500"}));
    EXPECT_FALSE(s->get("slider", "dragging").toBool());
    s->release(113 + 100, 54);
    s->set("SliderDragArea", "enabled", true);
    EXPECT_EQ(reports(*s), R{});
    // Ten points a tap from the nearest whole hundredth, kept within 0..1.
    s->tap(750, 54);
    s->tap(50, 54);
    s->set("slider", "value", 1);
    s->tap(750, 54);
    s->set("slider", "value", 0);
    s->tap(50, 54);
    EXPECT_EQ(reports(*s), (R{"changed 1.0000", "changed 0.8500", "changed 1.0000", "changed 0.0000"}));
    // An end button without an end shows nothing and takes no tap.
    s->tap(50, 170);
    EXPECT_EQ(reports(*s), R{});
    s->render();
    EXPECT_EQ(s->count_not({0, 120, 101, 101}, kWhite), 0);
}

TEST(LevelSlider, DarkModeTurnsTheTrackFillAndThumb) {
    auto s = load(kLevelSlider, 800, 240);
    ASSERT_TRUE(s);
    s->set("slider", "value", 0.5);
    s->render();
    EXPECT_NEAR(s->grey(600, 54), 0xCD, 2);  // the track past the thumb
    EXPECT_EQ(s->pixel(200, 54), kBlack);    // the fill
    EXPECT_EQ(s->pixel(400, 54), kWhite);    // the thumb's middle
    EXPECT_EQ(s->pixel(400, 30), kBlack);    // its ring
    DarkMode dark;
    s->render();
    EXPECT_NEAR(s->grey(600, 54), 0x32, 2);
    EXPECT_EQ(s->pixel(200, 54), kWhite);
    EXPECT_EQ(s->pixel(400, 54), kBlack);
    EXPECT_EQ(s->pixel(400, 30), kWhite);
}

TEST(ToggleSwitch, TwoTapsComeBackAndEachLookIsDrawn) {
    auto s = load(R"(
        Rectangle {
            color: "white"
            signal raised()
            ToggleSwitch { objectName: "sw"; x: 10; y: 10; onToggled: parent.raised() }
        })",
                  120, 70);
    ASSERT_TRUE(s);
    s->watch("raised");
    s->render();
    // Off: white pill with a black ring, the knob's ring at x 6.
    EXPECT_EQ(s->pixel(10 + 48, 10 + 1), kBlack);
    EXPECT_EQ(s->pixel(10 + 75, 10 + 25), kWhite);
    EXPECT_EQ(s->pixel(10 + 7, 10 + 25), kBlack);
    s->tap(58, 35);
    EXPECT_TRUE(s->get("sw", "on").toBool());
    s->render();
    // On: black pill, a plain white knob at x 52.
    EXPECT_EQ(s->pixel(10 + 20, 10 + 25), kBlack);
    EXPECT_EQ(s->pixel(10 + 53, 10 + 25), kWhite);
    EXPECT_EQ(s->pixel(10 + 71, 10 + 25), kWhite);
    {
        DarkMode dark;
        s->render();
        EXPECT_EQ(s->pixel(10 + 20, 10 + 25), kWhite);
        EXPECT_EQ(s->pixel(10 + 71, 10 + 25), kBlack);
    }
    s->tap(58, 35);
    EXPECT_FALSE(s->get("sw", "on").toBool());
    EXPECT_EQ(s->log().count("raised"), 2);
}

// ---- the keyboard's key ------------------------------------------------------

constexpr const char* kKey = R"(
Rectangle {
    color: "white"
    signal raised()
    KeyButton {
        objectName: "key"
        cap_x: 100; cap_y: 100; cap_width: 200; cap_height: 120
        hit_x: 90; hit_y: 90; hit_width: 220; hit_height: 140
        onTapped: parent.raised()
    }
})";

TEST(KeyButton, UnframedFillsTheCapBoxAndTheHitBoxTakesTaps) {
    auto s = load(kKey, 400, 300);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("KeyFace"), QRectF(100, 100, 200, 120));
    s->set("key", "label", "ABC");
    s->process();
    // Unframed keys keep the large caption whatever the word or width.
    EXPECT_EQ(s->get("KeyLabel", "font").value<QFont>().pixelSize(), 48);
    s->set("key", "framed", true);
    s->process();
    EXPECT_EQ(s->geometry("KeyFace"), QRectF(106, 107, 188, 106));
    EXPECT_EQ(s->get("KeyLabel", "font").value<QFont>().pixelSize(), 32);
    s->watch("raised");
    s->tap(95, 95);  // in the touch box, outside the face
    s->tap(85, 95);  // outside both
    EXPECT_EQ(s->log().count("raised"), 1);
}

TEST(KeyButton, PressedTurnsTheLookOverAndKindThreeDrawsTheSpaceMark) {
    auto s = load(kKey, 400, 300);
    ASSERT_TRUE(s);
    struct Case {
        bool on, pressed;
        std::uint16_t face;
    };
    for (const Case& c :
         {Case{false, false, kWhite}, {true, false, kBlack}, {true, true, kWhite}, {false, true, kBlack}}) {
        s->set("key", "on", c.on);
        s->set("key", "pressed", c.pressed);
        s->render();
        EXPECT_EQ(s->pixel(150, 110), c.face) << c.on << c.pressed;
    }
    s->set("key", "on", false);
    s->set("key", "pressed", false);
    for (const double kind : {3.0, 3.0000005, 2.5, 8.0}) {
        s->set("key", "kind", kind);
        s->render();
        // The bracket's bottom stroke at H/2 + 12 .. + 15, from 0.12 W.
        const bool mark = std::abs(kind - 3) < 1e-6;
        EXPECT_EQ(s->pixel(100 + 100, 100 + 60 + 13), mark ? kBlack : kWhite) << kind;
        EXPECT_EQ(s->pixel(100 + 25, 100 + 60), mark ? kBlack : kWhite) << kind;
    }
    s->set("key", "space_mark", false);
    s->set("key", "kind", 3);
    s->render();
    EXPECT_EQ(s->pixel(100 + 100, 100 + 60 + 13), kWhite);
}

TEST(KeyButton, TheLatchBarStandsOverTheCaptionAndDarkModeTurnsTheFlipBack) {
    auto s = load(kKey, 400, 300);
    ASSERT_TRUE(s);
    s->set("key", "framed", true);
    // An empty key draws its frame alone: paper inside the border.
    s->render();
    EXPECT_EQ(s->pixel(200, 160), kWhite);
    EXPECT_EQ(s->pixel(106, 160), kBlack);  // the 2-wide border
    // The bar: 48 x 4, centred, its top 26 above the face's foot (the face
    // is 188 x 106 at (106, 107)), drawn with the caption beside it.
    s->set("key", "label", "q");
    s->set("key", "locked", true);
    s->render();
    const double bar_top = 107 + 106 - 26;
    EXPECT_EQ(s->pixel(200, static_cast<int>(bar_top) + 1), kBlack);
    EXPECT_EQ(s->pixel(200 - 23, static_cast<int>(bar_top) + 2), kBlack);
    EXPECT_EQ(s->pixel(200 - 26, static_cast<int>(bar_top) + 2), kWhite);
    EXPECT_EQ(s->pixel(200, static_cast<int>(bar_top) + 5), kWhite);
    s->set("key", "locked", false);
    s->render();
    EXPECT_EQ(s->pixel(200, static_cast<int>(bar_top) + 1), kWhite);
    // On and pressed: drawn light; in dark mode the same key is dark again.
    s->set("key", "on", true);
    s->set("key", "pressed", true);
    s->render();
    EXPECT_EQ(s->pixel(150, 120), kWhite);
    DarkMode dark;
    s->render();
    EXPECT_EQ(s->pixel(150, 120), kBlack);
}

TEST(KeyCapRecord, TheKeyboardsCapMapsOntoBothBoxes) {
    keyboard::Cap cap;
    cap.text = "q";
    cap.drawn = {10, 20, 100, 110};
    cap.touch = {4, 14, 112, 122};
    cap.icon = keyboard::ShiftIcon;
    cap.lit = true;
    cap.locked = true;
    const KeyCap k = key_cap_of(cap, true);
    EXPECT_EQ(k, (KeyCap{1, QStringLiteral("q"), 10, 20, 100, 110, 4, 14, 112, 122, true, true, true}));
    const auto roles = row_roles(static_cast<const KeyCap*>(nullptr));
    EXPECT_EQ(roles.value(Qt::UserRole + 3), QByteArray("cap_x"));
    EXPECT_EQ(roles.value(Qt::UserRole + 7), QByteArray("hit_x"));
}

// ---- the apps' light panel and popup ------------------------------------------

constexpr const char* kPopup = R"(
Rectangle {
    color: "white"
    signal raised(string what)
    LightPopup {
        id: popup
        objectName: "popup"
        width: 1264; height: 1680
        anchor_x: 1150; card_y: 120
        brightness: 0.45
        onDismissed: parent.raised("dismissed")
        onPreview: (b, w) => parent.raised("preview " + b.toFixed(3) + " " + w.toFixed(3))
        onChanged: parent.raised("changed " + popup.brightness.toFixed(3) + " " + popup.warmth.toFixed(3))
    }
})";

TEST(LightPopup, TheCardHangsUnderTheAnchorAndTapsOutsideDismiss) {
    auto s = load(kPopup, 1264, 1680);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("LightCard"), QRectF(320, 120, 880, 440));
    EXPECT_EQ(s->geometry("LightPointerFill"), QRectF(1127, 108, 46, 16));
    s->watch("raised");
    s->tap(700, 500);  // on the card, off every control
    s->tap(100, 900);
    EXPECT_EQ(whats(*s), (std::vector<std::string>{"dismissed"}));
    // A far-left anchor widens the card; its right edge stays at 1200.
    s->set("popup", "anchor_x", 300);
    EXPECT_EQ(s->geometry("LightCard"), QRectF(1200 - 935, 120, 935, 440));
    s->set("popup", "anchor_y", 180);
    EXPECT_EQ(s->geometry("LightCard").y(), 180);
}

TEST(LightPanel, PercentRoundsHalvesAwayAndTheWarmthRowReplacesTheNote) {
    auto s = load(kPopup, 1264, 1680);
    ASSERT_TRUE(s);
    const std::vector<std::pair<double, const char*>> cases = {{0, "0%"},      {0.004, "0%"},   {0.125, "13%"},
                                                               {0.424, "42%"}, {0.996, "100%"}, {1, "100%"}};
    for (const auto& [v, text] : cases) {
        s->set("popup", "brightness", v);
        EXPECT_EQ(s->get("LightPercent", "text").toString(), QString::fromUtf8(text)) << v;
    }
    s->process();
    EXPECT_TRUE(s->item("SingleLightNote"));
    EXPECT_FALSE(s->item("WarmthSlider"));
    s->set("popup", "has_warmth", true);
    s->process();
    EXPECT_FALSE(s->item("SingleLightNote"));
    ASSERT_TRUE(s->item("WarmthSlider"));
    EXPECT_EQ(s->geometry("WarmthSlider"), QRectF(320 + 40, 120 + 320, 800, 108));
    // The AUTO label's width makes room in the warmth title.
    EXPECT_NEAR(s->get("WarmthTitle", "width").toDouble() + s->get("AutoLabel", "width").toDouble(), 656, 1e-6);
}

TEST(LightPanel, DragsPreviewAndALiftStoresThenReports) {
    auto s = load(kPopup, 1264, 1680);
    ASSERT_TRUE(s);
    s->set("popup", "has_warmth", true);
    s->set("popup", "warmth", 0.95);
    s->process();
    s->watch("raised");
    // The brightness track: card x 320, slider x 40, inset 113, 574 wide.
    const double left = 320 + 40 + 113, y = 120 + 116 + 54;
    s->press(left + 287, y);
    s->move(left + 574 * 0.25, y);
    EXPECT_NEAR(s->get("popup", "brightness").toDouble(), 0.45, 1e-6);
    s->release(left + 574 * 0.25, y);
    EXPECT_EQ(whats(*s),
              (std::vector<std::string>{"preview 0.500 0.950", "preview 0.250 0.950", "changed 0.250 0.950"}));
    // The warmth's right end button steps ten points: 0.95 gives 1.
    s->tap(320 + 40 + 800 - 50, 120 + 320 + 54);
    EXPECT_EQ(whats(*s), (std::vector<std::string>{"changed 0.250 1.000"}));
}

}  // namespace
}  // namespace velmar_ui::toolkit
