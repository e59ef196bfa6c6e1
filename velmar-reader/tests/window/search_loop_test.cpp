// The search through the loop, on a reMarkable 2 testbed in this process:
// its matches reach the glass slice by slice while the rest of the book is
// searched, and the sheet's back arrow and the page keys are taken in the
// turn they come in, the search going on behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../chaptered_book.h"
#include "../long_book.h"
#include "in_process_reader.h"
#include "orvell_testing/log.h"
#include "reading/search_flow.h"

namespace {

namespace fs = std::filesystem;
using orvell_platform_linux::input::Event;
using velmar_reader::app::Act;

// Three matches in each of forty chapters: 120, five slices of at most 24
// or more.
constexpr int kChapters = 40, kLanterns = 3;

// Queues the actions and runs one turn of the loop.
void take_turn(reader_test::InProcessReader& p, std::vector<Act> acts = {}) {
    for (auto& a : acts) (*p.r.queue)->push(std::move(a));
    (void)velmar_reader::app::one_turn(p.r, false);
}

struct SearchingReader : reader_test::InProcessReader {
    SearchingReader()
        : InProcessReader([](InProcessReader& p, Env&) {
              p.source = reader_test::chaptered_book(p.w.dir.path, kChapters, kLanterns);
              orvell_testing::spill(p.w.dir / "state" / "reader.conf",
                                    "rotate=portrait\nrecent-search=lantern\nrecent-search=kraken\n");
          }) {}
};
class SearchInTheLoop : public reader_test::EachTestsReader<SearchingReader> {};

std::string text(const QString& s) { return s.toStdString(); }

// The matches come to the sheet's rows a slice at a time; a page key pages
// the rows found so far; the back arrow puts the sheet away in its own turn
// and the page is on the glass as it was, while the search goes on; a page
// key then turns the page; the search ends by itself, once, and the sheet
// opened again lists every match under its chapter.
TEST_F(SearchInTheLoop, MatchesComeAsFoundAndTheBackArrowAndAKeyAreTakenMeanwhile) {
    SearchingReader& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed";
    ASSERT_TRUE(p.ok) << "the reading mode did not start in this process";
    auto& r = p.r;
    auto& v = *r.view;
    auto& w = *r.window;
    ASSERT_EQ(v.recent_searches, (std::vector<std::string>{"lantern", "kraken"}));
    const auto page = p.owner->grey();
    ASSERT_EQ(v.place.page, 1u);

    std::vector<std::string> lines;
    const auto turn = [&](std::vector<Act> acts = {}) {
        for (auto& l : orvell_testing::said([&] { take_turn(p, std::move(acts)); })) lines.push_back(std::move(l));
    };
    const auto key = [&] {
        for (auto& l : orvell_testing::said([&] {
                 (void)velmar_reader::app::handle_event(r, Event::page_forward(false));
                 (void)velmar_reader::app::one_turn(r, false);
             }))
            lines.push_back(std::move(l));
    };
    turn({Act{Act::OpenSheet{3}}});
    ASSERT_EQ(v.sheet, 3);

    // The remembered search: its first slice is on the glass at once, and
    // each slice adds at most 24, so the search runs over five turns at
    // least, whatever the machine's speed.
    std::size_t before = p.owner->update_count();
    turn({Act{Act::RecentPicked{0}}});
    ASSERT_TRUE(v.searching);
    ASSERT_GT(v.matches.size(), 0u);
    ASSERT_LE(v.matches.size(), velmar_reader::app::kMatchesPerSlice);
    EXPECT_GT(p.owner->update_count(), before) << "the first matches did not reach the glass";
    const std::size_t per_page = v.geom().search_capacity();
    EXPECT_EQ(w.get_search_results().size(), static_cast<qsizetype>(std::min(per_page, v.matches.size())));
    EXPECT_EQ(text(w.get_search_message()), "Searching. Please wait...");
    EXPECT_EQ(text(w.get_search_results()[0].chapter), "CHAPTER 1");
    // Each turn lists more until the rows fill a page and more.
    for (std::size_t listed = v.matches.size(); v.matches.size() <= per_page;) {
        before = p.owner->update_count();
        turn();
        ASSERT_GT(v.matches.size(), listed) << "a turn found nothing more";
        listed = v.matches.size();
        EXPECT_GT(p.owner->update_count(), before) << "the turn's matches did not reach the glass";
    }

    // A page key pages the rows found so far.
    const auto first_rows = p.owner->grey();
    before = p.owner->update_count();
    key();
    EXPECT_EQ(v.match_page, 1u);
    EXPECT_GT(p.owner->update_count(), before);
    EXPECT_NE(p.owner->grey(), first_rows) << "the second page of rows is not on the glass";

    // The back arrow: the page as it was, in the arrow's own turn, and the
    // search still going.
    turn({Act{Act::SheetClosed{}}});
    EXPECT_EQ(v.sheet, 0);
    EXPECT_EQ(p.owner->grey(), page) << "the page is not back on the glass";
    ASSERT_TRUE(v.searching) << "the search ended before the page key came";

    // A page key turns the page while the search goes on.
    key();
    EXPECT_EQ(v.place.page, 2u);
    EXPECT_NE(p.owner->grey(), page);
    const auto page2 = p.owner->grey();
    ASSERT_TRUE(v.searching) << "the search ended with the key's turn";

    for (int i = 0; i < 100 && v.searching; ++i) turn();
    ASSERT_FALSE(v.searching);
    const std::string done = "velmar-reader: \"lantern\": " + std::to_string(kChapters * kLanterns) + " match(es)";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), done), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "velmar-reader: searching this book for \"lantern\""), 1);
    const auto turned =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.contains("page 2, turn 1"); });
    EXPECT_LT(turned, std::find(lines.begin(), lines.end(), done)) << ::testing::PrintToString(lines);
    EXPECT_EQ(p.owner->grey(), page2) << "the search behind the page drew over it";

    // The sheet again: every match, under its chapter.
    turn({Act{Act::OpenSheet{3}}});
    ASSERT_EQ(v.matches.size(), std::size_t(kChapters * kLanterns));
    for (std::size_t i = 0; i < v.matches.size(); ++i)
        EXPECT_EQ(v.matches[i].chapter, "Chapter " + std::to_string(i / kLanterns + 1)) << i;
    EXPECT_EQ(text(w.get_search_message()), "");
    EXPECT_EQ(w.get_search_results().size(), static_cast<qsizetype>(per_page));

    // A result picked: logged once, and the page it is on.
    lines.clear();
    turn({Act{Act::ResultPicked{0}}});
    const auto& picked = v.matches[std::size_t{v.match_page} * per_page];
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "velmar-reader: a result in \"" + picked.chapter + "\""), 1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(v.sheet, 0);
    EXPECT_EQ(v.place.page, r.book->doc->position_page(crengine::document::Position(picked.position)).value());
}

