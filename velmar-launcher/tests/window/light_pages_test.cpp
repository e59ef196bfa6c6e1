// The cloud folder, front-light, natural-light pages and their time picker,
// the Wi-Fi pages' status notes and paging bar: each alone, with its inputs
// set by the test as its host would, its taps and drags, and what it says.
#include <cmath>
#include <string>
#include <vector>

#include <QFont>
#include <QStringList>
#include <QQuickItem>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// The literals hold characters outside ASCII, such as the dot in "books · drive", so they are read
// as UTF-8. Expected texts and texts set on a page both go through here and so compare alike.
QString q(const char* s) { return QString::fromUtf8(s); }

// Flattens the log into one string per call, in the order the calls came: the logged name, then
// each argument after a space. A step of "bedtime" by -1 becomes "step bedtime -1", and a call
// without arguments is its bare name, "back". Comparing the whole vector therefore checks order
// and count as well, since one stray call makes it differ.
std::vector<std::string> words(const Scene& s) {
    std::vector<std::string> out;
    // The log is reached through a non-const Scene, hence the cast; the loop itself just reads the
    // calls.
    for (const auto& c : const_cast<Scene&>(s).log().calls()) {
        std::string w = c.name;
        for (const QVariant& a : c.args) w += " " + a.toString().toStdString();
        out.push_back(w);
    }
    return out;
}

QStringList paragraphs(const Scene& s, std::string_view note) { return s.get(note, "paragraphs").toStringList(); }

// ---- Cloud folder ----------------------------------------------------------------

TEST(CloudFolderPage, TenChildrenAtTheirPlacesWithTheirTexts) {
    // The status is left out on purpose, as the check of the empty status note further down relies
    // on it.
    auto s = load_type("CloudFolderPage", 1264, 1680,
                       {{"account", q("books · drive")}, {"folder", q("Account root")}, {"hint", q("Copy it over.")}});
    // The test has to end here when the page did not load, because the lines below go through s.
    ASSERT_TRUE(s);
    struct Place {
        const char* name;
        QRectF box;
    };
    const Place places[] = {
        {"CloudAccountRow", {64, 310, 1136, 104}},  {"CloudFolderRow", {64, 414, 1136, 104}},
        {"CloudAutoSyncRow", {64, 540, 1136, 104}}, {"CloudSyncButton", {64, 925, 480, 96}},
        {"CloudImportButton", {686, 925, 500, 96}}, {"CloudNotesRow", {64, 1040, 1136, 104}},
    };
    for (const Place& p : places) EXPECT_EQ(s->geometry(p.name), p.box) << p.name;
    // The notes are checked by their top left corner alone, as a note's height depends on its
    // text.
    EXPECT_EQ(s->geometry("CloudMirrorNote").topLeft(), QPointF(64, 680));
    EXPECT_EQ(s->geometry("CloudStatusNote").topLeft(), QPointF(64, 1170));
    EXPECT_EQ(s->geometry("CloudHintNote").topLeft(), QPointF(64, 1340));
    EXPECT_EQ(s->get("PageFrameHeader", "title").toString(), q("Cloud folder"));
    EXPECT_EQ(s->get("CloudAccountRow", "value").toString(), q("books · drive"));
    EXPECT_EQ(s->get("CloudFolderRow", "title").toString(), q("Cloud folder"));
    EXPECT_EQ(s->get("CloudFolderRow", "value").toString(), q("Account root"));
    EXPECT_EQ(s->get("CloudNotesRow", "value").toString(), QString());
    EXPECT_FALSE(s->get("CloudAutoSyncRow", "rule").toBool());
    EXPECT_EQ(s->get("CloudAutoSyncRow", "label").toString(), q("Sync when on Wi-Fi"));
    EXPECT_EQ(paragraphs(*s, "CloudMirrorNote"),
              (QStringList{q("Books are mirrored into their own Cloud folder in My Library."),
                           q("Removing a cloud book also removes its downloaded copy."),
                           q("Other library books stay untouched.")}));
    // Empty status and hint keep their paragraphs, empty.
    EXPECT_EQ(paragraphs(*s, "CloudStatusNote"), QStringList{QString()});
    EXPECT_EQ(paragraphs(*s, "CloudHintNote"),
              (QStringList{q("On your computer, connect an account with rclone config."), q("Copy it over."),
                           q("Tap Account to switch between imported accounts.")}));
    // The hint is the middle one of three paragraphs. It is read back straight after the set, with
    // no process() between, so the list has to follow the property at once and keep index 1 in
    // place.
    s->set("hint", QString());
    EXPECT_EQ(paragraphs(*s, "CloudHintNote").at(1), QString());
}

