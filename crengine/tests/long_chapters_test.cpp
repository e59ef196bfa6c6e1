// Books of one long chapter, laid out in pieces (chapter_cut.h): opened,
// counted and a late page drawn within a bound on the address space, its
// words the book's; a place saved before the chapter was laid out in
// pieces opens on the same text; a link and a contents entry into a late
// piece land on their target's page; the text page by page is the same
// text's in many small chapters; and a book of hundreds of chapters, some long,
// is in MuPDF's parts and in pieces at once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "dom.h"
#include "helpers.h"
#include "loaders.h"
#include "orvell_testing/must.h"
#include "orvell_testing/process.h"
#include "chapter_cut.h"

namespace {

using namespace crengine;
using document::Position;

constexpr std::uint64_t kMB = 1 << 20;

// Paragraph n of the books made here: its number and words that follow
// from it, so a page's text tells which paragraphs it holds.
std::string paragraph(std::size_t n) {
    static const char* const kWords[] = {"river",  "lantern", "meadow",  "copper", "harbour", "willow", "granite",
                                         "orchard", "thistle", "ember",   "falcon", "saffron", "quarry", "tundra"};
    std::string out = "Paragraph " + std::to_string(n) + " tells of the";
    for (std::size_t k = 0; k < 9; ++k) out += std::string(" ") + kWords[(n * 7 + k * 3) % 14];
    return out + ".";
}

constexpr std::size_t kParagraphs = 40;  // of a chapter's div

// The chapters from..to as markup, each a div with a heading and forty
// paragraphs; extra goes into a chapter's first paragraph, by number.
std::string chapters_markup(std::size_t from, std::size_t to, const std::function<std::string(std::size_t)>& extra = {}) {
    std::string out;
    for (std::size_t c = from; c < to; ++c) {
        out += "<div class=\"chapter\" id=\"ch" + std::to_string(c) + "\">\n<h2>Chapter " + std::to_string(c) + "</h2>\n";
        for (std::size_t p = c * kParagraphs; p < (c + 1) * kParagraphs; ++p)
            out += "<p" + (extra ? extra(p) : std::string()) + ">" + paragraph(p) + "</p>\n";
        out += "</div>\n";
    }
    return out;
}

// How many chapters hold about this many bytes.
std::size_t chapters_for(std::uint64_t bytes) { return std::size_t(bytes / (kParagraphs * 80)); }

std::string xhtml(const std::string& body, const std::string& before = {}) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<title>A long book</title></head>\n<body>\n<div class=\"book\">\n" +
           before + body + "</div>\n</body>\n</html>\n";
}

std::string one_chapter_epub(const std::string& chapter) {
    return crengine_test::zip_bytes(crengine_test::epub_members({{"c1.xhtml", chapter}}));
}

std::string html_page(std::size_t chapters) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><title>A long page</title></head>\n<body>\n<div class=\"book\">\n" +
           chapters_markup(0, chapters) + "</div>\n</body>\n</html>\n";
}

// A FictionBook of one body: its chapters sections, each of a title and
// forty paragraphs.
std::string fiction_book(std::size_t chapters) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
        "<description><title-info><book-title>A long FictionBook</book-title><lang>en</lang></title-info>"
        "</description>\n<body>\n";
    for (std::size_t c = 0; c < chapters; ++c) {
        out += "<section><title><p>Chapter " + std::to_string(c) + "</p></title>\n";
        for (std::size_t p = c * kParagraphs; p < (c + 1) * kParagraphs; ++p) out += "<p>" + paragraph(p) + "</p>\n";
        out += "</section>\n";
    }
    return out + "</body>\n</FictionBook>\n";
}

long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return -1;
}

// The paragraphs a page's text holds whole, by number; empty when one of
// them is not the book's paragraph of its number.
std::vector<std::size_t> whole_paragraphs(const std::string& text, std::string& wrong) {
    static const std::regex one(R"(Paragraph ([0-9]+) tells of the[a-z ]+\.)");
    std::vector<std::size_t> out;
    for (std::sregex_iterator it(text.begin(), text.end(), one), end; it != end; ++it) {
        const std::size_t n = std::stoul((*it)[1]);
        if (it->str() != paragraph(n)) {
            wrong = it->str();
            return {};
        }
        out.push_back(n);
    }
    return out;
}

engine::Engine make_engine(const crengine_test::EngineDirs& dirs, std::uint32_t w, std::uint32_t h) {
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    EXPECT_TRUE(e) << e.error().text();
    (void)e->set_page_size(w, h);
    (void)e->set_margins(20, 20, 20, 20);
    return std::move(*e);
}

// A book of one chapter of 25 MB (an EPUB's, an HTML page; a FictionBook of
// one body of 6 MB), on a Kobo's 512 MB: laid out in pieces, it opens, is
// counted, and a page nine tenths in is drawn with the book's paragraphs on
// it, where the chapter laid out whole had taken some 20 times its text
// (a 25 MB chapter peaked at 620 MB of the child's memory, 709 MB of its
// address space); in a child whose address space is held to what it took
// with a small book open, MuPDF's layout store (64 MB) and four times the
// book's text.
TEST(LongChapters, ABookOfOneLongChapterOpensCountsAndDrawsALatePageWithinItsBound) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address space held to a device's";
#else
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    const std::size_t chapters = chapters_for(25 * kMB);
    struct Case {
        std::string name, bytes;
        std::uint64_t text;    // its chapter's bytes
        std::size_t chapters;  // of forty paragraphs
    } cases[] = {
        {"one.epub", one_chapter_epub(xhtml(chapters_markup(0, chapters))), xhtml(chapters_markup(0, chapters)).size(),
         chapters},
        {"one.html", html_page(chapters), 0, chapters},
        {"one.fb2", fiction_book(chapters / 4), 0, chapters / 4},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d.file(c.name, c.bytes);
        const std::uint64_t text = c.text ? c.text : c.bytes.size();
        std::string().swap(c.bytes);
        const auto child = orvell_testing::in_child([&] {
            crengine_shim::set_bounds_memory(512 * kMB);
            auto e = make_engine(dirs, 1264, 1680);
            {
                auto small = e.open(crengine_test::books() + "sample-pandoc.epub");
                if (!small || !small->page_count()) return 2;
            }
            const long floor_kb = status_kb("VmPeak:");
            const rlimit bound{rlim_t(floor_kb) * 1024 + (64 << 20) + 4 * text,
                               rlim_t(floor_kb) * 1024 + (64 << 20) + 4 * text};
            if (floor_kb <= 0 || ::setrlimit(RLIMIT_AS, &bound) != 0) return 3;
            auto book = e.open(path);
            if (!book) {
                std::fprintf(stderr, "open: %s (peak %ld kB of address space, floor %ld kB)\n", book.error().text().c_str(), status_kb("VmPeak:"), floor_kb);
                return 4;
            }
            const auto pages = book->page_count();
            if (!pages || *pages < 1000) return 5;
            const std::uint32_t late = *pages * 9 / 10;
            if (!book->go_to_page(late)) return 6;
            std::vector<unsigned char> frame(1264 * 1680);
            if (!book->render_page(frame, 1264)) return 7;
            if (std::count(frame.begin(), frame.end(), 0) < 1000) return 8;  // text drawn
            auto from = book->position();
            (void)book->go_to_page(late + 1);
            auto to = book->position();
            if (!from || !to) return 9;
            auto words = book->range_text(*from, *to);
            if (!words) return 10;
            std::string wrong;
            const auto held = whole_paragraphs(*words, wrong);
            std::fprintf(stderr, "%s: %u pages, page %u holds paragraphs %zu to %zu; peak %ld kB resident, %ld kB "
                         "of address space, bound %ld kB\n",
                         path.c_str(), *pages, late, held.empty() ? 0 : held.front(), held.empty() ? 0 : held.back(),
                         status_kb("VmHWM:"), status_kb("VmPeak:"), long(bound.rlim_cur >> 10));
            if (held.size() < 3) {
                std::fprintf(stderr, "page text: %s\nwrong: %s\n", words->c_str(), wrong.c_str());
                return 11;
            }
            for (std::size_t k = 1; k < held.size(); ++k)
                if (held[k] != held[k - 1] + 1) return 12;
            // Nine tenths into the book, give or take its chapters' headings.
            const double at = double(held.front()) / double(c.chapters * kParagraphs);
            if (at < 0.85 || at > 0.95) return 13;
            return 0;
        });
        EXPECT_EQ(child.status, 0) << child.err;
    }
