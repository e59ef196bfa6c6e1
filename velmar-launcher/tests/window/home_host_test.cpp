// The Home page in the session window: its blocks follow the window's Home
// members (layout flags, cards of both carousels, the shelf's two lists,
// the side cards and the weather the weather card reads back, the notice,
// the popup menu) and its taps reach the window's callbacks.
#include <string>
#include <vector>

#include <QPainter>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "features/weather/weather.h"
#include "orvell_testing/files.h"
#include "screen.h"
#include "features/library/library.h"
#include "window/theme.h"
#include "features/library/home/home.h"
#include "velmar_ui/services/weather.h"

namespace {

using session_test::SessionScreen;
using velmar_launcher::ui::BookRow;
using velmar_launcher::ui::CoverCard;

// One grey over the whole picture means that a point sampled anywhere on it gives a known value,
// whatever size it is drawn at. The fill is needed because a new QImage starts with uninitialised
// pixels. The grey goes into red, green and blue alike, so it must lie in 0 to 255.
QImage plain(int width, int height, int grey) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(grey, grey, grey));
    return image;
}

// Callers give each card its own grey, so that a sampled pixel tells which card was drawn at that
// place and not merely that some cover is there.
CoverCard card(const QString& title, const QString& progress, int grey = 0x60) {
    CoverCard c;
    c.cover = plain(60, 80, grey);
    c.has_cover = true;
    c.line_one = title;
    c.line_two = progress;
    return c;
}

// The picture is 339 high and as wide as the row claims its cover to be. The picture's width is
// cut to a whole number, while cover_width keeps the float. The shelf's caption shows the
// subtitle, so the progress text is what tells one row from another.
BookRow row(const QString& progress, float width, int grey) {
    BookRow r;
    r.title = QStringLiteral("A book");
    r.subtitle = progress;
    r.cover = plain(int(width), 339, grey);
    r.has_cover = true;
    r.cover_width = width;
    return r;
}

QString text_of(const SessionScreen& s, std::string_view name) {
    QQuickItem* i = s.item(name);
    return i ? i->property("text").toString() : QStringLiteral("<none>");
}

// The carousel laid out as the publish leaves it for three books.
void three_books(velmar_launcher::ui::MainWindow& w) {
    // The guard lives until the function returns, so all the setters below run inside one batch.
    auto batch = w.batch();
    w.set_home_carousel(true);
    w.set_carousel_card_1(card("Persuasion", "New", 0xA0));
    w.set_carousel_card_2(card("Emma", "Finished", 0x80));
    w.set_carousel_card_3(card("Middlemarch", "42% Read", 0x40));
    w.set_carousel_card_1_shown(true);
    w.set_carousel_card_2_shown(true);
    w.set_carousel_card_3_shown(true);
    // Card 3 is the centre book, at 375 to 889. Card 2 reaches from 164 to 586 and card 1 from 678
    // to 1100, so both run under the centre one and show at its sides only: 164 to 375 on the
    // left, 889 to 1100 on the right. The tests sample and tap at x 250, 630 and 1000 to hit one
    // card each.
    w.set_carousel_card_3_x(375), w.set_carousel_card_3_width(514);
    w.set_carousel_card_2_x(164), w.set_carousel_card_2_width(422);
    w.set_carousel_card_1_x(678), w.set_carousel_card_1_width(422);
    // This is the index that a tap on the centre cover reports, seen below as "open 1".
    w.set_carousel_index(1);
}

TEST(HomeHost, TheCarouselShowsTheWindowsCardsAndItsTapsReachTheWindow) {
    SessionScreen screen;
    auto& w = screen.window();
    three_books(w);
    std::vector<std::string> raised;
    w.on_carousel_swiped([&](int step) { raised.push_back("step " + std::to_string(step)); });
    w.on_home_book_tapped([&](int i) { raised.push_back("open " + std::to_string(i)); });
    screen.render();
    EXPECT_EQ(text_of(screen, "CarouselLineOne"), "Middlemarch");
    EXPECT_EQ(text_of(screen, "CarouselLineTwo"), "42% Read");
    // The covers' own pictures, through the scale of the panel.
    EXPECT_NEAR(screen.grey_at_window(630, 700), 0x40, 4);
    EXPECT_NEAR(screen.grey_at_window(250, 700), 0x80, 4);
    EXPECT_NEAR(screen.grey_at_window(1000, 700), 0xA0, 4);
    // The callbacks only record, so no tap moves the carousel and all three meet the same layout.
    // A side cover reports a step towards its side, the centre cover the book's index.
    screen.tap(250, 700);
    screen.tap(1000, 700);
    screen.tap(630, 700);
    EXPECT_EQ(raised, (std::vector<std::string>{"step -1", "step 1", "open 1"}));
}

