// The Home page's blocks: one layout of three, the two cards or the notice,
// the popup menu's catcher, box and pointer, the rules above the cards, and
// the taps it passes on.
#include <string>
#include <vector>

#include <QPointer>
#include <QQuickItem>
#include <QStringList>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// Loads the page by itself, without a window, at the size of 1264 by 1680. Properties passed here
// are there from the start, while those set later on the scene also test the change.
std::unique_ptr<Scene> page(const QVariantMap& initial = {}) { return load_type("HomePage", 1264, 1680, initial); }

TEST(HomePage, ExactlyOneLayoutByTheTwoFlags) {
    const struct {
        bool carousel, wide;
        const char* layout;
    } cases[] = {
        {false, false, "HomeShelf"},
        {false, true, "HomeShelf"},
        {true, false, "HomeCarousel"},
        {true, true, "HomeWideCarousel"},
    };
    auto s = page();
    ASSERT_TRUE(s);
    // One page goes through all the cases in turn, so each step also checks that the layout before
    // it is gone and not just that the new one has come.
    for (const auto& c : cases) {
        s->set("carousel", c.carousel);
        s->set("wide_carousel", c.wide);
        s->process();
        int layouts = 0;
        for (const char* l : {"HomeShelf", "HomeCarousel", "HomeWideCarousel"}) layouts += s->item(l) ? 1 : 0;
        EXPECT_EQ(layouts, 1) << c.carousel << c.wide;
        EXPECT_TRUE(s->item(c.layout)) << c.layout;
    }
    // The wide flag alone changes nothing while the carousel is off.
    s->set("carousel", false);
    s->process();
    // The loop ends with both flags on, so the wide flag is still set here and clearing it below
    // is a real change. A QPointer turns null when its item is destroyed, so a rebuilt shelf
    // cannot pass as the old one.
    const QPointer<QQuickItem> shelf = s->item("HomeShelf");
    s->set("wide_carousel", false);
    s->process();
    EXPECT_EQ(shelf.data(), s->item("HomeShelf"));
}

TEST(HomePage, ANoticeTakesTheCardsPlaceTheRulesStay) {
    auto s = page({{"carousel", true}});
    ASSERT_TRUE(s);
    // The cards span 78 to 616 and 648 to 1186, with a gap of 32. The notice below covers the
    // width of both: 1186 - 78 = 1108.
    EXPECT_EQ(s->geometry("HomeLeftCard"), QRectF(78, 1334, 538, 168));
    EXPECT_EQ(s->geometry("HomeRightCard"), QRectF(648, 1334, 538, 168));
    EXPECT_FALSE(s->item("HomeNotice"));
    s->set("notice", "Could not open this app. Please try again.");
    s->process();
    EXPECT_FALSE(s->item("HomeLeftCard"));
    EXPECT_FALSE(s->item("HomeRightCard"));
    EXPECT_EQ(s->geometry("HomeNotice"), QRectF(78, 1364, 1108, 92));
    EXPECT_EQ(s->get("HomeNotice", "text").toString(), "Could not open this app. Please try again.");
    s->render();
    EXPECT_NEAR(s->grey(300, 1334), 0x6E, 3);
    EXPECT_NEAR(s->grey(900, 1334), 0x6E, 3);
    // x 630 is in the gap between the cards, so this shows two separate rules and not one line
    // across the page.
    EXPECT_EQ(s->grey(630, 1334), 255);
    s->set("notice", QString("A long notice. ").repeated(12));
    s->process();
    EXPECT_GT(s->get("HomeNotice", "lineCount").toInt(), 1);
    s->set("notice", "");
    s->process();
    EXPECT_TRUE(s->item("HomeLeftCard"));
    EXPECT_TRUE(s->item("HomeRightCard"));
    DarkMode dark;
    s->render();
    EXPECT_EQ(s->grey(630, 1200), 0);
    // The rule's grey is inverted in dark mode: 255 - 0x6E = 0x91.
    EXPECT_NEAR(s->grey(300, 1334), 0x91, 3);
}