// The taps land inside the boxes checked in the test above: y 360 is in the account row (310 to
// 414), and x 300, y 970 is in the sync button (64 to 544, 925 to 1021). The log is compared once,
// at the end, so a word sent by a tap on a note would show up as an extra entry.
TEST(CloudFolderPage, EachTapIsOneWordAndSyncOrStopFollowsTheLabelShown) {
    auto s = load_type("CloudFolderPage", 1264, 1680);
    ASSERT_TRUE(s);
    s->watch("action");
    s->watch("back");
    s->tap(400, 360);  // Account
    s->tap(400, 460);  // Cloud folder
    s->tap(300, 970);  // Sync now
    // The test plays the owner here: the sync tap alone does not set this state. The same point is
    // tapped before and after, so the word sent must come from the state shown at the time of the
    // tap.
    s->set("syncing", true);
    s->process();
    EXPECT_EQ(s->get("CloudSyncButton", "text").toString(), q("Stop sync"));
    s->tap(300, 970);  // Stop sync
    s->set("syncing", false);
    s->process();
    EXPECT_EQ(s->get("CloudSyncButton", "text").toString(), q("Sync now"));
    s->tap(900, 970);   // Import accounts
    s->tap(400, 1090);  // Upload exported notes
    s->tap(600, 800);   // the notes take no tap
    s->tap(600, 1200);
    s->tap(91, 203);  // back
    EXPECT_EQ(words(*s), (std::vector<std::string>{"action account", "action folder", "action sync", "action stop",
                                                   "action import", "action notes", "back"}));
}

TEST(CloudFolderPage, TheSwitchAsksForItsFlippedStateAndShowsTheOwnersAnswer) {
    auto s = load("CloudFolderPage { objectName: \"page\" }", 1264, 1680);
    ASSERT_TRUE(s);
    // The arguments are the object, its signal and the name under which the log keeps the call.
    // The page carries an objectName so that its own properties can be reached beside those of its
    // rows.
    s->watch("page", "action", "action");
    s->tap(600, 590);
    EXPECT_EQ(words(*s), std::vector<std::string>{"action on"});
    // The owner did not answer: the row shows its state again.
    EXPECT_FALSE(s->get("page", "auto_sync").toBool());
    EXPECT_FALSE(s->get("CloudAutoSyncRow", "checked").toBool());
    // The owner turns it on: the row follows, and a tap asks for off.
    s->set("page", "auto_sync", true);
    s->process();
    EXPECT_TRUE(s->get("CloudAutoSyncRow", "checked").toBool());
    s->tap(600, 590);
    EXPECT_EQ(words(*s), (std::vector<std::string>{"action on", "action off"}));
    EXPECT_TRUE(s->get("CloudAutoSyncRow", "checked").toBool());
    // This change comes after two taps. Had the row assigned its own checked state on a tap, QML
    // would have dropped the binding to auto_sync and the row would no longer follow its owner.
    s->set("page", "auto_sync", false);
    s->process();
    EXPECT_FALSE(s->get("CloudAutoSyncRow", "checked").toBool());
}

TEST(CloudFolderPage, ALongStatusGrowsItsBlockWithoutMovingTheNotesUnderIt) {
    auto s = load_type("CloudFolderPage", 1264, 1680, {{"status", q("Cloud books are up to date.")}});
    ASSERT_TRUE(s);
    s->render();
    const double one = s->geometry("CloudStatusNote").height();
    QString long_status;
    for (int i = 0; i < 8; ++i) long_status += q("Sync did not finish. Check Wi-Fi, the folder and account access. ");
    s->set("status", long_status);
    s->render();  // the paragraphs are stacked as the frame is laid out
    // The status note starts at 1170 and the hint note at 1340, so 170 is the room between them. A
    // taller block reaches past the hint's top, which makes the unchanged 1340 below a real proof
    // that the hint is not pushed down.
    EXPECT_GT(s->geometry("CloudStatusNote").height(), 170);
    // Compared with the height of one sentence, this shows that the eight copies wrap over several
    // lines instead of being cut.
    EXPECT_GT(s->geometry("CloudStatusNote").height(), 3 * one);
    EXPECT_EQ(s->geometry("CloudHintNote").y(), 1340);
}

