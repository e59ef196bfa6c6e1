/*
 * Checks the text form of a book's annotations and the list operations on them. render writes a
 * comment header and then one line of six tab-separated fields per annotation, with escape keeping
 * tabs and newlines out of the last two. Both readers take lines apart by the same rules, but
 * parse_strict fails on the first bad line while parse logs it and goes on. The remaining tests
 * cover filtering and sorting, the dropping of repeated marks, and the day shown for a time.
 */
#include "orvell_records/notes.h"

#include <gtest/gtest.h>

namespace {

namespace notes = orvell_records::notes;
using notes::Annotation;
using notes::Kind;

// Gives every mark the same start and end, so that a test varies just what it is about. Page 0 is
// also what reading gives back, which lets whole lists be compared after a round trip.
Annotation make(Kind kind, std::string passage, std::string note, std::int64_t created = 1700000000,
                std::uint32_t page = 0) {
    Annotation a;
    a.kind = kind;
    a.start = "/body/DocFragment[3]/body/p[2]/text().4";
    a.end = "/body/DocFragment[3]/body/p[2]/text().40";
    a.created = created;
    a.passage = std::move(passage);
    a.note = std::move(note);
    a.page = page;
    return a;
}

TEST(Notes, EmptyListIsTheHeaderAlone) {
    const std::string text = notes::render({});
    // The round trip test below looks for its first annotation at offset 443, so a change to the
    // header text has to be carried over there too.
    EXPECT_EQ(text.size(), 443u);
    EXPECT_EQ(text.substr(0, 53), "# velmar-linux reader: the annotations in this book.\n");
    EXPECT_NE(text.find("# In the last two fields a backslash is written \\\\, a tab \\t, a newline \\n.\n"),
              std::string::npos);
    // Every header line is a comment to both readers, so a file without annotations reads as an
    // empty list and not as an error.
    EXPECT_TRUE(notes::parse(text, "x").empty());
    auto strict = notes::parse_strict(text);
    ASSERT_TRUE(strict.has_value());
    EXPECT_TRUE(strict->empty());
}

TEST(Notes, RoundTripKeepsTabsNewlinesAndBackslashes) {
    // The second note holds a backslash followed by the letter n, not a newline. Its backslash is
    // doubled when written, so reading does not turn the pair into a line break. The carriage
    // return inside the passage is written as it is.
    std::vector<Annotation> list = {
        make(Kind::Highlight, "one\ttwo\nthree \\ four", ""),
        make(Kind::Note, "passage\rwith a carriage return", "note\\n is literal", -5),
        make(Kind::Bookmark, "", ""),
    };
    const std::string text = notes::render(list);
    EXPECT_EQ(text.substr(443, 10), "highlight\t");
    // The tab before the newline is the separator in front of an empty note; the field is still
    // written, to keep the count at six.
    EXPECT_NE(text.find("one\\ttwo\\nthree \\\\ four\t\n"), std::string::npos);
    EXPECT_NE(text.find("note\t/body"), std::string::npos);
    EXPECT_NE(text.find("\t-5\t"), std::string::npos);
    auto back = notes::parse_strict(text);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    // Pages are never stored, so they come back 0.
    EXPECT_EQ(*back, list);
    EXPECT_EQ(notes::parse(text, "x"), list);
}

TEST(Notes, TrailingCarriageReturnBelongsToTheLineEnd) {
    // escape leaves a carriage return alone and the note is the last field, so this one lands
    // right before the newline. There it looks the same as a CRLF line end and is taken off.
    auto a = make(Kind::Note, "p", "ends in CR\r");
    auto back = notes::parse_strict(notes::render({a}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->at(0).note, "ends in CR");
    // CRLF files read the same as LF files.
    auto crlf = notes::parse_strict("note\ts\te\t1\tp\tn\r\nbookmark\ts\te\t2\t\t\r\n");
    ASSERT_TRUE(crlf.has_value());
    ASSERT_EQ(crlf->size(), 2u);
    EXPECT_EQ(crlf->at(0).note, "n");
}

TEST(Notes, LineErrors) {
    struct Case {
        std::string line;
        std::string error;
    };
    // Fields are counted by their tabs, so a tab at the end adds an empty seventh. Kind and
    // created are matched without trimming or change of case, and a bookmark needs an end position
    // like the others. Lines are split before escapes are read: in the row with a backslash before
    // a tab, the tab still ends the passage and the backslash is left with nothing after it.
    const std::vector<Case> cases = {
        {"note\ts\te\t1\tp\tn\textra", "7 fields, not 6 (kind, start, end, created, passage, note)"},
        {"note\ts\te\t1\tp\tn\t", "7 fields, not 6 (kind, start, end, created, passage, note)"},
        {"note\ts\te\t1", "4 fields, not 6 (kind, start, end, created, passage, note)"},
        {"Note\ts\te\t1\tp\tn", "kind \"Note\" is not one of highlight, note, bookmark"},
        {" note\ts\te\t1\tp\tn", "kind \" note\" is not one of highlight, note, bookmark"},
        {"note\t\te\t1\tp\tn", "the start position is empty"},
        {"bookmark\ts\t\t1\t\t", "the end position is empty"},
        {"note\ts\te\t5.0\tp\tn", "created \"5.0\" is not a whole number of seconds"},
        {"note\ts\te\t\tp\tn", "created \"\" is not a whole number of seconds"},
        {"note\ts\te\t 5\tp\tn", "created \" 5\" is not a whole number of seconds"},
        {"note\ts\te\t+-5\tp\tn", "created \"+-5\" is not a whole number of seconds"},
        {"note\ts\te\t99999999999999999999\tp\tn", "created \"99999999999999999999\" is not a whole number of seconds"},
        {"note\ts\te\t1\tp\\\tn", "the passage has a backslash at the end of a field"},
        {"note\ts\te\t1\tp\tn\\q", "the note has an escape this build does not know, \\q"},
    };
    for (const Case& c : cases) {
        auto r = notes::parse_line(c.line);
        ASSERT_FALSE(r.has_value()) << c.line;
        EXPECT_EQ(r.error().message, c.error) << c.line;
    }
    // One sign is allowed. The last value is the lowest a 64-bit integer holds; reading its digits
    // as a positive number first and then negating would overflow.
    for (std::string_view created : {"-5", "+5", "0", "-9223372036854775808"}) {
        auto r = notes::parse_line("note\ts\te\t" + std::string(created) + "\tp\tn");
        EXPECT_TRUE(r.has_value()) << created;
    }
}

TEST(Notes, TolerantAndStrictReadersCountEveryLine) {
    const std::string text =
        "# a comment\n"
        "   \n"
        "Highlight\ts\te\t1\tp\t\n"
        "note\ts\te\t2\tp\tn\n"
        "  # indented comment\n"
        "bookmark\ts\t\t3\t\t\n";
    auto strict = notes::parse_strict(text);
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error().message, "Annotation line 3: kind \"Highlight\" is not one of highlight, note, bookmark");

    testing::internal::CaptureStderr();
    auto list = notes::parse(text, "/books/x.notes");
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].created, 2);
    EXPECT_NE(log.find(" velmar-reader: /books/x.notes line 3: kind \"Highlight\" is not one of highlight, note, "
                       "bookmark - skipped\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" velmar-reader: /books/x.notes line 6: the end position is empty - skipped\n"),
              std::string::npos)
        << log;
}

