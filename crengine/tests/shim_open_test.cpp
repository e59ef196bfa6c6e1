// Opening books and rendering pages through the C interface, checked
// against MuPDF's own command-line renderer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "helpers.h"
#include "orvell_platform_linux/log.h"
#include "shim.h"

using namespace crengine_test;

namespace {

// One greyscale page, a byte a pixel, rows from the top with no padding between them: the pixel at
// (x, y) is px[y * w + x].
struct Pgm {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
};

// Answers false for a missing file, another magic than P5, or pixels cut short; `out` may be
// partly filled by then. mutool_pages relies on that false to notice the end of the pages.
bool read_pgm(const std::string& path, Pgm& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    if (!(in >> magic >> out.w >> out.h >> max) || magic != "P5") return false;
    // The >> above stops right after the last header number, and one whitespace byte still stands
    // before the pixels. Left unread, it would shift the picture by one pixel.
    in.get();
    out.px.resize(std::size_t(out.w) * std::size_t(out.h));
    return bool(in.read(reinterpret_cast<char*>(out.px.data()), std::streamsize(out.px.size())));
}

// Renders every page of a book with mutool at the given layout.
std::vector<Pgm> mutool_pages(const std::string& book, int w, int h, int em, const TempDir& tmp) {
    // With no page margin of its own, mutool's picture is the text area alone, so the caller
    // passes a page size with the margins already taken off.
    std::string css = tmp.file("user.css", "@page { margin: 0; }\n");
    // mutool fills in %d with the page number, counting from 1; the loop below builds the same
    // names again.
    std::string pattern = (tmp.path / "page%d.pgm").string();
    char cmd[2048];
    std::snprintf(cmd, sizeof cmd,
                  "mutool draw -a -q -F pgm -c gray -W %d -H %d -S %d -U '%s' -o '%s' '%s' 2>/dev/null", w, h, em,
                  css.c_str(), pattern.c_str(), book.c_str());
    std::vector<Pgm> pages;
    // A failed run answers no pages, which the caller notices by comparing the count with the
    // book's own.
    if (std::system(cmd) != 0) return pages;
    for (int i = 1;; ++i) {
        Pgm p;
        auto path = tmp.path / ("page" + std::to_string(i) + ".pgm");
        if (!read_pgm(path.string(), p)) break;
        // The directory is shared by several books. Pages left from a longer book would otherwise
        // be read as the last pages of a shorter one.
        std::filesystem::remove(path);
        pages.push_back(std::move(p));
    }
    return pages;
}

// A view and the usual way to open a book in it. The page size is set first, and a failure there
// skips the open. Settings that must hold from the first layout are made on `v` before open() is
// called, as the margins test does.
struct Opened {
    View v;
    bool open(const std::string& path, int w = 600, int h = 800) {
        return cre_set_page_size(v, w, h) == 0 && cre_open_file(v, path.c_str()) == 0;
    }
};

// One view goes through the failures in turn: a missing file first, then the stylesheet of the
// format, and last the engine's own refusal. Each step mends what stopped the one before, so each
// message shows which check came first.
TEST(ShimOpen, OpeningChecksItsArgumentsInOrder) {
    TempDir d;
    make_data_dir(d);
    View v;
    ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
    EXPECT_EQ(cre_open_file(v, "/nonexistent/book.epub"), CRE_ERR_IO);
    EXPECT_EQ(v.error(), "no such file: /nonexistent/book.epub");
    ASSERT_EQ(cre_set_data_dir(v, d.str().c_str()), 0);
    // The book itself exists from here on, so only its stylesheet can be what is missing. The name
    // BOOK.TXT must still lead to txt.css in lower case.
    std::filesystem::remove(d.path / "txt.css");
    std::string upper = d.file("BOOK.TXT", "Some text\n");
    EXPECT_EQ(cre_open_file(v, upper.c_str()), CRE_ERR_IO);
    EXPECT_EQ(v.error(), "could not read " + d.str() + "/txt.css");
    // A stylesheet that exists but is empty is refused just as a missing one is.
    d.file("txt.css", "");
    EXPECT_EQ(cre_open_file(v, upper.c_str()), CRE_ERR_IO);
    EXPECT_EQ(v.error(), "could not read " + d.str() + "/txt.css");
    // A name without "." reads htm.css.
    std::string bare = d.file("README", "<p>x</p>");
    ASSERT_EQ(cre_open_file(v, bare.c_str()), 0) << v.error();
    EXPECT_EQ(v.v->format_stylesheet, "/* htm.css */\n");
    std::string junk = d.file("junk.pdf", "this is no book");
    // The file is there but holds no PDF, so the error is one of format and not of reading.
    EXPECT_EQ(cre_open_file(v, junk.c_str()), CRE_ERR_FORMAT);
    EXPECT_EQ(v.error(), "the engine would not open " + junk);
    int n = 0;
    // README was open before this. The failed open has left the view without a document, not with
    // the earlier book.
    EXPECT_EQ(cre_page_count(v, &n), CRE_ERR_STATE);
}

TEST(ShimOpen, EveryFormatOpensAndCountsPages) {
    for (const char* name : {"small.epub", "small.fb2", "small.txt", "small.html", "small.pdf"}) {
        Opened o;
        ASSERT_TRUE(o.open(books() + name)) << name << ": " << o.v.error();
        int pages = 0, cur = 0;
        EXPECT_EQ(cre_page_count(o.v, &pages), 0);
        EXPECT_GE(pages, 1) << name;
        EXPECT_EQ(cre_current_page(o.v, &cur), 0);
        EXPECT_EQ(cur, 1);
        // One byte a pixel with the pitch equal to the width, for the 600x800 that Opened sets by
        // default.
        std::vector<unsigned char> buf(600 * 800);
        ASSERT_EQ(cre_render_page(o.v, buf.data(), buf.size(), 600, 800, 600), 0) << name << ": " << o.v.error();
        std::size_t dark = 0;
        for (auto p : buf) dark += p < 128;
        // Of 480000 pixels, just over 50 darker than mid-grey will do: a few letters reach that,
        // an empty page does not.
        EXPECT_GT(dark, 50u) << name << " rendered a blank page";
    }
}

// Pages count from 1 to the page count, both included: 0 and pages + 1 are refused, while the last
// page itself is reached.
TEST(ShimOpen, GoToPageChecksTheRange) {
    Opened o;
    ASSERT_TRUE(o.open(books() + "small.epub"));
    int pages = 0, cur = 0;
    ASSERT_EQ(cre_page_count(o.v, &pages), 0);
    EXPECT_EQ(cre_go_to_page(o.v, 0), CRE_ERR_NOTFOUND);
    EXPECT_EQ(o.v.error(), "page 0 of " + std::to_string(pages));
    EXPECT_EQ(cre_go_to_page(o.v, pages + 1), CRE_ERR_NOTFOUND);
    EXPECT_EQ(cre_go_to_page(o.v, pages), 0);
    EXPECT_EQ(cre_current_page(o.v, &cur), 0);
    EXPECT_EQ(cur, pages);
}

TEST(ShimOpen, RenderChecksTheBuffer) {
    Opened o;
    ASSERT_TRUE(o.open(books() + "small.epub", 100, 50));
    // Room for 50 rows of 101 bytes, 5050 in all, though the page is 100 wide. The value 7 marks
    // bytes that nothing has written to.
    std::vector<unsigned char> buf(101 * 50, 7);
    EXPECT_EQ(cre_render_page(o.v, nullptr, 0, 100, 50, 100), CRE_ERR_ARG);
    EXPECT_EQ(o.v.error(), "no buffer given");
    EXPECT_EQ(cre_render_page(o.v, buf.data(), buf.size(), 100, 49, 100), CRE_ERR_ARG);
    EXPECT_EQ(o.v.error(), "buffer is 100x49, the page size is 100x50");
    EXPECT_EQ(cre_render_page(o.v, buf.data(), buf.size(), 100, 50, 99), CRE_ERR_ARG);
    EXPECT_EQ(o.v.error(), "pitch 99 is narrower than the page (100)");
    // The last row is one byte short: a pitch of 100 times 50 rows needs 5000, and 4999 are
    // offered.
    EXPECT_EQ(cre_render_page(o.v, buf.data(), 100 * 50 - 1, 100, 50, 100), CRE_ERR_ARG);
    EXPECT_EQ(o.v.error(), "buffer is 4999 bytes, 5000 are needed");
    // The refused calls before this must not have started to draw.
    EXPECT_EQ(buf[0], 7);
    // A pitch one byte wider leaves that byte of each row alone.
    ASSERT_EQ(cre_render_page(o.v, buf.data(), buf.size(), 100, 50, 101), 0) << o.v.error();
    // Index y * 101 + 100 is the byte just after a row's 100 pixels: 100 for the first row, 5049,
    // the buffer's last byte, for row 49.
    for (int y = 0; y < 50; ++y) EXPECT_EQ(buf[std::size_t(y) * 101 + 100], 7) << y;
}

TEST(ShimOpen, PagesMatchMuPdfInsideTheMargins) {
    if (!have("mutool")) GTEST_SKIP() << "mutool is not installed";
    TempDir tmp;
    // The four margins all differ, so that two of them swapped would show. They leave a text area
    // of 530x730.
    const int W = 600, H = 800, L = 30, T = 20, R = 40, B = 50, em = 22;
    for (const char* name : {"small.epub", "small.fb2"}) {
        Opened o;
        // Margins and font size are set before the open, so the book's first layout already has
        // them.
        ASSERT_EQ(cre_set_margins(o.v, L, T, R, B), 0);
        ASSERT_EQ(cre_set_font_size(o.v, em), 0);
        ASSERT_TRUE(o.open(books() + name, W, H)) << o.v.error();
        int pages = 0;
        ASSERT_EQ(cre_page_count(o.v, &pages), 0);
        auto refs = mutool_pages(books() + name, W - L - R, H - T - B, em, tmp);
        // Checked before the loop, which takes the reference of page p from refs[p - 1].
        ASSERT_EQ(int(refs.size()), pages) << name;
        for (int page = 1; page <= pages; ++page) {
            const Pgm& ref = refs[std::size_t(page - 1)];
            ASSERT_EQ(cre_go_to_page(o.v, page), 0);
            std::vector<unsigned char> buf(W * H);
            ASSERT_EQ(cre_render_page(o.v, buf.data(), buf.size(), W, H, W), 0);
            // The index into `ref` below counts on these sizes; a smaller picture would be read
            // past its end.
            ASSERT_EQ(ref.w, W - L - R);
            ASSERT_EQ(ref.h, H - T - B);
            int differ = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    // The right and bottom bounds are outside: text may lie at x from 30 to 559
                    // and y from 20 to 749.
                    bool inside = x >= L && x < W - R && y >= T && y < H - B;
                    // The text area's corner is the reference's pixel 0, so page pixel (31, 21) is
                    // compared with 1 * 530 + 1 = 531. The margins must be pure white.
                    unsigned char want = inside ? ref.px[std::size_t(y - T) * ref.w + (x - L)] : 255;
                    // A difference of up to 2 grey levels is let pass; one pixel further off than
                    // that fails the page.
                    differ += std::abs(int(buf[std::size_t(y) * W + x]) - int(want)) > 2;
                }
            EXPECT_EQ(differ, 0) << name << " page " << page;
        }
    }
}