TEST(CloudFolderPage, DarkModeTurnsTheGroundBlackAtOnce) {
    auto s = load_type("CloudFolderPage", 1264, 1680);
    ASSERT_TRUE(s);
    s->render();
    // The point lies left of the content, which starts at x 64, so it shows the bare ground.
    EXPECT_EQ(s->pixel(20, 1600), kWhite);
    {
        // Dark mode lasts as long as this object. The inner block ends it, and the render after
        // the block must bring the white ground back.
        DarkMode dark;
        s->render();
        EXPECT_EQ(s->pixel(20, 1600), kBlack);
    }
    s->render();
    EXPECT_EQ(s->pixel(20, 1600), kWhite);
}

// ---- Frontlight ------------------------------------------------------------------

struct LightState {
    // The inputs of one table row, written to the page's light_on and has_warmth.
    bool on, warmth;
    // Item names that must be found and must not be found in this state. A name in neither list
    // goes unchecked, as WarmthSlider does in the first row.
    std::vector<const char*> present, absent;
    // The top of the bedtime row. It depends on the light alone: 700 when off, 1010 when on, with
    // or without warmth.
    double bedtime_y;
};

TEST(FrontlightPage, TheControlsFollowTheLightAndTheWarmthControl) {
    const LightState states[] = {
        {false, false, {"FrontlightOffNote"}, {"BrightnessSlider", "WarmthLabel", "AutoSwitch", "OneLightNote"}, 700},
        {false, true, {"FrontlightOffNote"}, {"BrightnessSlider", "WarmthSlider", "AutoSwitch"}, 700},
        {true,
         false,
         {"BrightnessLabel", "BrightnessValue", "BrightnessSlider", "WarmthLabel", "AutoLabel", "AutoSwitch",
          "OneLightNote"},
         {"FrontlightOffNote", "WarmthValue", "WarmthSlider"},
         1010},
        {true,
         true,
         {"BrightnessSlider", "WarmthLabel", "WarmthValue", "AutoLabel", "AutoSwitch", "WarmthSlider"},
         {"FrontlightOffNote", "OneLightNote"},
         1010},
    };
    auto s = load_type("FrontlightPage", 1264, 1680);
    ASSERT_TRUE(s);
    // The window's defaults.
    EXPECT_EQ(s->get("FrontlightBedtime", "text").toString(), q("22:00"));
    EXPECT_EQ(s->get("FrontlightHeading", "text").toString(), q("Options"));
    EXPECT_EQ(s->geometry("FrontlightRow"), QRectF(64, 390, 1136, 104));
    EXPECT_FALSE(s->get("FrontlightRow", "checked").toBool());
    EXPECT_EQ(paragraphs(*s, "FrontlightOffNote"), QStringList{q("Turn on the frontlight to set brightness.")});
    // One scene goes through all the states in turn, so the controls must also appear and go away
    // on a page already loaded: the off note goes at the third state and the one-light note at the
    // fourth.
    for (const LightState& st : states) {
        s->set("light_on", st.on);
        s->set("has_warmth", st.warmth);
        s->process();
        for (const char* n : st.present) EXPECT_TRUE(s->item(n)) << n << " " << st.on << st.warmth;
        for (const char* n : st.absent) EXPECT_FALSE(s->item(n)) << n << " " << st.on << st.warmth;
        EXPECT_EQ(s->geometry("FrontlightBedtimeRow"), QRectF(64, st.bedtime_y, 1136, 104));
        EXPECT_EQ(s->geometry("FrontlightBedtimeLabel").y(), st.bedtime_y);
        // The bedtime parts keep fixed offsets from the row's top and move with it. With the light
        // on, the text stands at 1016 and the glyph at 1018.
        EXPECT_EQ(s->geometry("FrontlightBedtime").topLeft(), QPointF(284, st.bedtime_y + 6));
        EXPECT_EQ(s->geometry("FrontlightBedtimeGlyph"), QRectF(430, st.bedtime_y + 8, 44, 44));
        EXPECT_EQ(s->get("FrontlightBedtimeLabel", "font").value<QFont>().pixelSize(), 42);
    }
    // With warmth, the off note names it; without light on, the one-light
    // note stands at 916.
    s->set("light_on", false);
    s->process();
    // has_warmth is still true from the last table row, which is why the note names both controls.
    EXPECT_EQ(paragraphs(*s, "FrontlightOffNote"),
              QStringList{q("Turn on the frontlight to set brightness and warmth.")});
    s->set("light_on", true);
    s->set("has_warmth", false);
    s->process();
    EXPECT_EQ(s->geometry("OneLightNote").topLeft(), QPointF(64, 916));
    EXPECT_EQ(s->geometry("BrightnessSlider"), QRectF(64, 677, 1136, 108));
    EXPECT_EQ(s->geometry("AutoSwitch"), QRectF(1104, 847, 96, 50));
    // The label's width depends on the font, so its right edge is checked: 1080, which is 24
    // before the switch at 1104.
    EXPECT_EQ(s->geometry("AutoLabel").x() + s->geometry("AutoLabel").width(), 1080);
    s->set("has_warmth", true);
    s->process();
    EXPECT_EQ(s->geometry("WarmthSlider"), QRectF(64, 892, 1136, 108));
    // The step is in percent points: a tap on an end button takes warmth from 0.55 to 0.65, as the
    // end button test shows.
    EXPECT_EQ(s->get("WarmthSlider", "step").toInt(), 10);
    EXPECT_EQ(s->get("BrightnessSlider", "left_end").toInt(), 1);
    EXPECT_EQ(s->get("BrightnessSlider", "right_end").toInt(), 2);
    EXPECT_EQ(s->get("WarmthSlider", "left_end").toInt(), 3);
    EXPECT_EQ(s->get("WarmthSlider", "right_end").toInt(), 4);
}

