// Books as a user meets them in the page preview: joiners and direction
// marks drawn as nothing, on the page and in the title of the footer
// band, with a CJK fallback face on the card; a file that is no book
// refused with a sentence and no picture; a book MuPDF's own layout never
// finishes drawn.
#include <gtest/gtest.h>

#include <fstream>

#include "../engine_world.h"
#include "../hard_books.h"
#include "velmar_ui/testing/app_e2e.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using reader_test::EngineWorld;
using reader_test::run_reader;

const char* kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A world whose card holds a CJK face among its fallback faces.
struct CjkWorld : EngineWorld {
    CjkWorld() {
        fs::create_directories(dir / "card/fallback");
        std::error_code ec;
        fs::create_symlink(kCjk, dir / "card/fallback/NotoSansCJK-Regular.ttc", ec);
    }
};

std::string html_book(const std::string& title, const std::string& text) {
    return "<html><head><meta charset=\"utf-8\"/><title>" + title + "</title></head><body><h1>Chapter</h1><p>" + text +
           "</p></body></html>";
}

TEST(WorldBooks, JoinersAndMarksDrawNothingOnThePageOrInTheFooter) {
    if (!EngineWorld::usable() || !fs::exists(kCjk)) GTEST_SKIP() << "fonts-noto-core and fonts-noto-cjk are needed";
    CjkWorld w;
    // The same book with and without the marks: the left-to-right mark, the
    // joiner and the non-joiner in Latin prose, and the non-joiner in the
    // title the footer band shows.
    const std::string plain =
        w.dir.file("plain.html", html_book("Morning Notes", "Latin words with marks and here, as prose."));
    const std::string marked =
        w.dir.file("marked.html",
                   html_book("Morning\u200C Notes", "Latin words\u200E with marks\u200D and\u200C here, as prose."));
    std::string png[2];
    int k = 0;
    for (const std::string& book : {plain, marked}) {
        const fs::path out = w.dir / ("page" + std::to_string(k) + ".png");
        const auto r = run_reader({"--preview", book, "1", out.string()}, w.env());
        ASSERT_EQ(r.status, 0) << r.err;
        png[k++] = slurp(out);
    }
    ASSERT_FALSE(png[0].empty());
    // Pixel for pixel the same glass: no box on the page, and no
    // "<U+200C>" in the footer band.
    EXPECT_TRUE(png[0] == png[1]) << "the marks show on the glass: compare " << (w.dir / "page0.png") << " and "
                                  << (w.dir / "page1.png");
}

TEST(WorldBooks, AFileThatIsNoBookIsRefusedWithASentence) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty.fb2", "", "it is empty"},
        {"noise.txt", std::string("\x01\x02\x03\x00\xff\xfe\x10", 7) + std::string(100, '\x07'),
         "its bytes are not text"},
        {"picture.md", slurp(reader_test::books() / "picture.png"), "it is a PNG picture"},
        {"broken.png", slurp(reader_test::books() / "picture.png").substr(0, 80), "its picture would not decode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string book = w.dir.file(c.name, c.bytes);
        const fs::path out = w.dir / "page.png";
        const auto r = run_reader({"--preview", book, "1", out.string()}, w.env());
        EXPECT_EQ(r.status, 1);
        // The engine's sentence, as the reader logs an open that failed.
        EXPECT_TRUE(r.any_line([&](const std::string& l) {
            return l.starts_with("velmar-reader: " + book + " would not open: ") &&
                   l.find(book + " is not a book this reader can show: " + c.why + ".") != std::string::npos;
        })) << r.err;
        EXPECT_FALSE(fs::exists(out));
        // Nothing was kept of it: no cache file, no record, and the cache's
        // index (which the engine's start makes) does not name it.
        for (const auto& e : fs::recursive_directory_iterator(w.dir / "state")) {
            if (!e.is_regular_file()) continue;
            const std::string name = e.path().filename().string();
            if (name == "fonts.manifest") continue;
            ASSERT_EQ(name, "cache.index") << e.path();
            EXPECT_EQ(slurp(e.path()).find(c.name), std::string::npos) << e.path();
        }
    }
}