TEST(HomePage, CardsShowTheirGroupAndReportTheirAction) {
    const QVariantMap left = {{"mode", 24}, {"title", "Middlemarch"}, {"detail", "3 h left"}, {"action", "stats"}};
    const QVariantMap right = {{"mode", 11},
                               {"figure", "14°"},
                               {"title", "Partly cloudy"},
                               {"progress_text", "L 9°"},
                               {"progress_label", "H 17°"},
                               {"progress", 0.5},
                               {"action", "weather"}};
    auto s = page({{"left_card", left}, {"right_card", right}});
    ASSERT_TRUE(s);
    QQuickItem* l = s->item("HomeLeftCard");
    QQuickItem* r = s->item("HomeRightCard");
    ASSERT_TRUE(l && r);
    EXPECT_EQ(l->findChild<QQuickItem*>("CardLineTitle")->property("text").toString(), "Middlemarch");
    EXPECT_TRUE(r->findChild<QQuickItem*>("IcWeatherPartlyCloudy"));
    // The knob's x is relative to its parent item, not to the page.
    EXPECT_NEAR(r->findChild<QQuickItem*>("CardBarKnob")->x(), 168 + 177, 1e-4);
    s->watch("card_action", "card");
    // The right card is tapped first, so the log must hold "weather" before "stats". A page that
    // mixed up the two actions would fail.
    s->tap(900, 1400);
    s->tap(200, 1400);
    ASSERT_EQ(s->log().count("card"), 2);
    EXPECT_EQ(s->log().calls()[0].args.value(0).toString(), "weather");
    EXPECT_EQ(s->log().calls()[1].args.value(0).toString(), "stats");
}

TEST(HomePage, ThePopupMenuComesAndGoesWithItsFlags) {
    // Entries and position are given while menu_open is not, to show that they alone do not bring
    // up the menu.
    auto s = page({{"menu_entries", QStringList{"Refresh", "Settings", "Sleep"}}, {"menu_x", 700}, {"menu_y", 300}});
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->item("HomeMenuCatcher"));
    EXPECT_FALSE(s->item("HomeMenuFrame"));
    s->set("menu_open", true);
    s->process();
    EXPECT_EQ(s->geometry("HomeMenuCatcher"), QRectF(0, 0, 1264, 1680));
    EXPECT_EQ(s->geometry("HomeMenuFrame"), QRectF(700, 300, 380, 291));
    // The pointer is 9 wide and touches the frame's left side: 700 - 9 = 691. Its middle, 433 +
    // 12.5, is that of the frame, 300 + 145.5. On the other side it starts at the frame's right
    // edge, 700 + 380 = 1080.
    EXPECT_EQ(s->geometry("HomeMenuPointer"), QRectF(691, 433, 9, 25));
    s->set("menu_pointer_left", false);
    s->process();
    EXPECT_EQ(s->geometry("HomeMenuPointer"), QRectF(1080, 433, 9, 25));
    s->set("menu_pointer_shown", false);
    s->process();
    EXPECT_FALSE(s->item("HomeMenuPointer"));
    EXPECT_TRUE(s->item("HomeMenuFrame"));

    s->watch("menu_entry_chosen", "chosen");
    s->watch("menu_dismissed", "dismissed");
    s->watch("card_action", "card");
    s->tap(800, 300 + 9 + 91 + 40);  // the second row
    // A tap inside the box but off its rows dismisses too: y 302 lies in the margin above the
    // first row, which starts at 309.
    s->tap(800, 302);                // the box's border
    s->tap(200, 1400);               // a card, under the catcher
    // No "card" appears in the log, so the catcher keeps taps from the page beneath. The page
    // merely reports both signals and stays open, which is why three taps in a row can be tested;
    // closing is left to whoever sets menu_open.
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"chosen", "dismissed", "dismissed"}));
    EXPECT_EQ(s->log().last("chosen").value(0).toInt(), 1);
    s->set("menu_open", false);
    s->process();
    for (const char* gone : {"HomeMenuCatcher", "HomeMenuFrame", "HomeMenuPointer"}) EXPECT_FALSE(s->item(gone));
}

TEST(HomePage, LayoutTapsArePassedOn) {
    auto s = page({{"carousel", true},
                   {"wide_carousel", true},
                   {"slot2_shown", true},
                   {"slot3_shown", true},
                   {"centre_index", 3}});
    ASSERT_TRUE(s);
    s->watch("carousel_swiped", "step");
    s->watch("centre_tapped", "open");
    s->watch("library_tapped", "library");
    s->watch("shelf_book_tapped", "book");
    s->tap(300, 600);
    s->tap(600, 600);
    s->set("carousel", false);
    s->process();
    // With the carousel off the shelf takes its place, and this point lies in its library area.
    // The log thus also shows that the signals of a layout created later are passed on.
    s->tap(600, 1200);
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"step", "open", "library"}));
    EXPECT_EQ(s->log().last("step").value(0).toInt(), -1);
    // The page hands back the centre_index it was given, 3, and not the number of the slot tapped.
    EXPECT_EQ(s->log().last("open").value(0).toInt(), 3);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
