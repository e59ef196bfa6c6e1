// The word index mode: its arguments as the program takes them, and the
// pages handed to the index writer.
#include "modes/words.h"

#include <map>
#include <set>

#include "helpers.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_records/store.h"

namespace {

using orvell_testing::said;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using reader_test::run_reader;

// Pages whose text is "page N words"; positions "/p{N}".
class FakeBook : public velmar_reader::app::WordsBook {
public:
    std::uint32_t pages = 3;
    // Holds the page last gone to. It starts at 0, the same as no_position, so position() fails
    // until go_to_page() has been given a real page.
    std::uint32_t at = 0;
    // Each names the page whose call is to fail. Positions asked for start at "/p1", so 0 makes no
    // page fail.
    std::uint32_t no_text = 0, no_position = 0;
    // What was asked for, in order: "a..b" from range_text(), a bare "a" from position_text(), so
    // a test can tell which of the two was called.
    std::vector<std::string> asked;
    orvell_platform::Result<std::uint32_t> page_count() override { return pages; }
    orvell_platform::Status go_to_page(std::uint32_t p) override {
        if (p > pages)
            return orvell_platform::fail(orvell_platform::ErrorKind::Other,
                                         "page " + std::to_string(p) + " of " + std::to_string(pages));
        at = p;
        return {};
    }
    orvell_platform::Result<std::string> position() override {
        if (at == no_position) return orvell_platform::fail(orvell_platform::ErrorKind::Other, "lost");
        return "/p" + std::to_string(at);
    }
    orvell_platform::Result<std::string> range_text(const std::string& a, const std::string& b) override {
        // Recorded before the refusal below, so a page whose text is refused still shows in the
        // list.
        asked.push_back(a + ".." + b);
        if (a == "/p" + std::to_string(no_text))
            return orvell_platform::fail(orvell_platform::ErrorKind::Other, "refused");
        if (auto t = texts.find(a); t != texts.end()) return t->second;
        // substr(2) drops the "/p": "/p3" gives "page 3 alpha words".
        return "page " + a.substr(2) + " alpha words";
    }
    orvell_platform::Result<std::string> position_text(const std::string& a) override {
        asked.push_back(a);
        return "first element " + a.substr(2) + " omega";
    }
    // Pages whose start the text runs on at, and the texts of pages that
    // say something else.
    std::set<std::string> runs_on_at;
    // Keyed by the position a page starts at; a page with no entry gets the stock text.
    std::map<std::string, std::string> texts;
    orvell_platform::Result<bool> runs_on(const std::string& at) override {
        // Here at is the parameter, a position, and hides the page number of the same name. This
        // check comes first, so a page set in both no_runs_on and runs_on_at fails.
        if (at == "/p" + std::to_string(no_runs_on))
            return orvell_platform::fail(orvell_platform::ErrorKind::Other, "cannot say");
        return runs_on_at.contains(at);
    }
    std::uint32_t no_runs_on = 0;
    bool knows_the_end = true;
    orvell_platform::Result<std::string> end_position() override {
        if (!knows_the_end) return orvell_platform::fail(orvell_platform::ErrorKind::Other, "no end");
        return std::string("/end");
    }
};

int index(FakeBook& b, const std::filesystem::path& dir, std::vector<std::string>* lines = nullptr) {
    // A value no test expects, so a status that was never set can't pass for 0 or 1.
    int status = -1;
    auto got = said([&] {
        status = velmar_reader::app::index_words(b, "/books/a.epub", dir, 1234, 99, std::chrono::steady_clock::now());
    });
    // Replaces what the vector held, so one vector can serve several runs in a test.
    if (lines) *lines = got;
    return status;
}

TEST(WordsMode, PagesBecomeChunksInPageOrder) {
    TempDir d;
    FakeBook b;
    b.no_text = 2;
    std::vector<std::string> lines;
    ASSERT_EQ(index(b, d / "index", &lines), 0);
    // The last page runs to the book's end.
    EXPECT_EQ(b.asked, (std::vector<std::string>{"/p1../p2", "/p2../p3", "/p3../end"}));
    // The index file is named by the digest of the book's path as it was handed in.
    const auto file = d / "index" / orvell_records::store::digest_of("/books/a.epub");
    const std::string text = slurp(file);
    // One search over three adjoining lines checks their order too: the refused page 2 keeps its
    // line with an empty text, and page 3 stays under its own position.
    EXPECT_NE(text.find("/p1\tpage 1 alpha words\n/p2\t\n/p3\tpage 3 alpha words\n"), std::string::npos) << text;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "velmar-reader: page 2 has no text the engine would give (refused).");
    // rfind from 0 matches only at the start of the line, which leaves out the elapsed time at its
    // end, different on each run.
    EXPECT_EQ(lines[1].rfind("velmar-reader: indexed 3 pages of /books/a.epub into " + file.string() + " (" +
                                 std::to_string(text.size()) + " bytes) in ",
                             0),
              0u)
        << lines[1];
}

