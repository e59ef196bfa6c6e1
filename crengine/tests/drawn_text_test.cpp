// A page drawn is run once: its characters are read in the same run that
// draws it, and are the characters a run of their own reads, so its place,
// its marks' boxes and its hit tests are what they were, and its pixels too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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

Chars page_text(cre_view* v, int page) {
    Chars out;
    mu_char* chars = nullptr;
    int n = 0;
    char err[MU_ERR_SIZE] = {0};
    if (mu_page_text(crengine_shim::engine().mu, v->document->mu, page - 1, &chars, &n, err) != 0) return out;
    out.chars.assign(chars, chars + n);
    out.ok = true;
    std::free(chars);
    return out;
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

// A fixed page (PDF, XPS, pictures) is drawn by a run of its own: read
// the way its characters are, its pixels would not be the same (the page's
// placement, multiplied into each of its matrices at another step, rounds
// differently). Its characters and its text, which its place needs both
// of, are read together in one run after it, and are what a run of each
// alone reads, to the bit; so its place, its marks' boxes and the word
// under a point are too.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two pages of text and shapes in the XPS a printer writes, with the font
// it embeds.
std::string xps_book() {
    const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"fdseq\" "
        "ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/><Default Extension=\"fdoc\" "
        "ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/><Default Extension=\"fpage\" "
        "ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/><Default Extension=\"ttf\" "
        "ContentType=\"application/vnd.ms-opentype\"/></Types>";
    auto page = [](const std::string& first, const std::string& second) {
        return "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"595\" Height=\"842\">"
               "<Path Data=\"M 40,30 L 555,30 L 555,33 L 40,33 Z\" Fill=\"#404040\"/>"
               "<Glyphs FontUri=\"/font.ttf\" FontRenderingEmSize=\"17.3\" OriginX=\"52.7\" OriginY=\"81.35\" "
               "Fill=\"#000000\" UnicodeString=\"" +
               first +
               "\"/><Glyphs FontUri=\"/font.ttf\" FontRenderingEmSize=\"11.1\" OriginX=\"40.3\" "
               "OriginY=\"113.9\" Fill=\"#000000\" RenderTransform=\"0.97,0.02,-0.02,0.97,3.3,1.7\" "
               "UnicodeString=\"" +
               second + "\"/></FixedPage>";
    };
    return crengine_test::zip_bytes(
        {{"[Content_Types].xml", types},
         {"_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r1\" "
          "Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" Target=\"/doc.fdseq\"/>"
          "</Relationships>"},
         {"doc.fdseq",
          "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><DocumentReference "
          "Source=\"/d.fdoc\"/></FixedDocumentSequence>"},
         {"d.fdoc",
          "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><PageContent "
          "Source=\"/p1.fpage\"/><PageContent Source=\"/p2.fpage\"/></FixedDocument>"},
         {"p1.fpage", page("The keeper climbed the stair", "and lit the lamp above the rocks, as every night.")},
         {"p2.fpage", page("A ship came in", "out of the fog, its bell ringing over the water.")},
         {"font.ttf", slurp("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")}});
}

// Where a rectangle of the page's drawn units lands in the window, to
// put a finger on it.
std::pair<int, int> window_point(cre_view* v, const mu_char& c) {
    const crengine_shim::Placement pl = crengine_shim::placement(v);
    return {int(pl.dx + (c.x0 + c.x1) / 2 * pl.scale), int(pl.dy + (c.y0 + c.y1) / 2 * pl.scale)};
}

struct Word {
    std::string start, end, text;
    bool operator==(const Word&) const = default;
};

Word word_at(cre_view* v, int x, int y) {
    char s[4096], e[4096], w[512];
    size_t sn = 0, en = 0, wn = 0;
    if (cre_word_at(v, x, y, s, sizeof s, &sn, e, sizeof e, &en, w, sizeof w, &wn) != 0) return {};
    return {s, e, w};
}

// The boxes of a range on the page shown, as a mark's.
std::vector<int> boxes(cre_view* v, const std::string& from, const std::string& to) {
    std::vector<int> rects(4 * 16384);
    int count = 0;
    if (cre_select(v, from.c_str(), to.c_str(), rects.data(), 16384, &count) != 0) return {};
    rects.resize(std::size_t(4 * count));
    return rects;
}

// Pages of one fixed book (all of them when none are named), in two views
// as check_book has them; words counts those with a word under the finger.
void check_fixed(const std::string& path, std::vector<int> only, int& words) {
    SCOPED_TRACE(path);
    crengine_test::View before, after;
    for (cre_view* v : {before.v, after.v}) {
        cre_set_page_size(v, kW, kH);
        cre_set_margins(v, 20, 20, 20, 20);
        ASSERT_EQ(cre_open_file(v, path.c_str()), 0) << cre_last_error(v);
    }
    int pages = 0;
    ASSERT_EQ(cre_page_count(after, &pages), 0);
    ASSERT_GT(pages, 0);
    if (only.empty())
        for (int p = 1; p <= pages; ++p) only.push_back(p);
    std::vector<unsigned char> a(std::size_t(kW) * kH), b(a.size());
    for (int p : only) {
        SCOPED_TRACE("page " + std::to_string(p));
        ASSERT_LE(p, pages);
        Chars own_chars, own_text;
        std::string own_place;
        Word own_word;
        std::vector<int> own_boxes;
        {
            KeepDrawnText off(false);
            ASSERT_EQ(cre_go_to_page(before, p), 0);
            ASSERT_EQ(cre_render_page(before, a.data(), a.size(), kW, kH, kW), 0) << before.error();
            const unsigned long runs = mu_text_runs();
            own_place = position_of(before);
            EXPECT_EQ(mu_text_runs(), runs + 2) << "read alone, a page's characters and its text are two runs";
            own_chars = page_chars(before, p);
            own_text = page_text(before, p);
            // A finger on the middle character, and the mark from the
            // page's start to the word there (most of a page's lines).
            if (!own_chars.chars.empty()) {
                const auto [x, y] = window_point(before, own_chars.chars[own_chars.chars.size() / 2]);
                own_word = word_at(before, x, y);
                if (!own_word.end.empty()) own_boxes = boxes(before, own_place, own_word.end);
            }
        }
        const unsigned long loads = mu_page_loads();
        ASSERT_EQ(cre_go_to_page(after, p), 0);
        ASSERT_EQ(cre_render_page(after, b.data(), b.size(), kW, kH, kW), 0) << after.error();
        EXPECT_EQ(a, b) << "the page's pixels differ";
        const unsigned long runs = mu_text_runs();
        const std::string here = position_of(after);
        // Placed, drawn and read, the page was loaded from the book once.
        EXPECT_EQ(mu_page_loads(), loads + 1);
        EXPECT_EQ(mu_text_runs(), runs + 1) << "the page's characters and its text were not read in one run";
        EXPECT_EQ(here, own_place);
        const Chars chars = page_chars(after, p), text = page_text(after, p);
        EXPECT_EQ(mu_text_runs(), runs + 1) << "what the one run read was not kept for the page";
        EXPECT_TRUE(same(own_chars, chars))
            << own_chars.chars.size() << " characters read alone, " << chars.chars.size() << " with the text";
        EXPECT_TRUE(same(own_text, text))
            << own_text.chars.size() << " units of text read alone, " << text.chars.size() << " with the characters";
        if (!chars.chars.empty()) {
            const auto [x, y] = window_point(after, chars.chars[chars.chars.size() / 2]);
            const Word word = word_at(after, x, y);
            EXPECT_TRUE(word == own_word) << word.text << " under the finger, " << own_word.text << " before";
            if (!word.end.empty()) {
                ++words;
                const auto marked = boxes(after, here, word.end);
                EXPECT_FALSE(marked.empty());
                EXPECT_EQ(marked, own_boxes);
            }
        }
        int back = 0;
        EXPECT_EQ(cre_position_page(after, here.c_str(), &back), 0);
        EXPECT_EQ(back, p);
    }
}

TEST(DrawnText, AFixedPageIsReadOnceForItsCharactersAndItsText) {
    int words = 0;
    for (const char* name : {"pages.pdf", "small.pdf", "tools/features-libreoffice.pdf"})
        check_fixed(crengine_test::books() + name, {}, words);
    // (Three of pages.pdf's four pages carry text, and small.pdf's one;
    // the LibreOffice document's two both do.)
    EXPECT_EQ(words, 6);
    crengine_test::TempDir d;
    const std::string xps = (d.path / "lighthouse.xps").string(), cbz = (d.path / "comic.cbz").string();
    d.file("lighthouse.xps", xps_book());
    d.file("comic.cbz", crengine_test::zip_bytes({{"01.png", slurp(crengine_test::books() + "picture.png"), true},
                                                  {"02.jpg", slurp(crengine_test::books() + "picture.jpg"), true}}));
    words = 0;
    check_fixed(xps, {}, words);
    EXPECT_EQ(words, 2) << "the XPS pages' words were not found";
    words = 0;
    check_fixed(cbz, {}, words);
    EXPECT_EQ(words, 0) << "a comic's pictures are no words";
    // Real manuals, among them the two pages whose pixels a single run
    // for both changed.
    int real = 0;
    for (const auto& [book, at] : std::vector<std::pair<std::string, std::vector<int>>>{
             {"/usr/share/doc/libtasn1-doc/libtasn1.pdf", {1, 2, 12}},
             {"/usr/share/doc/developers-reference/docs/developers-reference.pdf", {1, 76, 77}},
             {"/usr/share/doc/debian-history/docs/project-history.ja.pdf", {3}}}) {
        if (!std::filesystem::exists(book)) continue;
        words = 0;
        check_fixed(book, at, words);
        EXPECT_EQ(words, int(at.size()));
        ++real;
    }
    if (real == 0) GTEST_SKIP() << "none of Debian's PDF manuals is installed";
}

// Every page of Debian's PDF manuals goes round: its place leads back to
// it, and so do the places of the pages around it, asked with another page
// shown, without a run of any page for its characters (a fixed page's
// place names its page). The places are read in a view of their own and
// known to the other (their pages' texts parsed, as a reader's open places
// its marks) before any of its pages is shown.
// (The test's own XPS and comic, whose pages are of text and of pictures,
// and the test books' PDF go the same way.)
TEST(DrawnText, EveryFixedPagesPlaceLeadsBackWithoutARunOfThePage) {
    crengine_test::TempDir d;
    const std::string xps = (d.path / "lighthouse.xps").string(), cbz = (d.path / "comic.cbz").string();
    d.file("lighthouse.xps", xps_book());
    d.file("comic.cbz", crengine_test::zip_bytes({{"01.png", slurp(crengine_test::books() + "picture.png"), true},
                                                  {"02.jpg", slurp(crengine_test::books() + "picture.jpg"), true}}));
    std::vector<std::string> books = {xps, cbz, crengine_test::books() + "pages.pdf"};
    for (const char* manual : {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                               "/usr/share/doc/developers-reference/docs/developers-reference.pdf"})
        if (std::filesystem::exists(manual)) books.push_back(manual);
    for (const std::string& book : books) {
        SCOPED_TRACE(book);
        crengine_test::View read, v;
        for (cre_view* w : {read.v, v.v}) {
            cre_set_page_size(w, kW, kH);
            cre_set_margins(w, 20, 20, 20, 20);
            ASSERT_EQ(cre_open_file(w, book.c_str()), 0) << cre_last_error(w);
        }
        int pages = 0;
        ASSERT_EQ(cre_page_count(read, &pages), 0);
        ASSERT_GT(pages, 1);
        std::vector<std::string> places(std::size_t(pages) + 1);
        for (int p = 1; p <= pages; ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            ASSERT_EQ(cre_go_to_page(read, p), 0);
            places[std::size_t(p)] = position_of(read);
            ASSERT_FALSE(places[std::size_t(p)].empty());
            int order = 1;
            EXPECT_EQ(cre_compare_positions(v, places[std::size_t(p)].c_str(), places[std::size_t(p)].c_str(), &order),
                      0);
            EXPECT_EQ(order, 0);
        }
        std::vector<unsigned char> pixels(std::size_t(kW) * kH);
        for (int p = 1; p <= pages; ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            ASSERT_EQ(cre_go_to_page(v, p), 0);
            ASSERT_EQ(cre_render_page(v, pixels.data(), pixels.size(), kW, kH, kW), 0) << v.error();
            const unsigned long runs = mu_text_runs();
            for (int q = std::max(1, p - 1); q <= std::min(pages, p + 1); ++q) {
                int back = 0;
                EXPECT_EQ(cre_position_page(v, places[std::size_t(q)].c_str(), &back), 0);
                EXPECT_EQ(back, q);
            }
            EXPECT_EQ(mu_text_runs(), runs) << "a page was run for the page of a place";
            EXPECT_EQ(position_of(v), places[std::size_t(p)]);
        }
    }
}

// A fixed page's characters read ahead are the page's when it is shown:
// its place, its hit tests and its marks' boxes then run it no second
// time, and are what they are without the read ahead. A reflowable page is
// left to its render; a page the book lacks is refused. Each book says
// which of the two it is.
TEST(DrawnText, AFixedPageReadAheadIsNotRunAgainWhenShown) {
    crengine_test::View ahead, plain;
    const std::string book = crengine_test::books() + "tools/features-libreoffice.pdf";
    for (cre_view* w : {ahead.v, plain.v}) {
        cre_set_page_size(w, kW, kH);
        cre_set_margins(w, 20, 20, 20, 20);
        ASSERT_EQ(cre_open_file(w, book.c_str()), 0) << cre_last_error(w);
    }
    std::vector<unsigned char> pixels(std::size_t(kW) * kH);
    ASSERT_EQ(cre_go_to_page(plain, 2), 0);
    ASSERT_EQ(cre_render_page(plain, pixels.data(), pixels.size(), kW, kH, kW), 0) << plain.error();
    const std::string place = position_of(plain);
    const Chars chars = page_chars(plain, 2);
    ASSERT_FALSE(chars.chars.empty());
    const auto [x, y] = window_point(plain, chars.chars[chars.chars.size() / 2]);
    const Word word = word_at(plain, x, y);
    ASSERT_FALSE(word.end.empty());
    const auto marked = boxes(plain, place, word.end);
    ASSERT_FALSE(marked.empty());

    ASSERT_EQ(cre_go_to_page(ahead, 1), 0);
    ASSERT_EQ(cre_render_page(ahead, pixels.data(), pixels.size(), kW, kH, kW), 0) << ahead.error();
    (void)position_of(ahead);
    unsigned long runs = mu_text_runs();
    int fixed = -1;
    ASSERT_EQ(cre_fixed_pages(ahead, &fixed), 0) << ahead.error();
    EXPECT_EQ(fixed, 1);
    EXPECT_EQ(cre_fixed_pages(ahead, nullptr), CRE_ERR_ARG);
    ASSERT_EQ(cre_read_page_characters(ahead, 2), 0) << ahead.error();
    EXPECT_EQ(mu_text_runs(), runs + 1);
    runs = mu_text_runs();
    EXPECT_EQ(cre_read_page_characters(ahead, 2), 0);
    EXPECT_EQ(mu_text_runs(), runs) << "a page read ahead was read again";
    ASSERT_EQ(cre_go_to_page(ahead, 2), 0);
    ASSERT_EQ(cre_render_page(ahead, pixels.data(), pixels.size(), kW, kH, kW), 0) << ahead.error();
    EXPECT_EQ(position_of(ahead), place);
    EXPECT_TRUE(word_at(ahead, x, y) == word);
    EXPECT_EQ(boxes(ahead, place, word.end), marked);
    EXPECT_EQ(mu_text_runs(), runs) << "the page shown was run again";
    EXPECT_EQ(cre_read_page_characters(ahead, 3), CRE_ERR_NOTFOUND);
    EXPECT_EQ(cre_read_page_characters(ahead, 0), CRE_ERR_NOTFOUND);

    crengine_test::View flowing;
    cre_set_page_size(flowing, kW, kH);
    ASSERT_EQ(cre_open_file(flowing, (crengine_test::books() + "sample-pandoc.epub").c_str()), 0) << flowing.error();
    ASSERT_EQ(cre_render_page(flowing, pixels.data(), pixels.size(), kW, kH, kW), 0) << flowing.error();
    runs = mu_text_runs();
    ASSERT_EQ(cre_fixed_pages(flowing, &fixed), 0) << flowing.error();
    EXPECT_EQ(fixed, 0);
    EXPECT_EQ(cre_read_page_characters(flowing, 2), 0) << flowing.error();
    EXPECT_EQ(mu_text_runs(), runs) << "a reflowable page was read ahead of its render";
}

// The same characters at the same places, to within `most` of a unit.
bool close(const Chars& a, const Chars& b, float& most) {
    if (!a.ok || !b.ok || a.chars.size() != b.chars.size()) return false;
    for (std::size_t k = 0; k < a.chars.size(); ++k) {
        const mu_char &x = a.chars[k], &y = b.chars[k];
        if (x.c != y.c) return false;
        for (float d : {x.x0 - y.x0, x.y0 - y.y0, x.x1 - y.x1, x.y1 - y.y1}) most = std::max(most, std::abs(d));
    }
    return true;
}

// A fixed page asked to read its characters in its render (a jump onto a
// page with marks) draws the pixels a render without draws, and leaves the
// characters and the text a run of their own reads (placed as the render
// places the page, taken back into the page's units: the same to within a
// rounding), and from them the same place, marks' boxes and words under a
// finger, which then run the page no second time. Asked once, for one
// render; a reflowable book is left to its own render.
TEST(DrawnText, AFixedPageReadInItsRenderIsThePageAndItsCharacters) {
    std::vector<std::string> books = {crengine_test::books() + "tools/features-libreoffice.pdf",
                                      crengine_test::books() + "pages.pdf", crengine_test::books() + "small.pdf"};
    // (An XPS page with a glyph run turned and skewed; a comic's pictures.)
    crengine_test::TempDir d;
    d.file("lighthouse.xps", xps_book());
    d.file("comic.cbz", crengine_test::zip_bytes({{"01.png", slurp(crengine_test::books() + "picture.png"), true},
                                                  {"02.jpg", slurp(crengine_test::books() + "picture.jpg"), true}}));
    books.push_back((d.path / "lighthouse.xps").string());
    books.push_back((d.path / "comic.cbz").string());
    for (const char* real :
         {"/usr/share/doc/developers-reference/docs/developers-reference.pdf",
          "/usr/share/doc/libtasn1-doc/libtasn1.pdf", "/usr/share/doc/debian-history/docs/project-history.ja.pdf"})
        if (std::filesystem::exists(real)) books.push_back(real);
    int with_text = 0;
    float most = 0;
    // At the test's page and at the reader's on the device.
    for (const auto& [pw, ph] : {std::pair{kW, kH}, std::pair{1264, 1680}})
        for (const std::string& book : books) {
            SCOPED_TRACE(book + " at " + std::to_string(pw) + " x " + std::to_string(ph));
            std::vector<unsigned char> a(std::size_t(pw) * ph), b(a.size());
            crengine_test::View plain, once;
            for (cre_view* w : {plain.v, once.v}) {
                cre_set_page_size(w, pw, ph);
                cre_set_margins(w, 20, 20, 20, 20);
                ASSERT_EQ(cre_open_file(w, book.c_str()), 0) << cre_last_error(w);
            }
            int pages = 0;
            ASSERT_EQ(cre_page_count(once, &pages), 0);
            char end[4096] = {0};
            size_t need = 0;
            ASSERT_EQ(cre_end_position(plain, end, sizeof end, &need), 0);
            // (The end's own page read once for its place, before the pages.)
            char nothing[8];
            ASSERT_EQ(cre_range_text(once, end, end, nothing, sizeof nothing, &need), 0) << once.error();
            for (int p = 1; p <= pages; ++p) {
                SCOPED_TRACE("page " + std::to_string(p));
                ASSERT_EQ(cre_go_to_page(plain, p), 0);
                ASSERT_EQ(cre_render_page(plain, a.data(), a.size(), pw, ph, pw), 0) << plain.error();
                const Chars own = page_chars(plain, p), own_text = page_text(plain, p);
                const std::string place = position_of(plain);
                const auto marked = boxes(plain, place, end);
                std::vector<std::pair<int, int>> points;
                std::vector<Word> words;
                for (std::size_t k = 0; k < own.chars.size(); k += 37) {
                    points.push_back(window_point(plain, own.chars[k]));
                    words.push_back(word_at(plain, points.back().first, points.back().second));
                }

                ASSERT_EQ(cre_go_to_page(once, p), 0);
                ASSERT_EQ(cre_read_characters_in_render(once), 0) << once.error();
                const unsigned long runs = mu_text_runs();
                ASSERT_EQ(cre_render_page(once, b.data(), b.size(), pw, ph, pw), 0) << once.error();
                EXPECT_TRUE(a == b) << "the page's pixels differ";
                const Chars kept = page_chars(once, p), kept_text = page_text(once, p);
                EXPECT_TRUE(close(own, kept, most))
                    << own.chars.size() << " characters read alone, " << kept.chars.size() << " in the render";
                EXPECT_TRUE(close(own_text, kept_text, most));
                EXPECT_EQ(position_of(once), place);
                EXPECT_EQ(boxes(once, place, end), marked);
                for (std::size_t k = 0; k < points.size(); ++k)
                    EXPECT_TRUE(word_at(once, points[k].first, points[k].second) == words[k]) << k;
                EXPECT_EQ(mu_text_runs(), runs) << "the page was run again for its characters";
                if (!kept.chars.empty()) ++with_text;
                // Asked once, for one render: the page drawn again reads nothing.
                ASSERT_EQ(cre_render_page(once, b.data(), b.size(), pw, ph, pw), 0) << once.error();
                EXPECT_EQ(mu_text_runs(), runs);
            }
        }
    EXPECT_LT(most, 0.01f) << "a character's place is off by more than a rounding";
    std::vector<unsigned char> a(std::size_t(kW) * kH);
    EXPECT_GT(with_text, 10) << "pages with text were drawn";
    // A render not asked reads no characters: the page's place runs it.
    crengine_test::View fixed;
    cre_set_page_size(fixed, kW, kH);
    ASSERT_EQ(cre_open_file(fixed, books.front().c_str()), 0) << fixed.error();
    ASSERT_EQ(cre_go_to_page(fixed, 2), 0);
    ASSERT_EQ(cre_render_page(fixed, a.data(), a.size(), kW, kH, kW), 0) << fixed.error();
    unsigned long runs = mu_text_runs();
    (void)position_of(fixed);
    EXPECT_EQ(mu_text_runs(), runs + 1);
    crengine_test::View flowing;
    cre_set_page_size(flowing, kW, kH);
    ASSERT_EQ(cre_open_file(flowing, (crengine_test::books() + "sample-pandoc.epub").c_str()), 0) << flowing.error();
    EXPECT_EQ(cre_read_characters_in_render(flowing), 0) << flowing.error();
    ASSERT_EQ(cre_render_page(flowing, a.data(), a.size(), kW, kH, kW), 0) << flowing.error();
    runs = mu_text_runs();
    (void)position_of(flowing);
    EXPECT_EQ(mu_text_runs(), runs) << "a reflowable page's render read its characters";
}

}  // namespace

