// Home's record as its feature fills it from the library's records: the
// carousels' cards and where they stand, the strips and the count, the side
// cards.
#include "features/library/home/home.h"

#include <gtest/gtest.h>

#include <cmath>

#include "library_fixtures.h"
#include "orvell_testing/files.h"
#include "velmar_launcher/artwork.h"
#include "orvell_records/store.h"

namespace {

namespace fs = std::filesystem;
namespace home = velmar_launcher::features::library::home;
using orvell_records::recents::Recent;

// Turns a row of slots into pairs that compare with ==. A hidden slot's index becomes 99, whatever
// it holds, so the expectations below pin only whether it is hidden, while a shown slot keeps its
// real index.
std::vector<std::pair<std::size_t, bool>> slot_list(const auto& cards) {
    std::vector<std::pair<std::size_t, bool>> out;
    for (const auto& s : cards) out.emplace_back(s.shown ? s.index : 99, s.shown);
    return out;
}
using Slots = std::vector<std::pair<std::size_t, bool>>;

TEST(HomeCarousel, NeighboursWrapFromThreeBooksAndNeverRepeat) {
    // Three-card results read left, centre, right. With one book, position 5 is clamped to 0 and
    // both neighbours are missing. With two at position 1, the left is 0 and the right stays
    // empty, since wrapping needs three. With nine at position 8, only the first eight count: the
    // centre is 7, the left 6, and the right wraps to 0.
    EXPECT_EQ(slot_list(home::three_cards(0, 0)), (Slots{{99, false}, {99, false}, {99, false}}));
    EXPECT_EQ(slot_list(home::three_cards(1, 5)), (Slots{{99, false}, {0, true}, {99, false}}));
    EXPECT_EQ(slot_list(home::three_cards(2, 1)), (Slots{{0, true}, {1, true}, {99, false}}));
    EXPECT_EQ(slot_list(home::three_cards(3, 0)), (Slots{{2, true}, {0, true}, {1, true}}));
    EXPECT_EQ(slot_list(home::three_cards(9, 8)), (Slots{{6, true}, {7, true}, {0, true}}));
    // Five-card results run from -2 to +2. With three books at 0, -2 would be 1 and +2 would be 2,
    // both already shown as near neighbours, so the outer slots hide. With four, -2 and +2 are
    // both book 2: the far left keeps it and the far right hides.
    EXPECT_EQ(slot_list(home::five_cards(3, 0)), (Slots{{99, false}, {2, true}, {0, true}, {1, true}, {99, false}}));
    EXPECT_EQ(slot_list(home::five_cards(4, 0)), (Slots{{2, true}, {3, true}, {0, true}, {1, true}, {99, false}}));
    EXPECT_EQ(slot_list(home::five_cards(2, 0)), (Slots{{99, false}, {99, false}, {0, true}, {1, true}, {99, false}}));
    EXPECT_EQ(slot_list(home::five_cards(20, 3)), (Slots{{1, true}, {2, true}, {3, true}, {4, true}, {5, true}}));
}

// A folder of n book records whose book files are not created, so a record has no picture until a
// test writes one. The percent is 10 times the index, which gives "0% Read" for book 0.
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
            r.digest = orvell_records::store::digest_of(r.path);
            r.title = "Book " + std::to_string(i);
            r.percent = static_cast<std::uint32_t>(10 * i);
            records.push_back(r);
        }
    }
    // Writes a w by h cover into the cache folder under the record's digest, the name that ties it
    // to the book. The index is used unchecked, so i has to be below the n given to Shelf.
    void thumb(int i, std::uint32_t w, std::uint32_t h) {
        orvell_testing::put(dir / "cache" / (records[i].digest + ".thumb.pgm"), launcher_test::pgm(w, h));
    }
};

