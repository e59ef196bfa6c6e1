// Places in a chapter laid out in pieces, in a book written to mislead:
// its one long chapter nests divs past the depth bound, mis-nests its
// inline and block elements, carries attributes of a megabyte, and scripts,
// styles and comments holding markup. Every paragraph is marked with its
// number, so a page's words tell where it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <functional>

#include "helpers.h"
#include "mu.h"
#include "book.h"
#include "chapter_cut.h"
#include "opened_file.h"
#include "orvell_testing/process.h"
#include "shim.h"

namespace {

using namespace crengine;

std::string marked(std::size_t n) {
    static const char* const kWords[] = {"river",   "lantern", "meadow", "copper", "harbour", "willow", "granite",
                                         "orchard", "thistle", "ember",  "falcon", "saffron", "quarry", "tundra"};
    std::string out = "<p>mk" + std::to_string(n) + "a";
    std::uint32_t h = std::uint32_t(n) * 2654435761u;
    for (std::size_t k = 0; k < 10; ++k) {
        h = h * 1103515245u + 12345u;
        out += std::string(" ") + kWords[(h >> 16) % 14];
    }
    return out + " mk" + std::to_string(n) + "b</p>\n";
}

// The chapter's body: sections of marked paragraphs, each with one of the
// shapes that mislead.
std::string hostile_body(std::size_t sections, std::size_t attr) {
    std::string out;
    std::size_t n = 0;
    for (std::size_t s = 0; s < sections; ++s) {
        out += "<div class=\"chapter\" id=\"s" + std::to_string(s) + "\"><h2>Section " + std::to_string(s) + "</h2>\n";
        if (s == 0) out += "<p><a href=\"#far\">the far paragraph</a></p>\n";
        if (s == sections * 8 / 10) out += "<p id=\"far\">mk999999a far away mk999999b</p>\n";
        for (int k = 0; k < 30; ++k) out += marked(n++);
        switch (s % 6) {
            case 0:
                for (int k = 0; k < 300; ++k) out += "<div>";
                out += marked(n++);
                for (int k = 0; k < 300; ++k) out += "</div>";
                out += "\n";
                break;
            case 1:
                out += "<p><b>bold <i>both</b> italic</i></p>\n" + marked(n++);
                out += "<div><p>open <div>inner</p>\n" + marked(n++) + "</div>\n";
                out += "<span><div>\n" + marked(n++) + "</span></div>\n";
                break;
            case 2:
                out += "<div title=\"" + std::string(attr, 'x') + "\">\n" + marked(n++) + "</div>\n";
                break;
            case 3:
                out += "<script>if (a<b) document.write('<p>x</p>');</script>\n" + marked(n++);
                out += "<style>/* a<b */ p { margin: 0 }</style>\n" + marked(n++);
                out += "<!-- <div> a comment <p> -->\n" + marked(n++);
                break;
            case 4:
                out += "<blockquote>" + marked(n++);
                out += "<p>unclosed\n" + marked(n++) + "</blockquote>\n";
                break;
            default:
                out += "<table><tr><td>" + marked(n++) + "</td></tr></table>\n";
                // An end of the body and the page, and the page going on.
                out += s % 12 == 5 ? "</body>\n" : "</html>\n";
        }
        for (int k = 0; k < 30; ++k) out += marked(n++);
        out += "</div>\n";
    }
    return out;
}

// The marks of a text, by number, in order.
std::vector<std::string> marks_of(const std::string& text) {
    static const std::regex mark("mk[0-9]+[ab]");
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), mark), end; it != end; ++it) out.push_back(it->str());
    return out;
}

std::string text_of(const std::function<int(char*, size_t, size_t*)>& call) {
    size_t need = 0;
    call(nullptr, 0, &need);
    std::string out(need, '\0');
    if (need == 0 || call(out.data(), out.size(), &need) != 0) return {};
    out.resize(need - 1);
    return out;
}

// What MuPDF drew on page (from 1) of the open book, a space between words.
std::string drawn_text(cre_view* v, int page) {
    mu_char* chars = nullptr;
    int n = 0;
    char err[MU_ERR_SIZE] = {0};
    std::string text;
    if (mu_page_chars(crengine_shim::engine().mu, v->document->mu, page - 1, &chars, &n, err) != 0) return {};
    for (int k = 0; k < n; ++k) {
        if (k > 0 && (chars[k].x0 < chars[k - 1].x0 - 1 || chars[k].x0 > chars[k - 1].x1 + 1)) text += ' ';
        if (chars[k].c < 0x80) text += char(chars[k].c);
    }
    std::free(chars);
    return text;
}

