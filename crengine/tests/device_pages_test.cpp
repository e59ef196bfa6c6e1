// Pages at the devices' own sizes, as the reading mode lays a book out
// there (the panel with its margins, the body type in the device's pixels,
// Noto Serif, English hyphenation): every page's start leads back to that
// page in one process and after a fresh open at the first page followed by
// a move to the saved start, as the reading mode resumes a book; AZW3 (KF8)
// books read as their own files, stylesheets and pictures; and FictionBook
// books without blank pages. The books are made by calibre and pandoc from
// Debian's manuals and from texts written for them
// (testdata/books/tools/make-tool-books.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "helpers.h"
#include "orvell_testing/process.h"
#include "shim.h"

using namespace crengine;

namespace {

using crengine_test::device_geometries;
using crengine_test::Geometry;
using crengine_test::ReadingEngine;

std::string tool_book(const std::string& name) { return crengine_test::books() + "tools/" + name; }

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// Every page's start in one process: the pages whose start leads to
// another page or does not rise above the page before's; and the starts.
std::vector<std::string> one_process_faults(engine::Engine& e, const std::string& book,
                                            std::vector<std::string>& starts) {
    std::vector<std::string> out;
    auto doc = e.open(book);
    if (!doc) return {doc.error().text()};
    const std::uint32_t pages = doc->page_count().value_or(0);
    if (pages < 3) out.push_back(std::to_string(pages) + " pages");
    for (std::uint32_t p = 1; p <= pages; ++p) {
        if (!doc->go_to_page(p)) {
            out.push_back("page " + std::to_string(p) + ": cannot be gone to");
            starts.push_back("");
            continue;
        }
        auto here = doc->position();
        starts.push_back(here ? here->as_str() : "");
        if (!here) {
            out.push_back("page " + std::to_string(p) + ": no start");
            continue;
        }
        if (p > 1 && doc->compare_positions(document::Position(starts[p - 2]), *here) != std::strong_ordering::less)
            out.push_back("page " + std::to_string(p) + ": " + here->as_str() + " does not rise above " + starts[p - 2]);
    }
    for (std::uint32_t p = 1; p <= pages; ++p) {
        auto back = doc->position_page(document::Position(starts[p - 1]));
        if (!back || *back != p)
            out.push_back("page " + std::to_string(p) + ": " + starts[p - 1] + " leads to page " +
                          (back ? std::to_string(*back) : back.error().text()));
    }
    return out;
}

// The starts a reader would leave a book at, each opened afresh at the
// first page and moved there, as the reading mode resumes: a dozen pages
// through the book, its last among them. The pages that open elsewhere.
std::vector<std::string> fresh_open_faults(engine::Engine& e, const std::string& book,
                                           const std::vector<std::string>& starts) {
    std::vector<std::string> out;
    const std::uint32_t pages = std::uint32_t(starts.size());
    std::set<std::uint32_t> chosen{pages};
    for (std::uint32_t p = 1; p <= pages; p += std::max(1u, pages / 12)) chosen.insert(p);
    for (std::uint32_t page : chosen) {
        auto doc = e.open_first(book);
        if (!doc) return {doc.error().text()};
        if (!doc->go_to_position(document::Position(starts[page - 1]))) {
            out.push_back("page " + std::to_string(page) + ": " + starts[page - 1] + " cannot be gone to");
            continue;
        }
        (void)doc->page_count();
        const auto now = doc->current_page();
        if (!now || *now != page)
            out.push_back("page " + std::to_string(page) + ": " + starts[page - 1] + " opens page " +
                          (now ? std::to_string(*now) : now.error().text()));
    }
    return out;
}

}  // namespace

