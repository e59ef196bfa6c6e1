// The light sheet: where it exists, its card and tip, the two sliders'
// callbacks (the released value written before light_changed), the AUTO
// switch, the percent, taps that do nothing, and its colours.
#include "sheet_fixture.h"
#include "window/appearance.h"

namespace velmar_reader::readerui::testing {
namespace {

using LightSheetTest = SheetTest;

// The brightness track at the start size: card x 451 + slider 55 + inset
// 113 = 619, 467 wide, centre line at y 162 + 178 + 54 = 394. The warmth
// track lies 338 lower.
constexpr double kTrack = 619;
constexpr double kTrackWidth = 467;
constexpr double kBrightY = 394;
constexpr double kWarmY = 732;
double at(double f) { return kTrack + f * kTrackWidth; }

TEST_F(LightSheetTest, ExistsOnlyWithTheChromeAndItsOwnWord) {
    for (const auto& [bars, panel, shown] :
         {std::tuple{true, "light", true}, {false, "light", false}, {true, "Light", false}, {true, "light ", false}}) {
        open(panel, bars);
        EXPECT_EQ(item("LightCard") != nullptr, shown) << bars << " '" << panel << "'";
    }
}

TEST_F(LightSheetTest, CardTipAndTheWarmthSliderOrTheNotice) {
    open("light");
    EXPECT_EQ(box("LightCard"), QRectF(451, 162, 803, 852));
    EXPECT_EQ(box("LightTipFill"), QRectF(920, 157, 24, 8));
    EXPECT_EQ(box("BrightnessSlider"), QRectF(506, 340, 693, 108));
    EXPECT_EQ(box("AutoSwitch"), QRectF(1103, 548, 96, 50));
    EXPECT_EQ(item("WarmthSlider"), nullptr);  // no warm channel at first
    ASSERT_NE(item("OneLightNotice"), nullptr);
    EXPECT_EQ(box("OneLightNotice").topLeft(), QPointF(578, 708));
    EXPECT_EQ(box("OneLightNotice").width(), 621);

    w().set_has_warmth(true);
    EXPECT_EQ(item("OneLightNotice"), nullptr);
    EXPECT_EQ(box("WarmthSlider"), QRectF(506, 678, 693, 108));

    w().set_surface_width(800);
    EXPECT_EQ(box("LightCard").left(), 10);
    EXPECT_EQ(box("LightTipFill").left(), 456);
}

TEST_F(LightSheetTest, DragsSendTheFingerAndTheLiftWritesFirst) {
    open("light");
    {
        auto batch = w().batch();
        w().set_has_warmth(true);
        w().set_brightness(0.2f);
        w().set_warmth(0.3f);
    }
    // What the window holds when each light_changed arrives.
    std::vector<std::string> seen;
    w().on_light_changed([&](float b, float wm) {
        seen.push_back(num(b) + " " + num(wm) + " holds " + num(w().get_brightness()) + " " + num(w().get_warmth()) +
                       " " + item("BrightnessPercent")->property("text").toString().toStdString());
    });
    host().process();
    press(at(0.25), kBrightY);
    move(at(0.4), kBrightY);
    release(at(0.57), kBrightY);
    EXPECT_EQ(seen, (Calls{"0.25 0.3 holds 0.2 0.3 20%", "0.4 0.3 holds 0.2 0.3 20%", "0.57 0.3 holds 0.57 0.3 57%"}));

    seen.clear();
    press(at(0.9), kWarmY);
    release(at(0.1), kWarmY);
    EXPECT_EQ(seen, (Calls{"0.57 0.9 holds 0.57 0.3 57%", "0.57 0.1 holds 0.57 0.1 57%"}));
}

TEST_F(LightSheetTest, EndButtonsStepTheirOwnValue) {
    open("light");
    {
        auto batch = w().batch();
        w().set_has_warmth(true);
        w().set_brightness(1.0f);
        w().set_warmth(0.456f);
    }
    // The brightness slider's right end (sun) and the warmth slider's left
    // end (moon), each 101 wide at the slider's ends.
    EXPECT_EQ(tap(506 + 693 - 50, kBrightY), (Calls{"light_changed 1 0.456"}));
    EXPECT_EQ(w().get_brightness(), 1.0f);
    EXPECT_EQ(tap(506 + 50, kWarmY), (Calls{"light_changed 1 0.36"}));
    EXPECT_FLOAT_EQ(w().get_warmth(), 0.36f);
    EXPECT_EQ(tap(506 + 50, kBrightY), (Calls{"light_changed 0.99 0.36"}));
    EXPECT_FLOAT_EQ(w().get_brightness(), 0.99f);
}

TEST_F(LightSheetTest, WithOneLightNothingSendsAnotherWarmth) {
    open("light");
    w().set_warmth(0.7f);
    EXPECT_EQ(tap(at(0.5), kBrightY), (Calls{"light_changed 0.5 0.7", "light_changed 0.5 0.7"}));
    EXPECT_EQ(tap(at(0.5), kWarmY), Calls{});  // the notice, not a slider
    EXPECT_EQ(tap(506 + 50, kWarmY), Calls{});
}

TEST_F(LightSheetTest, TheSwitchWritesTheWindowAndFollowsIt) {
    open("light");
    EXPECT_EQ(tap(1151, 573), Calls{});  // no callback
    EXPECT_TRUE(w().get_natural_light());
    EXPECT_EQ(item("AutoSwitch")->property("is_on").toBool(), true);
    w().set_natural_light(false);  // the reader's publish wins
    EXPECT_EQ(item("AutoSwitch")->property("is_on").toBool(), false);
    tap(1151, 573);
    EXPECT_TRUE(w().get_natural_light());
}

TEST_F(LightSheetTest, TapsOutsideDismissAndTheCardsTextsDoNothing) {
    open("light");
    struct Case {
        double x, y;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {200, 100, {"panel_dismissed"}},  // the chrome's bar
        {932, 108, {"panel_dismissed"}},  // the light button under the backdrop
        {932, 159, {"panel_dismissed"}},  // the tip, above the card's edge
        {450, 500, {"panel_dismissed"}},
        {600, 1100, {"panel_dismissed"}},  // below the card
        {740, 840, {}},                    // "9:00 PM"
        {866, 840, {}},                    // the bedtime chevron
        {560, 840, {}},                    // "Bedtime:"
        {600, 960, {}},                    // "Learn more"
        {640, 330, {}},                    // the percent
        {1200, 250, {}},                   // empty card
    };
    for (const auto& c : cases) EXPECT_EQ(tap(c.x, c.y), c.calls) << c.x << "," << c.y;
}

TEST_F(LightSheetTest, ThePercentRoundsHalvesAwayFromZero) {
    open("light");
    for (const auto& [value, text] :
         {std::pair{0.424f, "42%"}, {0.426f, "43%"}, {0.125f, "13%"}, {1.0f, "100%"}, {0.0f, "0%"}}) {
        w().set_brightness(value);
        EXPECT_EQ(item("BrightnessPercent")->property("text").toString(), QString::fromUtf8(text)) << value;
    }
}

TEST_F(LightSheetTest, DarkColours) {
    open("light");
    render();
    EXPECT_GREY(grey(452, 600), 0);     // border
    EXPECT_GREY(grey(1240, 300), 255);  // paper
    EXPECT_GREY(grey(1000, 495), 205);  // first divider
    EXPECT_GREY(grey(932, 163), 255);   // the tip's fill over the border
    w().appearance()->set_dark_mode(true);
    render();
    EXPECT_GREY(grey(452, 600), 255);
    EXPECT_GREY(grey(1240, 300), 0);
    EXPECT_GREY(grey(1000, 495), 50);
    EXPECT_GREY(grey(932, 163), 0);
    EXPECT_EQ(item("BrightnessPercent")->property("color").value<QColor>(), QColor(105, 105, 105));
    EXPECT_EQ(item("AutoText")->property("color").value<QColor>(), QColor(105, 105, 105));
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