TEST(ShimOpen, OpenLogsItsStagesAndCountsLayouts) {
    // The opens of the tests before may have used up the line's burst.
    orvell_platform_linux::log::testing::reset_repeats();
    Opened o;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(o.open(books() + "small.epub"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("crengine: open stages: load="), std::string::npos) << err;
    EXPECT_NE(err.find(" renders=1 styles="), std::string::npos) << err;
    RenderPhases ph{};
    // The last argument 1 clears the counters once they are read, and 0 leaves them. The relayout
    // below is therefore counted from zero and gives 1 again, not 2.
    ASSERT_EQ(cre_render_phases(o.v, &ph, 1), 0);
    EXPECT_EQ(ph.formatCount, 1u);
    // A new page size lays the book out again without opening it anew.
    ASSERT_EQ(cre_set_page_size(o.v, 800, 600), 0);
    int n = 0;
    ASSERT_EQ(cre_page_count(o.v, &n), 0);
    ASSERT_EQ(cre_render_phases(o.v, &ph, 0), 0);
    EXPECT_EQ(ph.formatCount, 1u);
    EXPECT_EQ(ph.methodsMicros, 0u);
    // Nothing changed: no layout.
    ASSERT_EQ(cre_page_count(o.v, &n), 0);
    RenderPhases again{};
    ASSERT_EQ(cre_render_phases(o.v, &again, 1), 0);
    // Still the one layout from the new page size, so the repeated page count added none. This
    // read clears the counters, which is why the next one finds 0.
    EXPECT_EQ(again.formatCount, 1u);
    ASSERT_EQ(cre_render_phases(o.v, &again, 0), 0);
    EXPECT_EQ(again.formatCount, 0u);
}

TEST(ShimOpen, SettingsChangeTheLayoutOfTheOpenBook) {
    Opened o;
    ASSERT_TRUE(o.open(books() + "small.txt", 300, 200));
    int before = 0, after = 0;
    ASSERT_EQ(cre_page_count(o.v, &before), 0);
    // Much larger letters on the same 300x200 page must spread the text over more pages.
    ASSERT_EQ(cre_set_font_size(o.v, 60), 0);
    ASSERT_EQ(cre_page_count(o.v, &after), 0);
    EXPECT_GT(after, before);
    // A forced face and alignment reopen the book with the new stylesheet.
    ASSERT_EQ(cre_set_justify(o.v, 1), 0);
    ASSERT_EQ(cre_page_count(o.v, &after), 0);
    EXPECT_NE(o.v.v->document->opened_user_css.find(".velmar-prose { text-align: justify !important; }"),
              std::string::npos);
}

TEST(ShimOpen, CloseKeepsTheSettings) {
    Opened o;
    ASSERT_TRUE(o.open(books() + "small.epub"));
    ASSERT_EQ(cre_close(o.v), 0);
    int n = 0;
    EXPECT_EQ(cre_page_count(o.v, &n), CRE_ERR_STATE);
    EXPECT_EQ(o.v.v->page_width, 600);
    // No page size is set again here: the book opens with what the view kept through the close.
    ASSERT_EQ(cre_open_file(o.v, (books() + "small.epub").c_str()), 0);
}

}  // namespace