#endif
}

// The position texts a reader saved before the chapter was laid out in
// pieces (made, as the chapter's DOM made them then, from the chapter
// parsed whole, and written out here as they stand on a card) open on the
// same text, deep in a later piece: a text's place, an element's start
// and a place between an element's children; and the places the engine
// names now are named as the whole chapter names them.
TEST(LongChapters, APlaceSavedBeforeThePiecesOpensOnTheSameText) {
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    const std::size_t chapters = chapters_for(3 * kMB / 2);
    const std::string chapter = xhtml(chapters_markup(0, chapters));
    ASSERT_GT(chapters, 451u);
    // The chapter is laid out in pieces, the place far into a later one.
    const auto cut = crengine_shim::cut_chapter(chapter, crengine_shim::DomKind::Xhtml);
    ASSERT_TRUE(cut);
    ASSERT_GE(cut->count(), 6u);
    EXPECT_GT(chapter.find("<div class=\"chapter\" id=\"ch450\">"), cut->pieces[cut->count() / 2].from);
    // As saved: paragraph 23 of the 451st chapter's div, ten characters in;
    // that div's start; the place before its fifth child.
    const std::string text_place = "/body/DocFragment/body/div/div[451]/p[23]/text().10";
    const std::string element_place = "/body/DocFragment/body/div/div[451].0";
    const std::string between = "/body/DocFragment/body/div/div[451].5";
    {
        // The chapter parsed whole (the model's DOM before pieces) names
        // that paragraph so.
        const auto whole = crengine_shim::parse_chapter(chapter, crengine_shim::DomKind::Xhtml, "/body/DocFragment");
        const auto path = crengine_shim::parse_path(text_place.substr(std::string("/body/DocFragment").size()));
        ASSERT_TRUE(path);
        const auto at = crengine_shim::follow_path(whole, path->steps, path->offset);
        ASSERT_TRUE(at);
        EXPECT_EQ(crengine_shim::u32_to_utf8(whole.nodes[at->node].text), paragraph(450 * kParagraphs + 22));
        EXPECT_EQ(crengine_shim::position_text(whole, *at), text_place);
    }
    const std::string path = d.file("one.epub", one_chapter_epub(chapter));
    auto e = make_engine(dirs, 600, 800);
    {
        // As the reading mode opens it: at its first page, then at the
        // saved place, which lays out that piece alone before the count.
        auto first = e.open_first(path);
        ASSERT_TRUE(first) << first.error().text();
        ASSERT_TRUE(first->go_to_position(document::Position(text_place)));
        auto here = first->position();
        ASSERT_TRUE(here);
        const auto laid = first->laid_out();
        ASSERT_TRUE(laid);
        EXPECT_FALSE(laid->whole);
        // (Text is taken of the whole book, counted first.)
        auto shown = first->range_text(*here, document::Position(text_place));
        ASSERT_TRUE(shown);
        EXPECT_LT(shown->size(), 4000u);  // the place is on the page it went to
        const auto words = first->position_text(document::Position(text_place));
        ASSERT_TRUE(words);
        EXPECT_EQ(*words, paragraph(450 * kParagraphs + 22));
    }
    auto book = e.open(path);
    ASSERT_TRUE(book) << book.error().text();
    const auto pages = book->page_count();
    ASSERT_TRUE(pages);
    auto page_text = [&](std::uint32_t page) {
        EXPECT_TRUE(book->go_to_page(page));
        auto from = book->position();
        EXPECT_TRUE(book->go_to_page(page + 1));
        auto to = book->position();
        EXPECT_TRUE(from && to);
        auto words = book->range_text(*from, *to);
        return words ? *words : std::string();
    };
    struct Saved {
        std::string place, shows;
    } saved[] = {
        {text_place, paragraph(450 * kParagraphs + 22).substr(10)},
        {element_place, "Chapter 450"},
        {between, paragraph(450 * kParagraphs + 4)},
    };
    for (const Saved& s : saved) {
        SCOPED_TRACE(s.place);
        const document::Position place(s.place);
        ASSERT_TRUE(book->go_to_position(place)) << book->go_to_position(place).error().text();
        const auto page = book->current_page();
        ASSERT_TRUE(page);
        EXPECT_NE(page_text(*page).find(s.shows), std::string::npos);
        // The page before starts before the place, the page after it after.
        ASSERT_TRUE(book->go_to_page(*page - 1));
        EXPECT_EQ(book->compare_positions(*book->position(), place), std::strong_ordering::less);
        ASSERT_TRUE(book->go_to_page(*page + 1));
        EXPECT_EQ(book->compare_positions(*book->position(), place), std::strong_ordering::greater);
    }
    {
        const auto words = book->position_text(document::Position(text_place));
        ASSERT_TRUE(words);
        EXPECT_EQ(*words, paragraph(450 * kParagraphs + 22));
    }

    // A late page's own position names the whole chapter's div and
    // paragraph of its first line, and leads back to it.
    const std::uint32_t late = *pages * 8 / 10;
    ASSERT_TRUE(book->go_to_page(late));
    const auto at = book->position();
    ASSERT_TRUE(at);
    std::smatch m;
    const std::string named = at->as_str();
    ASSERT_TRUE(std::regex_match(named, m, std::regex(R"(/body/DocFragment/body/div/div\[([0-9]+)\]/(h2|p\[([0-9]+)\])(/text\(\))?\.[0-9]+)")))
        << named;
    std::string wrong;
    const auto held = whole_paragraphs(page_text(late), wrong);
    ASSERT_FALSE(held.empty()) << wrong;
    const std::size_t div = std::stoul(m[1]) - 1;
    if (m[3].matched) {
        EXPECT_LE(div * kParagraphs + std::stoul(m[3]) - 1, held.front());
    }
    EXPECT_GE(div * kParagraphs + kParagraphs, held.front());
    ASSERT_TRUE(book->go_to_page(1));
    ASSERT_TRUE(book->go_to_position(*at));
    EXPECT_EQ(book->current_page(), late);
}