TEST(FrontlightPage, PercentTextsRoundHalvesAwayFromZeroAndEndAtTheirEdges) {
    auto s = load_type("FrontlightPage", 1264, 1680, {{"light_on", true}, {"has_warmth", true}});
    ASSERT_TRUE(s);
    // The halves are the telling cases: 0.005 is 0.5 percent and must give 1%, 0.125 is 12.5
    // percent and must give 13%. Rounding halves to even would give 0% and 12%.
    const std::pair<double, const char*> cases[] = {{0.426, "43%"}, {0.504, "50%"}, {1, "100%"},
                                                    {0, "0%"},      {0.005, "1%"},  {0.125, "13%"}};
    for (const auto& [v, text] : cases) {
        s->set("brightness", v);
        s->set("warmth", v);
        s->process();
        EXPECT_EQ(s->get("BrightnessValue", "text").toString(), q(text)) << v;
        EXPECT_EQ(s->get("WarmthValue", "text").toString(), q(text)) << v;
        const QRectF b = s->geometry("BrightnessValue"), w = s->geometry("WarmthValue");
        // "0%" and "100%" differ in width, so x plus width is compared: the texts must keep their
        // right edge and grow to the left.
        EXPECT_DOUBLE_EQ(b.x() + b.width(), 1200);
        EXPECT_DOUBLE_EQ(w.x() + w.width(), 960);
        EXPECT_EQ(b.y(), 638);
        EXPECT_EQ(w.y(), 854);
    }
}

TEST(FrontlightPage, DragsPreviewAndALiftStoresBeforeChanged) {
    // The handler copies brightness into seen at the moment changed is emitted. If the page
    // reported first and stored afterwards, seen would hold an older value than the one the finger
    // left.
    auto s = load(
        "FrontlightPage { objectName: \"page\"; light_on: true; has_warmth: true;"
        " brightness: 0.3; warmth: 0.7\n"
        " property real seen: -1\n"
        " onChanged: seen = brightness }",
        1264, 1680);
    ASSERT_TRUE(s);
    s->watch("page", "preview", "preview");
    s->watch("page", "changed", "changed");
    // The brightness track runs from 177 to 1087 (910 wide) at y 677 + 54.
    s->press(177 + 455, 731);
    s->move(40, 731);    // left of the track: 0
    s->move(1250, 731);  // right of it: 1
    // 387.66 of the track's 910 is 0.426, which the value text shows as 43%.
    s->release(177 + 387.66, 731);
    const auto& calls = s->log().calls();
    // The press, the two moves and the change at the lift make four. More previews are allowed, so
    // the test looks at the first and last calls and searches between them.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front().name, "preview");
    EXPECT_NEAR(calls.front().args.at(0).toDouble(), 0.5, 1e-6);
    // A preview carries both values, brightness then warmth; the one not being dragged comes along
    // unchanged.
    EXPECT_NEAR(calls.front().args.at(1).toDouble(), 0.7, 1e-6);
    bool saw_zero = false, saw_one = false;
    for (const auto& c : calls) {
        if (c.name != "preview") continue;
        // Compared exactly, not nearly: a finger beyond either end of the track must give a clean
        // 0 or 1.
        saw_zero |= c.args.at(0).toDouble() == 0;
        saw_one |= c.args.at(0).toDouble() == 1;
    }
    EXPECT_TRUE(saw_zero);
    EXPECT_TRUE(saw_one);
    EXPECT_EQ(calls.back().name, "changed");
    EXPECT_NEAR(s->get("page", "brightness").toDouble(), 0.426, 1e-3);
    EXPECT_NEAR(s->get("page", "seen").toDouble(), 0.426, 1e-3);
    EXPECT_EQ(s->get("BrightnessValue", "text").toString(), q("43%"));
    // The warmth slider sends the brightness first.
    s->log().clear();
    // 91 of 910 is 0.1. The log was cleared, so its first call belongs to this press and must
    // carry the stored brightness of 0.426 beside the new warmth.
    s->press(177 + 91, 892 + 54);
    s->release(177 + 91, 892 + 54);
    ASSERT_FALSE(s->log().calls().empty());
    EXPECT_NEAR(s->log().calls().front().args.at(0).toDouble(), 0.426, 1e-3);
    EXPECT_NEAR(s->log().calls().front().args.at(1).toDouble(), 0.1, 1e-3);
    EXPECT_NEAR(s->get("page", "warmth").toDouble(), 0.1, 1e-3);
}