namespace {

// Renders the page shown after opening, at 300x200, in a view of its own. `setup` runs after the
// page size is set and before the open, so it must not change the size the buffer is made for. A
// failed open or render gives an empty vector.
std::vector<unsigned char> render_with(const std::string& book, const std::function<void(cre_view*)>& setup) {
    View v;
    cre_set_page_size(v, 300, 200);
    setup(v);
    std::vector<unsigned char> buf(300 * 200);
    if (cre_open_file(v, book.c_str()) != 0 || cre_render_page(v, buf.data(), buf.size(), 300, 200, 300) != 0)
        buf.clear();
    return buf;
}

TEST(ShimOpen, BookStylesAndGammaReachThePage) {
    TempDir d;
    std::string book = d.file("styled.html",
                              "<html><head><style>p { font-size: 40px }</style></head><body><p>Big words here</p>"
                              "</body></html>");
    auto styled = render_with(book, [](cre_view*) {});
    auto plain = render_with(book, [](cre_view* v) { cre_set_embedded_styles(v, 0); });
    auto on = render_with(book, [](cre_view* v) { cre_set_embedded_styles(v, 1); });
    // Two failed renders would be equal to each other, so the comparisons mean something only once
    // this one holds pixels.
    ASSERT_FALSE(styled.empty());
    EXPECT_NE(styled, plain);
    EXPECT_EQ(styled, on);
    // A gamma above 1 darkens the grey edges of the letters, nothing else.
    auto dark = render_with(book, [](cre_view* v) { cre_set_font_gamma(v, 200); });
    // The loop indexes both pictures by one counter, so they must be of the same length.
    ASSERT_EQ(dark.size(), styled.size());
    bool darker = false;
    for (std::size_t i = 0; i < dark.size(); ++i) {
        EXPECT_LE(dark[i], styled[i]);
        // Black is 0 and white is 255, and a gamma curve leaves both ends where they are; only the
        // values between may fall.
        if (styled[i] == 255 || styled[i] == 0) {
            EXPECT_EQ(dark[i], styled[i]);
        }
        darker |= dark[i] < styled[i];
    }
    // A gamma that did nothing would pass the loop above, so at least one pixel must have become
    // darker.
    EXPECT_TRUE(darker);
}

}  // namespace

