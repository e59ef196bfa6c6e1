#include "orvell_formats/words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "orvell_platform/files.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace words = orvell_formats::words;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

TEST(Words, FoldLowersAndStripsAccents) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"Straße", "strasse"},
             {"Œuvre", "oeuvre"},
             {"Ærø", "aero"},
             {"\u0130", "i\u0307"},  // capital I with a dot above
             {"ð þ ĳ ĸ ŋ", "ð þ ĳ ĸ ŋ"},
             {"ÀÉÎÕÜ Çà Łódź", "aeiou ca lodz"},
             {"ΣΑΣ", "σασ"},  // per character: no final sigma
             {"ABC-123", "abc-123"},
         }) {
        EXPECT_EQ(words::fold(c.in), c.out) << c.in;
    }
}

TEST(Words, WordsOfSplitsAtWhatIsNotAlphanumeric) {
    using V = std::vector<std::string>;
    EXPECT_EQ(words::words_of("l'été, 12!"), (V{"l", "ete", "12"}));
    EXPECT_EQ(words::words_of(""), V{});
    EXPECT_EQ(words::words_of("  ...  "), V{});
    // A numeral of letters and a fraction are two of Unicode's words.
    EXPECT_EQ(words::words_of("Ⅻ½ 東京 Привет"), (V{"ⅻ", "½", "東京", "привет"}));
}

// Words as a reader sees them: letters with the marks written on them (a
// virama cuts no Hindi or Sinhala word), a decomposed text's words those of
// its composed twin with the same accents off, the words of scripts written
// without spaces told apart as Unicode's boundaries tell them, and a soft
// hyphen no part of its word.
TEST(Words, WordsKeepTheirMarksInOneNormalForm) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string in;
        V out;
    };
    for (const Case& c : std::vector<Case>{
             {"Hindi, viramas", "डिस्पैच करें स्थापित", {"डिस्पैच", "करें", "स्थापित"}},
             {"Sinhala, al-lakuna and a joiner",
              "ශ්‍රී ලංකාව ස්ථාපනය",
              {"ශ්‍රී", "ලංකාව", "ස්ථාපනය"}},
             {"Vietnamese decomposed", "Ngu\u031Bo\u031B\u0300i Vie\u0323\u0302t", {"người", "việt"}},
             {"Vietnamese composed", "Người Việt", {"người", "việt"}},
             {"French decomposed", "Cafe\u0301 E\u0301TE\u0301", {"cafe", "ete"}},
             {"marks in another order", "o\u0302\u0323 o\u0323\u0302", {"ộ", "ộ"}},
             {"Persian, a non-joiner", "می‌خواهم بروم", {"می‌خواهم", "بروم"}},
             {"Thai", "สัญญาอนุญาตนี้", {"สัญญา", "อนุญาต", "นี้"}},
             {"a soft hyphen", "exam\u00ADple", {"example"}},
             {"a mark after a space", "a \u0301 b", {"a", "b"}},
         }) {
        EXPECT_EQ(words::words_of(c.in), c.out) << c.what;
    }
    // The search's folding meets the index's: decomposed as composed.
    EXPECT_EQ(words::fold("Cafe\u0301 A\u0308"), words::fold("Café Ä"));
    EXPECT_EQ(words::fold("Cafe\u0301 A\u0308"), "cafe a");
}

// A run longer than the longest word (a text with no spaces) is held as its
// first characters, counted in characters, not bytes; the words after it
// are whole.
TEST(Words, WordsOfCutsARunLongerThanTheLongestWord) {
    using V = std::vector<std::string>;
    auto run = [](const std::string& letter, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += letter;
        return s;
    };
    for (std::size_t n : {words::kLongestWord - 1, words::kLongestWord, words::kLongestWord + 1, std::size_t(400000)}) {
        SCOPED_TRACE(n);
        const std::size_t kept = std::min(n, words::kLongestWord);
        EXPECT_EQ(words::words_of(run("Я", n) + " и " + run("b", n)), (V{run("я", kept), "и", run("b", kept)}));
        EXPECT_EQ(words::words_of(run("ж", n)), V{run("ж", kept)});
    }
}

// The index read back the way a reader would: header, anchors, words, offsets, chunks.
struct Index {
    std::map<std::string, std::string> head;
    std::string anchors, word_part, offsets, chunk_part;
    std::string first_line;
};

