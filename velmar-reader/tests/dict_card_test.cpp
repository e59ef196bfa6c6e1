// The dictionary card: pages per entry, the entry of a page, the next
// answer, and wrapping for the window width with the window's measure.
#include <gtest/gtest.h>

#include "view/view.h"
#include "wikipedia/article.h"

namespace {

namespace view = velmar_reader::view;
using velmar_reader::sheets::Line;

view::Lookup card_of(std::initializer_list<std::size_t> line_counts) {
    view::Lookup card;
    int k = 0;
    for (std::size_t n : line_counts) {
        view::Entry e{"Dict " + std::to_string(k), "word" + std::to_string(k), {}};
        for (std::size_t i = 0; i < n; ++i) e.lines.push_back({std::to_string(k) + ":" + std::to_string(i), 0, i == 0});
        card.entries.push_back(e);
        ++k;
    }
    return card;
}

TEST(DictCard, PagesEntriesAndNextAnswer) {
    view::View v(1264, 1680);
    EXPECT_EQ(v.dict_next_answer(), -1) << "no card";
    struct Case {
        std::initializer_list<std::size_t> lines;
        std::uint32_t pages;
    };
    for (const Case c : {Case{{9}, 1}, Case{{10}, 2}, Case{{0}, 1}, Case{{3, 12, 1}, 4}}) {
        v.dict_card = card_of(c.lines);
        EXPECT_EQ(v.dict_pages(), c.pages);
    }
    v.dict_card = card_of({3, 12, 1});
    struct At {
        std::uint32_t page;
        std::string headword, name, first_line;
        std::size_t lines;
        std::int32_t next;
    };
    for (const At& a :
         {At{0, "word0", "Dict 0", "0:0", 3, 1}, At{1, "word1", "Dict 1", "1:0", 9, 3},
          At{2, "word1", "Dict 1", "1:9", 3, 3}, At{3, "word2", "Dict 2", "2:0", 1, 0}, At{4, "", "", "", 0, -1}}) {
        SCOPED_TRACE(a.page);
        v.dict_card->page = a.page;
        EXPECT_EQ(v.dict_headword(), a.headword);
        EXPECT_EQ(v.dict_answering(), a.name);
        const auto lines = v.dict_page_lines();
        EXPECT_EQ(lines.size(), a.lines);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].text, a.first_line);
        }
        EXPECT_EQ(v.dict_next_answer(), a.next);
    }
    v.dict_card = card_of({30});
    EXPECT_EQ(v.dict_next_answer(), -1) << "one entry has no next answer";
}

// Ten pixels a character; example lines are measured in their own style,
// which the test makes twice as wide so the style is seen to reach it.
double measure(std::string_view t, bool example) { return static_cast<double>(t.size()) * (example ? 20 : 10); }

TEST(DictCard, WrapsForTheWidthInTheLinesStyle) {
    view::View v(1264, 1680);
    // Text width 1264 - 62 = 1202: 1004 pixels for plain and sense lines,
    // 933 for examples.
    std::string plain, example;
    for (int i = 0; i < 25; ++i) plain += "abcd ";    // 20 words fit 1004 at 10 pixels a character
    for (int i = 0; i < 10; ++i) example += "abcd ";  // 49 characters at 20 pixels: 980, too wide
    view::Lookup card;
    card.entries.push_back(
        {"Dictionary",
         "word",
         {{"word", Line::Plain, true}, {plain, Line::Sense, false}, {example, Line::Example, false}}});
    v.dict_card = card;
    view::prepare_dictionary(measure, v);
    const auto& lines = v.dict_card->entries[0].lines;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], (Line{"word", Line::Plain, true}));
    EXPECT_EQ(lines[1], (Line{plain.substr(0, 99), Line::Sense, false}));
    EXPECT_EQ(lines[2].style, Line::Sense);
    EXPECT_EQ(lines[3], (Line{example.substr(0, 44), Line::Example, false}));
    EXPECT_EQ(lines[4], (Line{"abcd", Line::Example, false}));
    EXPECT_EQ(v.dict_card->wrapped_width, 1202u);
    ASSERT_TRUE(v.dict_card->unwrapped);

    // Once wrapped for a width, a second call leaves the lines alone.
    auto before = *v.dict_card;
    view::prepare_dictionary([](std::string_view, bool) -> double { return 1e9; }, v);
    EXPECT_EQ(*v.dict_card, before);
}