namespace {

// The limits are 6 and 72 unless the size lies outside them, when the nearer one moves to it. They
// are worked out anew for each size: after 5 the lower limit is 5, and at 100 it is 6 again.
TEST(ShimOpen, FontSizeLimitsFollowTheSize) {
    Opened o;
    ASSERT_TRUE(o.open(books() + "small.txt"));
    ASSERT_EQ(cre_set_font_size(o.v, 5), 0);
    EXPECT_EQ(o.v.v->document->min_font_size, 5);
    EXPECT_EQ(o.v.v->document->max_font_size, 72);
    ASSERT_EQ(cre_set_font_size(o.v, 100), 0);
    EXPECT_EQ(o.v.v->document->min_font_size, 6);
    EXPECT_EQ(o.v.v->document->max_font_size, 100);
}

TEST(ShimOpen, ANewLayoutKeepsTheReadingPlace) {
    TempDir d;
    std::string text;
    for (int i = 0; i < 400; ++i) text += "Line number " + std::to_string(i) + " of a plain book.\n";
    std::string book = d.file("long.txt", text);
    Opened o;
    ASSERT_TRUE(o.open(book, 300, 200));
    int pages = 0, page = 0;
    ASSERT_EQ(cre_page_count(o.v, &pages), 0);
    // With this many pages the middle lies well away from page 1, where a lost reading place would
    // land.
    ASSERT_GT(pages, 20);
    ASSERT_EQ(cre_go_to_page(o.v, pages / 2), 0);
    ASSERT_EQ(cre_set_page_size(o.v, 300, 400), 0);
    int now = 0;
    ASSERT_EQ(cre_page_count(o.v, &now), 0);
    ASSERT_EQ(cre_current_page(o.v, &page), 0);
    EXPECT_LT(now, pages);
    // Twice the height gives about half the pages, and the middle of the book stays the middle:
    // page 20 of 40 would become about page 10 of 20. Two pages either way allow for lines
    // breaking elsewhere.
    EXPECT_NEAR(page, now / 2, 2);
}

}  // namespace