// A fixed page's characters and its text are read together from one text
// page, the characters being that page with its spaces and breaks left
// out: to the bit what MuPDF's own reading with no spaces made up between
// glyphs gives, read by a run of its own, on every page. The text is its
// own reading's too. A Hebrew line read right to left stands for the
// pages whose characters are put in logical order.
TEST(DrawnText, AFixedPageReadOnceForBothHasTheCharactersOfARunOfTheirOwn) {
    std::vector<std::string> books = {crengine_test::books() + "tools/features-libreoffice.pdf",
                                      crengine_test::books() + "pages.pdf", crengine_test::books() + "small.pdf"};
    crengine_test::TempDir d;
    d.file("lighthouse.xps", xps_book());
    books.push_back((d.path / "lighthouse.xps").string());
    for (const char* real :
         {"/usr/share/doc/developers-reference/docs/developers-reference.pdf",
          "/usr/share/doc/libtasn1-doc/libtasn1.pdf", "/usr/share/doc/debian-history/docs/project-history.ja.pdf"})
        if (std::filesystem::exists(real)) books.push_back(real);
    if (crengine_test::have("rsvg-convert") &&
        std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf")) {
        d.file("he.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\">"
               "<text x=\"350\" y=\"50\" font-family=\"Noto Sans Hebrew\" font-size=\"20\" direction=\"rtl\">"
               "שלום עולם בגדה זחטי</text>"
               "<text x=\"20\" y=\"100\" font-family=\"Noto Sans Hebrew\" font-size=\"20\">hello  world abc</text>"
               "</svg>");
        const std::string pdf = (d.path / "he.pdf").string();
        ASSERT_EQ(std::system(("rsvg-convert -f pdf -o '" + pdf + "' '" + (d.path / "he.svg").string() + "'").c_str()),
                  0);
        books.push_back(pdf);
    }
    int with_text = 0, spaces_made = 0;
    for (const std::string& book : books) {
        SCOPED_TRACE(book);
        crengine_test::View both, alone;
        for (cre_view* w : {both.v, alone.v}) {
            cre_set_page_size(w, kW, kH);
            ASSERT_EQ(cre_open_file(w, book.c_str()), 0) << cre_last_error(w);
        }
        int pages = 0;
        ASSERT_EQ(cre_page_count(both, &pages), 0);
        for (int p = 1; p <= pages; ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            // The pair read by one run: the text first, the characters
            // then found kept.
            const unsigned long runs = mu_text_runs();
            const Chars text = page_text(both, p), chars = page_chars(both, p);
            EXPECT_EQ(mu_text_runs(), runs + 1) << "the pair took more than one run of the page";
            Chars own, own_text;
            {
                KeepDrawnText off(false);
                own = page_chars(alone, p);
                own_text = page_text(alone, p);
            }
            EXPECT_TRUE(same(own, chars)) << own.chars.size() << " characters read alone, " << chars.chars.size()
                                          << " from the pair";
            EXPECT_TRUE(same(own_text, text)) << own_text.chars.size() << " read alone, " << text.chars.size();
            if (!chars.chars.empty()) ++with_text;
            spaces_made += int(std::count_if(text.chars.begin(), text.chars.end(),
                                             [](const mu_char& c) { return c.c == ' '; }));
        }
    }
    EXPECT_GT(with_text, 10) << "pages with text were read";
    EXPECT_GT(spaces_made, 0) << "the books' text has spaces the characters leave out";
}