// Books whose pages' starts led to other pages at the Kobo's size: text
// whose procedures repeat their words (a page's first words stand at many
// places), lines ending in hyphens at soft-hyphen breaks, a table row split
// between two pages, a long contents list of short chapters, pages left
// empty ahead of a page break, Greek, Russian, Persian and Vietnamese.
TEST(DevicePages, StartsLeadBackInOneProcessAndAfterAFreshOpen) {
    const std::vector<std::string> books = {
        "policy-scripts-calibre.mobi", "policy-scripts-calibre.azw3", "history-ru-calibre.mobi",
        "greek-md-calibre.mobi",       "greek-calibre.mobi",          "chapters-calibre.mobi",
        "handbook-fa-calibre.epub",    "handbook-vi-calibre.epub",    "greek-calibre.epub",
        "history-en-calibre.azw3",     "greek-styled-calibre.azw3",   "manual-pandoc.fb2",
        "untitled-pandoc.fb2",         "history-ru-calibre.fb2",
    };
    for (const Geometry& g : device_geometries()) {
        ReadingEngine r(g);
        ASSERT_TRUE(r.e);
        for (const std::string& name : books) {
            SCOPED_TRACE(name + " at " + std::to_string(g.w) + "x" + std::to_string(g.h) + " (" + g.devices + ")");
            std::vector<std::string> starts;
            const auto faults = one_process_faults(*r.e, tool_book(name), starts);
            EXPECT_TRUE(faults.empty()) << joined(faults);
            if (starts.empty()) continue;
            const auto fresh = fresh_open_faults(*r.e, tool_book(name), starts);
            EXPECT_TRUE(fresh.empty()) << "opened afresh:\n" << joined(fresh);
        }
    }
}

// calibre ends a MOBI with a page break followed only by empty anchors,
// which left a blank last page; at the Kobo's size with larger type, where
// the contents list's last line ends a page, that page also shared the
// page before's start. The body sizes are in the reading mode's pixels: its
// default, and a larger one.
TEST(DevicePages, NoBlankLastPageOfACalibreMobi) {
    const Geometry kobo = device_geometries().front();
    ASSERT_EQ(kobo.w, 1264u);
    for (std::uint32_t em : {65u, 80u}) {
        SCOPED_TRACE("body size " + std::to_string(em));
        ReadingEngine r(Geometry{kobo.devices, kobo.w, kobo.h, em});
        ASSERT_TRUE(r.e);
        const std::string book = tool_book("greek-calibre.mobi");
        std::vector<std::string> starts;
        const auto faults = one_process_faults(*r.e, book, starts);
        EXPECT_TRUE(faults.empty()) << joined(faults);
        ASSERT_FALSE(starts.empty());
        auto doc = r.e->open(book);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->go_to_page(std::uint32_t(starts.size())));
        std::vector<unsigned char> px(std::size_t(kobo.w) * kobo.h, 255);
        ASSERT_TRUE(doc->render_page(px, kobo.w));
        EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](unsigned char c) { return c < 128; }))
            << "the last page, " << starts.size() << ", is blank";
    }
}

// The policy manual as Debian ships it, whose last page is the end of its
// index, a table of narrow columns whose words break at soft hyphens.
TEST(DevicePages, PolicyManualToItsLastPage) {
    const std::string book = "/usr/share/doc/debian-policy/policy.epub";
    if (!std::filesystem::exists(book)) GTEST_SKIP() << "debian-policy is not installed";
    for (const Geometry& g : device_geometries()) {
        SCOPED_TRACE(std::to_string(g.w) + "x" + std::to_string(g.h) + " (" + g.devices + ")");
        ReadingEngine r(g);
        ASSERT_TRUE(r.e);
        std::vector<std::string> starts;
        const auto faults = one_process_faults(*r.e, book, starts);
        EXPECT_TRUE(faults.empty()) << joined(faults);
        ASSERT_FALSE(starts.empty());
        // Its last pages, opened afresh.
        for (std::uint32_t page = std::uint32_t(starts.size()) - 2; page <= starts.size(); ++page) {
            auto doc = r.e->open_first(book);
            ASSERT_TRUE(doc);
            ASSERT_TRUE(doc->go_to_position(document::Position(starts[page - 1])));
            EXPECT_EQ(*doc->page_count(), starts.size());
            EXPECT_EQ(*doc->current_page(), page) << starts[page - 1];
        }
    }
}

namespace {

// The text of the pages from..to (starts of pages, from 1), as the model
// holds it.
std::string pages_text(document::Document& doc, const std::vector<std::string>& starts, std::size_t from,
                       std::size_t to) {
    auto text = doc.range_text(document::Position(starts[from - 1]), document::Position(starts[to - 1]));
    return text ? *text : "";
}

// Lower case (ASCII), every run of white space (no-break spaces too) one
// space.
std::string spaced(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool nbsp = s.compare(i, 2, "\xC2\xA0") == 0;
        if (nbsp || std::isspace(static_cast<unsigned char>(s[i]))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
            i += nbsp ? 1 : 0;
            continue;
        }
        out += char(std::tolower(static_cast<unsigned char>(s[i])));
    }
    return out;
}

}  // namespace