namespace {

// An EPUB made here from its files, by MuPDF's ZIP writer.
std::string epub_of(const TempDir& d, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& files) {
    View make;  // starts the engine for its ZIP writer
    auto* mu = crengine_shim::engine().mu;
    mu_zip* z = nullptr;
    char err[MU_ERR_SIZE];
    EXPECT_EQ(mu_zip_new(mu, &z, err), 0);
    for (const auto& [member, bytes] : files)
        EXPECT_EQ(
            mu_zip_add(mu, z, member.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), err),
            0);
    const unsigned char* bytes = nullptr;
    size_t len = 0;
    EXPECT_EQ(mu_zip_finish(mu, z, &bytes, &len, err), 0);
    // The bytes are copied and written out before the ZIP is dropped, so nothing reads them
    // afterwards.
    std::string path = d.file(name, std::string(reinterpret_cast<const char*>(bytes), len));
    mu_zip_drop(mu, z);
    return path;
}

// A manifest whose hrefs carry fragments and name members the book does
// not hold: the fragment is dropped, what is missing is skipped and said,
// and the rest of the book opens.
TEST(ShimOpen, ManifestFragmentsAndMissingMembers) {
    TempDir d;
    const std::string book = epub_of(
        d, "sloppy.epub",
        {{"mimetype", "application/epub+zip"},
         {"META-INF/container.xml",
          "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
          "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
          "</rootfiles></container>"},
         {"OEBPS/content.opf",
          "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
          "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Sloppy</dc:title></metadata>"
          "<manifest><item id=\"one\" href=\"one.xhtml#o8\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"gone\" href=\"gone.xhtml\" media-type=\"application/xhtml+xml\"/>"
          "<item id=\"pic\" href=\"pic.png\" media-type=\"image/png\"/>"
          "<item id=\"two\" href=\"two.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
          "<spine><itemref idref=\"one\"/><itemref idref=\"gone\"/><itemref idref=\"two\"/></spine></package>"},
         {"OEBPS/one.xhtml",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p id=\"o8\">First chapter.</p></body></html>"},
         {"OEBPS/two.xhtml",
          "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Second chapter.</p></body></html>"}});
    View v;
    cre_set_page_size(v, 400, 300);
    testing::internal::CaptureStderr();
    // The result is only kept here and asserted after the capture has ended; an assertion leaving
    // the test earlier would leave stderr captured.
    const int rc = cre_open_file(v, book.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, 0) << v.error();
    EXPECT_NE(err.find("the package lists gone.xhtml, which the book does not hold"), std::string::npos) << err;
    EXPECT_NE(err.find("the package lists pic.png, which the book does not hold"), std::string::npos) << err;
    int pages = 0;
    ASSERT_EQ(cre_page_count(v, &pages), 0) << v.error();
    // Each of the two chapters that are present starts on a page of its own.
    EXPECT_GE(pages, 2);
    char text[256];
    size_t n = 0;
    // two.xhtml is third in the spine but is fragment 2: the missing gone.xhtml takes no number.
    ASSERT_EQ(cre_position_text(v, "/body/DocFragment[2]/body/p/text().0", text, sizeof text, &n), 0) << v.error();
    EXPECT_EQ(std::string(text), "Second chapter.");
}

}  // namespace

