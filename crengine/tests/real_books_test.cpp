// Positions page by page: every page's position leads back to that page,
// and positions rise strictly from page to page. On a book made here of
// what broke them (pages of short bulleted and numbered items, a title page
// whose first words open a later paragraph too, a page holding only a
// footnote mark, chapters whose closing margins spill onto a page of their
// own), and on real books from Debian's packages (the policy manual, the
// developers' reference and the project history in several languages),
// where also a paragraph's last words may be all a page draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "helpers.h"
#include "orvell_testing/process.h"
#include "shim.h"

using namespace crengine;

namespace {

// The pages whose position does not lead back to them or does not rise.
std::vector<std::string> faults_of(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint32_t em,
                                   std::uint32_t& pages) {
    std::vector<std::string> out;
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    if (!e) return {e.error().text()};
    (void)e->set_page_size(w, h);
    (void)e->set_font_size(em);
    auto doc = e->open(path);
    if (!doc) return {doc.error().text()};
    pages = doc->page_count().value_or(0);
    std::optional<document::Position> previous;
    // Pages count from 1, the last one too.
    for (std::uint32_t p = 1; p <= pages; ++p) {
        if (!doc->go_to_page(p)) {
            out.push_back("page " + std::to_string(p) + ": cannot be gone to");
            continue;
        }
        auto here = doc->position();
        if (!here) {
            out.push_back("page " + std::to_string(p) + ": no position");
            continue;
        }
        auto back = doc->position_page(*here);
        if (!back || *back != p)
            out.push_back("page " + std::to_string(p) + ": " + here->as_str() + " leads to page " +
                          (back ? std::to_string(*back) : back.error().text()));
        if (previous && doc->compare_positions(*previous, *here) != std::strong_ordering::less)
            out.push_back("page " + std::to_string(p) + ": " + here->as_str() + " does not rise above " +
                          previous->as_str());
        previous = *here;
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

std::string crafted_book(const crengine_test::TempDir& d) {
    std::string list = "<h1>Lists</h1><ul>";
    for (int i = 0; i < 120; ++i) list += "<li><a href=\"#x\">Item " + std::to_string(i) + "</a></li>";
    list += "</ul><ol>";
    for (int i = 0; i < 120; ++i) list += "<li>hour [" + std::to_string(i) + "]</li>";
    list += "</ol>";
    std::string prose = "<h1>A Reference</h1><p>A Reference Team<sup>[1]</sup></p>";
    for (int i = 0; i < 40; ++i)
        prose += "<p>Paragraph " + std::to_string(i) +
                 " of running text, long enough to wrap over several lines of a small page and to carry a page "
                 "break inside it now and then.</p>";
    prose += "<p>A Reference version 1, released today.</p><div style=\"margin-bottom: 6em\"><p>End.</p></div>";
    auto chapter = [](const std::string& body) {
        return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + body + "</body></html>";
    };
    crengine_test::View make;  // starts the engine for its ZIP writer
    auto* mu = crengine_shim::engine().mu;
    mu_zip* z = nullptr;
    char err[MU_ERR_SIZE];
    mu_zip_new(mu, &z, err);
    auto add = [&](const char* name, const std::string& bytes) {
        mu_zip_add(mu, z, name, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), err);
    };
    add("mimetype", "application/epub+zip");
    add("META-INF/container.xml",
        "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
        "</container>");
    add("content.opf",
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Crafted</dc:title></metadata><manifest>"
        "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>");
    add("a.xhtml", chapter(prose));
    add("b.xhtml", chapter(list));
    const unsigned char* bytes = nullptr;
    size_t len = 0;
    mu_zip_finish(mu, z, &bytes, &len, err);
    std::string path = d.file("crafted.epub", std::string(reinterpret_cast<const char*>(bytes), len));
    mu_zip_drop(mu, z);
    return path;
}

TEST(PagePositions, CraftedBookAtSeveralSizes) {
    crengine_test::TempDir d;
    const std::string book = crafted_book(d);
    for (const auto& [w, h, em] :
         std::vector<std::tuple<int, int, int>>{{300, 400, 18}, {400, 600, 22}, {600, 800, 30}}) {
        std::uint32_t pages = 0;
        const auto faults = faults_of(book, w, h, em, pages);
        EXPECT_GT(pages, 5u);
        EXPECT_TRUE(faults.empty()) << w << "x" << h << " at " << em << " (" << pages << " pages):\n" << joined(faults);
    }
}

TEST(PagePositions, RealBooksFromDebian) {
    const std::vector<std::string> books = {
        "/usr/share/developers-reference/developers-reference.epub",
        "/usr/share/doc/debian-history/docs/project-history.en.epub",
        "/usr/share/doc/debian-history/docs/project-history.de.epub",
        "/usr/share/doc/debian-history/docs/project-history.fr.epub",
        "/usr/share/doc/debian-history/docs/project-history.ja.epub",
        "/usr/share/doc/debian-history/docs/project-history.ko.epub",
        "/usr/share/doc/debian-history/docs/project-history.ru.epub",
        "/usr/share/doc/debian-policy/policy.epub",
    };
    if (!std::filesystem::exists(books.front())) GTEST_SKIP() << "developers-reference is not installed";
    struct Size {
        int w, h, em;
    };
    for (const Size& s : {Size{600, 800, 22}, Size{400, 600, 18}, Size{1264, 1680, 30}, Size{1404, 1872, 40}})
        for (const std::string& book : books) {
            std::uint32_t pages = 0;
            const auto faults = faults_of(book, s.w, s.h, s.em, pages);
            EXPECT_TRUE(faults.empty()) << book << " at " << s.w << "x" << s.h << " (" << pages << " pages):\n"
                                        << joined(faults);
        }
}

}  // namespace

// A book opened at its first page shows the same pages at the same
// positions as one laid out whole, before its count and after it, and its
// page numbers once counted are the whole book's: at the start, after going
// to a position in a later chapter, and after a change of type size before
// the count.
TEST(FirstPageOpen, PagesAndPositionsAreTheWholeOpen) {
    const std::string book = "/usr/share/developers-reference/developers-reference.epub";
    if (!std::filesystem::exists(book)) GTEST_SKIP() << "developers-reference is not installed";
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e);
    constexpr std::uint32_t W = 600, H = 800;
    ASSERT_TRUE(e->set_page_size(W, H));
    ASSERT_TRUE(e->set_font_size(22));
    std::vector<unsigned char> a(W * H), b(W * H);
    std::uint32_t pages = 0, later = 0, resized_page = 0;
    std::string first, deep, resized;
    std::vector<unsigned char> first_pixels, deep_pixels;
    {
        auto doc = e->open(book);
        ASSERT_TRUE(doc);
        pages = *doc->page_count();
        first = doc->position()->as_str();
        ASSERT_TRUE(doc->render_page(a, W));
        first_pixels = a;
        later = pages * 2 / 3 + 1;
        ASSERT_TRUE(doc->go_to_page(later));
        deep = doc->position()->as_str();
        ASSERT_TRUE(doc->render_page(a, W));
        deep_pixels = a;
        ASSERT_TRUE(doc->set_font_size(30));
        resized = doc->position()->as_str();
        resized_page = *doc->current_page();
        ASSERT_TRUE(doc->set_font_size(22));
    }
    ASSERT_NE(first.substr(0, 22), deep.substr(0, 22)) << "the later page should be in a later chapter";
    {
        ASSERT_TRUE(e->set_font_size(22));
        auto doc = e->open_first(book);
        ASSERT_TRUE(doc) << doc.error().text();
        ASSERT_TRUE(doc->render_phases(true));
        ASSERT_TRUE(doc->render_page(b, W));
        EXPECT_EQ(b, first_pixels);
        EXPECT_EQ(doc->position()->as_str(), first);
        EXPECT_FALSE(doc->go_to_position(document::Position("/body/DocFragment[999]/body/p[1]/text().0")));
        ASSERT_TRUE(doc->go_to_position(document::Position(deep)));
        ASSERT_TRUE(doc->render_page(b, W));
        EXPECT_EQ(b, deep_pixels);
        EXPECT_EQ(doc->position()->as_str(), deep);
        EXPECT_EQ(doc->render_phases(false)->formatCount, 0u) << "the book was counted for its first page";
        EXPECT_EQ(*doc->current_page(), later);
        EXPECT_EQ(*doc->page_count(), pages);
        EXPECT_EQ(doc->render_phases(false)->formatCount, 1u);
        ASSERT_TRUE(doc->go_to_page(1));
        EXPECT_EQ(doc->position()->as_str(), first);
    }
    {
        ASSERT_TRUE(e->set_font_size(22));
        auto doc = e->open_first(book);
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->go_to_position(document::Position(deep)));
        ASSERT_TRUE(doc->set_font_size(30));
        EXPECT_EQ(doc->position()->as_str(), resized);
        EXPECT_EQ(*doc->current_page(), resized_page);
    }
}

