// Sheet and landing names, book positions, remembered searches and the
// lines a dictionary answer becomes.
#include "sheets/sheets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "orvell_testing/log.h"

namespace {

namespace sheets = velmar_reader::sheets;
using orvell_testing::said;
using sheets::Line;

TEST(Sheets, Names) {
    // The words differ from the enum's names: "toc" is Contents and "annot" is Annotations.
    EXPECT_EQ(sheets::parse_sheet("toc"), sheets::Sheet::Contents);
    EXPECT_EQ(sheets::parse_sheet("annot"), sheets::Sheet::Annotations);
    EXPECT_EQ(sheets::parse_sheet("search"), sheets::Sheet::Search);
    // Sheet names must match exactly, in case and without spaces around them, while parse_landing
    // below trims its word first.
    EXPECT_FALSE(sheets::parse_sheet("TOC"));
    EXPECT_FALSE(sheets::parse_sheet(" toc"));
}

TEST(Sheets, LandingWordsAndPositions) {
    struct Case {
        const char* given;
        sheets::Landing landing;
        // The lines that must be logged; empty means the word was accepted silently. An empty word
        // and a well-formed position both give Page without a warning. "Details" fails on its
        // capital, and "/body p" on its inner space, each with a warning of its own.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"  details ", sheets::Landing::Details, {}},
        {"annotations", sheets::Landing::Annotations, {}},
        {"stats", sheets::Landing::Stats, {}},
        {"", sheets::Landing::Page, {}},
        {"/body/DocFragment[2]/p[4]", sheets::Landing::Page, {}},
        {"Details",
         sheets::Landing::Page,
         {"velmar-reader: open-to=\"Details\" is not one of details, annotations, stats - opening the book at the page "
          "instead"}},
        {"/body p",
         sheets::Landing::Page,
         {"velmar-reader: open-to=\"/body p\" looks like a place in the book and has a space in it, so it is not one - "
          "opening the book at the page instead"}},
    };
    for (const Case& c : cases) {
        sheets::Landing got{};
        EXPECT_EQ(said([&] { got = sheets::parse_landing(c.given); }), c.lines) << c.given;
        EXPECT_EQ(got, c.landing) << c.given;
    }
    EXPECT_EQ(sheets::position(" /body/p[1] "), "/body/p[1]");
    // The inner check runs inside the lambda; the outer one makes sure that refusing the word logs
    // nothing.
    EXPECT_TRUE(said([&] { EXPECT_FALSE(sheets::position("chapter")); }).empty()) << "simply not a position";
}

TEST(Sheets, RememberedSearches) {
    std::vector<std::string> recent;
    sheets::remember(recent, " word ");
    sheets::remember(recent, "other");
    // Matches "word" whatever the case, so the old entry goes and the new spelling takes the
    // front: {word}, {other, word}, {WORD, other}.
    sheets::remember(recent, "WORD");
    EXPECT_EQ(recent, (std::vector<std::string>{"WORD", "other"}));
    // Nothing is left after trimming, so the list stays as it was.
    sheets::remember(recent, " \t ");
    EXPECT_EQ(recent.size(), 2u);
    // Two entries and nine new ones make eleven, and the list holds ten: s8 down to s0, then WORD.
    // The one pushed out is "other", which was last.
    for (int i = 0; i < 9; ++i) sheets::remember(recent, "s" + std::to_string(i));
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_EQ(recent.front(), "s8");
    EXPECT_EQ(recent.back(), "WORD");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "other"), 0) << "the eleventh search dropped the oldest";
}

TEST(Sheets, EntryLines) {
    // Two nouns in a row share one heading, and the empty part of speech gets none. The numbers
    // run on across headings, so the verb is 3 and the plain sense 4.
    const std::vector<velmar_reader::dict::Sense> senses = {
        {"noun", "a fruit", {"an apple a day"}}, {"noun", "a tree", {}}, {"verb", "to pick", {}}, {"", "plain", {}}};
    // The flag is true only on the headword's line. An example follows its sense, without a number
    // and in curly quotes.
    EXPECT_EQ(sheets::lines("apple", senses), (std::vector<Line>{{"apple", Line::Plain, true},
                                                                 {"noun", Line::Plain, false},
                                                                 {"1. a fruit", Line::Sense, false},
                                                                 {"\u201Can apple a day\u201D", Line::Example, false},
                                                                 {"2. a tree", Line::Sense, false},
                                                                 {"verb", Line::Plain, false},
                                                                 {"3. to pick", Line::Sense, false},
                                                                 {"4. plain", Line::Sense, false}}));

    // The word looked up differs from the headword by more than case, so an arrow line stands
    // between the headword and its senses.
    velmar_reader::dict::Hit stem{"Running", "run", "run", {{"", "to move fast", {}}}};
    EXPECT_EQ(sheets::hit_lines(stem), (std::vector<Line>{{"run", Line::Plain, true},
                                                          {"Running \u2192 run", Line::Plain, false},
                                                          {"1. to move fast", Line::Sense, false}}));
    // With no senses either, the headword is the only line left.
    velmar_reader::dict::Hit cased{"Apple", "apple", "apple", {}};
    EXPECT_EQ(sheets::hit_lines(cased), (std::vector<Line>{{"apple", Line::Plain, true}}))
        << "a form that differs only in case adds no arrow line";
}

}  // namespace
