// The dictionary look-up flow over small StarDict dictionaries made here.
#include "reading/lookup_flow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace fs = std::filesystem;
using namespace velmar_reader;
using orvell_testing::said;
using orvell_testing::ScopedEnv;

namespace {

// A StarDict folder (32-bit offsets, plain text bodies) with its entries
// in the order given, which must be the index's sorted order.
void write_dictionary(const fs::path& folder, const std::string& header,
                      const std::vector<std::pair<std::string, std::string>>& entries) {
    // Parents are made too, so a nested folder such as card/fr needs no step of its own. The three
    // files share the stem "d", which ties the header, the index and the bodies together.
    fs::create_directories(folder);
    std::string dict, idx;
    for (const auto& [word, body] : entries) {
        // An index entry is the word, a zero byte, then the body's offset and size. With "apple"
        // (13 bytes of body) before "word" (18 bytes), the entry for "word" holds offset 13 and
        // size 18, and the index is 14 + 13 = 27 bytes long.
        idx += word;
        idx += '\0';
        // The offset is the length of `dict` before this body joins it, so the append must stay
        // after this loop. Each number goes out as four bytes, the highest first, by shifts of 24,
        // 16, 8 and 0.
        for (std::uint32_t v : {static_cast<std::uint32_t>(dict.size()), static_cast<std::uint32_t>(body.size())})
            for (int i = 3; i >= 0; --i) idx += static_cast<char>((v >> (8 * i)) & 0xff);
        dict += body;
    }
    // The header is written once the index is complete, because it states the index's size in
    // bytes. Type "m" for every entry means the bodies are plain text with no type byte before
    // them. `header` comes last and must bring its own line ends.
    orvell_testing::put(folder / "d.ifo",
                        "StarDict's dict ifo file\nversion=2.4.2\nwordcount=" + std::to_string(entries.size()) +
                            "\nidxfilesize=" + std::to_string(idx.size()) + "\nsametypesequence=m\n" + header);
    orvell_testing::put(folder / "d.idx", idx);
    orvell_testing::put(folder / "d.dict", dict);
}

// Two dictionaries in a folder of their own: the system one lies directly in its folder, the
// card's one in a subfolder. "word" is in both, to show the order of answers, and "apple" only in
// the system one, to show a single answer.
struct Dictionaries {
    orvell_testing::TempDir dir;
    Dictionaries() {
        write_dictionary(dir.path / "system", "bookname=System English\nlang=en\n",
                         {{"apple", "a round fruit"}, {"word", "a unit of language"}});
        write_dictionary(dir.path / "card" / "fr", "bookname=Petit\nlang=fr-en\n", {{"word", "mot"}});
    }
    // `off` names the switched-off dictionaries by their folder names, here "system" and "fr", not
    // by their booknames.
    dict::Shelf shelf(const std::vector<std::string>& off = {}) const {
        return dict::Shelf::open(dir.path / "system", dir.path / "card", off);
    }
};

// A view with a fresh selection of `text`, tied to no annotation. Its positions are made up and it
// has no boxes: the look-up is handed no document, so only the text matters here.
view::View selecting(std::string text) {
    view::View v(1264, 1680);
    v.selection = select::Mark{std::nullopt, "/a", "/b", std::move(text), {}, 0};
    return v;
}

}  // namespace

TEST(LookUpWord, FirstWordTrimmedOfWhatIsNotALetterOrDigit) {
    // Only the ends are trimmed, so the apostrophe inside "don't" stays while the comma after it
    // goes. The accented and Greek words show that letters are judged as whole characters, not as
    // ASCII bytes. A selection with no letter or digit gives an empty word.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"several words here", "several"},
        {"\u201cQuoted,\u201d she said", "Quoted"},
        {"(brackets).", "brackets"},
        {"don't,", "don't"},
        {"\u2014\u00c9lan\u2026", "\u00c9lan"},
        {"  \t42nd!", "42nd"},
        {"\u03bb\u03cc\u03b3\u03bf\u03c2;", "\u03bb\u03cc\u03b3\u03bf\u03c2"},
        {"\u2014 ... !", ""},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [selection, word] : cases) EXPECT_EQ(app::word_to_look_up(selection), word) << selection;
}

