// Books a reader cannot read right, made at test time by the tools
// (testdata/books/make-hard-books.py: mutool and qpdf, PNGs written by
// hand): a PDF locked by a user password is refused at the open with a
// sentence, by every road a book is opened; one with an owner password
// alone opens. A page MuPDF cannot draw answers CRE_ERR_FORMAT with why
// (too large to decode, damaged), and the pages around it draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"

using namespace crengine_test;

namespace {

struct HardBooks {
    TempDir dir;
    bool made = false;
    HardBooks() {
        if (!have("mutool") || !have("qpdf") || !have("python3")) return;
        const std::string cmd = "python3 '" + std::string(ORVELL_TESTDATA) + "/books/make-hard-books.py' '" +
                                dir.str() + "' >/dev/null 2>&1";
        made = std::system(cmd.c_str()) == 0;
    }
    std::string operator[](const std::string& name) const { return (dir.path / name).string(); }
};

int page_count(cre_view* v) {
    int n = 0;
    return cre_page_count(v, &n) == 0 ? n : -1;
}

TEST(HardBooks, APdfLockedByAUserPasswordIsRefusedByEveryOpen) {
    HardBooks b;
    if (!b.made) GTEST_SKIP() << "mutool, qpdf and python3 are needed to make the books";
    const std::string locked = b["locked.pdf"];
    const std::string sentence = locked +
                                 " is locked by a password: it is encrypted (Standard V5 R6 256-bit AES), and only a "
                                 "reader given its password can show it; a copy saved without the password opens here.";
    struct Road {
        const char* name;
        int (*open)(cre_view*, const char*);
    } roads[] = {{"whole", cre_open_file}, {"first page", cre_open_file_first}, {"unlaid", cre_open_file_unlaid}};
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        View v;
        ASSERT_EQ(cre_set_page_size(v, 1264, 1680), 0);
        EXPECT_EQ(r.open(v, locked.c_str()), CRE_ERR_FORMAT);
        EXPECT_EQ(v.error(), sentence);
        // No document is left to draw blank pages of.
        int n = 0;
        EXPECT_EQ(cre_page_count(v, &n), CRE_ERR_STATE);
    }
    // The same pages with an owner password alone open, as every reader
    // opens them, and draw their words.
    View v;
    ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
    ASSERT_EQ(cre_open_file(v, b["owner-only.pdf"].c_str()), 0) << v.error();
    EXPECT_EQ(page_count(v), 5);
    std::vector<unsigned char> px(600 * 800);
    ASSERT_EQ(cre_render_page(v, px.data(), px.size(), 600, 800, 600), 0) << v.error();
    int ink = 0;
    for (unsigned char p : px) ink += p < 128;
    EXPECT_GT(ink, 100) << "the owner-only book's first page drew nothing";
}

TEST(HardBooks, APageThatCannotBeDrawnSaysWhyAndThePagesAroundItDraw) {
    HardBooks b;
    if (!b.made) GTEST_SKIP() << "mutool, qpdf and python3 are needed to make the books";
    struct Case {
        const char* book;
        const char* why;
    } cases[] = {
        {"huge-picture.cbz", "it is too large to decode"},
        {"damaged-picture.cbz", "it is damaged"},
        {"looping-tree.pdf", "it is damaged"},
        {"damaged-picture.epub", "it is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        View v;
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, b[c.book].c_str()), 0) << v.error();
        ASSERT_EQ(page_count(v), 3);
        std::vector<unsigned char> px(600 * 800);
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            ASSERT_EQ(cre_go_to_page(v, page), 0) << v.error();
            const int rc = cre_render_page(v, px.data(), px.size(), 600, 800, 600);
            if (page == 2) {
                EXPECT_EQ(rc, CRE_ERR_FORMAT);
                EXPECT_EQ(v.error(), c.why);
            } else {
                EXPECT_EQ(rc, 0) << v.error();
            }
        }
    }
}

}  // namespace
