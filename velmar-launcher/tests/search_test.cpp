/*
 * Checks how a typed query becomes a page of results: grading one entry, ordering and laying out
 * the rows, wording the status line and opening a result. The tests fill a Search's entries first,
 * call set_query, then read rows, left_out and status_text, or copy the page into a SearchView
 * with show. The expected positions come from one vertical layout that starts at 440, where a
 * heading takes 50, a result takes 104 and no row may end past 980.
 */
#include "velmar_launcher/search.h"

#include <gtest/gtest.h>

namespace {

namespace se = velmar_launcher::search;
using se::Entry;
using se::Kind;

// The fixed subtitle contains none of the queries used below, so a match has to come from the
// title or the keywords.
Entry entry(std::string title, Kind kind, std::string keywords = {}, std::string target = {}) {
    return {std::move(title), "sub", std::move(keywords), std::move(target), kind};
}

TEST(SearchGrades, StartOfTitleLaterWordInsideAWordOrKeywords) {
    struct Case {
        Entry e;
        std::optional<std::uint8_t> want;
    };
    // A lower grade is a better match. The hyphen in Wi-Fi starts a new word, so "fi" gets 1
    // there, while inside Profile it gets 2. An accented letter still counts as a letter, so "fi"
    // right after one is inside a word and gets 2, not 1.
    for (const Case& c : {Case{entry("Files", Kind::Apps), 0}, Case{entry("Wi-Fi settings", Kind::Settings), 1},
                          Case{entry("Profile", Kind::Settings), 2}, Case{entry("Notes", Kind::Apps, "file text"), 3},
                          Case{entry("Caf\u00E9 fiction", Kind::Books), 1}, Case{entry("\u00E9fi", Kind::Books), 2},
                          Case{entry("Notes", Kind::Apps), std::nullopt}}) {
        EXPECT_EQ(se::grade(c.e, "fi"), c.want) << c.e.title;
    }
    // An empty query matches nothing, although it is formally a prefix of the title.
    EXPECT_EQ(se::grade(entry("Files", Kind::Apps), ""), std::nullopt);
}

TEST(Search, ResultsByKindThenGradeThenEntryOrder) {
    se::Search s;
    s.entries = {entry("Profile", Kind::Settings), entry("Wi-Fi", Kind::Settings), entry("Fiction", Kind::Books),
                 entry("Files", Kind::Apps), entry("Fire", Kind::Books)};
    // Books fill 440 to 698 and Apps 698 to 852. Settings would need another 50 + 104 and end at
    // 1006, past 980.
    s.set_query(" fi ");
    std::vector<std::string> got;
    for (const auto& r : s.rows()) got.push_back(r.title);
    // The Settings heading and its rows no longer fit.
    EXPECT_EQ(got, (std::vector<std::string>{"Books", "Fiction", "Fire", "Apps", "Files"}));
    // Counts the two hidden settings but not their heading.
    EXPECT_EQ(s.left_out(), 2u);
    ASSERT_NE(s.result_at(1), nullptr);
    EXPECT_EQ(s.result_at(1)->title, "Fiction");
    EXPECT_EQ(s.result_at(0), nullptr);  // a heading
    EXPECT_EQ(s.result_at(99), nullptr);

    se::Search settings;
    settings.entries = {entry("Profile", Kind::Settings), entry("Wi-Fi", Kind::Settings)};
    settings.set_query("fi");
    got.clear();
    for (const auto& r : settings.rows()) got.push_back(r.title);
    // Wi-Fi (grade 1) overtakes Profile (grade 2) although it was added later. Fiction and Fire
    // above tie at 0, so they keep entry order.
    EXPECT_EQ(got, (std::vector<std::string>{"Settings", "Wi-Fi", "Profile"}));
}

TEST(Search, AccentsFoldAndTheNoMatchTextQuotesTheTrimmedQuery) {
    se::Search s;
    s.entries = {entry("Resume writing", Kind::Books)};
    s.set_query("  R\u00C9SUM\u00C9 ");
    EXPECT_EQ(s.rows().size(), 2u);
    s.set_query("  Cr\u00E8me ");
    EXPECT_TRUE(s.rows().empty());
    // The quoted text keeps the typed accent and capital; folding is for matching.
    EXPECT_EQ(s.status_text(), "Nothing here matches \u201CCr\u00E8me\u201D.");
    se::SearchView w;
    s.show(w);
    // With no rows, the status sits 8 below the top of the list at 440.
    EXPECT_EQ(w.search_status_y, 448);
    s.set_query("   ");
    EXPECT_EQ(s.status_text(), "Look through your books, your apps and your settings.");
}

TEST(Search, RowsStopBeforeTheBottomAndTheStatusSaysHowManyMore) {
    se::Search s;
    for (int i = 0; i < 9; ++i) s.entries.push_back(entry("Book " + std::to_string(i), Kind::Books));
    s.entries.push_back(entry("Bookmarks", Kind::Settings));
    s.set_query("book");
    // A heading at 440, then rows of 104 from 490 while they end by 980.
    ASSERT_EQ(s.rows().size(), 5u);
    EXPECT_EQ(s.rows()[1].y, 490);
    EXPECT_EQ(s.rows()[4].y, 802);
    // Four of the nine books fit, as a fifth would end at 1010. The other five and Bookmarks make
    // 6.
    EXPECT_EQ(s.left_out(), 6u);
    EXPECT_EQ(s.status_text(), "6 more. Refine your search.");
    se::SearchView w;
    s.show(w);
    EXPECT_EQ(w.search_status_y, s.rows().back().y + 104 + 8);
    EXPECT_EQ(w.search_rows.size(), 5u);

    // The fields are set one after another without clearing the earlier ones, which fixes the
    // precedence: an error hides the progress, and the progress hides the count and the Go hint.
    s.books_to_search = 3;
    EXPECT_EQ(s.status_text(), "6 more. Refine your search. Press Go to look inside your books.");
    s.running = se::InsideProgress{1, 3};
    EXPECT_EQ(s.status_text(), "Looking inside your books, 1 of 3.");
    s.error = "This item is no longer available. Search again.";
    EXPECT_EQ(s.status_text(), "This item is no longer available. Search again.");
    // The text is unchanged, yet error and progress must go, so set_query cannot return early for
    // an equal query.
    s.set_query("book");
    EXPECT_FALSE(s.error);
    EXPECT_FALSE(s.running);
}

TEST(Search, AHeadingNeedsRoomForOneResult) {
    se::Search s;
    for (int i = 0; i < 4; ++i) s.entries.push_back(entry("Map " + std::to_string(i), Kind::Books));
    s.entries.push_back(entry("Maps", Kind::Apps));
    s.set_query("map");
    // Books: heading at 440, rows at 490, 594, 698, 802 (ends 906); the Apps
    // heading would need 906 + 154 > 980, so it is left out with its row.
    ASSERT_EQ(s.rows().size(), 5u);
    EXPECT_EQ(s.left_out(), 1u);
    se::SearchView w;
    s.show(w);
    EXPECT_EQ(w.search_status_y, 802 + 104 + 8);
}

TEST(Search, InsideBooksHitsFollowAndGoWithANewQuery) {
    se::Search s;
    s.entries = {entry("Storm", Kind::Books)};
    s.books_to_search = 2;
    s.set_query("storm");
    EXPECT_EQ(s.status_text(), "Press Go to look inside your books.");
    s.set_hits({entry("\u2026the storm broke\u2026", Kind::InBooks, {}, "/books/a.epub")});
    ASSERT_EQ(s.rows().size(), 4u);
    // Hits form their own section after the title matches: heading, Storm, heading, hit. That puts
    // the hit at index 3.
    EXPECT_EQ(s.rows()[2].title, "In Books");
    EXPECT_EQ(s.result_at(3)->target, "/books/a.epub");
    // books_to_search is still 2 here; it is finished that silences the Go hint.
    s.finished = true;
    EXPECT_EQ(s.status_text(), "");
    s.set_query("storm");
    EXPECT_EQ(s.rows().size(), 2u);
    EXPECT_FALSE(s.finished);
    s.set_query("--");  // nothing to look for inside the books
    EXPECT_EQ(s.status_text(), "Nothing here matches \u201C--\u201D.");
}

TEST(OpenResult, PageKeyAndSignedAnchor) {
    std::vector<std::pair<std::string, std::int32_t>> opened;
    const auto open = [&](std::string_view key, std::int32_t anchor) { opened.emplace_back(std::string(key), anchor); };
    // The target splits at the first #, and a missing anchor means 0. For "x#1#2" the key is x and
    // the number ends at the second #, giving 1.
    for (const char* t : {"wifi", "power#3", "clock#-2", "sleep#+4", "x#1#2"}) se::open_result(open, t);
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::int32_t>>{
                          {"wifi", 0}, {"power", 3}, {"clock", -2}, {"sleep", 4}, {"x", 1}}));
}

}  // namespace