namespace {

// The prepared copy's ZIP is written by our own writer; MuPDF must get the
// very bytes its own writer gives for the same files, in the same order.
TEST(ShimOpen, PreparedZipIsByteForByteMuPdfsOwn) {
    View make;  // starts the engine for MuPDF's ZIP writer
    auto* mu = crengine_shim::engine().mu;
    const std::string big(3 << 20, 'x');  // past MuPDF's first buffer
    // An archive with no files, one with an empty member, and one with a name outside ASCII that
    // occurs twice, so that both entries must be written in their order.
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {},
        {{"mimetype", "application/epub+zip"}, {"empty.css", ""}},
        {{"OEBPS/ch\xC3\xA9.xhtml", "<html/>"}, {"OEBPS/big.xhtml", big}, {"OEBPS/ch\xC3\xA9.xhtml", "again"}},
    };
    for (const auto& files : cases) {
        mu_zip* z = nullptr;
        char err[MU_ERR_SIZE];
        ASSERT_EQ(mu_zip_new(mu, &z, err), 0);
        std::vector<crengine_shim::ZipFile> ours;
        for (const auto& [name, bytes] : files) {
            ASSERT_EQ(mu_zip_add(mu, z, name.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                 bytes.size(), err),
                      0);
            ours.push_back({name, bytes});
        }
        const unsigned char* bytes = nullptr;
        size_t len = 0;
        ASSERT_EQ(mu_zip_finish(mu, z, &bytes, &len, err), 0);
        // Copied out because the comparison comes after the drop.
        const std::string theirs(reinterpret_cast<const char*>(bytes), len);
        mu_zip_drop(mu, z);
        // The text already in the string must be replaced; a writer that appended to it would fail
        // the comparison.
        std::string written = "left from before";
        crengine_shim::write_stored_zip(ours, written);
        // Compared as a plain truth value, so that a mismatch prints the two sizes and not
        // megabytes of archive.
        EXPECT_TRUE(written == theirs) << files.size() << " files: " << written.size() << " bytes against "
                                       << theirs.size();
    }
}

}  // namespace