// A link at the chapter's start into a paragraph far into a later piece,
// and the contents' entries into the chapter: each lands on its target's
// page, and names it as the whole chapter does.
TEST(LongChapters, ALinkIntoALatePieceLandsOnItsTargetsPage) {
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    const std::size_t chapters = chapters_for(3 * kMB / 2);
    const std::size_t far = 450 * kParagraphs + 12;  // the 13th paragraph of the 451st div
    const std::string chapter =
        xhtml(chapters_markup(0, chapters, [&](std::size_t p) { return p == far ? std::string(" id=\"far\"") : ""; }),
              "<p class=\"start\"><a href=\"#far\">the far paragraph</a></p>\n");
    auto members = crengine_test::epub_members({{"c1.xhtml", chapter}});
    // The contents: an NCX naming two chapters' divs.
    std::string& opf = members[2].bytes;
    opf.replace(opf.find("<manifest>"), 10,
                "<manifest><item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>");
    opf.replace(opf.find("<spine>"), 7, "<spine toc=\"ncx\">");
    std::string points;
    for (std::size_t c : {100u, 420u})
        points += "<navPoint id=\"n" + std::to_string(c) + "\"><navLabel><text>Chapter " + std::to_string(c) +
                  "</text></navLabel><content src=\"c1.xhtml#ch" + std::to_string(c) + "\"/></navPoint>";
    members.push_back({"toc.ncx", "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap>" +
                                      points + "</navMap></ncx>"});
    const std::string path = d.file("linked.epub", crengine_test::zip_bytes(members));
    auto e = make_engine(dirs, 600, 800);
    auto book = e.open(path);
    ASSERT_TRUE(book) << book.error().text();
    ASSERT_TRUE(book->go_to_page(1));
    // The link's box on the first page, and the link under its middle.
    const auto start = book->find("the far paragraph", std::nullopt, true);
    ASSERT_TRUE(start && *start);
    const std::string s = (*start)->as_str();
    const document::Position end(s.substr(0, s.rfind('.') + 1) + std::to_string(std::stoul(s.substr(s.rfind('.') + 1)) + 8));
    const auto boxes = book->select(**start, end);
    ASSERT_TRUE(boxes && !boxes->empty()) << s;
    // (Over its first letter: the space between words is under nothing.)
    const auto link = book->link_at(std::uint32_t((*boxes)[0].x + 3), std::uint32_t((*boxes)[0].y + (*boxes)[0].h / 2));
    ASSERT_TRUE(link && *link);
    ASSERT_FALSE((*link)->ancestors.empty());
    EXPECT_EQ((*link)->ancestors[0].position, "/body/DocFragment/body/div/div[451]/p[13].0");
    const auto target = book->find(paragraph(far), std::nullopt, true);
    ASSERT_TRUE(target && *target);
    const auto target_page = book->position_page(**target);
    ASSERT_TRUE(target_page);
    ASSERT_TRUE(book->go_to_link((*link)->href)) << (*link)->href;
    EXPECT_EQ(book->current_page(), *target_page);
    const auto toc = book->toc();
    ASSERT_TRUE(toc);
    ASSERT_EQ(toc->size(), 2u);
    for (const auto& entry : *toc) {
        SCOPED_TRACE(entry.title);
        const std::size_t c = std::stoul(entry.title.substr(8));
        EXPECT_EQ(entry.position, "/body/DocFragment/body/div/div[" + std::to_string(c + 1) + "].0");
        // The page its chapter's first paragraph is on (which its heading
        // shares).
        const auto shown = book->find(paragraph(c * kParagraphs), std::nullopt, true);
        ASSERT_TRUE(shown && *shown);
        EXPECT_EQ(entry.page, *book->position_page(**shown));
    }
}