namespace {

// A long plain text: numbered lines of varied length, a blank line after
// every third, one line far longer than a part, so that it is laid out in
// many parts. The lines, in order, are its paragraphs.
std::vector<std::string> long_text_lines(int count = 6000) {
    static const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        std::string line = "Line " + std::to_string(i) + " of the plain text:";
        for (int w = 0; w < 4 + i % 19; ++w) line += std::string(" ") + words[(i + w) % 8];
        lines.push_back(line + ".");
        if (i == 3000)
            for (int w = 0; w < 30000; ++w) lines.back() += std::string(" ") + words[w % 8];
    }
    return lines;
}

std::string text_file_of(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i % 3 == 2 ? "\r\n\r\n" : "\n");
    return text;
}

std::string spaced(std::string s) {
    for (auto& c : s)
        if (c == '\n') c = ' ';
    return s;
}

}  // namespace

// A long text is laid out by parts, yet its positions name the paragraphs
// of the whole text: "/html/body/p[N]/text().k" is the N-th line that is not
// blank at its k-th character, wherever the parts fall. Every page's
// position leads back to it; a position written before the text was cut
// into parts still names its line; and the open at the first page shows
// the whole open's pages and positions without counting the book.
TEST(PagePositions, LongPlainTextByParts) {
    crengine_test::TempDir d;
    const auto lines = long_text_lines();
    const std::string book = d.file("long.txt", text_file_of(lines));
    for (const auto& [w, h, em] : std::vector<std::tuple<int, int, int>>{{600, 800, 22}, {400, 600, 18}}) {
        std::uint32_t pages = 0;
        const auto faults = faults_of(book, w, h, em, pages);
        EXPECT_GT(pages, 300u);
        EXPECT_TRUE(faults.empty()) << w << "x" << h << " (" << pages << " pages):\n" << joined(faults);
    }
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e);
    constexpr std::uint32_t W = 600, H = 800;
    ASSERT_TRUE(e->set_page_size(W, H));
    ASSERT_TRUE(e->set_font_size(22));
    std::vector<unsigned char> a(W * H), b(W * H);
    std::vector<std::string> positions;
    std::vector<unsigned char> first_pixels;
    {
        auto doc = e->open(book);
        ASSERT_TRUE(doc) << doc.error().text();
        const std::uint32_t pages = *doc->page_count();
        // Pages count from 1; positions[p - 1] is page p's.
        for (std::uint32_t p = 1; p <= pages; ++p) {
            ASSERT_TRUE(doc->go_to_page(p));
            positions.push_back(doc->position()->as_str());
        }
        ASSERT_TRUE(doc->go_to_page(1));
        ASSERT_TRUE(doc->render_page(a, W));
        first_pixels = a;
        const std::regex form(R"(/html/body/p\[(\d+)\]/text\(\)\.(\d+))");
        for (std::uint32_t p = 0; p + 1 < pages; p += 7) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(positions[p], m, form)) << "page " << p << ": " << positions[p];
            const std::size_t n = std::stoul(m[1]), k = std::stoul(m[2]);
            ASSERT_GE(n, 1u);
            ASSERT_LE(n, lines.size());
            ASSERT_LE(k, lines[n - 1].size());
            auto shown = doc->range_text(document::Position(positions[p]), document::Position(positions[p + 1]));
            ASSERT_TRUE(shown);
            std::string expected = lines[n - 1].substr(k) + (n < lines.size() ? " " + lines[n] : "");
            expected = expected.substr(expected.find_first_not_of(' '));
            const std::size_t cmp = std::min<std::size_t>(40, shown->size());
            EXPECT_EQ(spaced(*shown).substr(0, cmp), expected.substr(0, cmp)) << "page " << p << ": " << positions[p];
        }
        // Places written by the one-file layout: a line's start, and the
        // same line further in.
        for (std::size_t n : {1u, 2999u, 3001u, 4000u, 6000u}) {
            const std::string at = "/html/body/p[" + std::to_string(n) + "]/text().5";
            auto page = doc->position_page(document::Position(at));
            ASSERT_TRUE(page) << at << ": " << page.error().text();
            ASSERT_GE(*page, 1u);
            ASSERT_LE(*page, positions.size());
            const std::string end = *page < positions.size() ? positions[*page] : positions.back();
            auto shown = doc->range_text(document::Position(positions[*page - 1]), document::Position(end));
            ASSERT_TRUE(shown);
            const std::string mark = "Line " + std::to_string(n) + " of";
            if (*page < positions.size()) {
                EXPECT_NE(shown->find(mark), std::string::npos) << at << " opens page " << *page;
            }
            ASSERT_TRUE(doc->go_to_position(document::Position(at)));
            EXPECT_EQ(*doc->current_page(), *page);
        }
        EXPECT_FALSE(doc->position_page(document::Position("/html/body/p[6001]/text().0")));
        EXPECT_FALSE(doc->position_page(document::Position("/body/DocFragment[2]/body/p[1]/text().0")));
        EXPECT_TRUE(doc->toc()->empty());
    }
    {
        auto doc = e->open_first(book);
        ASSERT_TRUE(doc) << doc.error().text();
        ASSERT_TRUE(doc->render_phases(true));
        ASSERT_TRUE(doc->render_page(b, W));
        EXPECT_EQ(b, first_pixels);
        EXPECT_EQ(doc->position()->as_str(), positions.front());
        const std::size_t deep = positions.size() * 2 / 3;  // a page number
        ASSERT_TRUE(doc->go_to_position(document::Position(positions[deep - 1])));
        EXPECT_EQ(doc->position()->as_str(), positions[deep - 1]);
        EXPECT_EQ(doc->render_phases(false)->formatCount, 0u) << "the text was counted for its first page";
        EXPECT_EQ(*doc->page_count(), positions.size());
        EXPECT_EQ(*doc->current_page(), deep);
    }
}