TEST(LookUpFolders, EnvironmentOrTheDefaults) {
    {
        ScopedEnv a("VELMAR_READER_DICT", std::nullopt), b("VELMAR_READER_DICTS", std::nullopt);
        EXPECT_EQ(app::dict_dir(), "/usr/share/dict/wordnet");
        EXPECT_EQ(app::card_dict_dir(), "/mnt/onboard/dict");
    }
    {
        // A variable that is set but empty counts as unset and gives the default folder.
        ScopedEnv a("VELMAR_READER_DICT", ""), b("VELMAR_READER_DICTS", "");
        EXPECT_EQ(app::dict_dir(), "/usr/share/dict/wordnet");
        EXPECT_EQ(app::card_dict_dir(), "/mnt/onboard/dict");
    }
    ScopedEnv a("VELMAR_READER_DICT", "/x/sys"), b("VELMAR_READER_DICTS", "/x/card");
    EXPECT_EQ(app::dict_dir(), "/x/sys");
    EXPECT_EQ(app::card_dict_dir(), "/x/card");
}

TEST(LookUp, AnswersOfEveryDictionaryInTheBooksLanguageOrder) {
    Dictionaries d;
    auto shelf = d.shelf();
    auto v = selecting("\u201cWord,\u201d he said");
    // The language decides the order of the answers: the fr-en dictionary comes first although the
    // shelf is opened with the system folder first.
    v.language = "fr";
    const auto lines = said([&] { app::look_up_selection(v, shelf); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "velmar-reader: \"Word\" -> \"Word\" in \"Petit\", 1 sense(s)",
                         "velmar-reader: \"Word\" -> \"Word\" in \"System English\", 1 sense(s)",
                     }));
    ASSERT_TRUE(v.dict_card);
    ASSERT_EQ(v.dict_card->entries.size(), 2u);
    EXPECT_EQ(v.dict_card->entries[0].name, "Petit");
    EXPECT_EQ(v.dict_card->entries[1].name, "System English");
    // The headword is spelled as the dictionary's index has it, "word", while the log lines above
    // keep the "Word" of the selection.
    EXPECT_EQ(v.dict_card->entries[1].headword, "word");
    EXPECT_EQ(v.dict_card->entries[1].lines.front(), (sheets::Line{"word", sheets::Line::Plain, true}));
    EXPECT_EQ(v.dict_card->page, 0u);
    // The look-up does not wrap the card: width 0 shows that no wrapping has been done yet. That
    // is left to view::prepare_dictionary.
    EXPECT_EQ(v.dict_card->wrapped_width, 0u);
    EXPECT_FALSE(v.dict_card->unwrapped);
    // The selection and the rest of the view are left alone.
    EXPECT_TRUE(v.selection);

    // An English book asks the system dictionary first; a new look-up
    // replaces the card whole.
    v.language = "en-GB";
    // Moved off the first page so that the 0 below can only come from a new card.
    v.dict_card->page = 3;
    (void)said([&] { app::look_up(v, shelf, "word"); });
    ASSERT_EQ(v.dict_card->entries.size(), 2u);
    EXPECT_EQ(v.dict_card->entries[0].name, "System English");
    EXPECT_EQ(v.dict_card->page, 0u);

    // A word found under another form says so.
    EXPECT_EQ(said([&] { app::look_up(v, shelf, "Apples"); }),
              std::vector<std::string>{"velmar-reader: \"Apples\" -> \"apple\" in \"System English\", 1 sense(s)"});
    // "Petit" has no form of the word, and a dictionary without an answer adds no entry to the
    // card.
    ASSERT_EQ(v.dict_card->entries.size(), 1u);
    EXPECT_EQ(v.dict_card->entries[0].headword, "apple");
}