// AZW3 (KF8) books made by calibre: the history (pictures, tables), the
// policy manual's chapter on maintainer scripts, and the Greek book with a
// picture, its own stylesheet and an embedded font. Each file of the book
// is a chapter of its own and is read once: no stylesheet shows as text,
// nothing comes twice, every contents entry leads to the page that shows
// its heading, and the book's stylesheet, picture and font are there.
TEST(Kf8Books, ReadOnceAsTheirOwnFiles) {
    struct Case {
        const char* book;
        const char* once;  // words the book holds once
        bool headings;     // its contents are its headings
    };
    const Geometry g = device_geometries().front();
    ReadingEngine r(g);
    ASSERT_TRUE(r.e);
    // (calibre lists the policy chapter's links to the chapters it left out
    // among its contents.)
    for (const Case c : {Case{"history-en-calibre.azw3", "Debian 1.1 Buzz", true},
                         Case{"policy-scripts-calibre.azw3", "The package management system looks at the exit status", false},
                         Case{"greek-styled-calibre.azw3", "Εικόνα", true}}) {
        SCOPED_TRACE(c.book);
        const std::string book = tool_book(c.book);
        auto doc = r.e->open(book);
        ASSERT_TRUE(doc) << doc.error().text();
        const std::uint32_t pages = *doc->page_count();
        std::vector<std::string> starts;
        for (std::uint32_t p = 1; p <= pages; ++p) {
            ASSERT_TRUE(doc->go_to_page(p));
            starts.push_back(doc->position()->as_str());
        }
        std::set<std::string> fragments;
        for (const auto& s : starts) fragments.insert(s.substr(0, s.find("/body", 1)));
        EXPECT_GT(fragments.size(), 1u) << "one fragment: " << starts.front();
        // The text up to the last page, and the last page's element.
        const std::string all = spaced(pages_text(*doc, starts, 1, pages));
        const std::string last = spaced(doc->position_text(document::Position(starts.back())).value_or(""));
        for (const char* css : {"font-family:", "kindle:", "text-align:", "margin-bottom:"}) {
            EXPECT_EQ(all.find(css), std::string::npos) << css << " in the text";
            EXPECT_EQ(last.find(css), std::string::npos) << css << " on the last page";
        }
        const std::string once = spaced(c.once);
        const auto first = all.find(once);
        ASSERT_NE(first, std::string::npos) << c.once;
        EXPECT_EQ(all.find(once, first + 1), std::string::npos) << c.once << " twice";
        auto toc = doc->toc();
        ASSERT_TRUE(toc);
        ASSERT_GT(toc->size(), 2u);
        std::uint32_t previous = 0;
        std::size_t checked = 0;
        for (const auto& entry : c.headings ? *toc : std::vector<document::TocEntry>{}) {
            // (An entry for a chapter calibre left out of the book has no
            // heading in it.)
            const std::string words = spaced(entry.title.substr(0, std::min<std::size_t>(entry.title.size(), 20)));
            if (all.find(words) == std::string::npos) continue;
            ++checked;
            ASSERT_GE(entry.page, 1u) << entry.title;
            EXPECT_GE(entry.page, previous) << entry.title;
            previous = entry.page;
            const std::string shown = entry.page < pages ? spaced(pages_text(*doc, starts, entry.page, entry.page + 1)) : last;
            EXPECT_NE(shown.find(words), std::string::npos)
                << entry.title << " on page " << entry.page << ": " << shown.substr(0, 120);
        }
        EXPECT_TRUE(!c.headings || checked > 2u);
    }
    // The Greek book's stylesheet is a file of the book with its font, and
    // the font and the picture are what they are.
    crengine_test::View v;
    ASSERT_EQ(cre_set_page_size(v, int(g.w), int(g.h)), 0);
    ASSERT_EQ(cre_open_file(v, tool_book("greek-styled-calibre.azw3").c_str()), 0) << v.error();
    const auto& entries = v.v->document->book.entries;
    auto named = [&](const char* tail) {
        return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name.ends_with(tail); });
    };
    const auto font = named(".ttf"), picture = named(".png");
    ASSERT_NE(font, entries.end());
    ASSERT_NE(picture, entries.end());
    EXPECT_EQ(crengine_shim::entry_bytes(v.v->document->book, *font).substr(0, 4), std::string("\0\1\0\0", 4));
    EXPECT_EQ(crengine_shim::entry_bytes(v.v->document->book, *picture).substr(1, 3), "PNG");
    const bool named_in_css = std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
        return e.name.ends_with(".css") &&
               crengine_shim::entry_bytes(v.v->document->book, e).find("url(" + font->name) != std::string::npos;
    });
    EXPECT_TRUE(named_in_css) << font->name;
    int pictures = 0;
    int pages = 0;
    ASSERT_EQ(cre_page_count(v, &pages), 0);
    for (int p = 1; p <= pages && !pictures; ++p) {
        ASSERT_EQ(cre_go_to_page(v, p), 0);
        int rects[16], count = 0;
        ASSERT_EQ(cre_page_image_rects(v, rects, 4, &count), 0);
        pictures += count;
    }
    EXPECT_EQ(pictures, 1);
}