TEST(WorldBooks, ABookMuPdfsLayoutNeverFinishesIsDrawn) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    // The reader's own Kobo page at a size whose line is narrower than the
    // book's one long Arabic run.
    w.dir.file("readerdata/reader.conf", "font-size=2\n");
    const fs::path out = w.dir / "page.png";
    // The run set so large that a piece of it between the breaks the engine
    // puts in every few letters is still wider than the line, so MuPDF
    // still meets a word it must break (and the pieces, a few to a line,
    // fill six pages).
    std::string page = slurp(reader_test::books() / "tools/arabic-run-pandoc.html");
    page.insert(page.find("<p>\u0627\u0644\u0639\u0631\u0628\u064a\u0629") + 2, " style=\"font-size: 950%\"");
    const std::string book = w.dir.file("arabic-run-pandoc.html", page);
    const auto r = run_reader({"--preview", book, "1", out.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.logged("velmar-reader: preview of page 1 of 6")) << r.err;
    EXPECT_NE(r.err.find("MuPDF's layout of it did not finish"), std::string::npos) << r.err;
    EXPECT_GT(fs::file_size(out), 1000u);
}

// The title a book gives itself is the title the footer band shows: a
// PDF's own information, a Markdown book's metadata block (which is not
// drawn on the page), read back from the glass by tesseract.
TEST(WorldBooks, TheFooterShowsTheTitleTheBookGivesItself) {
    using orvell_testing::have;
    using orvell_testing::run;
    using orvell_testing::sh;
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("tesseract") || !have("pamcut") || !have("pngtopnm")) GTEST_SKIP() << "tesseract and netpbm are needed";
    EngineWorld w;
    const std::string md = w.dir.file("features.md",
                                      "---\ntitle: Features of a Test Book\nauthor: Ada Tester\n---\n\n"
                                      "# Harbour\n\nThe keeper climbed the stairs at dusk.\n");
    for (const std::string& book : {(reader_test::books() / "tools/features-libreoffice.pdf").string(), md}) {
        SCOPED_TRACE(book);
        const fs::path out = w.dir / "page.png";
        const auto r = run_reader({"--preview", book, "1", out.string()}, w.env());
        ASSERT_EQ(r.status, 0) << r.err;
        const auto footer = run("pngtopnm " + sh(out.string()) + " | pamcut -top 1585 -height 60 | " +
                                std::string(orvell_testing::kTesseract) + " - - --psm 7 2>/dev/null");
        ASSERT_TRUE(footer);
        EXPECT_NE(footer->find("FEATURES OF A TEST BOOK"), std::string::npos) << *footer;
        // Nothing of the Markdown book's metadata block is drawn on its
        // page (the PDF prints its title block itself).
        if (book != md) continue;
        const auto page = run("pngtopnm " + sh(out.string()) + " | pamcut -top 221 -height 1244 | " +
                              std::string(orvell_testing::kTesseract) + " - - 2>/dev/null");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->find("title:"), std::string::npos) << *page;
        EXPECT_EQ(page->find("Ada Tester"), std::string::npos) << *page;
    }
}

}  // namespace

namespace {

// What the reader keeps under its state folder, past the font list and the
// cache's index: none of it may come of a refused book.
std::vector<std::string> kept_of(const fs::path& state, const std::string& book) {
    std::vector<std::string> kept;
    for (const auto& e : fs::recursive_directory_iterator(state)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        if (name == "fonts.manifest") continue;
        if (name != "cache.index" || slurp(e.path()).find(book) != std::string::npos) kept.push_back(e.path());
    }
    return kept;
}

// A PDF locked by a user password is refused with the engine's sentence by
// every mode that opens a book, and leaves nothing: no picture, no index,
// nothing in the engine's cache.
TEST(WorldBooks, ALockedPdfIsRefusedInEveryModeAndLeavesNothing) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    if (!reader_test::make_hard_books(w.dir / "books")) GTEST_SKIP() << "mutool, qpdf and python3 are needed";
    const fs::path book = w.dir / "books/locked.pdf", out = w.dir / "out";
    struct Mode {
        const char* name;
        std::vector<std::string> args;
        fs::path leaves;
    } modes[] = {
        {"preview", {"--preview", book.string(), "1", (out / "page.png").string()}, out / "page.png"},
        {"thumb", {"--thumb", book.string(), (out / "cover.pgm").string()}, out / "cover.pgm"},
        {"words", {"--words", book.string(), (out / "words").string()}, out / "words"},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        const auto r = run_reader(m.args, w.env());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(r.any_line([&](const std::string& l) {
            return l.starts_with("velmar-reader: " + book.string() + " would not open: ") &&
                   l.find(reader_test::locked_sentence(book)) != std::string::npos;
        })) << r.err;
        EXPECT_FALSE(fs::exists(m.leaves));
        EXPECT_EQ(kept_of(w.dir / "state", "locked.pdf"), std::vector<std::string>{});
    }
}

