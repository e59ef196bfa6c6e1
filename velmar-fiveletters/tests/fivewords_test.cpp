// The word list: its file form and sentences, lookups, the day's word and
// the practice word; and the list the build makes from WordNet, held
// against Debian's word lists.
#include "game/fivewords.h"

#include <gtest/gtest.h>

#include <set>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace velmar_fiveletters::fivewords {
namespace {

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. On a parse
// failure the test is marked failed and gets a one-word list, so the caller can go on without
// reading an absent result.
WordList made(std::string_view text) {
    auto list = WordList::parse(text);
    EXPECT_TRUE(list.has_value()) << list.error();
    return list ? *list : *WordList::parse("apple\n");
}

TEST(FiveWords, CommentsBlanksAndCrlfReadAsTheBareWords) {
    const WordList bare = made("apple\nbench\ncrane");
    // Spaces around a word are trimmed on both sides, the ideographic space U+3000 included, and
    // the carriage return of a CRLF ending goes with them. The bare list also shows that the last
    // line needs no newline.
    const WordList dressed = made("# words\r\n\r\n  apple \r\n#x\nbench\u3000\r\ncrane\r\n");
    ASSERT_EQ(dressed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(dressed.at(i), bare.at(i));
}

TEST(FiveWords, EachFaultIsNamedWithItsLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"# c\n\napp le\n", "line 3 of the word list is \"app le\", and a word here is five lower-case letters"},
        {"Apple\n", "line 1 of the word list is \"Apple\", and a word here is five lower-case letters"},
        {"appl\n", "line 1 of the word list is \"appl\", and a word here is five lower-case letters"},
        {"apples\n", "line 1 of the word list is \"apples\", and a word here is five lower-case letters"},
        {"caf\xc3\xa9s\n", "line 1 of the word list is \"caf\xc3\xa9s\", and a word here is five lower-case letters"},
        {"a\"ple\n", "line 1 of the word list is \"a\\\"ple\", and a word here is five lower-case letters"},
        {"apple\r\n# c\r\napple\r\n", "the word list is out of order at line 3: \"apple\" comes after \"apple\""},
        {"bench\napple\n", "the word list is out of order at line 2: \"apple\" comes after \"bench\""},
        {"# only\n\n# comments\n", "the word list has no words in it at all"},
        {"", "the word list has no words in it at all"},
    };
    for (const Case& c : cases) {
        auto list = WordList::parse(c.text);
        ASSERT_FALSE(list.has_value()) << c.text;
        EXPECT_EQ(list.error(), c.error);
    }
}

TEST(FiveWords, TheDaysWordWalksEveryWordOnce) {
    // The index is the day times 7, modulo the size: day 1 gives 7, day 2 gives 14 mod 10 = 4, and
    // day -1 wraps round from -7 to 3 instead of going negative.
    const WordList ten = made("aaaaa\nbbbbb\nccccc\nddddd\neeeee\nfffff\nggggg\nhhhhh\niiiii\njjjjj\n");
    EXPECT_EQ(ten.for_day(0), "aaaaa");
    EXPECT_EQ(ten.for_day(1), "hhhhh");  // step 7
    EXPECT_EQ(ten.for_day(2), "eeeee");
    EXPECT_EQ(ten.for_day(-1), "ddddd");
    const WordList one = made("apple\n");
    EXPECT_EQ(one.for_day(-5), "apple");
    // With two words day 4 lands on index 0 and day 7 on index 1.
    const WordList two = made("apple\nbench\n");
    EXPECT_EQ(two.for_day(4), "apple");
    EXPECT_EQ(two.for_day(7), "bench");
    EXPECT_TRUE(ten.contains("ccccc"));
    EXPECT_FALSE(ten.contains("CCCCC"));
    EXPECT_FALSE(ten.contains("cccc"));
    EXPECT_FALSE(ten.contains("cccccc"));

    // The caller owns the generator's state and random advances it in place, so the next draw
    // starts from the new value. 0x40822041 is 1082269761, which picks index 1 of the ten words.
    std::uint64_t state = 1;
    EXPECT_EQ(ten.random(state), ten.at(0x40822041ull % 10));  // the first xorshift step from 1
    EXPECT_EQ(state, 0x40822041ull);
}

TEST(FiveWords, TheBuiltListIsWordNetsAndTheDictionarysAndEveryDayVisitsEachOnce) {
    const std::string text = orvell_testing::slurp(FIVELETTERS_WORDS);
    ASSERT_FALSE(text.empty());
    auto list = WordList::parse(text);
    ASSERT_TRUE(list.has_value()) << list.error();
    EXPECT_GT(list->size(), 2000u);
    // Here sort only checks: -c reports disorder, -u makes a duplicate count as disorder, and
    // LC_ALL=C compares bytes whatever the machine's locale. The word sorted is echoed only if
    // that check succeeds.
    const auto sorted = orvell_testing::run("grep -v '^#' " + orvell_testing::sh(FIVELETTERS_WORDS) +
                                            " | LC_ALL=C sort -c -u && echo sorted");
    EXPECT_EQ(sorted, std::optional<std::string>("sorted\n"));
    // Every word a lower-case entry of the American English list and a
    // lemma in WordNet's index.
    std::set<std::string> dictionary, lemmas;
    {
        const std::string dict = orvell_testing::slurp("/usr/share/dict/american-english");
        std::size_t at = 0;
        while (at < dict.size()) {
            std::size_t nl = dict.find('\n', at);
            // A last line without a newline ends at the end of the text; the next start is then
            // past the size and the loop stops.
            if (nl == std::string::npos) nl = dict.size();
            dictionary.insert(dict.substr(at, nl - at));
            at = nl + 1;
        }
        for (const char* part : {"noun", "verb", "adj", "adv"}) {
            const std::string index = orvell_testing::slurp(std::string("/usr/share/wordnet/index.") + part);
            std::size_t line = 0;
            while (line < index.size()) {
                std::size_t nl = index.find('\n', line);
                if (nl == std::string::npos) nl = index.size();
                // The lemma is what precedes the first space. A line that begins with a space adds
                // an empty string, which matches no five-letter word.
                lemmas.insert(index.substr(line, index.find(' ', line) - line));
                line = nl + 1;
            }
        }
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string w(list->at(i));
        EXPECT_TRUE(dictionary.count(w)) << w;
        EXPECT_TRUE(lemmas.count(w)) << w;
    }
    // The views point into the list's own text, so the list has to outlive this set.
    std::set<std::string_view> seen;
    // Takes exactly as many consecutive days as there are words, so a single repeat leaves the set
    // short. That would happen if the step shared a factor with the size: a step of 7 over 14
    // words would reach only two of them.
    for (std::int64_t day = 20000; day < 20000 + static_cast<std::int64_t>(list->size()); ++day) {
        seen.insert(list->for_day(day));
    }
    EXPECT_EQ(seen.size(), list->size());
}

}  // namespace
}  // namespace velmar_fiveletters::fivewords