namespace {

std::size_t ink(document::Document& doc, const Geometry& g) {
    std::vector<unsigned char> px(std::size_t(g.w) * g.h, 255);
    if (!doc.render_page(px, g.w)) return 0;
    return std::size_t(std::count_if(px.begin(), px.end(), [](unsigned char c) { return c < 128; }));
}

}  // namespace

// pandoc's FictionBook of a Markdown manual whose chapters end in examples
// (each followed by an empty line), and of a Markdown file without a title,
// whose body begins with its first chapter: no page is blank, the first
// shows text whether the book is laid out whole (a preview) or opened at its
// first page (the reading mode).
TEST(FictionBookPages, NoPageIsBlank) {
    for (const Geometry& g : device_geometries()) {
        SCOPED_TRACE(std::to_string(g.w) + "x" + std::to_string(g.h) + " (" + g.devices + ")");
        ReadingEngine r(g);
        ASSERT_TRUE(r.e);
        for (const char* name : {"manual-pandoc.fb2", "untitled-pandoc.fb2"}) {
            SCOPED_TRACE(name);
            {
                auto first = r.e->open_first(tool_book(name));
                ASSERT_TRUE(first) << first.error().text();
                EXPECT_GT(ink(*first, g), 1000u) << "page 1, opened at its first page";
            }
            auto doc = r.e->open(tool_book(name));
            ASSERT_TRUE(doc) << doc.error().text();
            const std::uint32_t pages = *doc->page_count();
            for (std::uint32_t p = 1; p <= pages; ++p) {
                ASSERT_TRUE(doc->go_to_page(p));
                EXPECT_GT(ink(*doc, g), 0u) << "page " << p << " of " << pages << " is blank";
            }
        }
    }
}