// A contents list of thousands of sections in one chapter, each placed on
// its page, begun while it is read: a part of the loop places a few thousand
// at most, now that a long chapter is laid out in pieces, so the list is
// longer than any one part reads.
constexpr int kSections = 10000;
struct LearningReader : reader_test::InProcessReader {
    LearningReader()
        : InProcessReader(
              [](InProcessReader& p, Env&) {
                  p.source = reader_test::long_contents_book(p.w.dir.path, kSections);
                  // The one line that says "section 9999,".
                  orvell_testing::spill(p.w.dir / "state" / "reader.conf",
                                        "rotate=portrait\nrecent-search=section 9999,\n");
              },
              true) {}
};
class SearchWhileLearning : public reader_test::EachTestsReader<LearningReader> {};

// The search sheet opens at once while the contents are read, the search
// lists its match without its chapter until the contents are in, and then
// the match gets its own.
TEST_F(SearchWhileLearning, TheSheetWaitsForNothingAndTheChapterComesWithTheContents) {
    LearningReader& p = world();
    if (p.source.empty()) GTEST_SKIP() << "python3 makes the book";
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed";
    ASSERT_TRUE(p.ok) << "the reading mode did not start in this process";
    auto& r = p.r;
    auto& v = *r.view;
    ASSERT_TRUE(r.learning.has_value());
    (void)orvell_testing::said([&] { take_turn(p, {Act{Act::OpenSheet{3}}}); });
    ASSERT_EQ(v.sheet, 3);
    ASSERT_TRUE(r.learning.has_value()) << "the sheet waited for the contents";
    (void)orvell_testing::said([&] {
        take_turn(p, {Act{Act::RecentPicked{0}}});
        for (int i = 0; i < 10000 && v.searching; ++i) take_turn(p);
    });
    ASSERT_EQ(v.matches.size(), 1u);
    if (r.learning) {
        // Found while the contents are read: no chapter yet.
        EXPECT_EQ(v.matches_placed, 0u);
        EXPECT_EQ(v.matches[0].chapter, "");
    }
    (void)orvell_testing::said([&] {
        for (int i = 0; i < 10000 && (r.learning || velmar_reader::app::matches_unplaced(v)); ++i) take_turn(p);
    });
    ASSERT_FALSE(r.learning.has_value());
    // The chapter a search of the book with its contents read gives it.
    const auto placed = v.matches[0];
    EXPECT_TRUE(placed.chapter.starts_with("Section ")) << placed.chapter;
    (void)orvell_testing::said([&] {
        take_turn(p, {Act{Act::RecentPicked{0}}});
        for (int i = 0; i < 10000 && v.searching; ++i) take_turn(p);
    });
    ASSERT_EQ(v.matches.size(), 1u);
    EXPECT_EQ(v.matches[0], placed);
}

}  // namespace