// A page that cannot be drawn shows, in the page preview, one line in its
// place saying so and why, under its own page number.
TEST(WorldBooks, AnUndrawablePageShowsWhyInThePreview) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!velmar_ui::e2e::have("tesseract")) GTEST_SKIP() << "tesseract is needed to read the page";
    EngineWorld w;
    if (!reader_test::make_hard_books(w.dir / "books")) GTEST_SKIP() << "mutool, qpdf and python3 are needed";
    struct Case {
        const char* book;
        const char* line;
    } cases[] = {
        {"huge-picture.cbz", "This page could not be drawn: it is too large to decode."},
        {"looping-tree.pdf", "This page could not be drawn: it is damaged."},
        {"damaged-picture.epub", "This page could not be drawn: it is damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        const fs::path out = w.dir / (std::string(c.book) + ".png");
        const auto r = run_reader({"--preview", (w.dir / "books" / c.book).string(), "2", out.string()}, w.env());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string seen = velmar_ui::e2e::ocr(out, {.psm = 11});
        EXPECT_NE(seen.find(c.line), std::string::npos) << seen;
        EXPECT_EQ(reader_test::page_of(
                      velmar_ui::e2e::ocr(out, {.region = velmar_ui::e2e::Region{0, 1550, 1264, 110}, .psm = 7})),
                  2);
    }
}

// PDFs 100,000 deep (made by testdata/books/make-deep-pdfs.py), which ended
// the reader on MuPDF's stack: both open in the page preview and the word
// index; the page whose forms nest that deep shows why it is not drawn
// under its own number, and the page after it draws its words.
TEST(WorldBooks, PdfsNestedFarPastTheBoundsOpenAndTheDeepPageSaysWhy) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!velmar_ui::e2e::have("tesseract")) GTEST_SKIP() << "tesseract is needed to read the page";
    if (!velmar_ui::e2e::have("python3")) GTEST_SKIP() << "python3 makes the books";
    EngineWorld w;
    const fs::path books = w.dir / "books";
    ASSERT_EQ(std::system(("python3 '" + std::string(ORVELL_TESTDATA) + "/books/make-deep-pdfs.py' '" + books.string() +
                           "' >/dev/null 2>&1")
                              .c_str()),
              0);
    struct Case {
        const char* book;
        const char* page;
        const char* line;
    } cases[] = {
        {"deep-outline.pdf", "1", "Page 1 of words"},
        {"deep-forms.pdf", "2", "This page could not be drawn: it is damaged."},
        {"deep-forms.pdf", "3", "Page 3 of words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.book) + " page " + c.page);
        const fs::path out = w.dir / (std::string(c.book) + c.page + ".png");
        const auto r = run_reader({"--preview", (books / c.book).string(), c.page, out.string()}, w.env());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string seen = velmar_ui::e2e::ocr(out, {.psm = 11});
        EXPECT_NE(seen.find(c.line), std::string::npos) << seen;
        EXPECT_EQ(reader_test::page_of(
                      velmar_ui::e2e::ocr(out, {.region = velmar_ui::e2e::Region{0, 1550, 1264, 110}, .psm = 7})),
                  std::stoi(c.page));
    }
    for (const char* book : {"deep-outline.pdf", "deep-forms.pdf"}) {
        SCOPED_TRACE(book);
        const auto r = run_reader({"--words", (books / book).string(), (w.dir / "words").string()}, w.env());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.any_line([&](const std::string& l) {
            return l.find("indexed 3 pages of " + (books / book).string() + " into ") != std::string::npos;
        })) << r.err;
    }
}

}  // namespace
