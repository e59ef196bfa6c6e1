// The Home carousels: the three-cover carousel and the five-cover wide
// carousel, each child by its shown flag, the taps (the centre over the
// sides, the inner covers over the outer ones), the empty state, the
// captions, and dark mode.
#include <string>
#include <vector>

#include <QPointer>
#include <QQuickItem>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// The picture is passed even when has_cover is false, so a frame that shows its glyph does so
// because of the flag and not for want of a picture.
QVariant card(const QString& line_one, const QString& line_two = "42% Read", bool has_cover = true) {
    return record_map({cover_picture(100, 140), has_cover, line_one, line_two, 0});
}

// Sets the properties by name on the loaded item and calls process() once, after the last of them.
// A failed load comes back as null for the test to assert. The centre_index of 5 differs from the
// steps -1 and 1, so a tap's argument shows which signal it came from.
std::unique_ptr<Scene> carousel(const QVariantMap& initial) {
    auto s = load(R"(
        Rectangle {
            width: 1264; height: 1680; color: Style.ground
            HomeCarousel { objectName: "carousel"; empty_text: "Books you open appear here."; centre_index: 5 }
        })",
                  1264, 1680);
    if (s) {
        for (auto it = initial.begin(); it != initial.end(); ++it)
            s->set("carousel", it.key().toStdString(), it.value());
        s->process();
    }
    return s;
}

// The slot numbers do not run from left to right: slot1 shows the right cover (next_card), slot2
// the left one (prev_card) and slot3 the centre.
const QVariantMap kAllThree = {{"slot1_shown", true},       {"slot2_shown", true},
                               {"slot3_shown", true},       {"centre_card", card("Middlemarch")},
                               {"prev_card", card("Emma")}, {"next_card", card("Persuasion", "", false)}};

TEST(HomeCarousel, CoversCaptionsAndAreasStandAtTheirPlaces) {
    auto s = carousel(kAllThree);
    ASSERT_TRUE(s);
    // The sides mirror each other about the middle of the 1264 wide page: the left one ends at 164
    // + 422 = 586 and the right one starts at 1264 - 586 = 678.
    EXPECT_EQ(s->geometry("CarouselLeftCover"), QRectF(164, 439, 422, 560));
    EXPECT_EQ(s->geometry("CarouselLeftStep"), QRectF(164, 439, 422, 560));
    EXPECT_EQ(s->geometry("CarouselRightCover"), QRectF(678, 439, 422, 560));
    EXPECT_EQ(s->geometry("CarouselRightStep"), QRectF(678, 439, 422, 560));
    // The centre cover is its frame with 4 more on each side: 375 - 4 = 371 and 514 + 8 = 522.
    EXPECT_EQ(s->geometry("CarouselCentreCover"), QRectF(371, 375, 522, 688));
    EXPECT_EQ(s->geometry("CarouselCentreCoverFrame"), QRectF(375, 379, 514, 680));
    EXPECT_EQ(s->geometry("CarouselLineOne"), QRectF(375, 1076, 514, 56));
    EXPECT_EQ(s->geometry("CarouselLineTwo"), QRectF(375, 1140, 514, 56));
    // The tap area reaches from the frame's top to the bottom of the second caption: 379 + 817 =
    // 1196 = 1140 + 56.
    EXPECT_EQ(s->geometry("CarouselCentreOpen"), QRectF(375, 379, 514, 817));
    EXPECT_EQ(s->get("CarouselLineOne", "text").toString(), "Middlemarch");
    EXPECT_EQ(s->get("CarouselLineTwo", "text").toString(), "42% Read");
    EXPECT_FALSE(s->item("CarouselEmptyFrame"));
    EXPECT_FALSE(s->item("CarouselEmptyMessage"));
    // The next book has no cover: its frame shows the glyph.
    QQuickItem* right = s->item("CarouselRightCover");
    ASSERT_TRUE(right);
    EXPECT_TRUE(right->findChild<QQuickItem*>("CardFrameGlyph")->isVisible());
    // Geometry follows the session's numbers without making anything again.
    const QPointer<QQuickItem> centre = s->item("CarouselCentreCover");
    // The captions take x and width from the front's numbers, so they must move with the frame
    // while the vertical places stay.
    s->set("carousel", "front_x", 400);
    s->set("carousel", "front_width", 464);
    s->process();
    EXPECT_EQ(centre.data(), s->item("CarouselCentreCover"));
    EXPECT_EQ(s->geometry("CarouselCentreCoverFrame"), QRectF(400, 379, 464, 680));
    EXPECT_EQ(s->geometry("CarouselLineOne"), QRectF(400, 1076, 464, 56));
}