// A page that begins inside a word the page before began gives the index
// one word; where the engine cannot say, the pages' words stay apart.
TEST(WordsMode, AWordRunningOnToTheNextPageIsOneWord) {
    TempDir d;
    FakeBook b;
    b.pages = 4;
    b.texts = {{"/p1", "alpha exam"}, {"/p2", "ple beta inter"}, {"/p3", "national"}, {"/p4", "omega"}};
    b.runs_on_at = {"/p2", "/p3"};
    // Page 3 is also in runs_on_at, but the failure wins: "inter" and "national" are not joined.
    b.no_runs_on = 3;
    ASSERT_EQ(index(b, d / "index"), 0);
    const std::string text = slurp(d / "index" / orvell_records::store::digest_of("/books/a.epub"));
    // The second column counts pages from 0 and the third is the occurrences. "exam" on page 1 and
    // "ple" on page 2 make "example", counted once for page 0, where it begins. The newline and
    // tab around a word keep it from matching inside a longer one.
    for (const char* line : {"\nexample\t0\t1\n", "\nbeta\t1\t1\n", "\ninter\t1\t1\n", "\nnational\t2\t1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(text.find("\nexam\t"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nple\t"), std::string::npos) << text;
}

TEST(WordsMode, OnePageZeroPagesAndLostPositions) {
    TempDir d;
    FakeBook one;
    one.pages = 1;
    ASSERT_EQ(index(one, d / "one"), 0);
    EXPECT_EQ(one.asked, std::vector<std::string>{"/p1../end"});

    // An engine that cannot say where the book ends leaves the last page
    // the text of the element it starts in, and says so.
    FakeBook endless;
    endless.knows_the_end = false;
    std::vector<std::string> said_lines;
    ASSERT_EQ(index(endless, d / "endless", &said_lines), 0);
    // The bare "/p3" shows the last page fell back to position_text().
    EXPECT_EQ(endless.asked, (std::vector<std::string>{"/p1../p2", "/p2../p3", "/p3"}));
    EXPECT_EQ(said_lines.front(), "velmar-reader: the engine would not say where /books/a.epub ends (no end), so the "
                                  "last page is indexed as far as its first element goes.");
    EXPECT_NE(slurp(d / "endless" / orvell_records::store::digest_of("/books/a.epub")).find("/p3\tfirst element 3 omega\n"),
              std::string::npos);

    FakeBook none;
    // An empty book is no error: the run ends with 0 and still says its summary.
    none.pages = 0;
    std::vector<std::string> lines;
    ASSERT_EQ(index(none, d / "none", &lines), 0);
    EXPECT_EQ(lines.back().rfind("velmar-reader: indexed 0 pages of ", 0), 0u);

    FakeBook lost;
    lost.no_position = 2;
    ASSERT_EQ(index(lost, d / "lost", &lines), 1);
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: the engine would not say where page 2 starts (lost)."});
    // A lost position, unlike a refused text, ends the run, and before the index directory is
    // made.
    EXPECT_FALSE(std::filesystem::exists(d / "lost"));
}

TEST(WordsMode, ArgumentsAndBookFile) {
    TempDir d;
    auto r = run_reader({"--words", "a", "b", "c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"velmar-reader: --words takes two arguments and was given 3.",
                                                   "usage: velmar-reader --words BOOK DIR"}));
    // A directory given as the book exists but is not a file, and its message is shorter than the
    // one for a missing path; both end with 2, while a wrong count of arguments ends with 1.
    r = run_reader({"--words", d.path.string(), (d / "x").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.lines(), std::vector<std::string>{"velmar-reader: " + d.path.string() + " is not a file."});
    r = run_reader({"--words", (d / "missing.epub").string(), (d / "x").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.lines(), std::vector<std::string>{"velmar-reader: " + (d / "missing.epub").string() +
                                                  " is not a file, so there are no words to index."});
}

}  // namespace