// A dictionary whose entry is the reader's most, 4 MiB of two-byte words:
// the look-up makes the card's lines of its first 256 KiB, and the card's
// first page is wrapped from a few lines of it, showing its first words.
TEST(LookUp, AnEntryOfTheMostBytesShowsItsFirstPageFromItsFirstWords) {
    orvell_testing::TempDir dir;
    std::string huge;
    // Each turn adds two letters and a space, "aa ba ca" and so on, and stops before the limit
    // would be passed. For 4 MiB that is 4194303 bytes, one short of the most.
    for (int i = 0; huge.size() + 3 <= dict::kMaxEntryBytes; ++i) {
        huge += static_cast<char>('a' + i % 26);
        huge += static_cast<char>('a' + (i / 26) % 26);
        huge += ' ';
    }
    write_dictionary(dir.path / "system", "bookname=Huge\nlang=en\n", {{"word", huge}});
    auto shelf = dict::Shelf::open(dir.path / "system", dir.path / "card", {});
    auto v = selecting("word");
    (void)said([&] { app::look_up_selection(v, shelf); });
    ASSERT_TRUE(v.dict_card);
    // Only what a card can show was made into its lines, and the last says
    // the entry goes on.
    const auto& made = v.dict_card->entries[0].lines;
    // The lines are the headword, the cut body and the notice that the entry goes on.
    ASSERT_EQ(made.size(), 3u);
    // The 3 bytes over the cut are the "1. " put before the first sense.
    EXPECT_LE(made[1].text.size(), dict::kCardTextBytes + 3);
    EXPECT_EQ(made[2].text, view::kEntryGoesOn);
    // Counts the calls that measure text. The cut body alone holds about 87,000 words (256 KiB at
    // 3 bytes each), so staying under 1000 shows that the card was not wrapped to its end.
    std::size_t measured = 0;
    view::prepare_dictionary(
        [&](std::string_view t, bool) {
            ++measured;
            return static_cast<double>(t.size()) * 10;
        },
        v);
    EXPECT_LT(measured, 1000u);
    const auto page = v.dict_page_lines();
    ASSERT_EQ(page.size(), 9u);
    EXPECT_EQ(page[0].text, "word");
    EXPECT_TRUE(page[1].text.starts_with("1. aa ba ca da ea ")) << page[1].text;
    EXPECT_EQ(v.dict_headword(), "word");
}

// Only the bytes of an entry that its card can show are read and checked:
// a byte that is not UTF-8 past them leaves the card as it is, one within
// them refuses the entry as any entry not UTF-8 is refused.
TEST(LookUp, AnEntryIsCheckedOnlyAsFarAsItsCardShows) {
    std::string huge;
    // The 4 leaves room for the bad byte inserted below: 4194303 bytes and one more make exactly 4
    // MiB, so the entry is never refused for its size.
    for (int i = 0; huge.size() + 4 <= dict::kMaxEntryBytes; ++i) {
        huge += static_cast<char>('a' + i % 26);
        huge += static_cast<char>('a' + (i / 26) % 26);
        huge += ' ';
    }
    struct Case {
        const char* what;
        // The offset in the body where the bad byte goes in.
        std::size_t bad_at;
        bool answers;
    };
    for (const Case& c : {Case{"past the card's bytes", huge.size(), true},
                          Case{"just past the cut", dict::kCardTextBytes + 1, true},
                          Case{"within the card's bytes", dict::kCardTextBytes - 100, false}}) {
        SCOPED_TRACE(c.what);
        orvell_testing::TempDir dir;
        std::string entry = huge;
        // The byte 0xff occurs nowhere in UTF-8, so it is wrong wherever it lands, and being
        // inserted it leaves the words around it whole.
        entry.insert(c.bad_at, "\xff");
        write_dictionary(dir.path / "system", "bookname=Huge\nlang=en\n", {{"word", entry}});
        auto shelf = dict::Shelf::open(dir.path / "system", dir.path / "card", {});
        auto v = selecting("word");
        const auto lines = said([&] { app::look_up_selection(v, shelf); });
        ASSERT_TRUE(v.dict_card);
        const auto& made = v.dict_card->entries[0].lines;
        bool refused = false;
        for (const auto& l : lines) refused = refused || l.find("is not UTF-8") != std::string::npos;
        EXPECT_EQ(refused, !c.answers);
        if (c.answers) {
            ASSERT_EQ(made.size(), 3u);
            EXPECT_TRUE(made[1].text.starts_with("1. aa ba ca ")) << made[1].text.substr(0, 40);
            EXPECT_EQ(made[2].text, view::kEntryGoesOn);
        } else {
            // A refused entry still opens a card, with the headword and the notice in place of the
            // body and no line saying that it goes on.
            ASSERT_EQ(made.size(), 2u);
            EXPECT_EQ(made[1].text, app::kNoDefinitionNotice);
        }
    }
}