TEST(HomeCarousel, SideCoversStepTheCentreWinsWhereItOverlaps) {
    auto s = carousel(kAllThree);
    ASSERT_TRUE(s);
    s->watch("carousel", "carousel_swiped", "step");
    s->watch("carousel", "centre_tapped", "open");
    // The centre frame covers 375 to 889 and the left cover 164 to 586, so x 380 lies on both and
    // must open. The same goes for 880 on the right side. (600, 1180) is on the second caption,
    // and (630, 420) is above the sides' top at 439.
    const struct {
        double x, y;
        std::string what;
        int arg;
    } cases[] = {
        {200, 700, "step", -1}, {1050, 700, "step", 1}, {380, 700, "open", 5},
        {880, 500, "open", 5},  {600, 1180, "open", 5}, {630, 420, "open", 5},
    };
    for (const auto& c : cases) {
        s->log().clear();
        s->tap(c.x, c.y);
        // Comparing the whole list of names also catches a second signal from a cover underneath.
        // It is an ASSERT because the next line reads the entry it proves to be there.
        ASSERT_EQ(s->log().names(), std::vector<std::string>{c.what}) << c.x << "," << c.y;
        EXPECT_EQ(s->log().last(c.what).value(0).toInt(), c.arg) << c.x << "," << c.y;
    }
    // Nothing changes until the page's numbers do.
    EXPECT_EQ(s->get("CarouselLineOne", "text").toString(), "Middlemarch");
    s->log().clear();
    // The first point is left of the left cover at 164, the second below the captions' end at
    // 1196.
    s->tap(100, 700);
    s->tap(600, 1250);
    EXPECT_TRUE(s->log().names().empty());
}

TEST(HomeCarousel, WithoutACurrentBookAnEmptyFrameAndAMessage) {
    // Only slot1 is on, so the right cover stays while the centre and the left side must be gone.
    auto s = carousel({{"slot1_shown", true}, {"slot2_shown", false}, {"slot3_shown", false}});
    ASSERT_TRUE(s);
    for (const char* gone : {"CarouselCentreCover", "CarouselLineOne", "CarouselLineTwo", "CarouselCentreOpen",
                             "CarouselLeftCover", "CarouselLeftStep"}) {
        EXPECT_FALSE(s->item(gone)) << gone;
    }
    EXPECT_TRUE(s->item("CarouselRightCover"));
    // The empty frame takes the very box of the centre's frame, but the message is wider than the
    // captions, 1106 against 514.
    EXPECT_EQ(s->geometry("CarouselEmptyFrame"), QRectF(375, 379, 514, 680));
    EXPECT_EQ(s->geometry("CarouselEmptyMessage"), QRectF(80, 1076, 1106, 56));
    EXPECT_EQ(s->get("CarouselEmptyMessage", "text").toString(), "Books you open appear here.");
    s->render();
    // x 375 is the frame's left border. 600 is inside it and clear of the right cover, which
    // starts at 678.
    EXPECT_NEAR(s->grey(375, 700), 0xCD, 3);
    EXPECT_EQ(s->grey(600, 700), 255);
    s->watch("carousel", "carousel_swiped", "step");
    s->watch("carousel", "centre_tapped", "open");
    s->tap(600, 700);  // the empty frame takes no tap
    EXPECT_TRUE(s->log().names().empty());
    // A book arriving brings the front back.
    s->set("carousel", "slot3_shown", true);
    s->process();
    EXPECT_FALSE(s->item("CarouselEmptyFrame"));
    EXPECT_TRUE(s->item("CarouselCentreOpen"));
}