namespace {

// A book of short chapters that opens with its contents, a numbered list of
// links to them, as an HTML file calibre makes a MOBI of (every list item
// drawn with its number, which the book's text does not hold).
std::string contents_first_mobi(const crengine_test::TempDir& d, int chapters) {
    std::string html =
        "<html><head><meta charset=\"utf-8\"/><title>Short Chapters</title></head><body>\n"
        "<h1>Contents</h1>\n<ol>\n";
    for (int c = 1; c <= chapters; ++c)
        html += "<li><a href=\"#c" + std::to_string(c) + "\">Chapter " + std::to_string(c) + "</a></li>\n";
    html += "</ol>\n";
    for (int c = 1; c <= chapters; ++c)
        html += "<h2 id=\"c" + std::to_string(c) + "\">Chapter " + std::to_string(c) + "</h2><p>Short text of chapter " +
                std::to_string(c) + ", a line or two.</p>\n";
    html += "</body></html>\n";
    const std::string source = d.file("chapters.html", html);
    const std::string book = (d.path / "chapters.mobi").string();
    if (!orvell_testing::run("ebook-convert " + orvell_testing::sh(source) + " " + orvell_testing::sh(book) +
                             " >/dev/null 2>&1"))
        return "";
    return book;
}

// Every page's start is its own, leads back to that page, and opened
// afresh as the reading mode resumes lands on it, at the given sizes.
void check_contents_first(int chapters, const std::vector<Geometry>& sizes) {
    if (!crengine_test::have("ebook-convert")) GTEST_SKIP() << "calibre's ebook-convert makes the book";
    crengine_test::TempDir d;
    const std::string book = contents_first_mobi(d, chapters);
    ASSERT_FALSE(book.empty()) << "ebook-convert made no MOBI of " << chapters << " chapters";
    for (const Geometry& g : sizes) {
        SCOPED_TRACE(std::to_string(chapters) + " chapters at " + std::to_string(g.w) + "x" + std::to_string(g.h) +
                     " (" + g.devices + ")");
        ReadingEngine r(g);
        ASSERT_TRUE(r.e);
        std::vector<std::string> starts;
        const auto faults = one_process_faults(*r.e, book, starts);
        EXPECT_TRUE(faults.empty()) << joined(faults);
        // The list takes many pages; their starts are as many places.
        EXPECT_GT(starts.size(), std::size_t(chapters / 40));
        EXPECT_EQ(std::set<std::string>(starts.begin(), starts.end()).size(), starts.size());
        if (starts.empty()) continue;
        const auto fresh = fresh_open_faults(*r.e, book, starts);
        EXPECT_TRUE(fresh.empty()) << "opened afresh:\n" << joined(fresh);
        // The pages of the list's start, where a reader turns first.
        for (std::uint32_t page = 2; page <= 5 && page <= starts.size(); ++page) {
            auto doc = r.e->open_first(book);
            ASSERT_TRUE(doc);
            ASSERT_TRUE(doc->go_to_position(document::Position(starts[page - 1])));
            (void)doc->page_count();
            EXPECT_EQ(doc->current_page().value_or(0), page) << starts[page - 1];
        }
    }
}

}  // namespace

// calibre's MOBI of 3,000 short chapters whose contents list comes first:
// the pages of the list each start at a place of their own (its numbers,
// drawn only, end each line in the digits of the chapter named before),
// at every device's page.
TEST(DevicePages, ALongNumberedContentsListAtTheStart) { check_contents_first(3000, device_geometries()); }

// The same with 10,000 chapters at the reMarkable 2's page; ebook-convert
// takes about a minute for it, and the walk over every page another, so
// ctest runs it only when asked (the crengine_long_contents_list test).
TEST(DevicePages, DISABLED_ALongerNumberedContentsListAtTheStart) {
    std::vector<Geometry> rm2;
    for (const Geometry& g : device_geometries())
        if (g.devices.find("reMarkable 2") != std::string::npos) rm2.push_back(g);
    ASSERT_EQ(rm2.size(), 1u);
    check_contents_first(10000, rm2);
}

// The same list numbered in roman numbers and in letters ("xxi.", "ab."),
// in an HTML book of 600 chapters written here, at the reMarkable 2's page.
TEST(DevicePages, ALongContentsListInRomanNumbersOrLetters) {
    const Geometry rm2{"reMarkable 2", 1404, 1872, 49};
    for (const char* style : {"lower-roman", "lower-alpha"}) {
        SCOPED_TRACE(style);
        crengine_test::TempDir d;
        std::string html = "<html><head><meta charset=\"utf-8\"/><title>Short Chapters</title></head><body>\n"
                           "<h1>Contents</h1>\n<ol style=\"list-style-type: " +
                           std::string(style) + "\">\n";
        for (int c = 1; c <= 600; ++c)
            html += "<li><a href=\"#c" + std::to_string(c) + "\">Chapter " + std::to_string(c) + "</a></li>\n";
        html += "</ol>\n";
        for (int c = 1; c <= 600; ++c)
            html += "<h2 id=\"c" + std::to_string(c) + "\">Chapter " + std::to_string(c) + "</h2><p>Short text of chapter " +
                    std::to_string(c) + ", a line or two.</p>\n";
        html += "</body></html>\n";
        const std::string book = d.file("chapters.html", html);
        ReadingEngine r(rm2);
        ASSERT_TRUE(r.e);
        std::vector<std::string> starts;
        const auto faults = one_process_faults(*r.e, book, starts);
        EXPECT_TRUE(faults.empty()) << joined(faults);
        EXPECT_GT(starts.size(), 20u);
        EXPECT_EQ(std::set<std::string>(starts.begin(), starts.end()).size(), starts.size());
    }
}