std::vector<std::string> drawn_marks(cre_view* v, int page) { return marks_of(drawn_text(v, page)); }

// The start of every page of the book at path (into starts): each names
// the first mark MuPDF drew on its page and leads back to it, and each
// mark drawn on a page is found there.
void check_pages(const std::string& path, std::vector<std::string>& starts) {
    crengine_test::View v;
    cre_set_page_size(v, 600, 800);
    cre_set_margins(v, 20, 20, 20, 20);
    EXPECT_EQ(cre_open_file(v, path.c_str()), 0) << v.error();
    int pages = 0;
    ASSERT_EQ(cre_page_count(v, &pages), 0);
    ASSERT_GT(pages, 150);
    auto position = [&] { return text_of([&](char* b, size_t s, size_t* n) { return cre_get_position(v, b, s, n); }); };
    for (int p = 1; p <= pages; ++p) {
        ASSERT_EQ(cre_go_to_page(v, p), 0);
        starts.push_back(position());
    }
    std::size_t marks = 0;
    for (int p = 1; p < pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const std::string& from = starts[std::size_t(p) - 1];
        const std::string words = text_of([&](char* b, size_t s, size_t* n) {
            return cre_range_text(v, from.c_str(), starts[std::size_t(p)].c_str(), b, s, n);
        });
        const auto named = marks_of(words);
        const auto drawn = drawn_marks(v, p);
        // (A page of a heading alone draws no mark.)
        ASSERT_EQ(named.empty(), drawn.empty()) << from << ": " << words;
        if (drawn.empty()) {
            EXPECT_NE(words.find("Part "), std::string::npos) << from << ": " << words;
            continue;
        }
        EXPECT_EQ(named.front(), drawn.front()) << from;
        int page = 0;
        EXPECT_EQ(cre_position_page(v, from.c_str(), &page), 0);
        EXPECT_EQ(page, p) << from;
        for (std::size_t k = 0; k < drawn.size(); k += 7, ++marks) {
            const std::string at =
                text_of([&](char* b, size_t s, size_t* n) { return cre_find(v, drawn[k].c_str(), "", 1, b, s, n); });
            ASSERT_FALSE(at.empty()) << drawn[k];
            EXPECT_EQ(cre_position_page(v, at.c_str(), &page), 0);
            EXPECT_EQ(page, p) << drawn[k] << " at " << at;
        }
    }
    EXPECT_GT(marks, 500u);
}