Index read_index(const std::string& file) {
    Index ix;
    std::size_t pos = 0;
    for (int line = 0; line < 11; ++line) {
        const std::size_t nl = file.find('\n', pos);
        const std::string l = file.substr(pos, nl - pos);
        pos = nl + 1;
        if (line == 0) {
            ix.first_line = l;
            continue;
        }
        const std::size_t tab = l.find('\t');
        ix.head[l.substr(0, tab)] = l.substr(tab + 1);
    }
    const std::size_t a = std::stoul(ix.head["anchor-at"]), w = std::stoul(ix.head["word-at"]),
                      o = std::stoul(ix.head["offset-at"]), c = std::stoul(ix.head["chunk-at"]);
    EXPECT_EQ(a, pos);
    ix.anchors = file.substr(a, w - a);
    ix.word_part = file.substr(w, o - w);
    ix.offsets = file.substr(o, c - o);
    ix.chunk_part = file.substr(c);
    return ix;
}

TEST(Words, WritesTheIndexLayout) {
    TempDir dir;
    std::vector<words::Chunk> chunks = {
        {"/body/p[1]", "  Alpha\tbeta\n\n gamma  "},
        {"pos\twith\nbreaks", "Beta beta! Ünïcode"},
        {"/body/p[3]", "alpha"},
    };
    const std::string name(64, 'a');
    auto path = words::write(dir / "out" / "deeper", name, "/books/Bøøk.epub", 12345, -7, chunks);
    ASSERT_TRUE(path.has_value()) << path.error().message;
    EXPECT_EQ(*path, dir / "out" / "deeper" / name);
    EXPECT_FALSE(std::filesystem::exists(path->string() + ".new"));
    const Index ix = read_index(slurp(*path));
    EXPECT_EQ(ix.first_line, "velmar-words 1");
    EXPECT_EQ(ix.head.at("book"), "/books/Bøøk.epub");
    EXPECT_EQ(ix.head.at("size"), "12345");
    EXPECT_EQ(ix.head.at("mtime"), "-7");
    EXPECT_EQ(ix.head.at("words"), "4");
    EXPECT_EQ(ix.head.at("chunks"), "3");
    EXPECT_EQ(ix.head.at("anchors"), "1");
    EXPECT_EQ(ix.head.at("anchor-at").size(), 10u);
    EXPECT_EQ(ix.word_part, "alpha\t0\t2\nbeta\t0\t3\ngamma\t0\t1\nunicode\t1\t1\n");
    EXPECT_EQ(ix.anchors, "alpha                   0000000000\n");
    EXPECT_EQ(ix.chunk_part, "/body/p[1]\tAlpha beta gamma\npos with breaks\tBeta beta! Ünïcode\n/body/p[3]\talpha\n");
    // Offsets lines are 11 bytes: seek straight to chunk n.
    ASSERT_EQ(ix.offsets.size(), 33u);
    const std::size_t second = std::stoul(ix.offsets.substr(11, 10));
    EXPECT_EQ(ix.chunk_part.substr(second, 15), "pos with breaks");
}

// A page that ends inside a word (hyphenated across two pages) gives the
// whole word once, counted for the page it begins on; where the boundary
// is a word's end by Unicode's rules (Thai written on without a space), the
// two stay apart; a book ending in the middle of a word still counts it.
TEST(Words, AWordAcrossTwoChunksIsOneWord) {
    TempDir dir;
    auto index_of = [&](const std::vector<std::tuple<std::string, bool>>& pages) {
        auto writer = words::Writer::start(dir.path, "idx", "/b.epub", 1, 2);
        EXPECT_TRUE(writer.has_value());
        int n = 0;
        for (const auto& [text, runs_on] : pages)
            EXPECT_TRUE(writer->add("/p" + std::to_string(n++), text, runs_on).has_value());
        auto path = writer->finish();
        EXPECT_TRUE(path.has_value());
        return read_index(slurp(*path));
    };
    EXPECT_EQ(index_of({{"alpha exam", true}, {"ple beta", false}, {"gamma", false}}).word_part,
              "alpha\t0\t1\nbeta\t1\t1\nexample\t0\t1\ngamma\t2\t1\n");
    // Without the word running on, the parts are words of their own.
    EXPECT_EQ(index_of({{"alpha exam", false}, {"ple beta", false}}).word_part,
              "alpha\t0\t1\nbeta\t1\t1\nexam\t0\t1\nple\t1\t1\n");
    // Over three pages, and to the end of the book.
    EXPECT_EQ(index_of({{"one inter", true}, {"nation", true}, {"ally two thr", true}, {"ee", true}}).word_part,
              "internationally\t0\t1\none\t0\t1\nthree\t2\t1\ntwo\t2\t1\n");
    EXPECT_EQ(index_of({{"สัญญา", true}, {"อนุญาต", false}}).word_part, "สัญญา\t0\t1\nอนุญาต\t1\t1\n");
    // The chunks' texts are as they were given.
    EXPECT_EQ(index_of({{"alpha exam", true}, {"ple beta", false}}).chunk_part, "/p0\talpha exam\n/p1\tple beta\n");
}