TEST(HomeHost, TheWideCarouselsOuterCoversFollowTheirOwnFlags) {
    SessionScreen screen;
    auto& w = screen.window();
    three_books(w);
    w.set_home_wide_carousel(true);
    // The centre picture comes from the wide card, but the text lines stay those of the carousel's
    // centre card: WideLineOne is checked to be "Middlemarch", not "centre".
    w.set_wide_card_3(card("centre", "", 0x40));
    w.set_wide_card_5(card("far left", "", 0x90));
    // The numbers of flag and card do not match here: flag 2 shows the far left cover, whose
    // picture is that of wide card 5, as the grey 0x90 sampled at x 200 confirms.
    w.set_wide_card_2_shown(true);  // the outer left
    std::vector<int> steps;
    w.on_carousel_swiped([&](int step) { steps.push_back(step); });
    screen.render();
    EXPECT_TRUE(screen.exists("WideFarLeftCover"));
    EXPECT_FALSE(screen.exists("WideFarRightCover"));
    EXPECT_TRUE(screen.exists("WideLeftCover"));  // the carousel's left book
    EXPECT_EQ(text_of(screen, "WideLineOne"), "Middlemarch");
    EXPECT_NEAR(screen.grey_at_window(200, 600), 0x90, 4);
    screen.tap(200, 600);
    // x 300 lies on the near left cover and also within the far left one behind it. While the near
    // cover is shown the tap gives -1; once its flag is cleared, the same tap falls through to the
    // far one and gives -2.
    screen.tap(300, 600);
    w.set_carousel_card_2_shown(false);
    screen.render();
    EXPECT_FALSE(screen.exists("WideLeftCover"));
    screen.tap(300, 600);
    EXPECT_EQ(steps, (std::vector<int>{-2, -1, -2}));
}

TEST(HomeHost, TheShelfShowsTheTwoListsAndTheCountAndOpensBooksAndTheLibrary) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_home_shelf_rows({row("12% Read", 256, 0x30), row("New", 200, 0x70)});
    // This second list feeds the fan of covers in the library area, not the row of tiles. It holds
    // one book, so the fan has no second cover.
    w.set_home_book_rows({row("", 200, 0x50)});
    w.set_home_lists_caption(QStringLiteral("2 BOOKS"));
    std::vector<std::string> raised;
    w.on_home_book_tapped([&](int i) { raised.push_back("book " + std::to_string(i)); });
    w.on_open_library([&] { raised.push_back("library"); });
    screen.render();
    EXPECT_EQ(text_of(screen, "ShelfItemCaption1"), "New");
    EXPECT_EQ(text_of(screen, "ShelfSubtitle"), "2 BOOKS");
    // The tiles start at x 80 and 363, their covers at y 242. Adding 128, half a tile's 256, and
    // 170, about half of the 339 height, samples near the middle of each cover.
    EXPECT_NEAR(screen.grey_at_window(80 + 128, 242 + 170), 0x30, 4);
    EXPECT_NEAR(screen.grey_at_window(363 + 128, 242 + 170), 0x70, 4);
    // The second cover is 200 wide, centred: paper beside it.
    EXPECT_EQ(screen.grey_at_window(363 + 20, 242 + 170), 255);
    EXPECT_NEAR(screen.grey_at_window(200, 1000), 0x50, 4);
    EXPECT_FALSE(screen.exists("ShelfStackCover1"));
    // x 463 lies in the second tile, 363 to 619, so index 1 is reported. The next tap lands on the
    // fan's cover, which opens the library and not the book drawn there.
    screen.tap(363 + 100, 400);
    screen.tap(200, 1000);
    EXPECT_EQ(raised, (std::vector<std::string>{"book 1", "library"}));
    // No book: the notice with the window's hint.
    w.set_home_shelf_rows({});
    w.set_home_books_empty_text(QStringLiteral("Books you open appear here."));
    screen.render();
    EXPECT_EQ(text_of(screen, "ShelfNoticeText"), "Books you open appear here.");
}