TEST(Notes, ArrangeFiltersAndSortsStably) {
    // n1 and n2 share both page and time, so their order in the results shows whether the sort is
    // stable.
    std::vector<Annotation> list = {
        make(Kind::Highlight, "h1", "", 100, 5), make(Kind::Note, "n1", "x", 300, 2),
        make(Kind::Bookmark, "", "", 200, 0),    make(Kind::Note, "n2", "y", 300, 2),
        make(Kind::Highlight, "h2", "", 50, 0),
    };
    // Reduces a list to its passages for comparing; a bookmark has none and shows as bm.
    auto passages = [](const std::vector<Annotation>& v) {
        std::vector<std::string> out;
        for (const auto& a : v) out.push_back(a.passage.empty() ? "bm" : a.passage);
        return out;
    };
    using V = std::vector<std::string>;
    // With true the order is by page: 0, 0, 2, 2, 5. Annotations fresh from a reader all have page
    // 0, so pages must be filled in before this order means anything.
    EXPECT_EQ(passages(notes::arrange(list, notes::Filter::All, true)), (V{"bm", "h2", "n1", "n2", "h1"}));
    // With false the newest comes first: 300, 300, 200, 100, 50.
    EXPECT_EQ(passages(notes::arrange(list, notes::Filter::All, false)), (V{"n1", "n2", "bm", "h1", "h2"}));
    EXPECT_EQ(passages(notes::arrange(list, notes::Filter::Highlights, false)), (V{"h1", "h2"}));
    EXPECT_EQ(passages(notes::arrange(list, notes::Filter::Bookmarks, true)), (V{"bm"}));
    std::vector<Annotation> no_notes = {list[0], list[2]};
    EXPECT_TRUE(notes::arrange(no_notes, notes::Filter::Notes, true).empty());
    // arrange returns a new list and leaves the one it was given whole.
    EXPECT_EQ(list.size(), 5u);
}