TEST(Words, AnchorsEveryTwoHundredFiftySixWords) {
    TempDir dir;
    // 257 distinct words, one of them 30 bytes long.
    std::string text;
    for (int i = 0; i < 256; ++i) {
        char w[8];
        std::snprintf(w, sizeof w, "w%03d ", i);
        text += w;
    }
    // Page 0 has no words; w005 is twice on page 1 and once on page 2.
    const std::vector<words::Chunk> chunks = {
        {"p1", ""}, {"p2", "w005 w005"}, {"p3", text}, {"p4", "abcdefghijklmnopqrstuvwxyz1234"}};
    auto path = words::write(dir.path, "idx", "/b.epub", 1, 2, chunks);
    ASSERT_TRUE(path.has_value()) << path.error().message;
    const Index ix = read_index(slurp(*path));
    EXPECT_EQ(ix.head.at("words"), "257");
    EXPECT_EQ(ix.head.at("anchors"), "2");
    ASSERT_EQ(ix.anchors.size(), 70u);
    // Word 0 is the 30-byte word, cut to 24 bytes in its anchor.
    EXPECT_EQ(ix.anchors.substr(0, 35), "abcdefghijklmnopqrstuvwx0000000000\n");
    // Word 256 is w255; its anchor points at its line.
    EXPECT_EQ(ix.anchors.substr(35, 24), "w255                    ");
    const std::size_t at = std::stoul(ix.anchors.substr(59, 10));
    EXPECT_EQ(ix.word_part.substr(at), "w255\t2\t1\n");
    EXPECT_NE(ix.word_part.find("\nw005\t1\t3\n"), std::string::npos);
}

// A book far larger than the writer's spool buffer, given a page at a time:
// every offset still finds its page, and nothing but the index is left.
TEST(Words, StreamedPagesPastTheSpoolBuffer) {
    TempDir dir;
    auto writer = words::Writer::start(dir.path, "idx", "/b.epub", 1, 2);
    ASSERT_TRUE(writer.has_value()) << writer.error().message;
    std::string expected;
    const std::string filler(1000, 'x');
    for (int n = 0; n < 300; ++n) {
        const std::string page = "page" + std::to_string(n) + " " + filler;
        ASSERT_TRUE(writer->add("/p" + std::to_string(n), page).has_value());
        expected += "/p" + std::to_string(n) + "\t" + page + "\n";
    }
    EXPECT_EQ(writer->chunks(), 300u);
    auto path = writer->finish();
    ASSERT_TRUE(path.has_value()) << path.error().message;
    const Index ix = read_index(slurp(*path));
    EXPECT_EQ(ix.head.at("chunks"), "300");
    EXPECT_EQ(ix.head.at("words"), "301");
    EXPECT_EQ(ix.chunk_part, expected);
    for (int n : {0, 65, 299}) {
        const std::size_t at = std::stoul(ix.offsets.substr(std::size_t(n) * 11, 10));
        EXPECT_EQ(ix.chunk_part.substr(at, 3 + std::to_string(n).size()), "/p" + std::to_string(n) + "\t");
    }
    EXPECT_NE(ix.word_part.find("page299\t299\t1\n"), std::string::npos);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"idx"});
}

// A writer killed in mid-save leaves the index's temporary; the next start
// of a writer there removes it, and the spool an older writer could leave
// ("{name}.pages.XXXXXX"), says so, and its own spool has no name while it
// is written, so no kill can leave one.
TEST(Words, TheNextStartSweepsWhatAKilledWriterLeft) {
    TempDir dir;
    const std::vector<words::Chunk> chunks = {{"/p0", "first words"}, {"/p1", "second words"}};
    ASSERT_TRUE(words::write(dir.path, "idx", "/b.epub", 1, 2, chunks).has_value());
    const auto killed =
        orvell_testing::killed_at_rename([&] { (void)words::write(dir.path, "idx", "/b.epub", 1, 3, chunks); });
    if (!killed) GTEST_SKIP() << "strace cannot kill a child at its rename here";
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto left = names();
    ASSERT_EQ(left.size(), 2u) << "the kill left no temporary";
    EXPECT_TRUE(left[1].starts_with("idx.~" + std::to_string(*killed) + "-") && left[1].ends_with(".new")) << left[1];
    // An older writer's spool, and files that only look like one: another
    // index's, and one of a length mkostemp never made.
    for (const char* name : {"idx.pages.Ab3dEf", "idx.pages.Ab3dE", "other.pages.Ab3dEf"}) spill(dir / name, "pages");

    static std::vector<std::pair<std::filesystem::path, std::size_t>> told;
    told.clear();
    orvell_platform::files::report_sweeps(
        +[](const std::filesystem::path& folder, std::size_t removed) { told.emplace_back(folder, removed); });
    orvell_platform::files::testing::forget_sweeps();  // as at a program's start
    auto writer = words::Writer::start(dir.path, "idx", "/b.epub", 1, 4);
    orvell_platform::files::report_sweeps(nullptr);
    ASSERT_TRUE(writer.has_value()) << writer.error().message;
    ASSERT_TRUE(writer->add("/p0", "only words").has_value());
    const std::vector<std::string> kept = {"idx", "idx.pages.Ab3dE", "other.pages.Ab3dEf"};
    EXPECT_EQ(names(), kept) << "while the pages are spooled";
    EXPECT_EQ(told, (std::vector<std::pair<std::filesystem::path, std::size_t>>{{dir.path, 1}, {dir.path, 1}}));
    auto path = writer->finish();
    ASSERT_TRUE(path.has_value()) << path.error().message;
    EXPECT_EQ(read_index(slurp(*path)).chunk_part, "/p0\tonly words\n");
    EXPECT_EQ(names(), kept);
}