TEST(HomeHost, SideCardsShowTheirTextsAndTheWeatherCardItsWeather) {
    SessionScreen screen;
    auto& w = screen.window();
    {
        auto batch = w.batch();
        w.set_left_card_kind(20);
        // There is one bar per value, so seven values end at Bar6.
        w.set_left_card_lines({"0.1", "0.5", "1", "0", "0.2", "0.3", "0.9"});
        // Text 1 is not drawn as a line here but is the key that a tap on the card hands to
        // on_open_card. Texts 3, 4 and 5 become the figure, the title and the note.
        w.set_left_card_text_1(QStringLiteral("stats"));
        w.set_left_card_text_3(QStringLiteral("25 min"));
        w.set_left_card_text_4(QStringLiteral("2 h this week"));
        w.set_left_card_text_5(QStringLiteral("12 PAGES TODAY"));
        w.set_right_card_text_1(QStringLiteral("weather"));
    }
    velmar_ui::weather::HomeCard weather;
    weather.temperature = "-3°";
    weather.low = "L -5°";
    weather.high = "H 1°";
    weather.label = "EARLIER";
    weather.condition = "Snow";
    weather.icon = 16;
    weather.position = 0.25f;
    // As the weather feature shows it.
    velmar_launcher::features::weather::WeatherView view;
    // The view stands between the weather and the window: show_home_card fills it, and apply then
    // carries it over. Both steps are needed again after each change of weather.
    velmar_launcher::features::weather::show_home_card(view, weather);
    view.apply(w);
    std::vector<QString> keys;
    w.on_open_card([&](QString key) { keys.push_back(key); });
    screen.render();
    QQuickItem* left = screen.item("HomeLeftCard");
    QQuickItem* right = screen.item("HomeRightCard");
    ASSERT_TRUE(left && right);
    // The texts are looked up inside their own card, since both cards can hold children of the
    // same object name, CardNote for one.
    EXPECT_EQ(left->findChild<QQuickItem*>("CardFigure")->property("text").toString(), "25 min");
    EXPECT_EQ(left->findChild<QQuickItem*>("CardTitle")->property("text").toString(), "2 h this week");
    EXPECT_EQ(left->findChild<QQuickItem*>("CardNote")->property("text").toString(), "12 PAGES TODAY");
    EXPECT_TRUE(screen.exists("Bar6"));
    // Bar2 shows the third value, "1". The expected height is 60 less twice 60 * 1.4 / 24, which
    // is 60 - 7 = 53.
    EXPECT_NEAR(screen.item("Bar2")->height(), 60 - 2 * 60 * 1.4 / 24, 1e-3);
    EXPECT_TRUE(screen.exists("IcWeatherSnow"));
    EXPECT_EQ(right->findChild<QQuickItem*>("CardWeatherFigure")->property("text").toString(), "-3°");
    EXPECT_EQ(right->findChild<QQuickItem*>("CardWeatherTitle")->property("text").toString(), "Snow");
    EXPECT_EQ(right->findChild<QQuickItem*>("CardBarMiddle")->property("text").toString(), "EARLIER");
    // The fill follows the position as a share of a 370 wide bar: 0.25 gives 92.5.
    EXPECT_NEAR(right->findChild<QQuickItem*>("CardBarFill")->width(), 370 * 0.25, 1e-3);
    screen.tap(300, 1400);
    screen.tap(900, 1400);
    EXPECT_EQ(keys, (std::vector<QString>{"stats", "weather"}));
    // Without a place: the message and the caption, no glyph, no bar.
    velmar_ui::weather::HomeCard no_place;
    no_place.message = "Set your location";
    no_place.caption = "WEATHER";
    // The same view is used again, so this also checks that the glyph and the bar of the earlier
    // weather do not linger.
    velmar_launcher::features::weather::show_home_card(view, no_place);
    view.apply(w);
    screen.render();
    // The card is fetched again after the render, as the update may have replaced the item behind
    // the old pointer.
    right = screen.item("HomeRightCard");
    EXPECT_EQ(right->findChild<QQuickItem*>("CardMessage")->property("text").toString(), "Set your location");
    EXPECT_EQ(right->findChild<QQuickItem*>("CardNote")->property("text").toString(), "WEATHER");
    EXPECT_FALSE(right->findChild<QQuickItem*>("CardBarTrack"));
    EXPECT_FALSE(screen.exists("IcWeatherSnow"));
    w.set_home_notice(QStringLiteral("Could not open this book."));
    screen.render();
    EXPECT_FALSE(screen.exists("HomeLeftCard"));
    EXPECT_EQ(text_of(screen, "HomeNotice"), "Could not open this book.");
}