// A book in pieces writes its cache file, pieces and all, and opens again
// from it as it opened cut: the same pages, each page's place the same text
// and back on the same page, and the place saved far into a late piece on
// its page; a file of the shape before (its pieces not in it) is stale, and
// the book opens from its own bytes as the first time.
TEST(LongChapters, ABookInPiecesComesBackFromItsCacheFile) {
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    const std::string chapter = xhtml(chapters_markup(0, chapters_for(kMB)));
    ASSERT_GE(crengine_shim::cut_chapter(chapter, crengine_shim::DomKind::Xhtml)->count(), 3u);
    const std::string path = d.file("one.epub", one_chapter_epub(chapter));
    const std::filesystem::path cache = d.path / "cache";
    std::filesystem::create_directories(cache);
    auto e = make_engine(dirs, 600, 800);
    ASSERT_TRUE(e.set_cache_dir(cache, 64));
    struct Opened {
        bool from_cache = false;
        std::vector<std::string> places;  // each page's, from page 1
        std::vector<std::string> first_words;
    };
    const auto open = [&] {
        Opened out;
        auto book = e.open(path);
        EXPECT_TRUE(book) << book.error().text();
        if (!book) return out;
        const std::uint32_t pages = *book->page_count();
        for (std::uint32_t p = 1; p <= pages; ++p) {
            EXPECT_TRUE(book->go_to_page(p));
            const auto here = book->position();
            EXPECT_TRUE(here);
            if (!here) return out;
            out.places.push_back(here->as_str());
            EXPECT_EQ(p, *book->position_page(*here)) << here->as_str();
            const auto words = book->position_text(*here);
            out.first_words.push_back(words ? words->substr(0, 40) : std::string());
        }
        const auto cached = book->finish_cache();
        EXPECT_TRUE(cached);
        out.from_cache = cached && *cached;
        return out;
    };
    const auto cache_files = [&] {
        std::vector<std::filesystem::path> out;
        for (const auto& f : std::filesystem::directory_iterator(cache))
            if (f.path().extension() == ".cache") out.push_back(f.path());
        return out;
    };
    const Opened cut = open();
    EXPECT_FALSE(cut.from_cache);
    ASSERT_GT(cut.places.size(), 100u);
    const auto written = cache_files();
    ASSERT_EQ(written.size(), 1u);
    const Opened again = open();
    EXPECT_TRUE(again.from_cache);
    EXPECT_EQ(cut.places, again.places);
    EXPECT_EQ(cut.first_words, again.first_words);
    {
        // A place saved in a late piece, opened from the cache file.
        auto book = e.open(path);
        ASSERT_TRUE(book) << book.error().text();
        const std::size_t late = cut.places.size() * 9 / 10;
        ASSERT_TRUE(book->go_to_position(document::Position(cut.places[late])));
        EXPECT_EQ(late + 1, *book->current_page());
    }
    // The shape before: the same file but for its shape's mark, which that
    // shape wrote (and whose pieces it did not hold).
    std::string bytes;
    {
        std::ifstream in(written.front(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(bytes.substr(0, 7), "ORVCACH");
    bytes[7] = '4';
    {
        std::ofstream out(written.front(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const Opened stale = open();
    EXPECT_FALSE(stale.from_cache);
    EXPECT_EQ(cut.places, stale.places);
}

// An HTML page in pieces reads the files beside it that its pieces name
// (a picture far into it, a stylesheet), as the page read whole does.
TEST(LongChapters, AnHtmlPageInPiecesShowsWhatLiesBesideIt) {
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    std::filesystem::copy_file(crengine_test::books() + "picture.png", d.path / "picture.png");
    d.file("page.css", "h2 { font-size: 3em }\n");
    const std::size_t chapters = chapters_for(3 * kMB / 2);
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><title>A long page</title>"
                       "<link rel=\"stylesheet\" href=\"page.css\"/></head>\n<body>\n" +
                       chapters_markup(0, chapters * 9 / 10) + "<p>The picture: <img src=\"picture.png\"/></p>\n" +
                       chapters_markup(chapters * 9 / 10, chapters) + "</body>\n</html>\n";
    const auto cut = crengine_shim::cut_chapter(page, crengine_shim::DomKind::Html);
    ASSERT_TRUE(cut);
    ASSERT_GE(cut->count(), 5u);
    const std::string path = d.file("page.html", page);
    auto e = make_engine(dirs, 600, 800);
    auto book = e.open(path);
    ASSERT_TRUE(book) << book.error().text();
    const auto at = book->find("The picture:", std::nullopt, true);
    ASSERT_TRUE(at && *at);
    ASSERT_TRUE(book->go_to_position(**at));
    const auto pictures = book->page_image_rects();
    ASSERT_TRUE(pictures);
    EXPECT_EQ(pictures->size(), 1u);
    // Its position names the page's own paragraph.
    auto place = book->position();
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->as_str().starts_with("/html/body/")) << place->as_str();
}

// The text of a book of one long chapter, page after page, is the same
// text's in small chapters (three times as many as the pieces): the pieces
// hold every word once, in order.
TEST(LongChapters, TheTextPageByPageIsTheSameTextsInSmallChapters) {
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    const std::size_t chapters = chapters_for(3 * kMB / 4);
    const std::string chapter = xhtml(chapters_markup(0, chapters));
    const auto cut = crengine_shim::cut_chapter(chapter, crengine_shim::DomKind::Xhtml);
    ASSERT_TRUE(cut);
    const std::size_t small = 3 * cut->count();
    ASSERT_LT(small, chapters);
    std::vector<std::pair<std::string, std::string>> many;
    for (std::size_t k = 0; k < small; ++k)
        many.push_back({"c" + std::to_string(k + 1) + ".xhtml",
                        xhtml(chapters_markup(chapters * k / small, chapters * (k + 1) / small))});
    const std::string one = d.file("one.epub", one_chapter_epub(chapter));
    const std::string split = d.file("many.epub", crengine_test::zip_bytes(crengine_test::epub_members(many)));
    auto e = make_engine(dirs, 600, 800);
    auto words_of = [&](const std::string& path, std::uint32_t& pages) {
        auto book = e.open(path);
        EXPECT_TRUE(book) << book.error().text();
        if (!book) return std::string();
        (void)book->keep_parsed_chapters(200000);
        pages = *book->page_count();
        std::vector<document::Position> starts;
        for (std::uint32_t p = 1; p <= pages; ++p) {
            (void)book->go_to_page(p);
            starts.push_back(*book->position());
        }
        starts.push_back(*book->end_position());
        std::string text;
        // Page after page, as the word index takes them.
        for (std::size_t k = 0; k + 1 < starts.size(); ++k) text += *book->range_text(starts[k], starts[k + 1]) + " ";
        std::string out;
        for (char ch : text) {
            const bool space = ch == ' ' || ch == '\n' || ch == '\t';
            if (space && (out.empty() || out.back() == ' ')) continue;
            out += space ? ' ' : ch;
        }
        return out;
    };
    std::uint32_t pages_one = 0, pages_many = 0;
    const std::string words_one = words_of(one, pages_one), words_many = words_of(split, pages_many);
    ASSERT_GT(words_one.size(), 500000u);
    std::size_t differ = 0;
    while (differ < words_one.size() && differ < words_many.size() && words_one[differ] == words_many[differ]) ++differ;
    EXPECT_TRUE(words_one == words_many) << words_one.size() << " characters in one chapter, " << words_many.size()
                                         << " in " << small << "; first apart at:\n"
                                         << words_one.substr(differ, 200) << "\n"
                                         << words_many.substr(differ, 200);
    EXPECT_NE(words_one.find(paragraph(chapters * kParagraphs - 1)), std::string::npos);
    // A piece begins a page as a chapter does: a third as many pieces as
    // chapters begin fewer pages.
    EXPECT_LT(pages_one, pages_many) << cut->count() << " pieces, " << small << " chapters";
}

// A book of 700 chapters (MuPDF's in parts) of which three are long (in
// pieces, one of them across the end of a part) and the first long one is
// named again by the spine: every page leads to its chapter, laid out whole
// and counted in steps alike, and holds only that chapter's paragraphs; the
// contents (the spine's items) lead to each chapter's first page; a late
// place in the long chapter named twice opens on its text in each of its
// two items, and a page there names it as the whole chapter does; and the
// text page by page is the same text's in small chapters only.
TEST(LongChapters, ABookOfHundredsOfChaptersSomeLongOneNamedTwiceIsInPartsAndPieces) {
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    struct File {
        std::string name, bytes;
        std::size_t first, end;  // its paragraphs' numbers
    };
    std::vector<File> files;
    std::vector<std::size_t> spine;  // each item's file
    // Long chapter j: 190 divs of forty paragraphs, from div 1000 * (j + 1).
    constexpr std::size_t kLongDivs = 190;
    const std::size_t long_at[] = {100, 509, 650};  // their items
    const std::size_t again_at = 300;               // the first named again here
    std::size_t small_paragraph = 1'000'000;
    std::size_t long_file[3] = {0, 0, 0};
    for (std::size_t item = 0; spine.size() < 700; ++item) {
        if (item == again_at) {
            spine.push_back(long_file[0]);
            continue;
        }
        const auto j = std::size_t(std::find(std::begin(long_at), std::end(long_at), item) - std::begin(long_at));
        File f;
        f.name = "c" + std::to_string(item + 1) + ".xhtml";
        if (j < 3) {
            const std::size_t div = 1000 * (j + 1);
            f.bytes = xhtml(chapters_markup(div, div + kLongDivs));
            f.first = div * kParagraphs;
            f.end = (div + kLongDivs) * kParagraphs;
            long_file[j] = files.size();
        } else {
            // Empty, a paragraph or a few, now and then two pages' worth.
            const std::size_t n = item % 5 == 0 ? 0 : item % 7 == 0 ? 30 : 1 + item % 3;
            std::string body = "<div class=\"chapter\">\n<h2>Chapter " + std::to_string(item + 1) + "</h2>\n";
            for (std::size_t k = 0; k < n; ++k) body += "<p>" + paragraph(small_paragraph + k) + "</p>\n";
            f.bytes = xhtml(body + "</div>\n");
            f.first = small_paragraph;
            f.end = small_paragraph += n;
        }
        spine.push_back(files.size());
        files.push_back(std::move(f));
    }
    for (const std::size_t k : long_file) ASSERT_GT(files[k].bytes.size(), std::size_t(560 * 1024));
    const auto cut = crengine_shim::cut_chapter(files[long_file[0]].bytes, crengine_shim::DomKind::Xhtml);
    ASSERT_TRUE(cut);
    ASSERT_GE(cut->count(), 3u);
    // The book as its files and its spine; the same text with each long
    // chapter as files of forty divs, named where it is.
    auto book_of = [&](bool split) {
        std::vector<std::pair<std::string, std::string>> chapters;
        std::vector<std::vector<std::string>> names(files.size());
        for (std::size_t k = 0; k < files.size(); ++k) {
            const File& f = files[k];
            if (!split || f.end - f.first < kLongDivs * kParagraphs) {
                chapters.push_back({f.name, f.bytes});
                names[k].push_back(f.name);
                continue;
            }
            for (std::size_t div = f.first / kParagraphs; div < f.end / kParagraphs; div += 40) {
                names[k].push_back(f.name + "-" + std::to_string(div) + ".xhtml");
                chapters.push_back(
                    {names[k].back(), xhtml(chapters_markup(div, std::min(div + 40, f.end / kParagraphs)))});
            }
        }
        auto members = crengine_test::epub_members(chapters);
        // The spine as given: by the manifest's ids, in the order above.
        std::unordered_map<std::string, std::size_t> id;
        for (std::size_t k = 0; k < chapters.size(); ++k) id[chapters[k].first] = k + 1;
        std::string refs;
        for (const std::size_t k : spine)
            for (const auto& n : names[k]) refs += "<itemref idref=\"i" + std::to_string(id[n]) + "\"/>";
        std::string& opf = members[2].bytes;
        const std::size_t from = opf.find("<spine>") + 7;
        opf.replace(from, opf.find("</spine>") - from, refs);
        return crengine_test::zip_bytes(members);
    };
    const std::string path = d.file("many.epub", book_of(false));
    const std::string small = d.file("small.epub", book_of(true));
    auto e = make_engine(dirs, 1264, 1680);

    struct Walk {
        std::vector<std::string> starts, texts;  // each page's
    };
    auto walk = [](document::Document& book) {
        Walk w;
        const std::uint32_t pages = book.page_count().value_or(0);
        for (std::uint32_t p = 1; p <= pages; ++p) {
            EXPECT_TRUE(book.go_to_page(p));
            auto at = book.position();
            w.starts.push_back(at ? at->as_str() : "(none)");
        }
        std::vector<std::string> ends(w.starts.begin() + 1, w.starts.end());
        ends.push_back(book.end_position() ? book.end_position()->as_str() : "(none)");
        for (std::size_t k = 0; k < w.starts.size(); ++k) {
            auto text = book.range_text(document::Position(w.starts[k]), document::Position(ends[k]));
            w.texts.push_back(text ? *text : "(none)");
        }
        return w;
    };
    auto words = [](const Walk& w) {
        std::string out;
        for (const auto& t : w.texts)
            for (const char ch : t + " ") {
                const bool space = ch == ' ' || ch == '\n' || ch == '\t';
                if (space && (out.empty() || out.back() == ' ')) continue;
                out += space ? ' ' : ch;
            }
        return out;
    };

    std::optional<document::Document> opened(orvell_testing::must(e.open(path), "the book opens"));
    document::Document& book = *opened;
    (void)book.keep_parsed_chapters(200000);
    const Walk whole = walk(book);
    ASSERT_GT(whole.starts.size(), 1000u);
    std::size_t fragment = 0;
    std::vector<std::uint32_t> first_page(spine.size() + 1, 0);
    for (std::uint32_t p = 1; p <= whole.starts.size(); ++p) {
        const std::string& at = whole.starts[p - 1];
        SCOPED_TRACE("page " + std::to_string(p) + " at " + at);
        // "/body/DocFragment[n]...": the book's chapters in page order, none
        // left out, a chapter's pieces one fragment.
        ASSERT_TRUE(at.starts_with("/body/DocFragment["));
        const std::size_t n = std::stoul(at.substr(18));
        ASSERT_TRUE(n == fragment || n == fragment + 1) << "after chapter " << fragment;
        if (n != fragment) first_page[n] = p;
        fragment = n;
        EXPECT_EQ(*book.position_page(Position(at)), p);
        if (p > 1) {
            EXPECT_EQ(*book.compare_positions(Position(whole.starts[p - 2]), Position(at)), std::strong_ordering::less);
        }
        // Its paragraphs are its chapter's.
        std::string wrong;
        const File& f = files[spine[n - 1]];
        for (const std::size_t held : whole_paragraphs(whole.texts[p - 1], wrong))
            EXPECT_TRUE(held >= f.first && held < f.end) << "paragraph " << held << " of " << f.name;
        EXPECT_TRUE(wrong.empty()) << wrong;
    }
    EXPECT_EQ(fragment, spine.size());
    // The contents: the spine's items, a chapter in pieces once.
    const auto toc = orvell_testing::must(book.toc(), "the contents are read");
    ASSERT_EQ(toc.size(), spine.size());
    for (std::size_t k = 0; k < toc.size(); ++k) {
        EXPECT_EQ(toc[k].position, "/body/DocFragment[" + std::to_string(k + 1) + "].0");
        EXPECT_EQ(toc[k].page, first_page[k + 1]) << "item " << k + 1;
    }

    // A place late in the long chapter, in either item that names it:
    // paragraph 23 of its 180th div, ten characters in, past its pieces'
    // second cut.
    const std::size_t late = (1000 + 179) * kParagraphs + 22;
    EXPECT_GT(files[long_file[0]].bytes.find(paragraph(late)), cut->pieces[2].from);
    for (const std::size_t item : {long_at[0], again_at}) {
        const std::string saved = "/body/DocFragment[" + std::to_string(item + 1) + "]/body/div/div[180]/p[23]/text().10";
        SCOPED_TRACE(saved);
        ASSERT_TRUE(book.go_to_position(Position(saved)));
        const std::uint32_t page = *book.current_page();
        EXPECT_NE(whole.texts[page - 1].find(paragraph(late).substr(10)), std::string::npos);
        EXPECT_EQ(*book.position_text(Position(saved)), paragraph(late));
        // Within the item's pages, and the page's start names its place in
        // the whole chapter's divs and leads back to the page.
        EXPECT_GE(page, first_page[item + 1]);
        EXPECT_LT(page, first_page[item + 2]);
        std::smatch m;
        const std::string& named = whole.starts[page - 1];
        ASSERT_TRUE(std::regex_match(named, m, std::regex(R"(/body/DocFragment\[([0-9]+)\]/body/div/div\[([0-9]+)\]/.*)")))
            << named;
        EXPECT_EQ(std::stoul(m[1]), item + 1);
        EXPECT_TRUE(std::stoul(m[2]) == 180 || std::stoul(m[2]) == 179) << named;
        ASSERT_TRUE(book.go_to_page(1));
        ASSERT_TRUE(book.go_to_position(Position(named)));
        EXPECT_EQ(*book.current_page(), page);
    }
    // The two items of the chapter are laid out alike.
    EXPECT_EQ(first_page[long_at[0] + 2] - first_page[long_at[0] + 1], first_page[again_at + 2] - first_page[again_at + 1]);

    // Counted in steps after the first page: the same pages.
    opened.reset();
    {
        auto first = orvell_testing::must(e.open_first(path), "the book opens at its first page");
        for (int steps = 0; steps < 100000; ++steps)
            if (*first.count_step(5)) break;
        const Walk stepped = walk(first);
        EXPECT_TRUE(stepped.starts == whole.starts) << stepped.starts.size() << " pages counted in steps, "
                                                    << whole.starts.size() << " laid out whole";
    }

    // The word index's text is the small chapters'.
    auto other = orvell_testing::must(e.open(small), "the small chapters' book opens");
    (void)other.keep_parsed_chapters(200000);
    const std::string ours = words(whole), theirs = words(walk(other));
    std::size_t differ = 0;
    while (differ < ours.size() && differ < theirs.size() && ours[differ] == theirs[differ]) ++differ;
    EXPECT_TRUE(ours == theirs) << ours.size() << " characters in pieces, " << theirs.size()
                                << " in small chapters; first apart at:\n"
                                << ours.substr(differ, 200) << "\n"
                                << theirs.substr(differ, 200);
    EXPECT_NE(ours.find(paragraph(late)), std::string::npos);
}

}  // namespace

// A book of chapters each too long for one step on a slow reader but short
// of the open's cut (some 100 KB): each is cut as it is first laid out, the
// chapter shown at the open as well as those the count reads, so the count
// goes one piece a step. Opened at its first page and counted in steps, a
// place deep in a chapter gone to before the count, the whole open and
// the open from the cache file it wrote show the same pages: the same
// place and first words on every page, the book's paragraphs once each and
// in order.
TEST(LongChapters, ChaptersTooLongForAStepAreCutAsTheyAreFirstLaidOut) {
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    constexpr std::size_t kChapters = 4;
    const std::size_t per = chapters_for(100 * 1024);
    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t c = 0; c < kChapters; ++c) {
        files.push_back({"c" + std::to_string(c) + ".xhtml", xhtml(chapters_markup(c * per, (c + 1) * per))});
        ASSERT_GT(files.back().second.size(), crengine_shim::kCutWhenLaidOutAbove);
        ASSERT_LT(files.back().second.size(), crengine_shim::kPiecedAbove);
        ASSERT_FALSE(crengine_shim::cut_chapter(files.back().second, crengine_shim::DomKind::Xhtml));
    }
    // Stored, not deflated: a book file this small would have no cache file.
    auto members = crengine_test::epub_members(files);
    for (auto& m : members) m.stored = true;
    const std::string path = d.file("four.epub", crengine_test::zip_bytes(members));
    const std::filesystem::path cache = d.path / "cache";
    std::filesystem::create_directories(cache);
    auto e = make_engine(dirs, 600, 800);
    struct Pages {
        std::vector<std::string> places, first_words;
        std::vector<std::size_t> paragraphs;
    };
    const auto pages_of = [](document::Document& book) {
        Pages out;
        const std::uint32_t pages = *book.page_count();
        for (std::uint32_t p = 1; p <= pages; ++p) {
            EXPECT_TRUE(book.go_to_page(p));
            const auto here = book.position();
            if (!here) {
                ADD_FAILURE() << "no position on page " << p;
                return out;
            }
            out.places.push_back(here->as_str());
            const auto words = book.position_text(*here);
            out.first_words.push_back(words ? words->substr(0, 40) : std::string());
        }
        // The text from each page's place to the next's.
        for (std::size_t k = 0; k + 1 < out.places.size(); ++k) {
            const auto text = book.range_text(Position(out.places[k]), Position(out.places[k + 1]));
            EXPECT_TRUE(text) << out.places[k];
            std::string wrong;
            for (const std::size_t n : whole_paragraphs(text ? *text : std::string(), wrong)) out.paragraphs.push_back(n);
            EXPECT_TRUE(wrong.empty()) << "page " << k + 1 << ": " << wrong;
        }
        return out;
    };
    Pages whole;
    {
        auto book = e.open(path);
        ASSERT_TRUE(book) << book.error().text();
        whole = pages_of(*book);
    }
    ASSERT_GT(whole.places.size(), 40u);
    // Every paragraph once and in order: the cuts lose and repeat nothing
    // (a paragraph across a page break is whole on neither page).
    EXPECT_TRUE(std::is_sorted(whole.paragraphs.begin(), whole.paragraphs.end()));
    EXPECT_EQ(std::adjacent_find(whole.paragraphs.begin(), whole.paragraphs.end()), whole.paragraphs.end());
    EXPECT_GT(whole.paragraphs.size(), kChapters * per * kParagraphs * 8 / 10);
    {
        // At its first page: the chapter shown is laid out as its first
        // piece, a part of its own, and the parts go on past the spine's
        // four chapters.
        auto book = e.open_first(path);
        ASSERT_TRUE(book) << book.error().text();
        EXPECT_EQ(book->position()->as_str(), whole.places.front());
        std::size_t parts = 1;
        for (auto moved = book->go_to_next_part(false); moved && *moved; moved = book->go_to_next_part(false)) ++parts;
        EXPECT_GT(parts, kChapters * 2);
        // A place deep in the third chapter, before the count: its page is
        // the whole open's.
        const std::size_t deep = whole.places.size() * 5 / 8;
        ASSERT_TRUE(book->go_to_position(Position(whole.places[deep])));
        EXPECT_EQ(book->position()->as_str(), whole.places[deep]);
        // Counted in steps of one part each (a step lays out at least one,
        // whatever its budget): a piece's pages a step, not a chapter's.
        std::uint32_t most = 0, so_far = 0;
        for (bool done = false; !done;) {
            const auto step = book->count_step(0);
            ASSERT_TRUE(step) << step.error().text();
            done = *step;
            const auto laid = book->laid_out();
            ASSERT_TRUE(laid);
            if (!done) {
                most = std::max(most, laid->counted - so_far);
                so_far = laid->counted;
            }
        }
        EXPECT_GT(so_far, 0u);
        EXPECT_LT(most * 2, whole.places.size() / kChapters);
        EXPECT_EQ(book->position()->as_str(), whole.places[deep]);
        EXPECT_EQ(deep + 1, *book->current_page());
        const Pages counted = pages_of(*book);
        EXPECT_EQ(counted.places, whole.places);
        EXPECT_EQ(counted.first_words, whole.first_words);
    }
    ASSERT_TRUE(e.set_cache_dir(cache, 64));
    for (const bool want_cached : {false, true}) {
        auto book = e.open(path);
        ASSERT_TRUE(book) << book.error().text();
        const Pages again = pages_of(*book);
        EXPECT_EQ(again.places, whole.places);
        EXPECT_EQ(again.first_words, whole.first_words);
        const auto cached = book->finish_cache();
        ASSERT_TRUE(cached);
        EXPECT_EQ(*cached, want_cached);
    }
}

// A FictionBook and an HTML page are one chapter each, which their first
// page and every relayout lay out: one too long for a step is cut at the
// open into pieces of a step each, as a long chapter is cut when first laid
// out. Opened at its first page, the book lays out one piece, not its
// whole text; the count goes a piece a step; a relayout for a larger type
// lays out one piece again; and the pages, from the first page and the
// steps, are the whole open's: the same places and first words, the book's
// paragraphs once each and in order. So is an EPUB's chapter long enough to
// be cut at the open: its pieces are a step's too.
TEST(LongChapters, AOneFileBookTooLongForAStepIsLaidOutAPieceAStep) {
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    const std::size_t chapters = chapters_for(150 * 1024), more = chapters_for(600 * 1024);
    struct Case {
        std::string name, bytes;
        std::size_t paragraphs;  // of the book
        std::uint64_t text;      // its chapter's bytes
        std::string prefix;      // of its places
    } cases[] = {
        {"one.fb2", fiction_book(chapters), chapters * kParagraphs, fiction_book(chapters).size(),
         "/FictionBook/body/"},
        {"one.html", html_page(chapters), chapters * kParagraphs, html_page(chapters).size(), "/html/body/"},
        {"one.epub", one_chapter_epub(xhtml(chapters_markup(0, more))), more * kParagraphs,
         xhtml(chapters_markup(0, more)).size(), "/body/DocFragment/body/"},
    };
    auto e = make_engine(dirs, 600, 800);
    const auto pages_of = [](document::Document& book, std::vector<std::string>& places,
                             std::vector<std::string>& first_words, std::vector<std::size_t>& paragraphs) {
        const std::uint32_t pages = *book.page_count();
        for (std::uint32_t p = 1; p <= pages; ++p) {
            EXPECT_TRUE(book.go_to_page(p));
            const auto here = book.position();
            ASSERT_TRUE(here) << "page " << p;
            places.push_back(here->as_str());
            const auto words = book.position_text(*here);
            first_words.push_back(words ? words->substr(0, 40) : std::string());
        }
        for (std::size_t k = 0; k + 1 < places.size(); ++k) {
            const auto text = book.range_text(Position(places[k]), Position(places[k + 1]));
            ASSERT_TRUE(text) << places[k];
            std::string wrong;
            for (const std::size_t n : whole_paragraphs(*text, wrong)) paragraphs.push_back(n);
            EXPECT_TRUE(wrong.empty()) << "page " << k + 1 << ": " << wrong;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.text, 3 * crengine_shim::kCutWhenLaidOutAbove);
        if (c.name.ends_with(".epub")) {
            ASSERT_GT(c.text, crengine_shim::kPiecedAbove);
        } else {
            ASSERT_LT(c.text, crengine_shim::kPiecedAbove);
        }
        const std::string path = d.file(c.name, c.bytes);
        std::vector<std::string> places, first_words;
        std::vector<std::size_t> paragraphs;
        {
            auto book = e.open(path);
            ASSERT_TRUE(book) << book.error().text();
            pages_of(*book, places, first_words, paragraphs);
        }
        ASSERT_GT(places.size(), 40u);
        EXPECT_TRUE(std::is_sorted(paragraphs.begin(), paragraphs.end()));
        EXPECT_EQ(std::adjacent_find(paragraphs.begin(), paragraphs.end()), paragraphs.end());
        EXPECT_GT(paragraphs.size(), c.paragraphs * 8 / 10);
        // Its places name the book as it was laid out whole.
        EXPECT_TRUE(places.back().starts_with(c.prefix)) << places.back();
        // A piece's pages: no more than twice its share of the book's, a
        // piece being at most its length and its reach to a heading.
        const std::size_t piece_pages =
            std::size_t(2 * places.size() * (crengine_shim::kPieceBytes + crengine_shim::kPieceReach) / c.text);
        auto book = e.open_first(path);
        ASSERT_TRUE(book) << book.error().text();
        EXPECT_EQ(book->position()->as_str(), places.front());
        auto laid = book->laid_out();
        ASSERT_TRUE(laid);
        EXPECT_FALSE(laid->whole);
        EXPECT_LE(laid->pages, piece_pages) << places.size() << " pages in all";
        // Counted in steps of one part each: a piece's pages a step.
        std::uint32_t most = 0, so_far = 0;
        for (bool done = false; !done;) {
            const auto step = book->count_step(0);
            ASSERT_TRUE(step) << step.error().text();
            done = *step;
            laid = book->laid_out();
            ASSERT_TRUE(laid);
            if (!done) {
                most = std::max(most, laid->counted - so_far);
                so_far = laid->counted;
            }
        }
        EXPECT_GT(so_far, 0u);
        EXPECT_LE(most, piece_pages);
        std::vector<std::string> counted_places, counted_words;
        std::vector<std::size_t> counted_paragraphs;
        pages_of(*book, counted_places, counted_words, counted_paragraphs);
        EXPECT_EQ(counted_places, places);
        EXPECT_EQ(counted_words, first_words);
        // A relayout for a larger type, at a place deep in the book, lays
        // out that place's piece alone, on the page that holds it.
        const std::string deep = places[places.size() * 5 / 8];
        ASSERT_TRUE(book->set_font_size(30));
        ASSERT_TRUE(book->lay_out_at(Position(deep)));
        laid = book->laid_out();
        ASSERT_TRUE(laid);
        EXPECT_FALSE(laid->whole);
        EXPECT_LT(laid->pages * 2, places.size());  // of the smaller type
        const auto here = book->position();
        ASSERT_TRUE(here);
        const auto shown = book->range_text(*here, Position(deep));
        ASSERT_TRUE(shown);
        EXPECT_LT(shown->size(), 2000u) << here->as_str() << " for " << deep;
    }
}

// A one-file book's contents read a part at a time (as the reader reads
// them between its turns) are the contents read in one call, entry for
// entry: a FictionBook's sections across its pieces (a second body, the
// notes, at the top level), an HTML page's headings counted from its h1,
// and pages whose highest heading is an h2. Where no heading is higher
// than the highest the open's cut met, the levels are known once the walk
// meets one of it: the first piece's entries come at the first part, with
// their final levels, a commented-out h1 being no heading. An h1 the page
// shows nowhere (hidden, empty) or only at its end leaves them unknown
// until every piece is read, and no entry comes before the whole list.
// The list is read in steps, not at the first part; a whole read asked
// midway gives the same list, and the parts go on after it.
TEST(LongChapters, AOneFileBooksContentsReadInPartsAreTheContentsReadAtOnce) {
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    const std::size_t chapters = chapters_for(150 * 1024);
    std::string notes = fiction_book(chapters);
    notes.insert(notes.rfind("</FictionBook>"),
                 "<body name=\"notes\"><title><p>Notes</p></title><section id=\"n1\"><title><p>Note one</p></title>"
                 "<p>The first note.</p></section><section id=\"n2\"><title><p>Note two</p></title>"
                 "<p>The second note.</p></section></body>\n");
    const std::string h2 = html_page(chapters);
    const auto before_book = [&](const std::string& markup) {
        std::string page = h2;
        return page.insert(page.find("<div class=\"book\">"), markup + "\n");
    };
    std::string late = h2;
    late.insert(late.rfind("</div>"), "<h1>Afterword</h1>\n<p>The last words.</p>\n");
    struct Case {
        std::string name, bytes;
        bool known_as_read;  // whether entries come before the whole list
        std::uint32_t top;   // the first entry's depth
    } cases[] = {
        {"notes.fb2", notes, true, 1},
        {"headed.html", before_book("<h1>A long page</h1>"), true, 1},
        {"h2.html", h2, true, 1},
        {"commented-h1.html", before_book("<!-- <h1>A title once</h1> -->"), true, 1},
        {"hidden-h1.html", before_book("<h1 style=\"display: none\">A long page</h1>"), false, 1},
        {"empty-h1.html", before_book("<h1> </h1>"), false, 1},
        {"late-h1.html", late, false, 2},
    };
    auto e = make_engine(dirs, 600, 800);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 4 * crengine_shim::kPieceBytes);
        const std::string path = d.file(c.name, c.bytes);
        std::vector<document::TocEntry> whole;
        {
            auto book = e.open(path);
            ASSERT_TRUE(book) << book.error().text();
            whole = orvell_testing::must(book->toc(), "the contents are read at once");
        }
        ASSERT_GE(whole.size(), chapters);
        EXPECT_EQ(whole.front().depth, c.top);
        for (const bool midway : {false, true}) {
            SCOPED_TRACE(midway ? "a whole read midway" : "in parts only");
            auto book = e.open(path);
            ASSERT_TRUE(book) << book.error().text();
            std::vector<document::TocEntry> read;
            std::size_t parts = 0, unfinished = 0, before_whole = 0, first_at = 0;
            for (bool done = false; !done && parts < 10 * (whole.size() + chapters);) {
                const auto part = book->toc_part(std::uint32_t(read.size()), [] { return true; });
                ASSERT_TRUE(part) << part.error().text();
                ++parts;
                EXPECT_LE(part->entries.size(), 1u);
                read.insert(read.end(), part->entries.begin(), part->entries.end());
                if (first_at == 0 && !read.empty()) first_at = parts;
                // Not yet whole, the size is the entries read so far.
                EXPECT_LE(part->size, whole.size());
                if (part->whole) {
                    EXPECT_EQ(part->size, whole.size());
                } else {
                    EXPECT_GE(part->size, read.size());
                }
                done = part->whole && read.size() >= part->size;
                if (!part->whole) {
                    ++unfinished;
                    before_whole = read.size();
                }
                if (midway && unfinished == 3) {
                    ASSERT_NO_FATAL_FAILURE(
                        crengine_test::expect_same_contents(orvell_testing::must(book->toc(), "the rest at once"), whole));
                }
            }
            ASSERT_NO_FATAL_FAILURE(crengine_test::expect_same_contents(read, whole));
            EXPECT_GE(unfinished, 3u) << "the contents were read whole at the first part";
            if (c.known_as_read && !midway) {
                EXPECT_GT(before_whole, 0u) << "no entry came before the whole list";
                EXPECT_EQ(first_at, 1u) << "the first piece's entries waited for later pieces";
            } else if (!midway) {
                EXPECT_EQ(before_whole, 0u) << "entries came before their levels were known";
            }
        }
    }
}