TEST(LookUp, NoticesWhenNothingAnswers) {
    Dictionaries d;
    const std::vector<sheets::Line> no_definition = {
        {"zebra", sheets::Line::Plain, true}, {std::string(app::kNoDefinitionNotice), sheets::Line::Plain, false}};
    auto shelf = d.shelf();
    auto v = selecting("zebra");
    EXPECT_EQ(said([&] { app::look_up_selection(v, shelf); }),
              std::vector<std::string>{"velmar-reader: \"zebra\" is in none of the dictionaries that are on."});
    ASSERT_TRUE(v.dict_card);
    // With no answer the card still has one entry, titled "Dictionary" instead of a book's name,
    // with the word asked for as its headword.
    EXPECT_EQ(v.dict_card->entries, (std::vector<view::Entry>{{"Dictionary", "zebra", no_definition}}));

    // Every switch off: the folders hold dictionaries, but none may answer.
    auto off = d.shelf({"system", "fr"});
    // Switched-off dictionaries stay in `installed`, so a shelf that is not empty can still have
    // nothing to ask. That case has its own notice, apart from the one for a word not found.
    ASSERT_EQ(off.installed.size(), 2u);
    EXPECT_EQ(said([&] { app::look_up(v, off, "word"); }),
              std::vector<std::string>{"velmar-reader: no dictionary is switched on, so \"word\" cannot be looked up. "
                                       "Reading settings, Dictionaries."});
    ASSERT_TRUE(v.dict_card);
    EXPECT_EQ(v.dict_card->entries.front().lines.back().text, app::kNoDictionaryNotice);

    // Missing folders give an empty shelf and the same notice.
    dict::Shelf empty;
    (void)said([&] { empty = dict::Shelf::open(d.dir.path / "none", d.dir.path / "none-either", {}); });
    (void)said([&] { app::look_up(v, empty, "apple"); });
    EXPECT_EQ(v.dict_card->entries.front().headword, "apple");
    EXPECT_EQ(v.dict_card->entries.front().lines.back().text, app::kNoDictionaryNotice);
}

TEST(LookUp, SelectionOfNothingClosesTheCard) {
    Dictionaries d;
    auto shelf = d.shelf();
    // A dash, quotation marks and an exclamation mark: trimming leaves no word to look up.
    auto v = selecting("\u2014 \u201c!\u201d");
    // An open card is put there first, so that its closing can be seen.
    v.dict_card.emplace();
    EXPECT_TRUE(said([&] { app::look_up_selection(v, shelf); }).empty());
    EXPECT_FALSE(v.dict_card);

    // Without a selection nothing happens at all.
    v.selection.reset();
    // The call above closed the card, so a new one is needed to show that a view without a
    // selection keeps its card.
    v.dict_card.emplace();
    app::look_up_selection(v, shelf);
    EXPECT_TRUE(v.dict_card);
}

TEST(LookUpShelf, OneLinePerDictionaryOrOneForNone) {
    Dictionaries d;
    dict::Shelf shelf;
    const std::string system = (d.dir.path / "system").string(), card = (d.dir.path / "card").string();
    // The count is the header's wordcount, and the lang field is spelled out: "en" as English,
    // "fr-en" as French to English. The card's dictionary is listed by its own subfolder.
    EXPECT_EQ(said([&] { shelf = app::open_dictionaries_in(system, card, {"fr"}); }),
              (std::vector<std::string>{
                  "velmar-reader: dictionary \"System English\" in " + system +
                      ", 2 headwords by its header, English, switched on",
                  "velmar-reader: dictionary \"Petit\" in " + card +
                      "/fr, 1 headwords by its header, French to "
                      "English, switched off",
              }));
    // The switched-off "Petit" is counted as well.
    EXPECT_EQ(shelf.installed.size(), 2u);
    const std::string none = (d.dir.path / "none").string();
    EXPECT_EQ(said([&] { shelf = app::open_dictionaries_in(none, none, {}); }),
              std::vector<std::string>{"velmar-reader: no dictionary at " + none + " and none under " + none +
                                       ", so a lookup says so rather than opening an empty panel."});
    EXPECT_TRUE(shelf.installed.empty());
}
