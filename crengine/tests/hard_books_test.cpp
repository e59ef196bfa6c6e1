// Books a reader cannot read right, made at test time by the tools
// (testdata/books/make-hard-books.py: mutool and qpdf, PNGs written by
// hand): a PDF locked by a user password is refused at the open with a
// sentence, by every road a book is opened; one with an owner password
// alone opens. A page MuPDF cannot draw answers CRE_ERR_FORMAT with why
// (too large to decode, damaged), and the pages around it draw; PDFs
// nested past the engine's bounds open, their outline cut at its bound.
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

// PDFs nested 100,000 deep (testdata/books/make-deep-pdfs.py), and the same
// at the engine's bounds: MuPDF reads outlines and draws forms by calling
// itself, and ended the process on its stack.
struct DeepPdfs {
    TempDir dir;
    bool made = false;
    explicit DeepPdfs(int depth) {
        if (!have("python3")) return;
        const std::string cmd = "python3 '" + std::string(ORVELL_TESTDATA) + "/books/make-deep-pdfs.py' '" + dir.str() +
                                "' " + std::to_string(depth) + " >/dev/null 2>&1";
        made = std::system(cmd.c_str()) == 0;
    }
    std::string operator[](const std::string& name) const { return (dir.path / name).string(); }
};

struct TocItem {
    int level, page;
    std::string title;
    bool operator==(const TocItem&) const = default;
};

std::vector<TocItem> toc_of(cre_view* v) {
    std::vector<TocItem> out;
    int count = 0;
    if (cre_toc_count(v, &count) != 0) return out;
    for (int i = 0; i < count; ++i) {
        int level = 0, page = 0;
        char title[256];
        size_t tn = 0;
        if (cre_toc_entry(v, i, &level, title, sizeof title, &tn, &page, nullptr, 0, nullptr) != 0) break;
        out.push_back({level, page, title});
    }
    return out;
}

// Entry N of the made outline is level N, leads to page N % 3 + 1.
std::vector<TocItem> made_outline(int entries) {
    std::vector<TocItem> out;
    for (int n = 1; n <= entries; ++n) out.push_back({n, n % 3 + 1, "Entry " + std::to_string(n)});
    return out;
}

TEST(HardBooks, AnOutlineIsReadToItsDepthBoundAndTheDeeperEntriesLeftOut) {
    struct Case {
        int depth;
        int listed;
    } cases[] = {{64, 64}, {65, 64}, {100000, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        DeepPdfs b(c.depth);
        if (!b.made) GTEST_SKIP() << "python3 is needed to make the books";
        View v;
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, b["deep-outline.pdf"].c_str()), 0) << v.error();
        EXPECT_EQ(page_count(v), 3);
        EXPECT_EQ(toc_of(v), made_outline(c.listed));
        std::vector<unsigned char> px(600 * 800);
        ASSERT_EQ(cre_go_to_page(v, 2), 0) << v.error();
        EXPECT_EQ(cre_render_page(v, px.data(), px.size(), 600, 800, 600), 0) << v.error();
    }
}

// An outline whose last entry leads back to its first lists each entry
// once: a loop is seen at the first entry met again, however many came
// before it.
TEST(HardBooks, AnOutlineThatLoopsListsEachEntryOnce) {
    DeepPdfs b(1);
    if (!b.made) GTEST_SKIP() << "python3 is needed to make the books";
    View v;
    ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
    ASSERT_EQ(cre_open_file(v, b["looping-outline.pdf"].c_str()), 0) << v.error();
    std::vector<TocItem> listed;
    for (int n = 1; n <= 12; ++n) listed.push_back({1, n % 3 + 1, "Entry " + std::to_string(n)});
    EXPECT_EQ(toc_of(v), listed);
}

TEST(HardBooks, APageWhoseFormsNestPastTheBoundIsNotDrawnAndThePagesAroundItDraw) {
    struct Case {
        int depth;
        bool drawn;
    } cases[] = {{64, true}, {65, false}, {100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        DeepPdfs b(c.depth);
        if (!b.made) GTEST_SKIP() << "python3 is needed to make the books";
        View v;
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, b["deep-forms.pdf"].c_str()), 0) << v.error();
        ASSERT_EQ(page_count(v), 3);
        std::vector<unsigned char> px(600 * 800);
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            ASSERT_EQ(cre_go_to_page(v, page), 0) << v.error();
            const int rc = cre_render_page(v, px.data(), px.size(), 600, 800, 600);
            if (page == 2 && !c.drawn) {
                EXPECT_EQ(rc, CRE_ERR_FORMAT);
                EXPECT_EQ(v.error(), "it is damaged");
                continue;
            }
            ASSERT_EQ(rc, 0) << v.error();
            int ink = 0;
            for (unsigned char p : px) ink += p < 128;
            EXPECT_GT(ink, 100) << "the page drew nothing";
        }
    }
}

}  // namespace