// A part that begins inside a long line holds that line's end and the
// lines after it. Each of those lines is found by its own paragraph, at its
// start, at no offset and well into it: a position names the page that shows
// that very text, as in a text laid out in one piece.
TEST(PagePositions, TheLinesAfterALongLineInItsPartAreFoundWhereTheyStand) {
    crengine_test::TempDir d;
    const auto lines = long_text_lines(3400);
    const std::string book = d.file("long.txt", text_file_of(lines));
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->set_page_size(600, 800));
    ASSERT_TRUE(e->set_font_size(22));
    auto doc = e->open(book);
    ASSERT_TRUE(doc) << doc.error().text();
    const std::uint32_t pages = *doc->page_count();
    std::vector<std::string> starts;
    for (std::uint32_t p = 1; p <= pages; ++p) {
        ASSERT_TRUE(doc->go_to_page(p));
        starts.push_back(doc->position()->as_str());
    }
    // The text a page shows, the lines joined as range_text joins them.
    auto page_text = [&](std::uint32_t page) {
        const std::string end = page < starts.size() ? starts[page] : starts.back();
        auto shown = doc->range_text(document::Position(starts[page - 1]), document::Position(end));
        return shown ? spaced(*shown) : std::string();
    };
    // Line 3000 runs on over parts; 3001 and on are read from the part its
    // last piece begins.
    for (std::size_t n : {3001u, 3002u, 3010u, 3050u}) {
        const std::string& line = lines[n - 1];
        for (const auto& [at, from] : std::vector<std::pair<std::string, std::size_t>>{
                 {"/html/body/p[" + std::to_string(n) + "]", 0},
                 {"/html/body/p[" + std::to_string(n) + "]/text().0", 0},
                 {"/html/body/p[" + std::to_string(n) + "]/text().12", 12},
                 {"/html/body/p[" + std::to_string(n) + "]/text()." + std::to_string(line.size() - 8),
                  line.size() - 8}}) {
            auto page = doc->position_page(document::Position(at));
            ASSERT_TRUE(page) << at << ": " << page.error().text();
            const std::string words = line.substr(from, 7);
            const std::string shown = page_text(*page);
            EXPECT_NE(shown.find(words), std::string::npos)
                << at << " leads to page " << *page << ", which does not show \"" << words << "\"";
            // And the text from the position on is the line's from there.
            auto from_here = doc->range_text(document::Position(at), document::Position(starts.back()));
            ASSERT_TRUE(from_here) << at;
            EXPECT_EQ(spaced(*from_here).substr(0, words.size()), words) << at;
        }
    }
}