TEST(DictCard, ExampleLinesWrapSeventyOnePixelsNarrower) {
    // "aaa bbb" is 70 pixels: it fits a wrap width of 70, not of 69.
    const auto chars = [](std::string_view t, bool) { return static_cast<double>(t.size()) * 10; };
    struct Case {
        std::uint32_t window_width;
        std::uint32_t style;
        std::size_t lines;
    };
    for (const Case c : {Case{329, Line::Sense, 2}, Case{330, Line::Sense, 1}, Case{400, Line::Example, 2},
                         Case{401, Line::Example, 1}}) {
        view::View v(c.window_width, 1680);
        v.dict_card = view::Lookup{{{"D", "w", {{"aaa bbb", c.style, false}}}}, std::nullopt, 0, 0};
        view::prepare_dictionary(chars, v);
        EXPECT_EQ(v.dict_card->entries[0].lines.size(), c.lines) << "window " << c.window_width;
    }
}

TEST(DictCard, TurningTheDeviceRewrapsAndClampsThePage) {
    view::View v(700, 1680);
    std::string text;
    for (int i = 0; i < 12; ++i) text += "abcd ";  // 59 characters
    std::vector<Line> many(20, Line{text, Line::Sense, false});
    v.dict_card = view::Lookup{{{"D", "w", many}}, std::nullopt, 0, 0};
    const auto chars = [](std::string_view t, bool) { return static_cast<double>(t.size()) * 10; };
    // 700 - 62 - 198 = 440 pixels: two lines each. Only the page shown and
    // a line more are wrapped: a page and the one being filled.
    view::prepare_dictionary(chars, v);
    EXPECT_EQ(v.dict_card->entries[0].lines.size(), 10u);
    EXPECT_EQ(v.dict_pages(), 2u);
    v.dict_card->page = 4;
    view::prepare_dictionary(chars, v);
    EXPECT_EQ(v.dict_card->entries[0].lines.size(), 40u);
    EXPECT_EQ(v.dict_pages(), 5u);
    v.width = 1264;  // one line each now
    view::prepare_dictionary(chars, v);
    EXPECT_EQ(v.dict_card->entries[0].lines.size(), 20u);
    EXPECT_EQ(v.dict_pages(), 3u);
    EXPECT_EQ(v.dict_card->page, 2u) << "the card shows its last page";
    v.width = 700;  // and back: wrapped again from the lines as they came
    view::prepare_dictionary(chars, v);
    EXPECT_EQ(v.dict_card->page, 2u) << "a page that still exists is kept";
    EXPECT_EQ(v.dict_card->entries[0].lines.size(), 28u) << "its third page and a line";
    EXPECT_EQ(v.dict_page_lines().front().text, "abcd abcd abcd abcd abcd abcd abcd abcd abcd");
}