TEST(HomeCards, OneBookShowsOnlyTheCentreCard) {
    Shelf s(1);
    home::Record w;
    home::show_cards(w, s.records, 1, 0, s.covers);
    // The window's card 3 is the book, 1 right of it, 2 left of it.
    EXPECT_FALSE(w.carousel_card_2_shown);
    EXPECT_TRUE(w.carousel_card_3_shown);
    EXPECT_FALSE(w.carousel_card_1_shown);
    // Without a picture: 2 x round(680 x 256/339 x 0.5).
    EXPECT_EQ(w.carousel_card_3_width, static_cast<float>(2 * std::round(680 * 256.0 / 339.0 * 0.5)));
    // The width comes to 514: 680 x 256/339 is about 513.5, its half rounds to 257, and doubling
    // keeps it even. In a layout 1264 wide the card then starts at 375.
    EXPECT_EQ(w.carousel_card_3_x, (1264 - w.carousel_card_3_width) / 2);
    // The cover arrays count from 0 and the window's card fields from 1, so carousel_cards[2]
    // belongs to carousel_card_3.
    EXPECT_FALSE(w.carousel_cards[2].has_picture);
    EXPECT_EQ(w.carousel_cards[2].title, "Book 0");
    EXPECT_EQ(w.carousel_cards[2].progress, "0% Read");
    // The wide carousel's outer cards are hidden, their covers empty.
    EXPECT_FALSE(w.wide_card_1_shown);
    EXPECT_FALSE(w.wide_card_2_shown);
    EXPECT_EQ(w.wide_cards[2].title, "Book 0");
    EXPECT_EQ(w.wide_cards[3].title, "");
    EXPECT_EQ(w.home_books_empty_text, "Books you open appear here.");
}

TEST(HomeCards, PositionsFollowTheCentreCardsEdges) {
    Shelf s(9);
    // Only book 7 gets a picture, with the aspect 600/800 = 0.75, so the centre card is sized from
    // its cover and its neighbours from the ratio used without one.
    s.thumb(7, 600, 800);
    home::Record w;
    home::show_cards(w, s.records, 9, 8, s.covers);  // shown as 7
    EXPECT_EQ(w.carousel_cards[2].title, "Book 7");
    EXPECT_EQ(w.carousel_cards[1].title, "Book 6");
    EXPECT_EQ(w.carousel_cards[0].title, "Book 0");  // wraps among the first eight
    const float centre_x = w.carousel_card_3_x, centre_width = w.carousel_card_3_width;
    // 680 x 0.75 is 510, so the card starts at (1264 - 510) / 2 = 377 and ends at 887. The middles
    // of the left and right cards stand on those two edges.
    EXPECT_EQ(centre_width, static_cast<float>(2 * std::round(680 * 0.75 * 0.5)));
    EXPECT_TRUE(w.carousel_cards[2].has_picture);
    EXPECT_EQ(w.carousel_cards[2].picture->height, 678u);
    EXPECT_EQ(centre_x, (1264 - centre_width) / 2);
    EXPECT_EQ(w.carousel_card_2_x + w.carousel_card_2_width / 2, centre_x);                 // left
    EXPECT_EQ(w.carousel_card_1_x + w.carousel_card_1_width / 2, centre_x + centre_width);  // right
    // The wide carousel: 3 the book, 2 and 5 left and far left, 1 and 4
    // right and far right.
    EXPECT_TRUE(w.wide_card_1_shown);
    EXPECT_TRUE(w.wide_card_2_shown);
    EXPECT_EQ(w.wide_cards[2].title, "Book 7");
    // Card 4 is two to the right of book 7, and (7 + 2) mod 8 is 1.
    EXPECT_EQ(w.wide_cards[3].title, "Book 1");
    // The edges chain outward: a near card is centred on an edge of the book's card, and a far
    // card on the outer edge of the near one. Moving or resizing the centre therefore moves all
    // the others.
    EXPECT_EQ(w.wide_card_2_x + w.wide_card_2_width / 2, w.wide_card_3_x);
    EXPECT_EQ(w.wide_card_5_x + w.wide_card_5_width / 2, w.wide_card_2_x);
    EXPECT_EQ(w.wide_card_4_x + w.wide_card_4_width / 2, w.wide_card_1_x + w.wide_card_1_width);
}