TEST(FrontlightPage, EndButtonsStepFromWholePercent) {
    auto s = load_type("FrontlightPage", 1264, 1680, {{"light_on", true}, {"has_warmth", true}});
    ASSERT_TRUE(s);
    s->watch("changed");
    struct Case {
        const char* what;
        double from;
        bool right;
        double to;
    };
    // The value is rounded to a whole percent before the step is taken: 0.504 counts as 50, so
    // warmth goes to 0.40 or 0.60 and brightness to 0.49 or 0.51. Stepping from the raw value
    // would give 0.604, which the tolerance of 1e-6 refuses. The result is then held in range:
    // 0.95 plus a step ends at 1, and 0.03 less a step at 0.
    const Case cases[] = {
        {"warmth", 0.55, true, 0.65},      {"warmth", 0.95, true, 1},     {"warmth", 0.03, false, 0},
        {"warmth", 0.504, false, 0.40},    {"warmth", 0.504, true, 0.60}, {"brightness", 0.504, false, 0.49},
        {"brightness", 0.504, true, 0.51}, {"brightness", 0, false, 0},   {"brightness", 1, true, 1},
    };
    for (const Case& c : cases) {
        s->set(c.what, c.from);
        s->process();
        s->log().clear();
        const double y = std::string(c.what) == "warmth" ? 892 + 54 : 677 + 54;
        // Both sliders start at x 64 and are 1136 wide, so the taps fall 50 in from either end, at
        // half the slider's height of 108.
        s->tap(c.right ? 64 + 1136 - 50 : 64 + 50, y);
        EXPECT_NEAR(s->get(c.what).toDouble(), c.to, 1e-6) << c.what << " " << c.from << " " << c.right;
        // One report is due even when the value cannot move, as with brightness 0 stepped down or
        // 1 stepped up.
        EXPECT_EQ(s->log().count("changed"), 1);
    }
}

TEST(FrontlightPage, TheSwitchesFlipTheirStatesBeforeTheyReport) {
    // The handlers add a word for the state they find when they run, so seen records the order of
    // the reports and that each state had flipped before its report.
    auto s = load(
        "FrontlightPage { objectName: \"page\"\n"
        " property string seen: \"\"\n"
        " onChanged: seen += light_on ? \"on \" : \"off \"\n"
        " onNatural_toggled: seen += natural_on ? \"auto \" : \"manual \" }",
        1264, 1680);
    ASSERT_TRUE(s);
    s->watch("page", "open_schedule", "schedule");
    s->tap(600, 440);  // Frontlight: on
    EXPECT_TRUE(s->get("page", "light_on").toBool());
    s->tap(1150, 872);  // AUTO
    // This second tap leaves natural_on false, so setting it from outside next is a real change.
    // It must move the switch and still add no word to seen.
    s->tap(1150, 872);
    s->set("page", "natural_on", true);  // from outside: no report
    s->process();
    EXPECT_TRUE(s->get("AutoSwitch", "on").toBool());
    // With the light on the row covers 1010 to 1114; with it off it would end at 804 and this tap
    // would miss. The light must therefore be switched off after it.
    s->tap(600, 1060);  // the bedtime row, lower now
    s->tap(600, 440);   // off
    EXPECT_EQ(s->get("page", "seen").toString(), q("on auto manual off "));
    EXPECT_EQ(s->log().count("schedule"), 1);
}