// An entry of the reader's most (4 MiB) of two-byte words: the card's
// first page comes from a few lines' measuring, not the entry's 1.4 million
// words; paging on wraps on; lines wrapped in steps are the lines a whole
// wrap gives; the next answer is reached past the entry's most pages,
// whose last line says the entry goes on.
TEST(DictCard, ALongEntryIsWrappedOnlyAsFarAsItIsShown) {
    std::string huge;
    huge.reserve(4u << 20);
    for (int i = 0; huge.size() + 3 <= (4u << 20); ++i) {
        huge += static_cast<char>('a' + i % 26);
        huge += static_cast<char>('a' + (i / 26) % 26);
        huge += ' ';
    }
    std::size_t measured = 0;
    const auto counting = [&](std::string_view t, bool) {
        ++measured;
        return static_cast<double>(t.size()) * 10;
    };
    view::View v(1264, 1680);  // 1004 pixels: 33 words a line
    v.dict_card = view::Lookup{{{"Big", "ab", {{"ab", Line::Plain, true}, {huge, Line::Sense, false}}},
                                {"Small", "ab", {{"ab", Line::Plain, true}, {"a short answer", Line::Sense, false}}}},
                               std::nullopt,
                               0,
                               0};
    view::prepare_dictionary(counting, v);
    EXPECT_LT(measured, 1000u);
    const auto first = v.dict_page_lines();
    ASSERT_EQ(first.size(), 9u);
    EXPECT_EQ(first[0].text, "ab");
    EXPECT_TRUE(first[1].text.starts_with("aa ba ca da ")) << first[1].text;
    EXPECT_EQ(v.dict_headword(), "ab");
    EXPECT_EQ(v.dict_answering(), "Big");

    // Pages 1 to 3, each measured on its own: lines of like words cost a
    // few measures each, the search starting from the line before's count.
    for (std::uint32_t page = 1; page <= 3; ++page) {
        measured = 0;
        view::page_dictionary(v, page);
        view::prepare_dictionary(counting, v);
        EXPECT_EQ(v.dict_card->page, page);
        EXPECT_LE(measured, 9u * 4) << page;
        EXPECT_EQ(v.dict_page_lines().size(), 9u);
    }
    // What was wrapped in steps is what one wrap of the same words gives.
    const auto whole = velmar_reader::wikipedia::wrap(
        std::string_view(huge).substr(0, 3 * 40 * 33), [](std::string_view t) { return t.size() * 10.0; }, 1004);
    const auto& lines = v.dict_card->entries[0].lines;
    ASSERT_GE(lines.size(), 36u);
    for (std::size_t i = 1; i < 36; ++i) EXPECT_EQ(lines[i].text, whole[i - 1]) << i;

    // The next answer: the big entry ends at its most pages.
    const std::int32_t next = v.dict_next_answer();
    ASSERT_GE(next, 0);
    view::page_dictionary(v, static_cast<std::uint32_t>(next));
    view::prepare_dictionary(counting, v);
    EXPECT_EQ(v.dict_answering(), "Small");
    EXPECT_EQ(v.dict_card->page, view::kEntryPagesMost);
    EXPECT_EQ(v.dict_card->entries[0].lines.size(), std::size_t{view::kEntryPagesMost} * 9);
    EXPECT_EQ(v.dict_card->entries[0].lines.back().text, "This entry goes on past what the card shows.");
    EXPECT_EQ(v.dict_pages(), view::kEntryPagesMost + 1);
    EXPECT_EQ(v.dict_next_answer(), 0);
    // Back one page: the big entry's last page, its end said.
    view::page_dictionary(v, view::kEntryPagesMost - 1);
    view::prepare_dictionary(counting, v);
    EXPECT_EQ(v.dict_page_lines().back().text, "This entry goes on past what the card shows.");
}

// Words of every length, runs of spaces, letters of two bytes and words
// wider than a line: the card's lines, wrapped page by page, are the ones
// one wrap of the whole text gives, whatever count a line's search starts
// from.
TEST(DictCard, LinesOfUnlikeWordsAreTheWholeWrapsLines) {
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    std::string text;
    while (text.size() < 6000) {
        const std::uint32_t kind = next() % 20;
        const std::size_t length = kind == 0 ? 120 + next() % 200 : 1 + next() % (kind < 10 ? 4 : 24);
        for (std::size_t i = 0; i < length; ++i) text += next() % 7 == 0 ? "\u00e9" : std::string(1, 'a' + next() % 26);
        text += next() % 9 == 0 ? "   " : " ";
    }
    const auto width = [](std::string_view t) { return static_cast<double>(t.size()) * 10; };
    view::View v(1264, 1680);  // a sense line 1004 pixels wide
    v.dict_card = view::Lookup{{{"Mixed", "ab", {{"ab", Line::Plain, true}, {text, Line::Sense, false}}}},
                               std::nullopt,
                               0,
                               0};
    view::prepare_dictionary([&](std::string_view t, bool) { return width(t); }, v);
    for (std::uint32_t page = 1; page < view::kEntryPagesMost; ++page) {
        view::page_dictionary(v, page);
        view::prepare_dictionary([&](std::string_view t, bool) { return width(t); }, v);
        if (v.dict_card->page != page) break;
    }
    const auto whole = velmar_reader::wikipedia::wrap(text, width, 1004);
    const auto& lines = v.dict_card->entries[0].lines;
    ASSERT_GT(whole.size(), 40u);
    ASSERT_EQ(lines.size(), whole.size() + 1);
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, whole[i - 1]) << i;
}

}  // namespace