TEST(HomeCards, TwoBooksDoNotWrap) {
    Shelf s(2);
    home::Record w;
    // Position 1 is the last of two, so the left card is book 0 and the right has nothing to show.
    home::show_cards(w, s.records, 2, 1, s.covers);
    EXPECT_TRUE(w.carousel_card_2_shown);
    EXPECT_EQ(w.carousel_cards[1].title, "Book 0");
    EXPECT_FALSE(w.carousel_card_1_shown);
}

TEST(HomeLists, StripsCountAndOnlyChangedRowsRewritten) {
    Shelf s(5);
    s.thumb(0, 500, 500);
    home::Record w;
    home::show_lists(w, s.records, 5, 5, s.covers);
    ASSERT_EQ(w.home_shelf_rows.size(), 4u);
    ASSERT_EQ(w.home_book_rows.size(), 3u);
    // Four shelf rows and three recent ones, all new to this record.
    EXPECT_EQ(w.rows_written, 7u);
    EXPECT_EQ(w.home_lists_caption, "5 BOOKS");
    // A square cover has its aspect held at 0.85: 339 x 0.85 is about 288.2, half of it rounds to
    // 144, and the width is 288. Row 1 has no picture and falls back to 256.
    EXPECT_EQ(w.home_shelf_rows[0].width, 288);
    EXPECT_EQ(w.home_shelf_rows[1].width, 256);
    EXPECT_EQ(w.home_shelf_rows[3].title, "Book 3");

    // The same record is passed again, since rows are compared with what it already holds; a fresh
    // one would count seven again.
    home::show_lists(w, s.records, 5, 5, s.covers);
    EXPECT_EQ(w.rows_written, 0u);
    s.records[1].percent = 99;
    home::show_lists(w, s.records, 5, 5, s.covers);
    EXPECT_EQ(w.rows_written, 2u);  // row 1 of each strip
    EXPECT_EQ(w.home_shelf_rows[1].progress, "99% Read");
    // The count argument bounds the strips, not the vector, which still holds five records. The
    // shelf shrinks to match, and the caption turns singular.
    home::show_lists(w, s.records, 1, 1, s.covers);
    EXPECT_EQ(w.home_shelf_rows.size(), 1u);
    EXPECT_EQ(w.home_lists_caption, "1 BOOK");
}

TEST(HomeLists, AStartWithTheFitsKeptReadsNoWholeCover) {
    Shelf s(5);
    // The cover queue's covers, whose fits are kept between starts.
    const fs::path art = s.dir / "art";
    s.covers = velmar_launcher::recents::CoverSource::with_dir(s.covers, art);
    // The aspects are 1, 0.75, about 0.33 and about 1.33, so one lies inside the 0.55 to 0.85
    // range and the others are held at an end. The fifth record gets no cover, as the shelf stops
    // at four.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{500, 500}, {600, 800}, {300, 900}, {640, 480}};
    for (std::size_t i = 0; i < 4; ++i) {
        orvell_testing::put(s.records[i].path, "book");
        const auto cover = velmar_launcher::artwork::art_path(art, s.records[i].path);
        ASSERT_TRUE(cover) << i;
        orvell_testing::put(*cover,
                            launcher_test::pgm(sizes[i].first, sizes[i].second));
    }
    home::Record first;
    home::show_lists(first, s.records, 5, 5, s.covers);
    EXPECT_EQ(first.home_shelf_rows[0].width, 288);
    // 339 x 0.75 is 254.25, whose half rounds to 127.
    EXPECT_EQ(first.home_shelf_rows[1].width, 254);
    EXPECT_EQ(first.home_shelf_rows[2].width, 186);  // the aspect held at 0.55
    EXPECT_EQ(first.home_shelf_rows[3].width, 288);  // and at 0.85

    // The next start: a new cache, the fits on disk. Its rows are the same
    // and come from the kept fits alone.
    s.covers.cache = std::make_shared<velmar_launcher::imgcache::ImageCache>();
    home::Record next;
    home::show_lists(next, s.records, 5, 5, s.covers);
    // No whole cover is read, and four fits are, one for each shelf book, though seven rows are
    // filled.
    EXPECT_EQ(s.covers.cache->reads(), 0u);
    EXPECT_EQ(s.covers.cache->kept_reads(), 4u);
    ASSERT_EQ(next.home_shelf_rows.size(), first.home_shelf_rows.size());
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(next.home_shelf_rows[i].width, first.home_shelf_rows[i].width) << i;
        ASSERT_TRUE(next.home_shelf_rows[i].picture) << i;
        // The pictures are dereferenced to compare their contents, because the two caches hold
        // separate objects.
        EXPECT_EQ(*next.home_shelf_rows[i].picture, *first.home_shelf_rows[i].picture) << i;
    }
}