// ---- Natural light and the time picker ---------------------------------------------

TEST(NaturalLightPage, TheRowsSendTheirKeyAndTheOffNoteFollowsAuto) {
    auto s = load_type("NaturalLightPage", 1264, 1680);
    ASSERT_TRUE(s);
    s->watch("step");
    s->watch("back");
    EXPECT_EQ(s->get("NaturalBedtime", "value").toString(), q("22:00"));
    EXPECT_EQ(s->get("NaturalWake", "value").toString(), q("07:00"));
    EXPECT_EQ(s->geometry("NaturalBedtime"), QRectF(64, 390, 1136, 104));
    EXPECT_EQ(s->geometry("NaturalWake"), QRectF(64, 494, 1136, 104));
    EXPECT_EQ(s->get("NaturalHeading", "text").toString(), q("Schedule"));
    EXPECT_EQ(s->geometry("NaturalNote").y(), 658);
    EXPECT_EQ(paragraphs(*s, "NaturalNote").size(), 5);
    ASSERT_TRUE(s->item("NaturalOffNote"));
    EXPECT_EQ(s->geometry("NaturalOffNote").y(), 970);
    s->tap(64 + 624, 390 + 52);   // bedtime minus
    s->tap(64 + 1085, 494 + 52);  // wake plus
    s->tap(64 + 800, 390 + 52);   // the value: nothing
    s->tap(91, 203);
    EXPECT_EQ(words(*s), (std::vector<std::string>{"step bedtime -1", "step wake 1", "back"}));
    // The steps went out as requests and the page left its own time as it was; a new time has to
    // come from its owner.
    EXPECT_EQ(s->get("NaturalBedtime", "value").toString(), q("22:00"));
    s->set("light_on", true);
    s->process();
    EXPECT_FALSE(s->item("NaturalOffNote"));
    // The note keeps its place when the off note below it goes away.
    EXPECT_EQ(s->geometry("NaturalNote").y(), 658);
}

TEST(TimePicker, OnlyTheSignsTakeTapsAndLongTextsAreCut) {
    auto s = load("Item { width: 1136; height: 104\n TimePicker { objectName: \"row\" } }", 1136, 104);
    ASSERT_TRUE(s);
    s->watch("row", "step", "step");
    // The taps stand a pixel to either side of each border: minus answers from 575 to 674 and plus
    // from 1036 to the row's end. The border positions 574, 675 and 1035 themselves are not
    // tested.
    const std::pair<double, int> taps[] = {{10, 0},  {573, 0},  {575, -1}, {674, -1},
                                           {676, 0}, {1034, 0}, {1036, 1}, {1135, 1}};
    for (const auto& [x, delta] : taps) {
        s->log().clear();
        s->tap(x, 52);
        if (delta == 0) {
            EXPECT_EQ(s->log().count("step"), 0) << x;
        } else {
            // This has to stop the test on a failure, since the next line reads the argument of
            // the last step.
            ASSERT_EQ(s->log().count("step"), 1) << x;
            EXPECT_EQ(s->log().last("step").at(0).toInt(), delta);
        }
    }
    // An empty value leaves the middle blank; the signs and divider draw.
    s->render();
    // The area ends at y 100, above the divider that is looked for at y 103.
    EXPECT_EQ(s->count_not({676, 0, 358, 100}, kWhite), 0);
    EXPECT_EQ(s->pixel(624, 52), kBlack);
    // Twelve pixels above the middle there is ink only if the sign has an upright stroke, which
    // tells the plus from a minus.
    EXPECT_EQ(s->pixel(1085, 40), kBlack);
    EXPECT_EQ(s->pixel(1085, 52), kBlack);
    EXPECT_NE(s->pixel(500, 103), kWhite);
    const QString long_text = q("A label that is far too long for the space before the minus sign");
    s->set("row", "label", long_text);
    s->set("row", "value", long_text);
    s->process();
    EXPECT_TRUE(s->get("PickerLabel", "truncated").toBool());
    EXPECT_TRUE(s->get("PickerValue", "truncated").toBool());
    // A long text must be cut on one line, not wrapped onto a second.
    EXPECT_EQ(s->get("PickerLabel", "lineCount").toInt(), 1);
    {
        DarkMode dark;
        s->render();
        EXPECT_EQ(s->pixel(624, 52), kWhite);
    }
}