TEST(Words, EmptyBookAndRefusedPaths) {
    TempDir dir;
    auto path = words::write(dir.path, "empty", "/b.epub", 0, 0, {});
    ASSERT_TRUE(path.has_value());
    const Index ix = read_index(slurp(*path));
    EXPECT_EQ(ix.head.at("words"), "0");
    EXPECT_EQ(ix.head.at("anchors"), "0");
    EXPECT_EQ(ix.head.at("anchor-at"), ix.head.at("word-at"));
    EXPECT_TRUE(ix.chunk_part.empty());

    auto tab = words::write(dir / "never", "x", "/books/a\tb.epub", 0, 0, {{"p", "text"}});
    ASSERT_FALSE(tab.has_value());
    EXPECT_EQ(tab.error().message,
              "\"/books/a\\tb.epub\" carries a tab or a newline in its name, which this format cannot hold, so no "
              "index was written for it");
    EXPECT_FALSE(std::filesystem::exists(dir / "never"));

    spill(dir / "file", "x");
    auto blocked = words::write(dir / "file" / "sub", "x", "/b.epub", 0, 0, {});
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error().message.rfind("cannot make " + (dir / "file" / "sub").string() + ": ", 0), 0u)
        << blocked.error().message;

    // A folder standing where the index goes cannot be replaced.
    std::filesystem::create_directories(dir / "taken" / "idx" / "inside");
    auto taken = words::write(dir / "taken", "idx", "/b.epub", 0, 0, {});
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().message.rfind("cannot put " + (dir / "taken" / "idx").string() + " in place: ", 0), 0u)
        << taken.error().message;
    EXPECT_FALSE(std::filesystem::exists(dir / "taken" / "idx.new"));
}

std::string hundred_chars() {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(Words, SnippetWindows) {
    std::string t = hundred_chars();
    auto with_query_at = [&](std::size_t at) {
        std::string s = t;
        s.replace(at, 4, "QZQZ");
        return s;
    };
    // Found at 90: lead 18, start 60 (the latest possible).
    EXPECT_EQ(words::snippet(with_query_at(90), "qzqz", 40), "…" + with_query_at(90).substr(60));
    EXPECT_EQ(words::snippet(with_query_at(50), "qzqz", 40), "…" + with_query_at(50).substr(32, 40) + "…");
    EXPECT_EQ(words::snippet(with_query_at(10), "qzqz", 40), with_query_at(10).substr(0, 40) + "…");
    EXPECT_EQ(words::snippet(t, "", 40), t.substr(0, 40) + "…");
    EXPECT_EQ(words::snippet(t, "not there", 40), t.substr(0, 40) + "…");
    // Short texts come back collapsed and whole.
    EXPECT_EQ(words::snippet("  a \n\t b  ", "b", 40), "a b");
}

// A decomposed text's hit is found by the composed query, and the window
// is counted in the characters the reader sees.
TEST(Words, SnippetOfADecomposedText) {
    std::string t;
    for (int i = 0; i < 40; ++i) t += "e\u0301";
    t += "Vie\u0323\u0302t";
    for (int i = 0; i < 60; ++i) t += "x";
    // lead = 5 - 2 = 3; hit 40; start 37.
    EXPECT_EQ(words::snippet(t, "Việt", 10), "…éééViệtxxx…");
}

TEST(Words, SnippetCountsFoldedCharacters) {
    // Each ß folds to two characters, so the hit after forty of them is at
    // character 40 of the text, not 80.
    std::string t;
    for (int i = 0; i < 40; ++i) t += "ß";
    t += "HIT";
    for (int i = 0; i < 60; ++i) t += "x";
    const std::string s = words::snippet(t, "hit", 10);
    // lead = 5 - 1 = 4; hit 40; start 36.
    EXPECT_EQ(s, "…ßßßßHITxxx…");
}

}  // namespace
