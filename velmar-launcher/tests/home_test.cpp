/*
 * Checks the home screen by filling a plain HomeView from made-up books and reading its fields
 * back, with no window involved. The card-choosing functions are tested on bare numbers first,
 * then show_cards, show_lists and show_recent on a Shelf, which holds the records and a thumbnail
 * folder in a temporary directory. A book has a picture just when the test calls Shelf::thumb for
 * it, so each test decides which cards take the fallback width. Several tests call the same
 * function again on the same HomeView, because what the earlier call left there is part of what
 * they check.
 */
#include "velmar_launcher/home.h"

#include <gtest/gtest.h>

#include <cmath>

#include "library_fixtures.h"
#include "orvell_testing/files.h"
#include "orvell_records/store.h"

namespace {

namespace fs = std::filesystem;
namespace home = velmar_launcher::home;
using velmar_ui::recents::Recent;

// A hidden card's index is replaced by 99, so the expected lists don't depend on what a hidden
// card holds there.
std::vector<std::pair<std::size_t, bool>> slots(const auto& cards) {
    std::vector<std::pair<std::size_t, bool>> out;
    for (const auto& s : cards) out.emplace_back(s.shown ? s.index : 99, s.shown);
    return out;
}
using Slots = std::vector<std::pair<std::size_t, bool>>;

// Two books would put the same book on both sides, so wrapping starts at three. With three books
// and the first chosen, the left card is book 2 and the right one book 1. Nine books count as
// eight: choice 8 becomes 7, with 6 on its left and 0 on its right. Five cards need five books to
// fill; with four, the outer right card stays hidden instead of repeating book 2.
TEST(HomeCarousel, NeighboursWrapFromThreeBooksAndNeverRepeat) {
    EXPECT_EQ(slots(home::three_cards(0, 0)), (Slots{{99, false}, {99, false}, {99, false}}));
    EXPECT_EQ(slots(home::three_cards(1, 5)), (Slots{{99, false}, {0, true}, {99, false}}));
    EXPECT_EQ(slots(home::three_cards(2, 1)), (Slots{{0, true}, {1, true}, {99, false}}));
    EXPECT_EQ(slots(home::three_cards(3, 0)), (Slots{{2, true}, {0, true}, {1, true}}));
    EXPECT_EQ(slots(home::three_cards(9, 8)), (Slots{{6, true}, {7, true}, {0, true}}));
    EXPECT_EQ(slots(home::five_cards(3, 0)), (Slots{{99, false}, {2, true}, {0, true}, {1, true}, {99, false}}));
    EXPECT_EQ(slots(home::five_cards(4, 0)), (Slots{{2, true}, {3, true}, {0, true}, {1, true}, {99, false}}));
    EXPECT_EQ(slots(home::five_cards(2, 0)), (Slots{{99, false}, {99, false}, {0, true}, {1, true}, {99, false}}));
    EXPECT_EQ(slots(home::five_cards(20, 3)), (Slots{{1, true}, {2, true}, {3, true}, {4, true}, {5, true}}));
}

// The book files themselves are never written; a record has just a path and the digest made from
// it. Percentages go up in tens, so book 3 stands at 30.
struct Shelf {
    orvell_testing::TempDir dir;
    velmar_launcher::recents::CoverSource covers;
    std::vector<Recent> records;
    explicit Shelf(int n) {
        covers.thumbs = dir / "cache";
        covers.sized = true;
        for (int i = 0; i < n; ++i) {
            Recent r;
            r.path = (dir / ("book" + std::to_string(i) + ".epub")).string();
            r.digest = velmar_ui::store::digest_of(r.path);
            r.title = "Book " + std::to_string(i);
            r.percent = static_cast<std::uint32_t>(10 * i);
            records.push_back(r);
        }
    }
    // The file name must be built from the record's digest, since that ties a thumbnail to its
    // book.
    void thumb(int i, std::uint32_t w, std::uint32_t h) {
        orvell_testing::put(dir / "cache" / (records[i].digest + ".thumb.pgm"), launcher_test::pgm(w, h));
    }
};

TEST(HomeCards, OneBookShowsOnlyTheCentreCard) {
    Shelf s(1);
    home::HomeView w;
    home::show_cards(w, s.records, 1, 0, s.covers);
    EXPECT_FALSE(w.carousel[0].shown);
    EXPECT_TRUE(w.carousel[1].shown);
    EXPECT_FALSE(w.carousel[2].shown);
    // Without a picture: 2 x round(680 x 256/339 x 0.5).
    EXPECT_EQ(w.carousel[1].width, 2 * std::round(680 * 256.0 / 339.0 * 0.5));
    EXPECT_EQ(w.carousel[1].x, (1264 - w.carousel[1].width) / 2);
    EXPECT_FALSE(w.carousel[1].cover.has_picture);
    EXPECT_EQ(w.carousel[1].cover.title, "Book 0");
    EXPECT_EQ(w.carousel[1].cover.progress, "0% Read");
    EXPECT_EQ(w.wide_count, 1);
    EXPECT_EQ(w.empty_hint, "Books you open appear here.");
}

TEST(HomeCards, PositionsFollowTheCentreCardsEdges) {
    Shelf s(9);
    // A 600 by 800 picture has the ratio 0.75, so the centre card is 2 x 255 = 510 wide and starts
    // at 377.
    s.thumb(7, 600, 800);
    home::HomeView w;
    home::show_cards(w, s.records, 9, 8, s.covers);  // shown as 7
    const auto& [left, centre, right] = w.carousel;
    EXPECT_EQ(centre.cover.title, "Book 7");
    EXPECT_EQ(left.cover.title, "Book 6");
    EXPECT_EQ(right.cover.title, "Book 0");  // wraps among the first eight
    EXPECT_EQ(centre.width, 2 * std::round(680 * 0.75 * 0.5));
    EXPECT_TRUE(centre.cover.has_picture);
    EXPECT_EQ(centre.cover.picture->height, 678u);
    EXPECT_EQ(centre.x, (1264 - centre.width) / 2);
    // Each side card has its middle on an edge of the centre card, here at 377 and 887, so half of
    // it reaches past that edge.
    EXPECT_EQ(left.x + left.width / 2, centre.x);
    EXPECT_EQ(right.x + right.width / 2, centre.x + centre.width);
    EXPECT_EQ(w.wide_count, 8);
    const auto& wide = w.wide;
    EXPECT_EQ(wide[2].cover.title, "Book 7");
    // Two places after book 7 among eight books is (7 + 2) mod 8 = 1.
    EXPECT_EQ(wide[4].cover.title, "Book 1");
    // In the wide carousel the same rule goes outwards in steps: each card's middle lies on the
    // edge of its inner neighbour.
    EXPECT_EQ(wide[1].x + wide[1].width / 2, wide[2].x);
    EXPECT_EQ(wide[0].x + wide[0].width / 2, wide[1].x);
    EXPECT_EQ(wide[4].x + wide[4].width / 2, wide[3].x + wide[3].width);
}

TEST(HomeCards, TwoBooksDoNotWrap) {
    Shelf s(2);
    home::HomeView w;
    home::show_cards(w, s.records, 2, 1, s.covers);
    EXPECT_TRUE(w.carousel[0].shown);
    EXPECT_EQ(w.carousel[0].cover.title, "Book 0");
    EXPECT_FALSE(w.carousel[2].shown);
}

TEST(HomeLists, StripsCountAndOnlyChangedRowsRewritten) {
    Shelf s(5);
    s.thumb(0, 500, 500);
    home::HomeView w;
    home::show_lists(w, s.records, 5, 5, s.covers);
    ASSERT_EQ(w.first_strip.size(), 4u);
    ASSERT_EQ(w.second_strip.size(), 3u);
    EXPECT_EQ(w.rows_written, 7u);
    EXPECT_EQ(w.count_label, "5 BOOKS");
    // The square thumbnail makes row 0 wider than the 256 of a row without a picture.
    EXPECT_EQ(w.first_strip[0].width, 288);
    EXPECT_EQ(w.first_strip[1].width, 256);
    EXPECT_EQ(w.first_strip[3].title, "Book 3");

    home::show_lists(w, s.records, 5, 5, s.covers);
    // rows_written counts the latest call alone, so an unchanged list gives 0 and not 7.
    EXPECT_EQ(w.rows_written, 0u);
    s.records[1].percent = 99;
    home::show_lists(w, s.records, 5, 5, s.covers);
    EXPECT_EQ(w.rows_written, 2u);  // row 1 of each strip
    EXPECT_EQ(w.first_strip[1].progress, "99% Read");
    // The vector still holds five records; the counts passed in decide how many are shown.
    home::show_lists(w, s.records, 1, 1, s.covers);
    EXPECT_EQ(w.first_strip.size(), 1u);
    EXPECT_EQ(w.count_label, "1 BOOK");
}

// Each condition is broken alone and put back before the next, so a failing line points at one
// field. The first check also relies on a new HomeView already being on the home page.
TEST(HomeIdle, OnlyOnAQuietCarousel) {
    home::HomeView w;
    w.home_carousel = true;
    EXPECT_TRUE(home::is_idle(w));
    w.open_panel = "wifi";
    EXPECT_FALSE(home::is_idle(w));
    w.open_panel.clear();
    w.home_notice = "Saved.";
    EXPECT_FALSE(home::is_idle(w));
    w.home_notice.clear();
    w.popup_open = true;
    EXPECT_FALSE(home::is_idle(w));
    w.popup_open = false;
    w.current_page = "library";
    EXPECT_FALSE(home::is_idle(w));
    w.current_page = "home";
    w.home_carousel = false;
    EXPECT_FALSE(home::is_idle(w));
    w.home_wide_carousel = true;
    EXPECT_TRUE(home::is_idle(w));
    home::init_window(w);
    EXPECT_TRUE(w.layout_dirty);
}

TEST(HomeStats, TheChosenSlotsCarryTheStatisticsCardAndTheBookCover) {
    Shelf s(2);
    s.thumb(0, 600, 800);
    velmar_ui::prefs::HomePrefs prefs;
    prefs.card_left = velmar_ui::prefs::Card::Stats;
    prefs.card_right = velmar_ui::prefs::Card::Weather;
    prefs.stats_card = velmar_ui::prefs::StatsCard::Book;
    home::HomeView w;
    home::show_recent(w, prefs, s.records, 0, s.dir / "data", s.covers, 1700000000, 0);
    EXPECT_EQ(w.left_card.key, "stats");
    EXPECT_FALSE(w.left_card.title.empty());
    ASSERT_TRUE(w.left_card.cover);
    EXPECT_EQ(w.left_card.cover->width, 46u);
    // 60 x 0.75 x 0.5 is 22.5, which std::round takes away from zero to 23, so the width is 46.
    EXPECT_EQ(w.left_card.cover_width, 2 * std::round(60 * 0.75 * 0.5));
    EXPECT_NE(w.left_card.kind, 22u);  // the book glyph gives way to the cover
    EXPECT_EQ(w.right_card.key, "weather");

    // Book 1 has no thumbnail, and the cover left by the call before must be cleared. The width is
    // 46 here too, so it cannot tell whether there is a picture.
    home::show_recent(w, prefs, s.records, 1, s.dir / "data", s.covers, 1700000000, 0);
    EXPECT_FALSE(w.left_card.cover);
    EXPECT_EQ(w.left_card.cover_width, 46);
    // Index 7 lies past the two records and must give a card without a cover.
    home::show_recent(w, prefs, s.records, 7, s.dir / "data", s.covers, 1700000000, 0);
    EXPECT_FALSE(w.left_card.cover);
}

}  // namespace