// ---- PIN lock ----------------------------------------------------------------------

TEST(PinLockPage, MarksCancelHintAndDarkMode) {
    auto s = load_type("PinLockPage", 1264, 1680, {{"title", q("Enter your PIN")}, {"cancellable", true}});
    ASSERT_TRUE(s);
    // Counts outside 0 to 4 are held to that range: -2 fills no mark and 9 fills all four.
    for (const auto& [count, filled] : std::vector<std::pair<int, int>>{{-2, 0}, {0, 0}, {3, 3}, {4, 4}, {9, 4}}) {
        s->set("digit_count", count);
        s->process();
        int n = 0;
        for (int i = 0; i < 4; ++i) n += s->get("PinDot" + std::to_string(i), "filled").toBool();
        EXPECT_EQ(n, filled) << count;
    }
    // Cancel is the settings pages' text button.
    EXPECT_EQ(s->geometry("PinCancel"), QRectF(64, 1417, 1136, 96));
    EXPECT_EQ(s->get("PinCancel", "text").toString(), q("Cancel"));
    EXPECT_EQ(s->get("PillLabel", "font").value<QFont>().pixelSize(), 40);
    // A long hint wraps within 1136 and grows down under Cancel.
    s->set("recovery_hint", q("Forgot the PIN? Connect the reader to a computer, put an empty file named unlock "
                              "in its preferences folder and restart it: the lock is turned off and the "
                              "books stay where they are."));
    s->render();
    EXPECT_GT(s->geometry("PinHint").height(), 80);
    EXPECT_EQ(s->geometry("PinHint").width(), 1136);
    EXPECT_TRUE(s->get("PinHint", "color").value<QColor>() == QColor("#969696"));
    {
        DarkMode dark;
        // One digit puts a filled and a hollow mark into the same frame, so both can be checked in
        // dark mode.
        s->set("digit_count", 1);
        s->render();
        EXPECT_EQ(s->pixel(20, 20), kBlack);
        EXPECT_EQ(s->pixel(524, 488), kWhite);  // the filled mark
        EXPECT_EQ(s->pixel(596, 488), kBlack);  // a hollow one
        // The dark grey is the light one inverted: 0x96 and 0x69 add up to 0xFF.
        EXPECT_TRUE(s->get("PinHint", "color").value<QColor>() == QColor("#696969"));
    }
}

// ---- The slider's moon ---------------------------------------------------------------

// The end button's crescent, drawn with the shared glyph's arcs, covers the
// same pixels as the eight quadratic segments that trace it, within the
// antialiased edge.
TEST(SliderMoon, TheSharedCrescentTracesTheQuadraticOutline) {
    // The two drawings have the same size and stand 60 apart, so pixel x of the first is compared
    // with pixel 60 + x of the second.
    auto s = load(R"(Rectangle { width: 120; height: 60; color: "white"
        IcMoon { x: 0; y: 0; size: 52; filled: true }
        PathGlyph { x: 60; y: 0; width: 52; height: 52; stroke_color: "black"; stroke_width: 1.9
            fill_color: "black"
            path: "M 18.4,15.6 Q 17.0990,18.4319 14.1848,19.5352 Q 11.2706,20.6385 8.4207,19.3785 Q 5.5708,18.1184 4.4256,15.2205 Q 3.2805,12.3225 4.4994,9.4547 Q 5.7182,6.5869 8.5995,5.4002 Q 7.7960,8.2513 9.0005,10.9585 Q 10.2051,13.6656 12.8619,14.9775 Q 15.5187,16.2894 18.4004,15.5999 Z" } })",
                  120, 60);
    ASSERT_TRUE(s);
    s->render();
    int inked = 0, differ = 0;
    for (int y = 0; y < 52; ++y) {
        for (int x = 0; x < 52; ++x) {
            // Splitting at mid grey turns the soft edge into ink or ground, so small differences
            // in shading there count only when they cross 128.
            const bool a = s->grey(x, y) < 128, b = s->grey(60 + x, y) < 128;
            inked += b;
            differ += a != b;
        }
    }
    // A drawing that came out empty or tiny must not pass as a match. The limit below scales with
    // the outline's area: 400 inked pixels would allow at most 39 that differ.
    EXPECT_GT(inked, 300);
    EXPECT_LT(differ, inked / 10);
}