// Every page's start names the first words MuPDF drew on it, and each
// mark drawn on a page is found there and its place leads back to that
// page, in the book laid out in pieces as in the same shapes laid out
// whole; a place saved from a late page opens on that page in the reading
// mode's road (the first page, then the place); a link leads to the page
// its target is drawn on, and the contents' entries to their headings'
// pages; in an HTML page and an EPUB chapter alike.
TEST(PiecesPlaces, EveryPageStartAndMarkIsWhereMuPDFDrewIt) {
    crengine_test::TempDir d;
    struct Case {
        std::string name;
        std::size_t attr;  // the long attributes' length
        bool pieces;
    } cases[] = {
        {"pieces.epub", 1 << 20, true},
        {"pieces.html", 1 << 20, true},
        {"whole.epub", 1000, false},
        {"whole.html", 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = hostile_body(36, c.attr);
        const bool html = c.name.ends_with(".html");
        const std::string chapter =
            html ? "<!DOCTYPE html>\n<html><head><title>Misleading</title><script>if (a<b) x = '</p>';</script>"
                   "</head>\n<body>\n" +
                       body + "</body></html>\n"
                 : "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                   "<head><title>Misleading</title><style>/* a<b */</style></head>\n<body>\n" +
                       body + "</body>\n</html>\n";
        const auto cut =
            crengine_shim::cut_chapter(chapter, html ? crengine_shim::DomKind::Html : crengine_shim::DomKind::Xhtml);
        ASSERT_EQ(bool(cut), c.pieces);
        if (cut) {
            ASSERT_GE(cut->count(), 5u);
        }
        // The EPUB's contents name late sections' divs.
        auto members = crengine_test::epub_members({{"c1.xhtml", chapter}});
        std::string& opf = members[2].bytes;
        opf.replace(opf.find("<manifest>"), 10,
                    "<manifest><item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>");
        opf.replace(opf.find("<spine>"), 7, "<spine toc=\"ncx\">");
        std::string points;
        for (const int section : {12, 25, 33})
            points += "<navPoint id=\"n" + std::to_string(section) + "\"><navLabel><text>Section " +
                      std::to_string(section) + "</text></navLabel><content src=\"c1.xhtml#s" +
                      std::to_string(section) + "\"/></navPoint>";
        members.push_back({"toc.ncx",
                           "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\">"
                           "<navMap>" +
                               points + "</navMap></ncx>"});
        const std::string path = d.file(c.name, html ? chapter : crengine_test::zip_bytes(members));
        std::vector<std::string> starts;
        check_pages(path, starts);
        if (::testing::Test::HasFatalFailure()) return;
        const int pages = int(starts.size());
        ASSERT_GT(pages, 150);
        // A late page's place, opened as the reading mode opens a book.
        const std::string saved = starts[std::size_t(pages) * 9 / 10];
        crengine_test::View first;
        cre_set_page_size(first, 600, 800);
        cre_set_margins(first, 20, 20, 20, 20);
        ASSERT_EQ(cre_open_file_first(first, path.c_str()), 0) << first.error();
        ASSERT_EQ(cre_go_to_position(first, saved.c_str()), 0) << first.error();
        const std::string here =
            text_of([&](char* b, size_t s, size_t* n) { return cre_get_position(first, b, s, n); });
        EXPECT_EQ(here, saved);
        // The link at the start leads to the page its target is drawn on;
        // each contents entry's page draws its section's heading.
        crengine_test::View v;
        cre_set_page_size(v, 600, 800);
        cre_set_margins(v, 20, 20, 20, 20);
        ASSERT_EQ(cre_open_file(v, path.c_str()), 0) << v.error();
        ASSERT_EQ(cre_go_to_link(v, "#far"), 0) << v.error();
        int page = 0;
        ASSERT_EQ(cre_current_page(v, &page), 0);
        const auto drawn = drawn_marks(v, page);
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), "mk999999a"), drawn.end()) << "page " << page;
        if (html) continue;
        int entries = 0;
        ASSERT_EQ(cre_toc_count(v, &entries), 0);
        ASSERT_EQ(entries, 3);
        for (int k = 0; k < entries; ++k) {
            int level = 0, at = 0;
            std::string title(64, '\0');
            ASSERT_EQ(cre_toc_entry(v, k, &level, title.data(), title.size(), nullptr, &at, nullptr, 0, nullptr), 0)
                << v.error();
            title.resize(title.find('\0'));
            SCOPED_TRACE(title);
            EXPECT_NE(drawn_text(v, at).find(title), std::string::npos) << "page " << at;
        }
    }
}

// calibre's MOBI of a long page (one HTML flow, a chapter of its own) is
// laid out in pieces as a long chapter is, and its pages are where MuPDF
// drew them.
TEST(PiecesPlaces, AMobisOneFlowIsLaidOutInPieces) {
    if (!crengine_test::have("ebook-convert")) GTEST_SKIP() << "calibre's ebook-convert makes the book";
    crengine_test::TempDir d;
    std::string page = "<html><head><meta charset=\"utf-8\"/><title>One flow</title></head><body>\n";
    for (std::size_t n = 0; n < 9000; ++n) {
        if (n % 300 == 0) page += "<h2>Part " + std::to_string(n / 300) + "</h2>\n";
        page += marked(n);
    }
    const std::string source = d.file("flow.html", page + "</body></html>\n");
    const std::string book = (d.path / "flow.mobi").string();
    ASSERT_TRUE(orvell_testing::run("ebook-convert " + orvell_testing::sh(source) + " " + orvell_testing::sh(book) +
                                    " >/dev/null 2>&1"));
    {
        crengine_test::View v;
        const int fd = ::open(book.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        const crengine_shim::OpenedFile file(fd, std::uint64_t(st.st_size));
        crengine_shim::Book read;
        std::string error;
        ASSERT_TRUE(crengine_shim::load_book(crengine_shim::engine().mu, book, file, read, error, true)) << error;
        ::close(fd);
        ASSERT_EQ(read.pieced.size(), 1u);
        EXPECT_GE(read.pieced.front().cut.count(), 3u);
    }
    std::vector<std::string> starts;
    check_pages(book, starts);
}

}  // namespace