TEST(HomeCarousel, ALongTitleIsCutALongMessageWraps) {
    auto s =
        carousel({{"slot3_shown", true}, {"centre_card", card("The Life and Opinions of Tristram Shandy, Gentleman")}});
    ASSERT_TRUE(s);
    // A caption keeps to one line and is cut at the front's width. The message further down must
    // do the opposite, wrap and lose nothing.
    EXPECT_TRUE(s->get("CarouselLineOne", "truncated").toBool());
    EXPECT_EQ(s->get("CarouselLineOne", "lineCount").toInt(), 1);
    // Book titles are plain text, never markup.
    s->set("carousel", "centre_card", card("<b>Bold</b> &amp; Co"));
    s->process();
    EXPECT_EQ(s->get("CarouselLineOne", "textFormat").toInt(), 0);  // Text.PlainText, not AutoText
    // The message exists only without a centre book, so the slot is turned off before its text is
    // measured.
    s->set("carousel", "slot3_shown", false);
    s->set("carousel", "empty_text",
           "Books you open appear here, and this sentence is much longer than one line of the page.");
    s->process();
    EXPECT_GT(s->get("CarouselEmptyMessage", "lineCount").toInt(), 1);
    EXPECT_FALSE(s->get("CarouselEmptyMessage", "truncated").toBool());
}

TEST(HomeCarousel, DarkModeRecoloursWithoutMakingAnythingAgain) {
    auto s = carousel({{"slot3_shown", false}, {"slot2_shown", true}, {"prev_card", card("Emma")}});
    ASSERT_TRUE(s);
    const QPointer<QQuickItem> frame = s->item("CarouselEmptyFrame");
    const QPointer<QQuickItem> left = s->item("CarouselLeftCover");
    DarkMode dark;
    s->render();
    EXPECT_EQ(frame.data(), s->item("CarouselEmptyFrame"));
    EXPECT_EQ(left.data(), s->item("CarouselLeftCover"));
    EXPECT_EQ(s->grey(600, 700), 0);
    // The right border is sampled, in its last column: 375 + 514 - 1 = 888. The left border at 375
    // is within the span of the left cover shown here, 164 to 586.
    EXPECT_NEAR(s->grey(889 - 1, 700), 0x32, 3);
    EXPECT_EQ(s->get("CarouselEmptyMessage", "color").value<QColor>(), QColor("#FFFFFF"));
}

// ---- the wide carousel --------------------------------------------------------

std::unique_ptr<Scene> wide(const QVariantMap& initial) {
    auto s = load(R"(
        Rectangle {
            width: 1264; height: 1680; color: Style.ground
            HomeWideCarousel { objectName: "wide"; empty_text: "Books you open appear here."; centre_index: 2 }
        })",
                  1264, 1680);
    if (s) {
        for (auto it = initial.begin(); it != initial.end(); ++it) s->set("wide", it.key().toStdString(), it.value());
        s->process();
    }
    return s;
}

// slot3 is the centre and slot4 the far right, so these numbers do not follow the page's order
// either. centre_card and slot3_card carry different titles to show which one the captions use:
// centre_card.
const QVariantMap kAllFive = {
    {"slot1_shown", true},
    {"slot2_shown", true},
    {"slot3_shown", true},
    {"slot4_shown", true},
    {"slot5_shown", true},
    {"centre_card", card("Middlemarch", "New")},
    {"slot3_card", card("centre picture")},
};

