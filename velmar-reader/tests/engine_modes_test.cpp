// The modes that lay a book out and read its positions and text, on books
// made by pandoc and calibre: the word index, the notes export and the
// relayout turns with the bound measurements.
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "books.h"
#include "crengine/document.h"
#include "crengine/engine.h"
#include "engine_world.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_records/notes.h"
#include "orvell_records/store.h"
#include "orvell_formats/words.h"

namespace {

using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::slurp;
using reader_test::EngineWorld;
using reader_test::run_reader;

// Turns each run of spaces, tabs and line ends into one space and drops those at both ends: "  a
// \n b " becomes "a b". It lets texts broken into lines in different places be compared.
std::string collapsed(std::string_view s) {
    std::string out;
    // Starts as true so that white space at the very beginning adds nothing.
    bool blank = true;
    for (char c : s) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (space) {
            if (!blank) out += ' ';
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A pandoc book of a few pages of plain paragraphs.
std::filesystem::path long_book(const EngineWorld& w) {
    std::string body;
    const char* words[] = {"lantern", "harbour", "morning", "garden", "letters", "silver", "river", "window"};
    for (int p = 0; p < 60; ++p) {
        // As 3 and 8 share no factor, any eight words in a row use the whole list, so "lantern"
        // comes five times in each paragraph. The p * 7 makes neighbouring paragraphs start on
        // different words.
        for (int i = 0; i < 40; ++i) body += std::string(words[(p * 7 + i * 3) % 8]) + (i == 39 ? ".\n\n" : " ");
    }
    const auto book = w.dir / "long.epub";
    // An empty path tells the caller that the book could not be made.
    if (!reader_test::pandoc_epub(book, {}, body)) return {};
    return book;
}

TEST(WordsOnBooks, IndexSnippetsComeFromTheBooksText) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    const auto book = long_book(w);
    if (book.empty()) GTEST_SKIP() << "pandoc is needed";
    std::vector<std::filesystem::path> books{book};
    // The calibre version is an extra: where it cannot be made, the test goes on with pandoc's
    // book alone.
    if (reader_test::calibre_epub(book, w.dir / "calibre.epub")) books.push_back(w.dir / "calibre.epub");
    for (const auto& b : books) {
        auto r = run_reader({"--words", b.string(), (w.dir / "index").string()}, w.env());
        ASSERT_EQ(r.status, 0) << r.err;
        // The index file is named by the digest of the book's path, so the test can work out where
        // to find it.
        const auto index = w.dir / "index" / orvell_records::store::digest_of(b.string());
        EXPECT_TRUE(r.any_line([&](const std::string& l) {
            return l.starts_with("velmar-reader: indexed ") &&
                   l.find(" into " + index.string() + " (") != std::string::npos;
        })) << r.err;
        // Without wrapping, and with the white space collapsed below, a snippet cannot miss just
        // because a line was broken inside it.
        auto plain = run("pandoc -t plain --wrap=none '" + b.string() + "'");
        ASSERT_TRUE(plain);
        const std::string text = collapsed(*plain);
        // Every page's text, and the snippet of each of its first words, is
        // found in what pandoc reads out of the same book.
        const std::string file = slurp(index);
        // The pages come after the other lines of the index, each as a position, a tab and the
        // page's text. The search includes the line end before the first one, which the + 1 below
        // steps over.
        const std::size_t chunks = file.find("\n/body/");
        ASSERT_NE(chunks, std::string::npos) << file.substr(0, 400);
        std::istringstream lines(file.substr(chunks + 1));
        std::size_t checked = 0;
        for (std::string line; std::getline(lines, line);) {
            const std::string page = line.substr(line.find('\t') + 1);
            if (page.find("lantern") == std::string::npos) continue;
            std::string snippet = orvell_formats::words::snippet(page, "lantern", 76);
            for (const std::string dots : {"…"}) {
                // The snippet marks its cut ends with dots that are not in the book, so they are
                // taken out before the search.
                for (std::size_t at; (at = snippet.find(dots)) != std::string::npos;) snippet.erase(at, dots.size());
            }
            snippet = collapsed(snippet);
            EXPECT_NE(text.find(snippet), std::string::npos) << b << ": " << snippet;
            ++checked;
        }
        // Without this the test would pass on an index in which no page held the word.
        EXPECT_GE(checked, 2u) << b;
    }
}

// Three chapters of one page each: the last page holds its heading and a
// paragraph after it, and the paragraph's word is in the index with the
// others, on the last page's line.
TEST(WordsOnBooks, TheLastPageIsIndexedWhole) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("pandoc")) GTEST_SKIP() << "pandoc is needed";
    EngineWorld w;
    const auto md = w.dir / "three.md", book = w.dir / "three.epub";
    // The stream closes at the end of this statement, so pandoc reads the whole text.
    std::ofstream(md) << "---\ntitle: Three\nauthor: Pan Doc\nlang: en\n---\n\n"
                         "# Alpha\n\nThe first chapter holds alphaword.\n\n"
                         "# Beta\n\nThe second chapter holds betaword.\n\n"
                         "# Gamma\n\nThe last chapter opens here.\n\nIt ends with gammaword and no more.\n";
    ASSERT_TRUE(run("pandoc --quiet '" + md.string() + "' -o '" + book.string() + "'"));
    auto r = run_reader({"--words", book.string(), (w.dir / "index").string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = slurp(w.dir / "index" / orvell_records::store::digest_of(book.string()));
    std::vector<std::string> pages;
    std::istringstream lines(file.substr(file.find("\n/body/") + 1));
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("/body/")) pages.push_back(line.substr(line.find('\t') + 1));
    // At least and not exactly three, so pages other than the chapters' own do not fail the test.
    ASSERT_GE(pages.size(), 3u) << file;
    // The expected line is made from the index file itself, its pages and its size in bytes, and
    // stops before the time taken, which changes from run to run.
    const std::string indexed = "velmar-reader: indexed " + std::to_string(pages.size()) + " pages of " +
                                book.string() + " into " +
                                (w.dir / "index" / orvell_records::store::digest_of(book.string())).string() + " (" +
                                std::to_string(file.size()) + " bytes) in ";
    EXPECT_TRUE(r.any_line([&](const std::string& l) { return l.starts_with(indexed); })) << r.err;
    const std::string& last = pages.back();
    EXPECT_NE(last.find("Gamma"), std::string::npos) << last;
    EXPECT_NE(last.find("The last chapter opens here."), std::string::npos) << last;
    EXPECT_NE(last.find("gammaword and no more."), std::string::npos) << last;
    // Each chapter's word on its own page, none lost and none twice.
    for (const std::string word : {"alphaword", "betaword", "gammaword"}) {
        // Counts the pages that hold the word, so a page left out gives 0 and a page written twice
        // gives 2.
        EXPECT_EQ(std::count_if(pages.begin(), pages.end(),
                                [&](const std::string& p) { return p.find(word) != std::string::npos; }),
                  1)
            << word << "\n"
            << file;
    }
}

// A text whose middle is one run of 30,000 Russian letters with no space
// (in UTF-8 and in cp1251), over many pages: the pages' texts together are
// the text, letter for letter (no break the layout was given shows in
// them), and the run is in the index as its first letters, no word of the
// index longer than the longest it holds.
TEST(WordsOnBooks, ARunWithNoSpaceIsIndexedAsTheIndexCutsWords) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    std::string run8, run1251;
    for (std::size_t i = 0; i < 30000; ++i) {
        // The i / 5 shifts the pattern, so it repeats every 40 letters and not every 32. Each k
        // from 0 to 31 is one small Russian letter, and both encodings are built from the same k:
        // 20 is "ф", D1 84 in UTF-8 and F4 in cp1251.
        const int k = int((i * 7 + i / 5) % 32);
        run8 += k < 16 ? std::string{char(0xD0), char(0xB0 + k)} : std::string{char(0xD1), char(0x80 + k - 16)};
        run1251 += char(0xE0 + k);
    }
    // "начало" and "конец" in cp1251.
    const std::string start1251 = "\xED\xE0\xF7\xE0\xEB\xEE", end1251 = "\xEA\xEE\xED\xE5\xF6";
    // The UTF-8 text is what both files are held against, as the index is in UTF-8 whichever
    // encoding the book had.
    const std::string whole = "начало " + run8 + " конец";
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"utf8.txt", whole},
                                      {"cp1251.txt", start1251 + " " + run1251 + " " + end1251}}) {
        SCOPED_TRACE(name);
        const auto book = w.dir / name;
        std::ofstream(book, std::ios::binary) << bytes;
        auto r = run_reader({"--words", book.string(), (w.dir / "index").string()}, w.env());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string file = slurp(w.dir / "index" / orvell_records::store::digest_of(book.string()));
        std::vector<std::string> words;
        std::string pages;
        std::size_t page_count = 0;
        std::istringstream lines(file);
        for (std::string line; std::getline(lines, line);) {
            // Lines of the index are told apart by their shape: a page starts with a slash, a
            // word's line has exactly two tabs, and anything else is passed over.
            const auto tab = line.find('\t');
            if (tab == std::string::npos) continue;
            if (line.starts_with("/")) {
                // Joined with nothing in between, because a page may end in the middle of the run
                // and a separator would look like a break in it.
                pages += line.substr(tab + 1);
                ++page_count;
            } else if (std::count(line.begin(), line.end(), '\t') == 2) {
                words.push_back(line.substr(0, tab));
            }
        }
        EXPECT_GT(page_count, 3u);
        // Spaces are dropped on both sides, since those that fall at the edge of a page need not
        // be in its text.
        std::erase(pages, ' ');
        std::string letters = whole;
        std::erase(letters, ' ');
        // Compared as a plain truth so that a failure does not print two texts of some 60,000
        // bytes each.
        EXPECT_TRUE(pages == letters) << "the pages' texts are not the text's letters";
        std::string first;
        // Here i counts bytes and n counts letters. A first byte of the form 110xxxxx opens a
        // two-byte letter, so the cut does not fall inside one.
        for (std::size_t i = 0, n = 0; n < orvell_formats::words::kLongestWord; ++n) {
            const std::size_t len = (static_cast<unsigned char>(run8[i]) & 0xE0) == 0xC0 ? 2 : 1;
            first += run8.substr(i, len);
            i += len;
        }
        for (const std::string& want : {std::string("начало"), std::string("конец"), first})
            EXPECT_NE(std::find(words.begin(), words.end(), want), words.end()) << want;
        EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](const std::string& word) {
            std::size_t chars = 0;
            // Counts the bytes that are not UTF-8 continuation bytes, which gives letters: "конец"
            // is 10 bytes and 5 letters.
            for (unsigned char c : word) chars += (c & 0xC0) != 0x80;
            return chars <= orvell_formats::words::kLongestWord;
        }));
    }
}

