// A copy that lays out one chapter gets the book's stylesheets without the
// rules none of its elements can take, and draws the same pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers.h"
#include "shim.h"
#include "unused_rules.h"

using namespace crengine_test;
using crengine_shim::names_of_chapter;
using crengine_shim::without_unused_rules;

namespace {

const char* kChapter =
    "<html><body><div id=\"Top\" class=\"here  also\"><p class='quoted'>x</p><span class=bare>y</span>"
    "</div></body></html>";

// What is left of css; "<as is>" when nothing is left out.
std::string left_of(const std::string& css, const char* chapter = kChapter) {
    auto names = names_of_chapter(chapter);
    if (!names) return "<no names>";
    auto out = without_unused_rules(css, *names);
    return out ? *out : "<as is>";
}

}  // namespace

TEST(UnusedRules, RulesOfClassesAndIdsTheChapterLacksAreLeftOut) {
    struct Case {
        const char* css;
        const char* left;
    } cases[] = {
        // Left out, what follows kept byte for byte.
        {".gone { color: red } p { margin: 0 }", " p { margin: 0 }"},
        {"p { margin: 0 }\n.gone { color: red }\n#top { x: y }", "p { margin: 0 }\n#top { x: y }"},
        {"div.here .gone > p { a: b }.here{a:b}", ".here{a:b}"},
        {"#gone { a: b } #top.here { a: b }", " #top.here { a: b }"},
        {"@charset \"utf-8\";\n.gone { a: 1.5em !important; b: url(x/y.png) }", "@charset \"utf-8\";"},
        {"/* a note */ .gone { font-family: 'A B', serif } .also:first-child { a: b }", " .also:first-child { a: b }"},
        // Kept: a selector of the list may match, names in any case.
        {".gone, .quoted { a: b }", "<as is>"},
        {".BARE { a: b } #TOP { a: b }", "<as is>"},
        // Kept: element names (a parser may add elements of its own).
        {"tbody td { a: b } * { a: b } body > p + p { a: b }", "<as is>"},
        // Kept: rules not of the plain forms, and every at-rule.
        {".gone[title] { a: b }", "<as is>"},
        {".gone:not(.here) { a: b }", "<as is>"},
        {".gone ~ p { a: b }", "<as is>"},
        {".gone::before { a: b }", "<as is>"},
        {".gone { filter: alpha(opacity=50) }", "<as is>"},
        {".gone { a: b { c: d } }", "<as is>"},
        {"@media print { .gone { a: b } }", "<as is>"},
        {"@font-face { font-family: x; src: url(a.ttf) }", "<as is>"},
        // A sheet it cannot read is given as it is.
        {".gone { a: b } /* not closed", "<as is>"},
        {".gone { a: \"not closed }", "<as is>"},
        {".gone { a: b } .x\\41 { a: b }", "<as is>"},
        {".gone { a: b } }", "<as is>"},
        {".gone { a: b", "<as is>"},
        {"<!-- .gone { a: b } -->", "<as is>"},
    };
    for (const auto& c : cases) EXPECT_EQ(left_of(c.css), c.left) << c.css;
    // A class written with a reference is MuPDF's to decode: no names.
    EXPECT_EQ(left_of(".gone { a: b }", "<p class=\"g&#111;ne\">x</p>"), "<no names>");
}

// The first page of each book, opened as the reader opens it (only the
// chapter shown laid out, on a copy of its own), is the same with the
// unused rules left out and with every rule there; and rules are left out.
// EPUBs, and books of the other formats that go to MuPDF as EPUBs of ours:
// calibre's AZW3 books carry stylesheets of their own, which lose rules
// too; its MOBI books and a CHM have none to lose.
TEST(UnusedRules, TheFirstPageIsDrawnAlike) {
    std::vector<std::string> real = {books() + "sample-calibre.epub", books() + "sample-pandoc.epub",
                                     books() + "small.epub"};
    const std::vector<std::string> styled = {books() + "tools/greek-styled-calibre.azw3",
                                             books() + "tools/history-en-calibre.azw3"};
    real.insert(real.end(), styled.begin(), styled.end());
    for (const char* other : {"history-en-calibre.mobi", "history-ru-calibre.mobi", "arabic-run-chmcmd.chm"})
        real.push_back(books() + "tools/" + other);
    if (std::filesystem::exists("/usr/share/doc/debian-policy/policy.epub"))
        real.push_back("/usr/share/doc/debian-policy/policy.epub");
    auto first_page = [](const std::string& book, bool leave_out, int w, int h) {
        crengine_shim::leave_out_unused_rules(leave_out);
        std::vector<unsigned char> page(std::size_t(w) * std::size_t(h));
        View v;
        if (cre_set_page_size(v, w, h) != 0 || cre_open_file_first(v, book.c_str()) != 0 ||
            cre_render_page(v, page.data(), page.size(), w, h, w) != 0) {
            ADD_FAILURE() << book << ": " << v.error();
            page.clear();
        }
        crengine_shim::leave_out_unused_rules(true);
        return page;
    };
    const unsigned long before = crengine_shim::sheets_made_smaller();
    for (const auto& book : real)
        for (auto [w, h] : {std::pair{600, 800}, std::pair{1264, 1680}}) {
            const unsigned long was = crengine_shim::sheets_made_smaller();
            const auto all = first_page(book, false, w, h), fewer = first_page(book, true, w, h);
            ASSERT_FALSE(all.empty()) << book;
            EXPECT_TRUE(all == fewer) << book << " at " << w << " x " << h
                                      << ": the page differs with the unused rules left out";
            if (std::find(styled.begin(), styled.end(), book) != styled.end())
                EXPECT_GT(crengine_shim::sheets_made_smaller(), was) << book << ": no rule left out of its sheet";
        }
    EXPECT_GT(crengine_shim::sheets_made_smaller(), before) << "no book's sheet had a rule left out";
}
