// Books MuPDF's layout never finishes: a right-to-left word it must break
// under overflow-wrap: break-word, wider than the line. The engine bounds
// the layout's work and lays the book out again with no word broken
// inside; the page shows the run, and the rest of the book follows.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "helpers.h"
#include "mu.h"
#include "orvell_testing/log.h"

using namespace crengine_test;

namespace {

std::string tool_book(const char* name) { return books() + "tools/" + name; }

// A copy of the tool's page with its run set so large that a piece of it
// between the breaks the engine puts in every few letters (a run no line
// holds is broken so in the copy MuPDF lays out) is still wider than a
// narrow line, so MuPDF still meets a word it must break, and narrower
// than the wide one: 950%, amid the sizes that do both here (900 to 1,000%).
std::string run_set_large(const TempDir& d, const char* name) {
    std::ifstream in(tool_book(name), std::ios::binary);
    std::string page{std::istreambuf_iterator<char>(in), {}};
    const auto run = page.find("<p>\u0627\u0644\u0639\u0631\u0628\u064a\u0629");
    if (run != std::string::npos) page.insert(run + 2, " style=\"font-size: 950%\"");
    return d.file(name, page);
}

// The run's first word, which the run starts with on its page.
const char* kRunWord = "\u0627\u0644\u0639\u0631\u0628\u064a\u0629";

int ink_of(cre_view* v, int w, int h) {
    std::vector<unsigned char> page(std::size_t(w) * std::size_t(h));
    if (cre_render_page(v, page.data(), page.size(), w, h, w) != 0) return -1;
    int ink = 0;
    for (unsigned char p : page) ink += p < 128;
    return ink;
}

struct Bound {
    // Short, so each case spends a fraction of a second in the loop.
    Bound() { mu_set_layout_bound(0.3, 0); }
    ~Bound() { mu_set_layout_bound(0, -1); }
};

TEST(LayoutBound, BooksWhoseLayoutLoopsOpenAtEveryNarrowPage) {
    Bound bound;
    TempDir pages;
    struct Case {
        const char* book;
        int page_w, margin, em;  // the text is page_w - 2 * margin wide
        bool first_page;         // opened as the reading mode opens a book
        bool loops;              // whether MuPDF's own layout would loop
    } cases[] = {
        {"arabic-run-pandoc.html", 1072, 96, 32, false, true},  // 880 wide
        {"arabic-run-pandoc.html", 1264, 192, 32, false, true},
        {"arabic-run-pandoc.html", 1264, 0, 48, false, true},
        {"arabic-run-pandoc.html", 1404, 0, 32, false, false},  // wide enough: no loop at all
        {"arabic-run-pandoc.html", 1072, 96, 32, true, true},
        // A converted book's run is broken every few letters in the copy
        // MuPDF lays out, so no word of it is wider than the line.
        {"arabic-run-chmcmd.chm", 1072, 96, 32, false, false},
        {"arabic-run-chmcmd.chm", 1072, 96, 32, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.book) + " at " + std::to_string(c.page_w - 2 * c.margin) + " and " +
                     std::to_string(c.em) + " px" + (c.first_page ? ", first page" : ""));
        View v;
        cre_set_page_size(v, c.page_w, 1680);
        cre_set_font_size(v, c.em);
        cre_set_margins(v, c.margin, 48, c.margin, 48);
        const std::string book =
            std::string_view(c.book).ends_with(".html") ? run_set_large(pages, c.book) : tool_book(c.book);
        int pages = 0;
        const std::string log = orvell_testing::captured([&] {
            const int rc = c.first_page ? cre_open_file_first(v, book.c_str()) : cre_open_file(v, book.c_str());
            ASSERT_EQ(rc, 0) << v.error();
            ASSERT_EQ(cre_page_count(v, &pages), 0) << v.error();
        });
        EXPECT_EQ(log.find("did not finish") != std::string::npos, c.loops) << log;
        EXPECT_GE(pages, 1);
        // The run's page shows it, and the paragraph after it is in the
        // book too.
        char at[512];
        size_t n = 0;
        ASSERT_EQ(cre_find(v, kRunWord, nullptr, 1, at, sizeof at, &n), 0) << v.error();
        ASSERT_EQ(cre_go_to_position(v, at), 0) << v.error();
        EXPECT_GT(ink_of(v, c.page_w, 1680), 500) << "the run's page is blank";
        EXPECT_EQ(cre_find(v, "\u0641\u0642\u0631\u0629", nullptr, 1, at, sizeof at, &n), 0) << v.error();
    }
}

TEST(LayoutBound, TheLoopIsReportedAndTheSecondLayoutIsKept) {
    Bound bound;
    View v;
    cre_set_page_size(v, 1072, 1680);
    cre_set_font_size(v, 32);
    cre_set_margins(v, 96, 48, 96, 48);
    TempDir d;
    const std::string book = run_set_large(d, "arabic-run-pandoc.html");
    const std::string opened =
        orvell_testing::captured([&] { ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error(); });
    EXPECT_NE(opened.find("MuPDF's layout of it did not finish"), std::string::npos) << opened;
    // A new page size lays the same styles out again, with no new loop.
    const std::string turned = orvell_testing::captured([&] {
        ASSERT_EQ(cre_set_page_size(v, 1264, 1448), 0);
        int pages = 0;
        ASSERT_EQ(cre_page_count(v, &pages), 0) << v.error();
        EXPECT_GT(ink_of(v, 1264, 1448), 500);
    });
    EXPECT_EQ(turned.find("did not finish"), std::string::npos) << turned;
}

}  // namespace