// On a card whose file system has no nameless files (FAT: strace refuses
// the index folder's O_TMPFILE open as FAT does), the pages are spooled in
// a named temporary unlinked at once: the index is the same as where it
// has them, and the folder holds nothing else.
TEST(WordsOnBooks, WithoutNamelessFilesTheIndexIsTheSameAndNothingIsLeft) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("pandoc")) GTEST_SKIP() << "pandoc is needed";
    // Only asks whether strace can inject a fault at all. The fault is set for the 100th openat,
    // which a program as small as true does not reach, so a failure here comes from strace itself.
    if (!have("strace") || !run("strace -qq -o /dev/null -e inject=openat:error=EOPNOTSUPP:when=100 true"))
        GTEST_SKIP() << "strace cannot inject faults here";
    EngineWorld w;
    const auto book = long_book(w);
    ASSERT_FALSE(book.empty());
    const auto plain_dir = w.dir / "plain", fat_dir = w.dir / "fat";
    auto r = run_reader({"--words", book.string(), plain_dir.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::create_directories(fat_dir);
    // env takes its unsettings before its settings.
    std::string unset, set;
    // An entry without a value stands for a variable that must be absent, so it becomes a -u
    // option rather than an empty setting.
    for (const auto& [k, v] : w.env()) {
        if (v)
            set += " " + orvell_testing::sh(k + "=" + *v);
        else
            unset += " -u " + orvell_testing::sh(k);
    }
    std::string cmd = "env" + unset + set;
    const auto trace = w.dir / "trace";
    // The -P filter limits the fault to calls on the index folder itself, which is the path a
    // nameless file is opened with. The book, the fonts and the named files in the folder have
    // other paths.
    cmd += " ASAN_OPTIONS=" + orvell_testing::sh(orvell_testing::asan_options_under_tracer()) + " strace -qq -o " +
           orvell_testing::sh(trace.string()) + " -P " + orvell_testing::sh(fat_dir.string()) +
           " -e trace=open,openat -e inject=open,openat:error=EOPNOTSUPP " + orvell_testing::sh(VELMAR_READER_PROGRAM) +
           " --words " + orvell_testing::sh(book.string()) + " " + orvell_testing::sh(fat_dir.string()) + " 2>&1";
    const auto said = run(cmd);
    ASSERT_TRUE(said) << cmd;
    const std::string traced = slurp(trace);
    // Shows that the reader did ask for a nameless file and was refused. Otherwise the two indexes
    // would be equal without the other way having been tried.
    ASSERT_NE(traced.find("O_TMPFILE"), std::string::npos) << traced;
    ASSERT_NE(traced.find("EOPNOTSUPP"), std::string::npos) << traced;
    const std::string name = orvell_records::store::digest_of(book.string());
    EXPECT_EQ(slurp(fat_dir / name), slurp(plain_dir / name)) << *said;
    std::vector<std::string> left;
    // Lists everything in the folder, so a temporary left behind would show up by name next to the
    // index.
    for (const auto& e : std::filesystem::directory_iterator(fat_dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{name}) << *said;
}

// Positions of the book as the engine gives them, from a separate engine
// in this process.
std::vector<std::string> page_starts(const EngineWorld& w, const std::filesystem::path& book) {
    // An engine, a page size or a book that fails leaves the list short or empty, and the caller's
    // check on its length catches that. Pages count from 1 and the list from 0, so entry 3 is the
    // start of page 4.
    auto engine = crengine::engine::Engine::create(w.fonts(), w.data());
    if (!engine) return {};
    (void)engine->set_page_size(1264, 1680);
    auto doc = engine->open(book);
    if (!doc) return {};
    std::vector<std::string> out;
    // An unknown page count is taken as 0, which ends the loop before it starts.
    for (std::uint32_t p = 1; p <= doc->page_count().value_or(0); ++p) {
        if (!doc->go_to_page(p)) break;
        if (auto at = doc->position()) out.push_back(at->as_str());
    }
    return out;
}

TEST(NotesOnBooks, ExportOneAndEveryBook) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    const auto book = long_book(w);
    if (book.empty()) GTEST_SKIP() << "pandoc is needed";
    const auto starts = page_starts(w, book);
    ASSERT_GE(starts.size(), 4u);
    using orvell_records::notes::Annotation;
    using orvell_records::notes::Kind;
    // Start and end are the same position, so each note marks a point at the start of a page.
    const auto note = [](Kind k, const std::string& at, std::string passage) {
        Annotation a;
        a.kind = k;
        a.start = a.end = at;
        a.created = 1700000000;
        a.passage = std::move(passage);
        return a;
    };
    // Saved out of reading order: the export puts them in it.
    ASSERT_TRUE(orvell_records::store::save_notes_in(
        w.dir / "readerdata", book.string(),
        {note(Kind::Highlight, starts[3], "late passage"), note(Kind::Bookmark, starts[2], ""),
         note(Kind::Note, starts[1], "early passage")}));
    const auto out = w.dir / "exported";
    auto r = run_reader({"--export-notes", book.string(), out.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    // The file is named by the book's title and author, and its path is all the program prints to
    // standard output.
    EXPECT_EQ(r.out, (out / "Made Here - Pan Doc.md").string() + "\n");
    const std::string md = slurp(out / "Made Here - Pan Doc.md");
    EXPECT_LT(md.find("early passage"), md.find("late passage")) << md;
    // Each gets the page it lies on in the reader's own layout, in order.
    std::vector<int> pages;
    const std::regex page_line("\nPage ([0-9]+)\n");
    for (auto it = std::sregex_iterator(md.begin(), md.end(), page_line); it != std::sregex_iterator(); ++it)
        pages.push_back(std::stoi((*it)[1]));
    // Three notes were saved but two pages are expected: the bookmark, which has no passage, gets
    // no page line of its own.
    ASSERT_EQ(pages.size(), 2u) << md;
    EXPECT_LT(pages[0], pages[1]);
    // The early note was placed at the start of the second page, so the export may not put it on
    // the first.
    EXPECT_GE(pages[0], 2);
    // A separate Markdown reader confirms that the title is a heading and the passage a quotation,
    // which a search of the raw text would not show. It is left out where cmark is not installed.
    if (have("cmark")) {
        auto html = run("cmark '" + (out / "Made Here - Pan Doc.md").string() + "'");
        ASSERT_TRUE(html);
        EXPECT_NE(html->find("<h1>Made Here</h1>"), std::string::npos) << *html;
        EXPECT_NE(html->find("<blockquote>\n<p>early passage</p>\n</blockquote>"), std::string::npos) << *html;
    }

    // Every book: the recent book is exported by a child run of this program.
    w.dir.file("readerdata/" + orvell_records::store::digest_of(book.string()) + ".home",
               "path=" + book.string() + "\ntitle=Made Here\nauthor=Pan Doc\n");
    // No book is named here. The .home record written above is what ties the saved notes to a
    // path, a title and an author.
    r = run_reader({"--export-all-notes"}, w.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Exported notes from 1 book. Find them in Notes.\n");
    EXPECT_TRUE(std::filesystem::exists(w.dir / "notes/Made Here - Pan Doc.md"));

    r = run_reader({"--export-notes", (w.dir / "missing.epub").string(), out.string()}, w.env());
    EXPECT_EQ(r.status, 1);
    // Looks at the last line only: the search for a line end starts at the second last character,
    // to step over the closing one. The rfind from position 0 then tests how that line begins.
    EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1).rfind("Could not export notes: ", 0), 0u) << r.err;
}

TEST(RelayoutOnBooks, TurnsTwoLayoutsAndBounds) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    const std::string book = (reader_test::books() / "small.epub").string();
    auto r = run_reader({"--relayout", book}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> turns;
    // Cut at the first comma, which takes the measured times away and leaves the number and size
    // of the turn.
    for (const auto& l : r.lines())
        if (l.starts_with("velmar-reader: turn ")) turns.push_back(l.substr(0, l.find(',')));
    EXPECT_EQ(turns,
              (std::vector<std::string>{"velmar-reader: turn 1 to 1680x1264", "velmar-reader: turn 2 to 1264x1680",
                                        "velmar-reader: turn 3 to 1680x1264", "velmar-reader: turn 4 to 1264x1680"}));
    // The path goes into the pattern with its special characters escaped, so the dot in
    // "small.epub" matches only a dot. The times and the memory may be any numbers.
    const std::regex summary(
        "velmar-reader: 4 turns of " + std::regex_replace(book, std::regex(R"([.^$|()\[\]{}*+?\\/])"), R"(\$&)") +
        R"(: layout \d+ to \d+ ms, median \d+; in all \d+ to \d+ ms, median \d+; \d+ KB resident at the end)");
    EXPECT_TRUE(std::regex_match(r.lines().back(), summary)) << r.lines().back();

    // Keeps a second layout at the turned size as well, which is reported in a line of its own.
    r = run_reader({"--relayout", "--two", book, "2"}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.any_line([](const std::string& l) {
        return l.starts_with("velmar-reader: a second layout at 1680x1264, ");
    })) << r.err;

    // Each mode measures against a bound of its own and has to end well, with the verdict as its
    // last line.
    for (const char* mode : {"--tap", "--resume"}) {
        r = run_reader({"--relayout", book, mode}, w.env());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.lines().back().starts_with("velmar-reader: the bound holds: ")) << r.err;
    }
}

}  // namespace