// Home's statistics card, as show_recent makes it for a
// book not started, through the publish into the right card's three lines;
// the left card is the weather's, without weather yet.
TEST(HomeHost, TheStatisticsCardOfShowRecentReachesItsCard) {
    orvell_testing::TempDir data;
    orvell_records::recents::Recent book;
    book.path = (data.path / "middlemarch.epub").string();
    book.title = "Middlemarch";
    book.digest = "d1";
    namespace home = velmar_launcher::features::library::home;
    home::Record view;
    home::show_recent(view, orvell_records::prefs::HomePrefs{}, {book}, 0, data.path,
                      velmar_launcher::recents::CoverSource{}, 1'700'000'000, 0);
    // These are assertions that stop the test, since the checks below hold only if the statistics
    // went to the right card.
    ASSERT_EQ(view.right_card_text_1, "stats");  // the card's key
    ASSERT_EQ(view.right_card_kind, 24);
    SessionScreen screen;
    home::write(screen.window(), view);
    screen.render();
    QQuickItem* left = screen.item("HomeLeftCard");
    QQuickItem* right = screen.item("HomeRightCard");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(right->findChild<QQuickItem*>("CardLineTitle")->property("text").toString(), "Middlemarch");
    // The detail is compared with the record's own text, not with a literal, so the test checks
    // that the line arrives and leaves its wording to show_recent.
    EXPECT_EQ(right->findChild<QQuickItem*>("CardLineDetail")->property("text").toString(),
              QString::fromStdString(view.right_card_text_8));  // the caller's own line
    EXPECT_FALSE(right->findChild<QQuickItem*>("CardNote"));
    EXPECT_TRUE(left->findChild<QQuickItem*>("CardMessage"));
    std::vector<QString> keys;
    screen.window().on_open_card([&](QString key) { keys.push_back(key); });
    screen.tap(900, 1400);
    screen.tap(300, 1400);
    EXPECT_EQ(keys, (std::vector<QString>{"stats", "weather"}));
}

TEST(HomeHost, ThePopupMenuOpensOverHomeAndHomeIsNotIdleMeanwhile) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    w.set_home_carousel(true);
    screen.render();
    // Idle is checked before, during and after the menu, so that a value which never changes
    // cannot pass.
    EXPECT_TRUE(m.get_home_idle());
    std::vector<std::string> raised;
    w.on_home_overlay_row_chosen([&](int i) { raised.push_back("row " + std::to_string(i)); });
    w.on_home_overlay_tapped([&] { raised.push_back("outside"); });
    {
        auto batch = w.batch();
        w.set_home_overlay_rows({"Refresh", "Settings"});
        w.set_home_overlay_x(600);
        w.set_home_overlay_y(200);
        w.set_home_overlay_shown(true);
    }
    screen.render();
    EXPECT_FALSE(m.get_home_idle());
    EXPECT_TRUE(screen.exists("HomeMenuPointer"));
    // Two rows of 91 and 18 for the margins make 200. The second row therefore spans y 300 to 391,
    // and the tap at 340 reports index 1.
    EXPECT_EQ(screen.item("HomeMenuFrame")->height(), 18 + 2 * 91);
    screen.tap(700, 200 + 9 + 91 + 40);
    // The menu is still open here, because choosing a row only calls the callback and nothing in
    // the test closes it. That is why this tap counts as one outside the menu.
    screen.tap(100, 100);
    EXPECT_EQ(raised, (std::vector<std::string>{"row 1", "outside"}));
    // Whatever its name suggests, clearing this flag takes the pointer away while the menu is
    // still flagged as shown.
    w.set_home_show_first(false);
    screen.render();
    EXPECT_FALSE(screen.exists("HomeMenuPointer"));
    w.set_home_overlay_shown(false);
    screen.render();
    EXPECT_TRUE(m.get_home_idle());
    EXPECT_FALSE(screen.exists("HomeMenuFrame"));
}

TEST(HomeHost, DarkModeTurnsThePageWithoutMakingItAgain) {
    SessionScreen screen;
    auto& w = screen.window();
    three_books(w);
    screen.render();
    QQuickItem* page = screen.item("HomePage");
    ASSERT_TRUE(page);
    EXPECT_EQ(screen.grey_at_window(40, 1300), 255);
    velmar_launcher::ui::Theme::get(w).set_dark_mode(true);
    screen.render();
    // The same pointer means that the page was repainted and not rebuilt, so whatever state its
    // items hold survives the switch.
    EXPECT_EQ(screen.item("HomePage"), page);
    EXPECT_EQ(screen.grey_at_window(40, 1300), 0);
    // This point is on the rule above the left card. Its dark grey is the light one inverted: 255
    // - 0x6E = 0x91.
    EXPECT_NEAR(screen.grey_at_window(300, 1334.5), 0x91, 4);
    // The one assertion that can leave the test early stands before dark mode is turned on, so a
    // failed check cannot skip this reset.
    velmar_launcher::ui::Theme::get(w).set_dark_mode(false);
}

}  // namespace