// A text of one paragraph names it without an index, as any element that
// is the only one of its name.
TEST(PagePositions, OneLineText) {
    crengine_test::TempDir d;
    const std::string book = d.file("one.txt", "\n\nOnly this line.\n\n");
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->set_page_size(300, 400));
    auto doc = e->open(book);
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(doc->position()->as_str(), "/html/body/p/text().0");
    auto page = doc->position_page(document::Position("/html/body/p/text().5"));
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, 1u);
}

// A text's parts are cut near fixed offsets, their paragraphs counted from
// the file as places are asked for, and each part made from the file when
// it is needed: a blank line of spaces with a "\r\n" end around the first
// megabyte, and the last line without a line end, are counted as the parts
// made of them hold them, so the paragraphs named after them are the lines
// they name.
TEST(PagePositions, PlainTextLinesAcrossReads) {
    crengine_test::TempDir d;
    auto lines = long_text_lines(16000);
    std::string text;
    std::size_t split = 0;  // the first paragraph of the second read
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!split && text.size() + lines[i].size() + 2 > (1u << 20)) {
            // A blank line of spaces whose "\r\n" is split between the reads.
            text += std::string((1u << 20) - 1 - text.size(), ' ') + "\r\n";
            split = i + 1;
        }
        text += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
    }
    ASSERT_EQ(text[(1u << 20) - 1], '\r');
    ASSERT_EQ(text[1u << 20], '\n');
    const std::string book = d.file("reads.txt", text);
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->set_page_size(600, 800));
    ASSERT_TRUE(e->set_font_size(22));
    auto doc = e->open_first(book);
    ASSERT_TRUE(doc) << doc.error().text();
    for (std::size_t n : {split, split + 1, lines.size()}) {
        const std::string at = "/html/body/p[" + std::to_string(n) + "]/text().0";
        ASSERT_TRUE(doc->go_to_position(document::Position(at))) << at;
        auto line = doc->range_text(document::Position(at),
                                    document::Position("/html/body/p[" + std::to_string(n) + "]/text().12"));
        ASSERT_TRUE(line) << at;
        EXPECT_EQ(*line, lines[n - 1].substr(0, 12)) << at;
    }
    EXPECT_FALSE(
        doc->position_page(document::Position("/html/body/p[" + std::to_string(lines.size() + 1) + "]/text().0")));
}
// The pages whose position, saved and opened again as the reading mode
// opens a book (at its first page, gone to the position, then counted),
// shows another page: eight pages through the book, its last among them.
std::vector<std::string> reopen_faults(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint32_t em) {
    std::vector<std::string> out;
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    if (!e) return {e.error().text()};
    (void)e->set_page_size(w, h);
    (void)e->set_font_size(em);
    std::vector<std::pair<std::uint32_t, std::string>> saved;
    {
        auto doc = e->open(path);
        if (!doc) return {doc.error().text()};
        const std::uint32_t pages = doc->page_count().value_or(0);
        for (std::uint32_t p = 1; p <= pages; p += std::max(1u, pages / 8))
            if (doc->go_to_page(p)) saved.emplace_back(p, doc->position()->as_str());
        if (pages > 0 && doc->go_to_page(pages)) saved.emplace_back(pages, doc->position()->as_str());
    }
    for (const auto& [page, position] : saved) {
        auto doc = e->open_first(path);
        if (!doc) return {doc.error().text()};
        if (!doc->go_to_position(document::Position(position))) {
            out.push_back("page " + std::to_string(page) + ": " + position + " cannot be gone to");
            continue;
        }
        (void)doc->page_count();
        const auto now = doc->current_page();
        if (!now || *now != page)
            out.push_back("page " + std::to_string(page) + ": " + position + " opens page " +
                          (now ? std::to_string(*now) : now.error().text()));
    }
    return out;
}