// One mark is one line: a bookmark made twice (an hour apart) is one
// bookmark, a highlight of the same words one highlight; two notes on one
// passage are two marks unless their words are the same, and marks of two
// kinds on one passage are two. The first of each stands, in file order.
TEST(Notes, TwinsOfAMarkAreDroppedAndTheFirstKept) {
    Annotation bookmark = make(Kind::Bookmark, "", "", 100);
    // A bookmark marks a point, so it ends where it starts.
    bookmark.end = bookmark.start;
    Annotation later = bookmark;
    later.created = 3700;
    Annotation elsewhere = bookmark;
    elsewhere.start = elsewhere.end = "/body/DocFragment[4].0";
    const Annotation highlight = make(Kind::Highlight, "words", "", 200);
    const Annotation note = make(Kind::Note, "words", "first thought", 300);
    const Annotation other_note = make(Kind::Note, "words", "second thought", 400);
    // The twins are kept apart on purpose: comparing neighbours alone would miss all three of
    // them.
    std::vector<Annotation> list = {bookmark,
                                    highlight,
                                    later,
                                    note,
                                    make(Kind::Highlight, "words", "", 900),
                                    elsewhere,
                                    other_note,
                                    make(Kind::Note, "words", "first thought", 500)};
    // The times are 100 and 3700; created plays no part in whether two marks are the same.
    EXPECT_TRUE(notes::same_mark(bookmark, later));
    EXPECT_FALSE(notes::same_mark(bookmark, elsewhere));
    EXPECT_FALSE(notes::same_mark(note, other_note));
    EXPECT_FALSE(notes::same_mark(highlight, make(Kind::Note, "words", "", 200)));
    // The three are the later bookmark, the highlight from 900 and the note from 500.
    EXPECT_EQ(notes::drop_twins(list), 3u);
    EXPECT_EQ(list, (std::vector<Annotation>{bookmark, highlight, note, elsewhere, other_note}));
    EXPECT_EQ(notes::drop_twins(list), 0u);
}

TEST(Notes, WhenNamesTheLocalDay) {
    const std::int64_t midnight = 1709769600;  // 2024-03-07 00:00 UTC
    EXPECT_EQ(notes::when(midnight + 10, midnight + 20, 0), "TODAY");
    // Calendar days count, not hours: these instants are ten seconds apart, but midnight lies
    // between them.
    EXPECT_EQ(notes::when(midnight - 5, midnight + 5, 0), "YESTERDAY");
    EXPECT_EQ(notes::when(midnight - 86400 - 5, midnight + 5, 0), "5 MARCH 2024");
    EXPECT_EQ(notes::when(midnight + 86400, midnight, 0), "8 MARCH 2024");  // tomorrow shows its date
    EXPECT_EQ(notes::when(midnight + 3600, midnight + 7200, 0), "TODAY");
    // Two hours west of UTC, 01:00 UTC is still the day before.
    EXPECT_EQ(notes::when(midnight + 3600, midnight + 86400, -7200), "YESTERDAY");
    // The offset applies to both instants. The first is 21:00 on 6 March local time and the second
    // 00:00 on 8 March, two days on, so the date is shown.
    EXPECT_EQ(notes::when(midnight - 3600, midnight + 86400 + 7200, -7200), "6 MARCH 2024");
    EXPECT_EQ(notes::when(0, midnight, 0), "1 JANUARY 1970");
    // One second before 1970 belongs to the day before. Division that rounds towards zero would
    // put it on 1 January 1970.
    EXPECT_EQ(notes::when(-1, midnight, 0), "31 DECEMBER 1969");
    // 2000 is a leap year although 100 divides it, because 400 does too.
    EXPECT_EQ(notes::when(951782400, midnight, 0), "29 FEBRUARY 2000");
}

TEST(Notes, EscapeAndUnescape) {
    EXPECT_EQ(notes::escape("a\\b\tc\nd\re"), "a\\\\b\\tc\\nd\re");
    EXPECT_EQ(notes::unescape("a\\\\b\\tc\\nd").value(), "a\\b\tc\nd");
    // The message shows the whole letter, which is two bytes in UTF-8; taking one byte after the
    // backslash would leave broken text. parse_line puts the name of the field in front of this
    // wording.
    EXPECT_EQ(notes::unescape("\\é").error().message, "an escape this build does not know, \\é");
}

}  // namespace