TEST(HomeStats, TheChosenSlotsCarryTheStatisticsCardAndTheBookCover) {
    Shelf s(2);
    s.thumb(0, 600, 800);
    orvell_records::prefs::HomePrefs prefs;
    prefs.card_left = orvell_records::prefs::Card::Stats;
    prefs.card_right = orvell_records::prefs::Card::Weather;
    prefs.stats_card = orvell_records::prefs::StatsCard::Book;
    home::Record w;
    home::show_recent(w, prefs, s.records, 0, s.dir / "data", s.covers, 1700000000, 0);
    // The left card: its key is its first text, its title the second.
    EXPECT_EQ(w.left_card_text_1, "stats");
    EXPECT_FALSE(w.left_card_text_2.empty());
    ASSERT_TRUE(w.left_card_picture);
    EXPECT_EQ(w.left_card_picture->width, 46u);
    // 60 x 0.75 x 0.5 is 22.5, which std::round takes away from zero to 23, so the card is 46
    // wide.
    EXPECT_EQ(w.left_card_width, static_cast<float>(2 * std::round(60 * 0.75 * 0.5)));
    EXPECT_NE(w.left_card_kind, 22);  // the book glyph gives way to the cover
    EXPECT_EQ(w.right_card_text_1, "weather");

    // The book's cover from the cover queue: the next start takes its fit
    // from the file it was kept in, and reads no whole cover.
    const fs::path art = s.dir / "art";
    s.covers = velmar_launcher::recents::CoverSource::with_dir(s.covers, art);
    orvell_testing::put(s.records[0].path, "book");
    const auto cover = velmar_launcher::artwork::art_path(art, s.records[0].path);
    ASSERT_TRUE(cover);
    orvell_testing::put(*cover, launcher_test::pgm(500, 500, 0));
    // The 600 by 800 thumb is still in the cache folder, so a width of 52 rather than 46 shows
    // that the queue's square cover was taken: 60 x 0.85 x 0.5 is 25.5, rounded to 26 and doubled.
    home::show_recent(w, prefs, s.records, 0, s.dir / "data", s.covers, 1700000000, 0);
    ASSERT_TRUE(w.left_card_picture);
    const auto made = w.left_card_picture;
    EXPECT_EQ(made->width, 52u);  // the aspect held at 0.85
    s.covers.cache = std::make_shared<velmar_launcher::imgcache::ImageCache>();
    home::show_recent(w, prefs, s.records, 0, s.dir / "data", s.covers, 1700000000, 0);
    ASSERT_TRUE(w.left_card_picture);
    EXPECT_EQ(*w.left_card_picture, *made);
    EXPECT_EQ(s.covers.cache->reads(), 0u);
    EXPECT_EQ(s.covers.cache->kept_reads(), 1u);

    // Book 1 has no cover, so the earlier picture has to be cleared from the reused record. The
    // width falls back to 60 x 256/339, about 45.3, made even as 46.
    home::show_recent(w, prefs, s.records, 1, s.dir / "data", s.covers, 1700000000, 0);
    EXPECT_FALSE(w.left_card_picture);
    EXPECT_EQ(w.left_card_width, 46);
    // Position 7 is past the two records and must give a card without a picture, not a read beyond
    // the end.
    home::show_recent(w, prefs, s.records, 7, s.dir / "data", s.covers, 1700000000, 0);
    EXPECT_FALSE(w.left_card_picture);
}

}  // namespace