// Books made by independent tools (calibre's ebook-convert to MOBI and
// FictionBook, pandoc to Markdown and EPUB), in Greek, English, Russian and
// Japanese: every page's position leads back to that page, at a small page
// and at the reMarkable 2's and the Kobo's.
TEST(PagePositions, BooksFromIndependentTools) {
    const std::vector<std::string> books = {
        "greek-calibre.mobi",
        "greek-calibre.fb2",
        "greek-calibre.epub",
        "greek-pandoc.epub",
        "greek-pandoc.fb2",
        "greek-pandoc.md",
        "history-en.md",
        "history-ru.md",
        "history-ja.md",
        "history-en-calibre.mobi",
        "history-de-calibre.mobi",
        "history-ja-calibre.mobi",
        "history-en-calibre.fb2",
        "history-ru-calibre.fb2",
        "history-ko-calibre.fb2",
        "history-en-pandoc.md",
        "greek-contents.md",
        "greek-calibre-toc-first.mobi",
        "greek-contents-calibre.mobi",
    };
    struct Size {
        int w, h, em;
    };
    // A small page, the Kobo's page, and the reMarkable 2 reading mode's
    // text area and type.
    for (const Size& s : {Size{400, 600, 18}, Size{600, 800, 22}, Size{1264, 1680, 32}, Size{1216, 1436, 49}})
        for (const std::string& name : books) {
            const std::string book = crengine_test::books() + "tools/" + name;
            std::uint32_t pages = 0;
            const auto faults = faults_of(book, s.w, s.h, s.em, pages);
            EXPECT_GT(pages, 3u) << book;
            EXPECT_TRUE(faults.empty()) << book << " at " << s.w << "x" << s.h << " (" << pages << " pages):\n"
                                        << joined(faults);
            // Opened again as the reMarkable 2's reading mode opens a book.
            if (s.w != 1216) continue;
            const auto reopened = reopen_faults(book, s.w, s.h, s.em);
            EXPECT_TRUE(reopened.empty()) << book << " at " << s.w << "x" << s.h << ", opened again:\n"
                                          << joined(reopened);
        }
}