// ---- Wi-Fi status notes and the edit list's bar ---------------------------------------

TEST(WifiStatusNotes, TheJoinNoteStandsByTheNetworkCountAndTheEditNoteAt1313) {
    // The scene's status is an alias of the join note's, and the edit note is bound to it, so one
    // set reaches both. The add and remove functions let the test change the network list from
    // C++.
    auto s = load(R"(Item { width: 1264; height: 1680
        property alias status: join.status
        ListModel { id: rows }
        function add() { rows.append({ name: "Home" }) }
        function remove() { rows.remove(0) }
        WifiJoinNote { id: join; networks: rows }
        WifiEditNote { objectName: "edit"; status: join.status } })",
                  1264, 1680);
    ASSERT_TRUE(s);
    // Both notes are declared in the scene, yet neither is found by name while the status is
    // empty.
    EXPECT_FALSE(s->item("WifiJoinNote"));
    EXPECT_FALSE(s->item("WifiEditNote"));
    const QString long_status =
        q("Connecting to Home. The network asks for a password; type it on the next page, "
          "then wait while the reader joins and asks for an address.");
    s->set("status", long_status);
    s->process();
    ASSERT_TRUE(s->item("WifiJoinNote"));
    EXPECT_EQ(s->geometry("WifiJoinNote").topLeft(), QPointF(64, 300));
    EXPECT_EQ(s->geometry("WifiJoinNote").width(), 1136);
    EXPECT_EQ(paragraphs(*s, "WifiJoinNote"), QStringList{long_status});
    EXPECT_EQ(s->geometry("WifiEditNote").topLeft(), QPointF(64, 1313));
    QMetaObject::invokeMethod(s->root(), "add");
    s->process();
    EXPECT_EQ(s->geometry("WifiJoinNote").y(), 1387);
    // With thirty networks the note stands where it stood with one: its place depends on whether
    // there are any, not on how many.
    for (int i = 0; i < 29; ++i) QMetaObject::invokeMethod(s->root(), "add");
    s->process();
    EXPECT_EQ(s->geometry("WifiJoinNote").y(), 1387);
    // Exactly as many as were added, 1 and 29, so the list ends empty and the note returns to its
    // upper place.
    for (int i = 0; i < 30; ++i) QMetaObject::invokeMethod(s->root(), "remove");
    s->process();
    EXPECT_EQ(s->geometry("WifiJoinNote").y(), 300);
    s->set("status", QString());
    s->process();
    EXPECT_FALSE(s->item("WifiJoinNote"));
}

// The root item owns the page number, as the real page would: the pager's page is bound to it, and
// onPageChanged writes a pick back. The bar itself is given the held page, which may differ from
// the number stored.
TEST(WifiEditPager, TheBarShowsTheHeldPageAndAPickWritesThePage) {
    // The edit page's own rule: ten rows a page, the shown page held.
    auto s = load(R"(Item { width: 1264; height: 1680
        property int rows: 10
        property int page: 0
        readonly property int page_count: Math.max(1, Math.ceil(rows / 10))
        WifiEditPager {
            page: parent.page
            onPageChanged: parent.page = page
            page_count: parent.page_count
            shown_page: Math.max(0, Math.min(parent.page, parent.page_count - 1))
        } })",
                  1264, 1680);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->item("WifiEditBar"));
    // Ten rows fit one page, so there was no bar; the eleventh makes ceil(11 / 10) = 2 pages and
    // brings it up.
    s->set("rows", 11);
    s->process();
    ASSERT_TRUE(s->item("WifiEditBar"));
    EXPECT_EQ(s->get("WifiEditBar", "page_count").toInt(), 2);
    s->set("rows", 30);
    s->set("page", 7);
    s->process();
    // Thirty rows make three pages, so page 7 is shown as min(7, 2) = 2. The stored 7 stays, and
    // with 80 rows it would be shown again.
    EXPECT_EQ(s->get("WifiEditBar", "page").toInt(), 2);
    EXPECT_EQ(s->get("page").toInt(), 7);
    s->set("page", -1);
    s->process();
    EXPECT_EQ(s->get("WifiEditBar", "page").toInt(), 0);
    // A pick writes the page through; the bar shows it because the page
    // follows.
    QMetaObject::invokeMethod(s->item("WifiEditBar"), "paged", Q_ARG(int, 1));
    s->process();
    EXPECT_EQ(s->get("page").toInt(), 1);
    EXPECT_EQ(s->get("WifiEditBar", "page").toInt(), 1);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
