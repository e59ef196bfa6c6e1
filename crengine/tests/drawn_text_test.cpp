// A page drawn is run once: its characters are read in the same run that
// draws it, and are the characters a run of their own reads, so its place,
// its marks' boxes and its hit tests are what they were, and its pixels too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "helpers.h"
#include "mu.h"
#include "shim.h"

namespace {

struct Chars {
    std::vector<mu_char> chars;
    bool ok = false;
};

Chars page_chars(cre_view* v, int page) {
    Chars out;
    mu_char* chars = nullptr;
    int n = 0;
    char err[MU_ERR_SIZE] = {0};
    if (mu_page_chars(crengine_shim::engine().mu, v->document->mu, page - 1, &chars, &n, err) != 0) return out;
    out.chars.assign(chars, chars + n);
    out.ok = true;
    std::free(chars);
    return out;
}

// Every character the same and at the same place, to the bit.
bool same(const Chars& a, const Chars& b) {
    return a.ok && b.ok && a.chars.size() == b.chars.size() &&
           (a.chars.empty() || std::memcmp(a.chars.data(), b.chars.data(), a.chars.size() * sizeof(mu_char)) == 0);
}

std::string position_of(cre_view* v) {
    size_t need = 0;
    cre_get_position(v, nullptr, 0, &need);
    std::string out(need, '\0');
    if (need == 0 || cre_get_position(v, out.data(), out.size(), &need) != 0) return {};
    out.resize(need - 1);
    return out;
}

struct KeepDrawnText {
    explicit KeepDrawnText(bool on) { mu_keep_drawn_text(on ? 1 : 0); }
    ~KeepDrawnText() { mu_keep_drawn_text(1); }
};

constexpr int kW = 600, kH = 800;

// The same book open twice: one view whose renders keep nothing (each
// page's characters read by a run of their own, as before), one whose
// renders keep them. Page by page: the same pixels, the same characters,
// and on the second the page's place asked after its render reads no page
// again (the page before was asked before it, as a reader turning on asks),
// leads back to it, and its first words' boxes are found.
void check_book(const std::string& path) {
    SCOPED_TRACE(path);
    crengine_test::View before, after;
    for (cre_view* v : {before.v, after.v}) {
        cre_set_page_size(v, kW, kH);
        cre_set_margins(v, 20, 20, 20, 20);
        cre_set_font_size(v, 22);
        ASSERT_EQ(cre_open_file(v, path.c_str()), 0) << cre_last_error(v);
    }
    int pages = 0;
    ASSERT_EQ(cre_page_count(after, &pages), 0);
    int other = 0;
    ASSERT_EQ(cre_page_count(before, &other), 0);
    ASSERT_EQ(pages, other);
    ASSERT_GT(pages, 0);
    std::vector<unsigned char> a(std::size_t(kW) * kH), b(a.size());
    int with_text = 0;
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        Chars own;
        {
            KeepDrawnText off(false);
            ASSERT_EQ(cre_go_to_page(before, p), 0);
            ASSERT_EQ(cre_render_page(before, a.data(), a.size(), kW, kH, kW), 0) << before.error();
            const unsigned long runs = mu_text_runs();
            own = page_chars(before, p);
            EXPECT_EQ(mu_text_runs(), runs + 1) << "a render that keeps nothing has its page read again";
        }
        ASSERT_EQ(cre_go_to_page(after, p), 0);
        ASSERT_EQ(cre_render_page(after, b.data(), b.size(), kW, kH, kW), 0) << after.error();
        const unsigned long runs = mu_text_runs();
        const Chars kept = page_chars(after, p);
        EXPECT_TRUE(same(own, kept)) << own.chars.size() << " characters read alone, " << kept.chars.size()
                                     << " kept";
        EXPECT_EQ(a, b) << "the page's pixels differ";
        const std::string here = position_of(after);
        EXPECT_FALSE(here.empty());
        EXPECT_EQ(mu_text_runs(), runs) << "the page shown was run again for its text";
        EXPECT_EQ(here, position_of(before));
        if (!kept.chars.empty()) {
            ++with_text;
            // The page's boxes as a mark's from its place to the book's
            // end: every line of the page, and no other page read.
            std::vector<int> rects(4 * 16384);
            int count = 0;
            char end[4096] = {0};
            size_t need = 0;
            ASSERT_EQ(cre_end_position(after, end, sizeof end, &need), 0);
            EXPECT_EQ(cre_select(after, here.c_str(), end, rects.data(), 16384, &count), 0) << after.error();
            EXPECT_GT(count, 0);
        }
        // (Asked of the other view: finding a place's page reads the pages
        // it looks at, and the next page must come to its render unread.)
        int back = 0;
        EXPECT_EQ(cre_position_page(before, here.c_str(), &back), 0);
        EXPECT_EQ(back, p);
        // Drawn again, a page whose characters are matched already is not
        // read again, and its pixels are the same.
        std::fill(b.begin(), b.end(), 0);
        const unsigned long again = mu_text_runs();
        ASSERT_EQ(cre_render_page(after, b.data(), b.size(), kW, kH, kW), 0) << after.error();
        EXPECT_EQ(a, b) << "the page drawn again differs";
        EXPECT_EQ(position_of(after), here);
        EXPECT_EQ(mu_text_runs(), again);
    }
    EXPECT_GT(with_text, 0);
}

TEST(DrawnText, APageIsRunOnceForItsPixelsAndItsText) {
    for (const char* name :
         {"sample-pandoc.epub", "sample-calibre.epub", "small.epub", "sample.fb2", "tools/greek-calibre.epub",
          "tools/greek-calibre.mobi", "tools/history-en-calibre.azw3", "tools/handbook-fa-calibre.epub",
          "tools/history-ja.md", "tools/obfuscated-calibre.epub", "tools/notes-libreoffice.docx",
          "tools/manual-pandoc.fb2", "tools/policy-scripts-calibre.azw3", "tools/notes-libreoffice.rtf",
          "tools/notes-pandoc.rtf"})
        check_book(crengine_test::books() + name);
    // The sample book as pandoc writes it in RTF, made here.
    if (!crengine_test::have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    crengine_test::TempDir d;
    const std::string rtf = (d.path / "sample-pandoc.rtf").string();
    ASSERT_EQ(std::system(("pandoc -s -o '" + rtf + "' '" + crengine_test::books() + "sample-pandoc.epub'").c_str()), 0);
    check_book(rtf);
}

}  // namespace