TEST(HomeWideCarousel, FiveCoversAtTheirPlacesTheCentreInFront) {
    auto s = wide(kAllFive);
    ASSERT_TRUE(s);
    // Each pair mirrors about the page's middle: 142 + 264 = 406 and 1264 - 406 = 858 for the
    // outer covers, 274 + 324 = 598 and 1264 - 598 = 666 for the inner frames.
    EXPECT_EQ(s->geometry("WideFarLeftCover"), QRectF(142, 544, 264, 350));
    EXPECT_EQ(s->geometry("WideFarRightCover"), QRectF(858, 544, 264, 350));
    EXPECT_EQ(s->geometry("WideLeftCover"), QRectF(270, 501, 332, 436));
    EXPECT_EQ(s->geometry("WideLeftCoverFrame"), QRectF(274, 505, 324, 428));
    EXPECT_EQ(s->geometry("WideRightCoverFrame"), QRectF(666, 505, 324, 428));
    EXPECT_EQ(s->geometry("WideCentreCover"), QRectF(432, 456, 400, 526));
    EXPECT_EQ(s->geometry("WideCentreCoverFrame"), QRectF(436, 460, 392, 518));
    EXPECT_EQ(s->geometry("WideLineOne"), QRectF(436, 995, 392, 56));
    EXPECT_EQ(s->geometry("WideLineTwo"), QRectF(436, 1059, 392, 56));
    // As in the smaller carousel, the tap area takes in both captions: 460 + 655 = 1115 = 1059 +
    // 56.
    EXPECT_EQ(s->geometry("WideCentreOpen"), QRectF(436, 460, 392, 655));
    EXPECT_EQ(s->get("WideLineOne", "text").toString(), "Middlemarch");
    EXPECT_EQ(s->get("WideLineTwo", "text").toString(), "New");
    // The covers are centred on one line.
    for (const char* c : {"WideFarLeftCover", "WideLeftCoverFrame", "WideCentreCoverFrame"}) {
        // 544 + 350 / 2, 505 + 428 / 2 and 460 + 518 / 2 all give 719.
        EXPECT_EQ(s->geometry(c).center().y(), 719) << c;
    }
}

TEST(HomeWideCarousel, InnerCoversWinOverOuterOnesAndTheCentreOverBoth) {
    auto s = wide(kAllFive);
    ASSERT_TRUE(s);
    s->watch("wide", "carousel_swiped", "step");
    s->watch("wide", "centre_tapped", "open");
    // x 300 lies on the outer left cover (142 to 406) and on the inner one (from 270), and the
    // inner must win with -1; 200 is on the outer alone and gives -2. x 500 and 780 are shared by
    // an inner cover and the centre, which opens. The centre's index is 2, the same number as the
    // far right step, so the signal's name has to be checked along with the argument.
    const struct {
        double x, y;
        std::string what;
        int arg;
    } cases[] = {
        {300, 600, "step", -1}, {200, 600, "step", -2}, {1050, 600, "step", 2}, {950, 600, "step", 1},
        {500, 600, "open", 2},  {780, 900, "open", 2},  {600, 1100, "open", 2}, {150, 560, "step", -2},
    };
    for (const auto& c : cases) {
        s->log().clear();
        s->tap(c.x, c.y);
        ASSERT_EQ(s->log().names(), std::vector<std::string>{c.what}) << c.x << "," << c.y;
        EXPECT_EQ(s->log().last(c.what).value(0).toInt(), c.arg) << c.x << "," << c.y;
    }
}

TEST(HomeWideCarousel, AnySubsetOfSlotsAndTheEmptyCentre) {
    // With only the centre shown, no side may leave a cover or a tap area behind.
    auto s = wide({{"slot3_shown", true}, {"centre_card", card("Alone")}});
    ASSERT_TRUE(s);
    for (const char* gone : {"WideFarLeftCover", "WideFarLeftStep", "WideFarRightCover", "WideLeftCover",
                             "WideLeftStep", "WideRightCover", "WideRightStep", "WideEmptyFrame"}) {
        EXPECT_FALSE(s->item(gone)) << gone;
    }
    for (const char* there : {"WideCentreCover", "WideLineOne", "WideLineTwo", "WideCentreOpen"}) {
        EXPECT_TRUE(s->item(there)) << there;
    }
    // The centre goes and a far side comes in one step: the empty frame must appear in the
    // centre's box while the side keeps its tap area.
    s->set("wide", "slot3_shown", false);
    s->set("wide", "slot4_shown", true);
    s->process();
    EXPECT_EQ(s->geometry("WideEmptyFrame"), QRectF(436, 460, 392, 518));
    EXPECT_EQ(s->geometry("WideEmptyMessage"), QRectF(80, 995, 1106, 56));
    EXPECT_FALSE(s->item("WideCentreOpen"));
    EXPECT_TRUE(s->item("WideFarRightStep"));
    DarkMode dark;
    s->render();
    EXPECT_EQ(s->grey(600, 700), 0);
    // No left cover is shown here, so the frame's left border at 436 can be sampled directly.
    EXPECT_NEAR(s->grey(436, 700), 0x32, 3);
    EXPECT_EQ(s->get("WideEmptyMessage", "color").value<QColor>(), QColor("#FFFFFF"));
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