// Real books' contents read a part at a time, as the reader reads them
// between its turns, are the contents read in one call, entry for entry
// (title, target, depth, page): the policy manual made one FictionBook and
// one HTML page by pandoc here (one file each, cut into pieces at the
// open), the tools' FictionBooks (one of them without titled sections,
// whose headings are its contents) and HTML page, the tree's samples, and
// the manual's own EPUB beside them; and the manual as a pandoc page whose
// headings begin at h2, whose entries come as its pieces are read.
TEST(Contents, RealBooksReadInPartsAreTheContentsReadAtOnce) {
    crengine_test::TempDir d;
    std::vector<std::string> books = {
        crengine_test::books() + "sample.fb2",
        crengine_test::books() + "small.fb2",
        crengine_test::books() + "small.html",
        crengine_test::books() + "sample-pandoc.epub",
    };
    for (const char* name : {"history-en-calibre.fb2", "history-ru-calibre.fb2", "greek-pandoc.fb2",
                             "manual-pandoc.fb2", "untitled-pandoc.fb2", "arabic-run-pandoc.html"})
        books.push_back(crengine_test::books() + "tools/" + name);
    const std::string policy = "/usr/share/doc/debian-policy/policy.epub";
    const bool made = std::filesystem::exists(policy) && orvell_testing::have("pandoc");
    if (made) {
        books.push_back(policy);
        for (const char* to : {"fb2", "html"}) {
            const std::string out = (d.path / (std::string("policy.") + to)).string();
            ASSERT_TRUE(orvell_testing::run("pandoc -s -t " + std::string(to) + " -o " + orvell_testing::sh(out) + " " +
                                            orvell_testing::sh(policy)))
                << to;
            books.push_back(out);
        }
        // Its headings from h2, no h1 at all, as Sphinx's and pandoc's
        // pages often have them: the entries come before the whole list.
        const std::string h2 = (d.path / "policy-h2.html").string();
        ASSERT_TRUE(orvell_testing::run("pandoc -s -t html --shift-heading-level-by=1 -M title= "
                                        "-M pagetitle=Policy -o " +
                                        orvell_testing::sh(h2) + " " + orvell_testing::sh(policy)));
        books.push_back(h2);
    }
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e) << e.error().text();
    (void)e->set_page_size(1264, 1680);
    (void)e->set_font_size(32);
    for (const std::string& book : books) {
        SCOPED_TRACE(book);
        std::vector<document::TocEntry> whole;
        {
            auto doc = e->open(book);
            ASSERT_TRUE(doc) << doc.error().text();
            auto got = doc->toc();
            ASSERT_TRUE(got) << got.error().text();
            whole = std::move(*got);
        }
        auto doc = e->open(book);
        ASSERT_TRUE(doc) << doc.error().text();
        std::vector<document::TocEntry> read;
        std::size_t parts = 0, before_whole = 0;
        for (bool done = false; !done && parts < 100000; ++parts) {
            const auto part = doc->toc_part(std::uint32_t(read.size()), [] { return true; });
            ASSERT_TRUE(part) << part.error().text();
            read.insert(read.end(), part->entries.begin(), part->entries.end());
            done = part->whole && read.size() >= part->size;
            if (!part->whole) before_whole = read.size();
        }
        if (book.ends_with("policy-h2.html")) {
            EXPECT_GT(before_whole, 0u) << "no entry came before the whole list";
        }
        ASSERT_NO_FATAL_FAILURE(crengine_test::expect_same_contents(read, whole));
        std::printf("%s: %zu entries, read in %zu parts\n", book.c_str(), whole.size(), parts);
    }
}
