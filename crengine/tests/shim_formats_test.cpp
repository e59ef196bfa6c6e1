// Books in formats MuPDF does not read (Markdown, CHM, FictionBook in a
// ZIP, Word 97), the SVG renderer hook, and the type scaling of wide tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "dom.h"
#include "helpers.h"
#include "orvell_testing/process.h"
#include "shim.h"
#include "tables.h"

using namespace crengine_test;

namespace {

std::string text_of(const std::function<int(char*, size_t, size_t*)>& call) {
    size_t need = 0;
    call(nullptr, 0, &need);
    std::string out(need, '\0');
    if (need == 0 || call(out.data(), out.size(), &need) != 0) return "<error>";
    out.resize(need - 1);
    return out;
}

struct Opened {
    View v;
    explicit Opened(const std::string& path) {
        cre_set_page_size(v, 600, 800);
        rc = cre_open_file(v, path.c_str());
    }
    int rc = -99;
    std::string position() const {
        return text_of([&](char* b, size_t s, size_t* n) { return cre_get_position(v, b, s, n); });
    }
    std::vector<std::pair<int, std::string>> toc() const {
        std::vector<std::pair<int, std::string>> out;
        int count = 0;
        cre_toc_count(v, &count);
        for (int i = 0; i < count; ++i) {
            int level = 0;
            char title[256];
            size_t tn = 0;
            cre_toc_entry(v, i, &level, title, sizeof title, &tn, nullptr, nullptr, 0, nullptr);
            out.emplace_back(level, title);
        }
        return out;
    }
    int pictures() const {
        int rects[16 * 4], count = 0;
        cre_page_image_rects(v, rects, 16, &count);
        return count;
    }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Formats, MarkdownBecomesABookWithContentsAndPictures) {
    TempDir d;
    std::filesystem::copy_file(books() + "picture.png", d.path / "picture.png");
    std::string md = d.file("notes.md",
                            "# First part\n\nSome *text* here.\n\n## A detail\n\nMore words.\n\n"
                            "![a picture](picture.png)\n\n# Second part\n\nThe end.\n");
    Opened o(md);
    ASSERT_EQ(o.rc, 0) << o.v.error();
    auto toc = o.toc();
    ASSERT_EQ(toc.size(), 3u);
    EXPECT_EQ(toc[0], std::make_pair(1, std::string("First part")));
    EXPECT_EQ(toc[1], std::make_pair(2, std::string("A detail")));
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) { return cre_get_title(o.v, b, s, n); }), "First part");
    EXPECT_EQ(o.position(), "/body/DocFragment/body/h1[1]/text().0");
    char hit[256];
    size_t n = 0;
    ASSERT_EQ(cre_find(o.v, "more words", nullptr, 1, hit, sizeof hit, &n), 0) << o.v.error();
    EXPECT_EQ(std::string(hit), "/body/DocFragment/body/p[2]/text().0");
    int pages = 0;
    ASSERT_EQ(cre_page_count(o.v, &pages), 0);
    int seen = 0;
    for (int p = 1; p <= pages; ++p) {
        cre_go_to_page(o.v, p);
        seen += o.pictures();
    }
    EXPECT_EQ(seen, 1);
}

TEST(Formats, FictionBookInsideAZip) {
    using namespace crengine_shim;
    TempDir d;
    View make;  // starts the engine for its ZIP writer
    mu_zip* z = nullptr;
    char err[MU_ERR_SIZE];
    ASSERT_EQ(mu_zip_new(engine().mu, &z, err), 0);
    std::string fb2 = slurp(books() + "small.fb2");
    ASSERT_EQ(
        mu_zip_add(engine().mu, z, "small.fb2", reinterpret_cast<const unsigned char*>(fb2.data()), fb2.size(), err),
        0);
    const unsigned char* bytes = nullptr;
    size_t len = 0;
    ASSERT_EQ(mu_zip_finish(engine().mu, z, &bytes, &len, err), 0);
    std::string zipped = d.file("small.fb2.zip", std::string(reinterpret_cast<const char*>(bytes), len));
    mu_zip_drop(engine().mu, z);
    Opened o(zipped);
    ASSERT_EQ(o.rc, 0) << o.v.error();
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) { return cre_get_title(o.v, b, s, n); }), "Small Book");
    EXPECT_TRUE(o.position().starts_with("/FictionBook/body/")) << o.position();
    // A ZIP with no FictionBook in it is no book.
    std::string junk = d.file("junk.zip", "not a zip at all");
    Opened bad(junk);
    EXPECT_EQ(bad.rc, CRE_ERR_FORMAT);
}

// A CHM file in its simplest form: every file stored in the uncompressed
// section, one directory chunk.
std::string make_chm(const std::vector<std::pair<std::string, std::string>>& files) {
    auto u32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    auto u64 = [&](std::string& s, std::uint64_t v) {
        u32(s, std::uint32_t(v));
        u32(s, std::uint32_t(v >> 32));
    };
    auto encint = [](std::string& s, std::uint64_t v) {
        std::string b;
        b += char(v & 0x7F);
        while (v >>= 7) b.insert(b.begin(), char(0x80 | (v & 0x7F)));
        s += b;
    };
    const std::uint32_t block = 4096;
    std::string entries, data;
    for (const auto& [name, bytes] : files) {
        encint(entries, name.size());
        entries += name;
        encint(entries, 0);
        encint(entries, data.size());
        encint(entries, bytes.size());
        data += bytes;
    }
    std::string chunk = "PMGL";
    u32(chunk, std::uint32_t(block - 20 - entries.size()));
    u32(chunk, 0);
    u32(chunk, 0xFFFFFFFFu);
    u32(chunk, 0xFFFFFFFFu);
    chunk += entries;
    chunk.resize(block, '\0');
    std::string itsp = "ITSP";
    u32(itsp, 1);
    u32(itsp, 0x54);
    u32(itsp, 10);
    u32(itsp, block);
    u32(itsp, 2);
    u32(itsp, 1);
    u32(itsp, 0xFFFFFFFFu);  // no index chunk: the listing chunk is the root
    u32(itsp, 0);
    u32(itsp, 0xFFFFFFFFu);
    u32(itsp, 1);
    u32(itsp, 0xFFFFFFFFu);
    u32(itsp, 0x409);
    itsp.append(16, '\0');
    itsp.append(16, '\0');
    const std::uint64_t dir_offset = 0x60, dir_len = itsp.size() + chunk.size();
    std::string out = "ITSF";
    u32(out, 3);
    u32(out, 0x60);
    u32(out, 1);
    u32(out, 0);
    u32(out, 0x409);
    out.append(32, '\0');
    u64(out, 0);
    u64(out, 0);
    u64(out, dir_offset);
    u64(out, dir_len);
    u64(out, dir_offset + dir_len);
    return out + itsp + chunk + data;
}

TEST(Formats, ChmPagesInTheOrderOfItsContents) {
    TempDir d;
    const std::string hhc =
        "<html><body><ul>"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Welcome\"><param name=\"Local\" "
        "value=\"b.htm\"></object>"
        "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Inside\"><param name=\"Local\" "
        "value=\"a.htm#deep\"></object></ul>"
        "</ul></body></html>";
    std::string chm =
        d.file("help.chm", make_chm({{"/a.htm",
                                      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                      "charset=windows-1252\"></head><body><h1>Page A</h1><p id=\"deep\">Deep "
                                      "text of A, caf\xE9.</p></body></html>"},
                                     {"/b.htm", "<html><body><h1>Page B</h1><p>Opening words.</p></body></html>"},
                                     {"/help.hhc", hhc}}));
    Opened o(chm);
    ASSERT_EQ(o.rc, 0) << o.v.error();
    auto toc = o.toc();
    ASSERT_EQ(toc.size(), 2u);
    EXPECT_EQ(toc[0], std::make_pair(1, std::string("Welcome")));
    EXPECT_EQ(toc[1], std::make_pair(2, std::string("Inside")));
    // b.htm comes first, as the contents list it first.
    EXPECT_EQ(o.position(), "/body/DocFragment[1]/body/h1/text().0");
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) {
                  return cre_position_text(o.v, "/body/DocFragment[1]/body/h1/text().0", b, s, n);
              }),
              "Page B");
    char pos[256];
    size_t n = 0;
    int page = 0;
    ASSERT_EQ(cre_toc_entry(o.v, 1, nullptr, nullptr, 0, nullptr, &page, pos, sizeof pos, &n), 0);
    EXPECT_EQ(std::string(pos), "/body/DocFragment[2]/body/p.0");
    EXPECT_GE(page, 1);
    // A page in another encoding reads as what it says.
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* k) { return cre_position_text(o.v, pos, b, s, k); }),
              "Deep text of A, café.");
    ASSERT_EQ(cre_go_to_position(o.v, pos), 0);
    std::string here = o.position();
    int back = 0;
    ASSERT_EQ(cre_position_page(o.v, here.c_str(), &back), 0);
    int now = 0;
    cre_current_page(o.v, &now);
    EXPECT_EQ(back, now);
    // A file that is not a CHM.
    Opened bad(d.file("broken.chm", "ITSF but nothing else"));
    EXPECT_EQ(bad.rc, CRE_ERR_FORMAT);
    // A page MuPDF cannot read as XML and whose HTML retry crashed it (an
    // empty end tag before an unknown element): it goes to MuPDF as XHTML.
    Opened odd(d.file("odd.chm", make_chm({{"/a.htm", "<p>Before</p></><l>after</l>"}})));
    ASSERT_EQ(odd.rc, 0) << odd.v.error();
    int odd_pages = 0;
    ASSERT_EQ(cre_page_count(odd.v, &odd_pages), 0) << odd.v.error();
    EXPECT_EQ(odd_pages, 1);
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* k) {
                  return cre_position_text(odd.v, "/body/DocFragment[1]/body.0", b, s, k);
              }),
              "Before after");
    // A listing chunk that names itself as the next one: chmlib would read
    // it for ever; the book is refused.
    std::string looped = make_chm({{"/a.htm", "<html><body><p>A</p></body></html>"}});
    looped.replace(looped.find("PMGL") + 16, 4, std::string(4, '\0'));
    Opened circle(d.file("looped.chm", looped));
    EXPECT_EQ(circle.rc, CRE_ERR_FORMAT);
}

TEST(Formats, WordDocumentsThroughLibwv) {
    Opened o(books() + "letter.doc");
    ASSERT_EQ(o.rc, 0) << o.v.error();
    std::string all = text_of(
        [&](char* b, size_t s, size_t* n) { return cre_position_text(o.v, "/body/DocFragment/body.0", b, s, n); });
    EXPECT_NE(all.find("Dear reader, this is the first paragraph"), std::string::npos) << all;
    EXPECT_NE(all.find("café and naïve"), std::string::npos) << all;
    EXPECT_NE(all.find("bold and italic words,"), std::string::npos) << all;
    char hit[256];
    size_t n = 0;
    ASSERT_EQ(cre_find(o.v, "kind regards", nullptr, 1, hit, sizeof hit, &n), 0);
    int page = 0;
    EXPECT_EQ(cre_position_page(o.v, hit, &page), 0);
    EXPECT_EQ(page, 1);
    // What is not a Word document is refused with the format error.
    TempDir d;
    Opened bad(d.file("letter.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')));
    EXPECT_EQ(bad.rc, CRE_ERR_FORMAT);
    EXPECT_TRUE(bad.v.error().starts_with("the engine would not open ")) << bad.v.error();
}

// libwv runs in a helper program: whatever becomes of it (a crash, a hang,
// a refusal) is an open error with the reason in the log, and the engine
// goes on.
TEST(Formats, WordDocumentReaderFaultsAreOpenErrors) {
    TempDir d;
    struct Case {
        const char* what;
        std::string script;
        const char* said;
    };
    const Case cases[] = {
        {"crash", "kill -SEGV $$\n", "the Word document reader stopped on this document (killed by signal 11)"},
        {"hang", "exec sleep 30\n", "the Word document reader stopped on this document (timed out after"},
        {"refusal", "echo 'libwv could not read the Word document' >&2; exit 1\n",
         "libwv could not read the Word document"},
    };
    for (const Case& c : cases) {
        const std::string helper = d.file(std::string(c.what) + ".sh", "#!/bin/sh\n" + c.script);
        ::chmod(helper.c_str(), 0755);
        crengine_shim::set_doc_helper(helper, std::chrono::milliseconds(300));
        testing::internal::CaptureStderr();
        Opened o(books() + "letter.doc");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(o.rc, CRE_ERR_FORMAT) << c.what;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.what << ": " << err;
    }
    crengine_shim::set_doc_helper("", std::chrono::milliseconds(30000));
    Opened again(books() + "letter.doc");
    EXPECT_EQ(again.rc, 0) << again.v.error();
}

// A book whose one chapter shows an SVG file.
std::string svg_book(const TempDir& d) {
    using namespace crengine_shim;
    View make;
    mu_zip* z = nullptr;
    char err[MU_ERR_SIZE];
    mu_zip_new(engine().mu, &z, err);
    auto add = [&](const char* name, const std::string& s) {
        mu_zip_add(engine().mu, z, name, reinterpret_cast<const unsigned char*>(s.data()), s.size(), err);
    };
    add("mimetype", "application/epub+zip");
    add("META-INF/container.xml",
        "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\"EPUB/c.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
        "</container>");
    add("EPUB/c.opf",
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\"><metadata/><manifest>"
        "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"p\" href=\"pic.svg\" media-type=\"image/svg+xml\"/></manifest><spine><itemref idref=\"a\"/></spine>"
        "</package>");
    add("EPUB/a.xhtml",
        "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>"
        "<p>Before</p><img src=\"pic.svg\" alt=\"\"/><p>After</p></body></html>");
    add("EPUB/pic.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"40\"><rect width=\"60\" height=\"40\"/></svg>");
    add("EPUB/fonts/A.OTF", "font one");
    add("EPUB/fonts/b.ttf", "font two");
    const unsigned char* bytes = nullptr;
    size_t len = 0;
    mu_zip_finish(engine().mu, z, &bytes, &len, err);
    std::string path = d.file("svg.epub", std::string(reinterpret_cast<const char*>(bytes), len));
    mu_zip_drop(engine().mu, z);
    return path;
}

struct SvgCalls {
    int measures = 0, draws = 0;
    std::string name, data;
    int width = 80, height = 50;
    bool refuse = false;
    std::vector<unsigned> resources;
};
SvgCalls g_svg;

int test_renderer(const unsigned char* data, int size, const char* name, void* context,
                  orvell_svg_resource_reader reader, int* width, int* height, uint32_t* pixels, unsigned buf_size) {
    g_svg.name = name;
    g_svg.data.assign(reinterpret_cast<const char*>(data), std::size_t(size));
    if (data[size] != 0) return 0;
    if (!pixels) {
        ++g_svg.measures;
        g_svg.resources = {
            reader(context, "EPUB/a.xhtml", 0, nullptr, 0), reader(context, "/EPUB/a.xhtml", 0, nullptr, 0),
            reader(context, "EPUB/../x", 0, nullptr, 0),    reader(context, nullptr, 0, nullptr, 0),
            reader(context, nullptr, 1, nullptr, 0),        reader(context, nullptr, 2, nullptr, 0),
            reader(context, nullptr, 16, nullptr, 0)};
        unsigned char small[4];
        g_svg.resources.push_back(reader(context, "EPUB/fonts/b.ttf", 0, small, sizeof small));
        if (g_svg.refuse) return 0;
        *width = g_svg.width;
        *height = g_svg.height;
        return 1;
    }
    ++g_svg.draws;
    if (buf_size != unsigned(*width * *height * 4)) return 0;
    for (int i = 0; i < *width * *height; ++i) pixels[i] = 0x00000000u;  // opaque black
    return 1;
}

TEST(SvgHook, InstalledRendererDrawsTheBooksSvg) {
    TempDir d;
    std::string book = svg_book(d);
    g_svg = SvgCalls{};
    orvell_set_svg_renderer(test_renderer);
    {
        Opened o(book);
        ASSERT_EQ(o.rc, 0) << o.v.error();
        EXPECT_EQ(o.pictures(), 1);
        EXPECT_EQ(g_svg.measures, 1);
        EXPECT_EQ(g_svg.draws, 1);
        EXPECT_EQ(g_svg.name, "EPUB/pic.svg");
        EXPECT_TRUE(g_svg.data.starts_with("<svg"));
        // Resources: by path inside the book (no absolute path, no ".."),
        // and font files by number in the container's order.
        ASSERT_EQ(g_svg.resources.size(), 8u);
        EXPECT_GT(g_svg.resources[0], 0u);
        EXPECT_EQ(g_svg.resources[1], 0u);
        EXPECT_EQ(g_svg.resources[2], 0u);
        EXPECT_EQ(g_svg.resources[3], 8u);  // "font one"
        EXPECT_EQ(g_svg.resources[4], 8u);  // "font two"
        EXPECT_EQ(g_svg.resources[5], 0u);
        EXPECT_EQ(g_svg.resources[6], 0u);
        EXPECT_EQ(g_svg.resources[7], 0u);  // buffer too small
    }
    for (auto [w, h, refuse, shown] : {std::tuple{2000, 2000, false, 1}, std::tuple{2000, 2001, false, 0},
                                       std::tuple{0, 10, false, 0}, std::tuple{10, 10, true, 0}}) {
        g_svg = SvgCalls{};
        g_svg.width = w;
        g_svg.height = h;
        g_svg.refuse = refuse;
        Opened o(book);
        ASSERT_EQ(o.rc, 0) << o.v.error();
        EXPECT_EQ(o.pictures(), shown) << w << "x" << h;
        if (!shown) {
            EXPECT_EQ(g_svg.draws, 0);
        }
    }
    orvell_set_svg_renderer(nullptr);
    g_svg = SvgCalls{};
    Opened o(book);
    ASSERT_EQ(o.rc, 0);
    EXPECT_EQ(g_svg.measures, 0);
}

// A book opened at its first page lays its first chapter out on a copy of
// its own, and the count lays the whole book out again: the pictures the
// first copy drew go over into the whole one, so a cover is drawn once, and
// the page shows them as a book laid out whole does.
TEST(SvgHook, PicturesDrawnForTheFirstPageAreNotDrawnAgainByTheCount) {
    TempDir d;
    using namespace crengine_shim;
    std::string path;
    {
        View make;
        mu_zip* z = nullptr;
        char err[MU_ERR_SIZE];
        mu_zip_new(engine().mu, &z, err);
        auto add = [&](const char* name, const std::string& s) {
            mu_zip_add(engine().mu, z, name, reinterpret_cast<const unsigned char*>(s.data()), s.size(), err);
        };
        const std::string head = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t"
                                 "</title></head><body>";
        add("mimetype", "application/epub+zip");
        add("META-INF/container.xml",
            "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
            "<rootfiles><rootfile full-path=\"EPUB/c.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
            "</container>");
        add("EPUB/c.opf",
            "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\"><metadata/>"
            "<manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
            "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/>"
            "<item id=\"p\" href=\"pic.svg\" media-type=\"image/svg+xml\"/></manifest>"
            "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>");
        add("EPUB/a.xhtml", head + "<p>Cover</p><img src=\"pic.svg\" alt=\"\"/>"
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\">"
                                   "<rect width=\"30\" height=\"20\"/></svg></body></html>");
        std::string text;
        for (int i = 0; i < 200; ++i) text += "<p>The second chapter's words, line " + std::to_string(i) + ".</p>";
        add("EPUB/b.xhtml", head + text + "</body></html>");
        add("EPUB/pic.svg",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60\" height=\"40\"><rect width=\"60\" height=\"40\"/>"
            "</svg>");
        const unsigned char* bytes = nullptr;
        size_t len = 0;
        mu_zip_finish(engine().mu, z, &bytes, &len, err);
        path = d.file("two.epub", std::string(reinterpret_cast<const char*>(bytes), len));
        mu_zip_drop(engine().mu, z);
    }
    auto page = [](cre_view* v) {
        std::vector<unsigned char> px(600 * 800, 0);
        EXPECT_EQ(cre_render_page(v, px.data(), px.size(), 600, 800, 600), 0);
        return px;
    };
    orvell_set_svg_renderer(test_renderer);
    g_svg = SvgCalls{};
    View first;
    ASSERT_EQ(cre_set_page_size(first, 600, 800), 0);
    ASSERT_EQ(cre_open_file_first(first, path.c_str()), 0) << first.error();
    const auto before = page(first);
    EXPECT_EQ(g_svg.draws, 2) << "the file's picture and the one written into the chapter";
    int whole = -1, at = 0, pages = 0, book_page = 0, counted = 0;
    ASSERT_EQ(cre_laid_out(first, &at, &pages, &whole, &book_page, &counted), 0);
    ASSERT_EQ(whole, 0) << "the first chapter is laid out alone";
    for (int done = 0, steps = 0; !done && steps < 1000; ++steps) ASSERT_EQ(cre_count_step(first, 0, &done), 0);
    ASSERT_EQ(cre_laid_out(first, &at, &pages, &whole, &book_page, &counted), 0);
    ASSERT_EQ(whole, 1);
    EXPECT_EQ(g_svg.draws, 2) << "the count drew the first chapter's pictures again";
    ASSERT_EQ(cre_go_to_page(first, 1), 0) << first.error();
    const auto after = page(first);
    int shown[16 * 4], count = 0;
    ASSERT_EQ(cre_page_image_rects(first, shown, 16, &count), 0);
    EXPECT_EQ(count, 2);

    View laid_whole;
    ASSERT_EQ(cre_set_page_size(laid_whole, 600, 800), 0);
    ASSERT_EQ(cre_open_file(laid_whole, path.c_str()), 0) << laid_whole.error();
    EXPECT_EQ(g_svg.draws, 4) << "a book opened whole draws its own";
    EXPECT_EQ(after, page(laid_whole));
    EXPECT_EQ(before, after);
    orvell_set_svg_renderer(nullptr);
}

// An EPUB of one chapter (EPUB/text/a.xhtml) with that body, and more files.
std::string epub_of(const TempDir& d, const std::string& name, const std::string& body,
                    const std::vector<std::pair<std::string, std::string>>& files = {}) {
    using namespace crengine_shim;
    View make;
    mu_zip* z = nullptr;
    char err[MU_ERR_SIZE];
    mu_zip_new(engine().mu, &z, err);
    auto add = [&](const std::string& n, const std::string& s) {
        mu_zip_add(engine().mu, z, n.c_str(), reinterpret_cast<const unsigned char*>(s.data()), s.size(), err);
    };
    add("mimetype", "application/epub+zip");
    add("META-INF/container.xml",
        "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\"EPUB/c.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
        "</container>");
    add("EPUB/c.opf",
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\"><metadata/><manifest>"
        "<item id=\"a\" href=\"text/a.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine><itemref idref=\"a\"/></spine></package>");
    add("EPUB/text/a.xhtml",
        "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title>"
        "</head><body>" +
            body + "</body></html>");
    for (const auto& [n, bytes] : files) add(n, bytes);
    const unsigned char* bytes = nullptr;
    size_t len = 0;
    mu_zip_finish(engine().mu, z, &bytes, &len, err);
    std::string path = d.file(name, std::string(reinterpret_cast<const char*>(bytes), len));
    mu_zip_drop(engine().mu, z);
    return path;
}

std::string svg_of(int w, int h, const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\">" + body + "</svg>";
}

// Eight levels of groups of ten <use> of the level below: 10^8 rectangles.
std::string use_bomb() {
    std::string b = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level <= 8; ++level) {
        b += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i) b += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
        b += "</g>";
    }
    return svg_of(60, 40, b + "</defs><use xlink:href=\"#l8\"/>");
}

// Within the bound on elements, slow to draw: 19,000 fills of the whole
// picture, four million pixels each.
std::string busy_picture() {
    std::string b = "<defs><g id=\"a\">";
    for (int i = 0; i < 99; ++i)
        b += "<rect width=\"2000\" height=\"2000\" fill=\"#" + std::string(i % 2 ? "203040" : "403020") + "\"/>";
    b += "</g></defs>";
    for (int i = 0; i < 190; ++i) b += "<use href=\"#a\"/>";
    return svg_of(2000, 2000, b);
}

// Six hundred small rectangles and a picture of the book's: more than the
// engine leaves to MuPDF on the page, cheap to draw.
std::string many_rects() {
    std::string b;
    for (int i = 0; i < 600; ++i) b += "<rect x=\"" + std::to_string(i % 60) + "\" width=\"1\" height=\"30\"/>";
    return svg_of(60, 40, b + "<image width=\"10\" height=\"10\" xlink:href=\"../media/dot.png\"/>");
}

// Without a renderer the engine draws SVG pictures itself: small ones are
// left to MuPDF on the page, larger ones are drawn beforehand under a time
// limit, and those whose <use> elements expand past the bound (or into
// themselves) not at all. Run in a child with an alarm: MuPDF alone never
// comes back from the first.
TEST(SvgHook, WithoutARendererTheEnginesOwnDrawingIsBounded) {
    orvell_set_svg_renderer(nullptr);
    TempDir d;
    const std::string dot = slurp(books() + "picture.png");
    const std::string book = epub_of(
        d, "engine.epub",
        "<p>Pictures</p><img src=\"../media/small.svg\" alt=\"\"/><img src=\"../media/bomb.svg\" alt=\"\"/>" +
            use_bomb() +
            "<img src=\"../media/busy.svg\" alt=\"\"/><img src=\"../media/many.svg\" alt=\"\"/>"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><g id=\"g\"><use href=\"#g\"/></g></svg>",
        {{"EPUB/media/small.svg", svg_of(60, 40, "<rect width=\"60\" height=\"40\"/>")},
         {"EPUB/media/bomb.svg", use_bomb()},
         {"EPUB/media/busy.svg", busy_picture()},
         {"EPUB/media/many.svg", many_rects()},
         {"EPUB/media/dot.png", dot}});
    const auto started = std::chrono::steady_clock::now();
    const auto run = orvell_testing::in_child([&] {
        ::alarm(60);
        Opened o(book);
        if (o.rc != 0) return 2;
        std::vector<unsigned char> page(600 * 800);
        if (cre_render_page(o.v, page.data(), page.size(), 600, 800, 600) != 0) return 3;
        // The small picture and the many rectangles; nothing of the rest.
        return o.pictures() == 2 ? 0 : 10 + o.pictures();
    });
    EXPECT_EQ(run.status, 0) << run.err;
    // The busy picture takes its five seconds; nothing else takes long.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

    // A picture drawn beforehand still shows the book's pictures it refers
    // to: the page differs from one with the reference taken out.
    auto page_of = [&](const std::string& svg) {
        const std::string b = epub_of(d, "one.epub", "<img src=\"../media/many.svg\" alt=\"\"/>",
                                      {{"EPUB/media/many.svg", svg}, {"EPUB/media/dot.png", dot}});
        Opened o(b);
        std::vector<unsigned char> page(600 * 800, 0);
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(cre_render_page(o.v, page.data(), page.size(), 600, 800, 600), 0);
        return page;
    };
    std::string without = many_rects();
    without.erase(without.find("<image"), without.find("/>", without.find("<image")) + 2 - without.find("<image"));
    EXPECT_NE(page_of(many_rects()), page_of(without));
}

// FictionBook and HTML pages get the same: SVG written into them, and the
// SVG files an HTML page points at, drawn by the renderer when there is
// one and bounded when there is none; an HTML page read from memory keeps
// its other pictures.
TEST(SvgHook, FictionBookAndHtmlPicturesAreBoundedToo) {
    orvell_set_svg_renderer(nullptr);
    TempDir d;
    const std::string fb2 = d.file(
        "pictures.fb2",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
        "<description><title-info><book-title>T</book-title></title-info></description><body><section><p>Text</p>" +
            use_bomb() + svg_of(60, 40, "<rect width=\"60\" height=\"40\"/>") + "</section></body></FictionBook>");
    std::filesystem::copy_file(books() + "picture.png", d.path / "dot.png");
    d.file("bomb.svg", use_bomb());
    const std::string html = d.file("page.html",
                                    "<html><head><title>P</title></head><body><p>Text</p>"
                                    "<img src=\"bomb.svg\"/><img src=\"dot.png\"/></body></html>");
    for (const auto& [book, shown] : {std::pair{fb2, 1}, std::pair{html, 1}}) {
        SCOPED_TRACE(book);
        const auto run = orvell_testing::in_child([&] {
            ::alarm(60);
            Opened o(book);
            if (o.rc != 0) return 2;
            std::vector<unsigned char> page(600 * 800);
            if (cre_render_page(o.v, page.data(), page.size(), 600, 800, 600) != 0) return 3;
            return o.pictures() == shown ? 0 : 10 + o.pictures();
        });
        EXPECT_EQ(run.status, 0) << run.err;
    }
    // With a renderer, the FictionBook's pictures go to it: the bomb and the
    // rectangle both, drawn black by the test's renderer.
    g_svg = SvgCalls{};
    orvell_set_svg_renderer(test_renderer);
    {
        Opened o(fb2);
        ASSERT_EQ(o.rc, 0) << o.v.error();
        EXPECT_EQ(g_svg.draws, 2);
        EXPECT_EQ(o.pictures(), 2);
    }
    orvell_set_svg_renderer(nullptr);
}

// A picture written into a chapter refers to files from where the chapter
// is (a pandoc cover: <image xlink:href="../media/cover.png"/>): the
// renderer gets the chapter's name as the picture's own.
TEST(SvgHook, APictureInAChapterIsNamedAfterTheChapter) {
    TempDir d;
    const std::string book = epub_of(d, "cover.epub",
                                     svg_of(60, 40,
                                            "<image width=\"60\" height=\"40\" "
                                            "xlink:href=\"../media/cover.png\"/>"),
                                     {{"EPUB/media/cover.png", slurp(books() + "picture.png")}});
    g_svg = SvgCalls{};
    orvell_set_svg_renderer(test_renderer);
    {
        Opened o(book);
        ASSERT_EQ(o.rc, 0) << o.v.error();
        EXPECT_EQ(g_svg.name, "EPUB/text/a.xhtml");
        EXPECT_EQ(o.pictures(), 1);
    }
    orvell_set_svg_renderer(nullptr);
}

crengine_shim::ChapterDom table_dom(const std::string& table) {
    return crengine_shim::parse_chapter("<html><body>" + table + "</body></html>", crengine_shim::DomKind::Xhtml, "");
}

std::string row(int cells, const std::string& text, const char* attrs = "") {
    std::string r = "<tr>";
    for (int i = 0; i < cells; ++i) r += std::string("<td") + attrs + ">" + text + "</td>";
    return r + "</tr>";
}

TEST(Tables, TypeShrinksUntilTheColumnsFit) {
    using crengine_shim::table_scales;
    // Fits: no scale.
    EXPECT_EQ(table_scales(table_dom("<table>" + row(2, "short words") + "</table>"), 600, 20), std::vector<int>{1024});
    // Minimum widths fit, preferred ones do not: the type shrinks, never
    // below two thirds, and nothing is said about it.
    auto loose = table_scales(
        table_dom("<table>" + row(4, "many small words that fill a long line of text") + "</table>"), 600, 20);
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_LT(loose[0], 1024);
    EXPECT_GE(loose[0], 682);
    // A column of given width: the table is not automatic and shrinks
    // until its longest words fit.
    auto fixed = table_scales(table_dom("<table>" + row(6, "extraordinarily", " width=\"10%\"") + "</table>"), 600, 20);
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_GT(fixed[0], 0);
    EXPECT_LT(fixed[0], 682);
    // Words that cannot fit even at the smallest type: column wrapping.
    auto wrap = table_scales(table_dom("<table>" + row(30, "incomprehensibilities") + "</table>"), 300, 20);
    ASSERT_EQ(wrap.size(), 1u);
    EXPECT_LT(wrap[0], 0);
    // A table inside a table takes the outer one's type.
    auto nested =
        table_scales(table_dom("<table><tr><td><table>" + row(1, "x") + "</table></td></tr></table>"), 600, 20);
    EXPECT_EQ(nested, (std::vector<int>{1024, 1024}));
}

TEST(Tables, ScaledTableCarriesItsTypeSize) {
    using crengine_shim::scale_tables;
    const std::string chapter =
        "<html><head/><body><table><tr><td>a</td></tr></table><table style=\"color: red\">"
        "<tr><td>b</td></tr></table></body></html>";
    std::string out = scale_tables(chapter, {1024, 768}, 20);
    EXPECT_NE(out.find("<table><tr>"), std::string::npos);
    EXPECT_NE(out.find("style=\"color: red;font-size: 75.0% !important;\""), std::string::npos) << out;
    // Never below 8 pixels: at 20 pixels a scale of 100 becomes 40%.
    EXPECT_NE(scale_tables(chapter, {-100, 1024}, 20).find("font-size: 40.0%"), std::string::npos);
    EXPECT_EQ(scale_tables(chapter, {1024, 1024}, 20), chapter);
}

}  // namespace

namespace {

// An EPUB of one chapter with a paragraph of prose and a poem.
std::string prose_book(const TempDir& d, const std::string& body) {
    using namespace crengine_shim;
    View make;
    mu_zip* z = nullptr;
    char err[MU_ERR_SIZE];
    mu_zip_new(engine().mu, &z, err);
    auto add = [&](const char* name, const std::string& s) {
        mu_zip_add(engine().mu, z, name, reinterpret_cast<const unsigned char*>(s.data()), s.size(), err);
    };
    add("mimetype", "application/epub+zip");
    add("META-INF/container.xml",
        "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\"c.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
        "</container>");
    add("c.opf",
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\"><metadata/><manifest>"
        "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/></manifest><spine><itemref "
        "idref=\"a\"/></spine></package>");
    // The book sets every paragraph, heading and cell flush left itself.
    add("a.xhtml",
        "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
        "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>t</title><style>p, h2, td "
        "{ text-align: left; }</style></head><body>" +
            body + "</body></html>");
    const unsigned char* bytes = nullptr;
    size_t len = 0;
    mu_zip_finish(engine().mu, z, &bytes, &len, err);
    std::string path = d.file("prose.epub", std::string(reinterpret_cast<const char*>(bytes), len));
    mu_zip_drop(engine().mu, z);
    return path;
}

// The right ends of the lines drawn from one element's text, in layout
// units, the last line left out.
std::vector<float> line_ends(cre_view* v, const std::string& starts_with) {
    using namespace crengine_shim;
    Document& d = *v->document;
    const auto* units = nav_of(d).drawn(engine().mu, d.mu, d.current_page);
    const ChapterDom* dom = nav_of(d).dom(0);
    std::vector<float> ends;
    float y = -1;
    for (const auto& u : *units) {
        if (u.unit < 0) continue;
        std::uint32_t node = dom->unit_node[std::size_t(u.unit)];
        std::uint32_t el = dom->nodes[node].parent;
        if (u32_to_utf8(element_text(*dom, el, U' ')).find(starts_with) != 0) continue;
        if (ends.empty() || u.y0 > y + 1) {
            ends.push_back(u.x1);
            y = u.y0;
        } else {
            ends.back() = std::max(ends.back(), u.x1);
        }
    }
    if (!ends.empty()) ends.pop_back();
    return ends;
}

// Justification overrides the book's own alignment of running prose, and
// leaves headings, verse and tables to it.
TEST(Prose, JustificationReachesRunningProseOnly) {
    TempDir d;
    std::string words;
    for (int i = 0; i < 60; ++i) words += (i % 3 ? "tiny " : "considerably ");
    std::string book =
        prose_book(d, "<h2>" + words + "</h2><p>Prose " + words + "</p><div epub:type=\"z3998:poem\"><p>Verse " +
                          words + "</p></div><table><tr><td><p>Cell " + words + "</p></td></tr></table>");
    View v;
    cre_set_page_size(v, 600, 1400);
    cre_set_margins(v, 0, 0, 0, 0);
    cre_set_font_size(v, 20);
    cre_set_justify(v, 1);
    ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
    // The text's right edge (MuPDF keeps a small body margin).
    auto prose = line_ends(v, "Prose");
    ASSERT_GE(prose.size(), 3u);
    const float right = *std::max_element(prose.begin(), prose.end());
    EXPECT_GT(right, 550);
    auto flush = [&](const std::vector<float>& ends) {
        return std::all_of(ends.begin(), ends.end(), [&](float e) { return e > right - 1.5f; });
    };
    EXPECT_TRUE(flush(prose));
    for (const char* other : {"Verse", "Cell", "considerably"}) {
        auto ends = line_ends(v, other);
        ASSERT_GE(ends.size(), 2u) << other;
        EXPECT_FALSE(flush(ends)) << other;
    }
    // Flush left: the prose is ragged too.
    cre_set_justify(v, 0);
    int pages = 0;
    cre_page_count(v, &pages);
    EXPECT_FALSE(flush(line_ends(v, "Prose")));
}

TEST(Relayout, APageSizeChangeKeepsTheStyles) {
    View v;
    cre_set_page_size(v, 600, 800);
    ASSERT_EQ(cre_open_file(v, (books() + "sample-pandoc.epub").c_str()), 0);
    RenderPhases ph{};
    ASSERT_EQ(cre_render_phases(v, nullptr, 1), 0);
    cre_set_page_size(v, 800, 600);
    int pages = 0;
    cre_page_count(v, &pages);
    ASSERT_EQ(cre_render_phases(v, &ph, 1), 0);
    EXPECT_EQ(ph.formatCount, 1u);
    EXPECT_EQ(ph.stylesMicros, 0u);
    EXPECT_EQ(ph.methodsMicros, 0u);
    // A new stylesheet is a full relayout: the styles phase runs.
    cre_set_justify(v, 1);
    cre_page_count(v, &pages);
    ASSERT_EQ(cre_render_phases(v, &ph, 1), 0);
    EXPECT_EQ(ph.formatCount, 1u);
    EXPECT_GT(ph.stylesMicros + ph.methodsMicros, 0u);
}

}  // namespace

namespace {

TEST(Navigation, Epub3NavigationDocumentGivesContentsAndPageList) {
    using namespace crengine_shim;
    TempDir d;
    std::string path;
    {
        View make;
        mu_zip* z = nullptr;
        char err[MU_ERR_SIZE];
        mu_zip_new(engine().mu, &z, err);
        auto add = [&](const char* name, const std::string& s) {
            mu_zip_add(engine().mu, z, name, reinterpret_cast<const unsigned char*>(s.data()), s.size(), err);
        };
        add("mimetype", "application/epub+zip");
        add("META-INF/container.xml",
            "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
            "<rootfiles><rootfile full-path=\"OPS/p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
            "</container>");
        add("OPS/p.opf",
            "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata/>"
            "<manifest><item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" media-type=\"application/xhtml+xml\"/>"
            "<item id=\"a\" href=\"text/a.xhtml\" media-type=\"application/xhtml+xml\"/>"
            "<item id=\"b\" href=\"text/b.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
            "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>");
        add("OPS/nav.xhtml",
            "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
            "<body><nav epub:type=\"toc\"><ol><li><a href=\"text/a.xhtml\">Part <b>A</b></a><ol><li><a "
            "href=\"text/a.xhtml#s2\">Inner</a></li></ol></li><li><a href=\"text/b.xhtml\">Part B</a></li></ol></nav>"
            "<nav epub:type=\"page-list\"><ol><li><a href=\"text/a.xhtml#pg1\">i</a></li><li><a "
            "href=\"text/b.xhtml#pg2\">ii</a></li><li><a href=\"text/none.xhtml#x\">gone</a></li></ol></nav>"
            "</body></html>");
        std::string words;
        for (int i = 0; i < 400; ++i) words += "word ";
        add("OPS/text/a.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><span id=\"pg1\"/><p>" + words +
                                    "</p><h2 id=\"s2\">Second</h2><p>" + words + "</p></body></html>");
        add("OPS/text/b.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Bee <span id=\"pg2\"/>" + words +
                                    "</p></body></html>");
        const unsigned char* bytes = nullptr;
        size_t len = 0;
        mu_zip_finish(engine().mu, z, &bytes, &len, err);
        path = d.file("nav.epub", std::string(reinterpret_cast<const char*>(bytes), len));
        mu_zip_drop(engine().mu, z);
    }
    Opened o(path);
    ASSERT_EQ(o.rc, 0) << o.v.error();
    auto toc = o.toc();
    ASSERT_EQ(toc.size(), 3u);
    EXPECT_EQ(toc[0], std::make_pair(1, std::string("Part A")));
    EXPECT_EQ(toc[1], std::make_pair(2, std::string("Inner")));
    EXPECT_EQ(toc[2], std::make_pair(1, std::string("Part B")));
    char pos[256];
    size_t n = 0;
    ASSERT_EQ(cre_toc_entry(o.v, 0, nullptr, nullptr, 0, nullptr, nullptr, pos, sizeof pos, &n), 0);
    EXPECT_EQ(std::string(pos), "/body/DocFragment[1].0");
    ASSERT_EQ(cre_toc_entry(o.v, 1, nullptr, nullptr, 0, nullptr, nullptr, pos, sizeof pos, &n), 0);
    EXPECT_EQ(std::string(pos), "/body/DocFragment[1]/body/h2.0");
    int count = 0;
    ASSERT_EQ(cre_page_list_count(o.v, &count), 0);
    ASSERT_EQ(count, 2);  // the entry of a file the book lacks is left out
    char label[16];
    int page = 0;
    ASSERT_EQ(cre_page_list_entry(o.v, 1, label, sizeof label, &n, &page, pos, sizeof pos, &n), 0);
    EXPECT_EQ(std::string(label), "ii");
    EXPECT_EQ(std::string(pos), "/body/DocFragment[2]/body/p/span.0");
    int b_page = 0;
    ASSERT_EQ(cre_position_page(o.v, "/body/DocFragment[2].0", &b_page), 0);
    EXPECT_EQ(page, b_page);
    EXPECT_EQ(cre_page_list_entry(o.v, 2, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr), CRE_ERR_NOTFOUND);
    EXPECT_EQ(o.v.error(), "page list entry 2 of 2");
    // An empty anchor lands where the text around it is drawn.
    int a_page = 0;
    ASSERT_EQ(cre_position_page(o.v, "/body/DocFragment[1]/body/span.0", &a_page), 0);
    EXPECT_EQ(a_page, 1);
}

}  // namespace

namespace {

std::string epub_of(const TempDir& d, const std::string& name, const std::string& version, const std::string& manifest,
                    const std::vector<std::pair<std::string, std::string>>& files) {
    using namespace crengine_shim;
    View make;
    mu_zip* z = nullptr;
    char err[MU_ERR_SIZE];
    mu_zip_new(engine().mu, &z, err);
    auto add = [&](const std::string& n, const std::string& s) {
        mu_zip_add(engine().mu, z, n.c_str(), reinterpret_cast<const unsigned char*>(s.data()), s.size(), err);
    };
    add("mimetype", "application/epub+zip");
    add("META-INF/container.xml",
        "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\"p.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
        "</container>");
    add("p.opf", "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"" + version +
                     "\"><metadata/>" + manifest + "</package>");
    for (const auto& [n, s] : files) add(n, s);
    const unsigned char* bytes = nullptr;
    size_t len = 0;
    mu_zip_finish(engine().mu, z, &bytes, &len, err);
    std::string path = d.file(name, std::string(reinterpret_cast<const char*>(bytes), len));
    mu_zip_drop(engine().mu, z);
    return path;
}

TEST(Navigation, WhichContentsWinAndTheSpineWhenThereAreNone) {
    TempDir d;
    const std::string chapter =
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><h1>Heading</h1><p>Text.</p></body></html>";
    const std::string ncx =
        "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap><navPoint><navLabel><text>Old "
        "title</text></navLabel><content src=\"a.xhtml\"/></navPoint></navMap></ncx>";
    const std::string nav =
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
        "<body><nav epub:type=\"toc\"><ol><li><a href=\"a.xhtml\">New title</a></li></ol></nav>"
        "</body></html>";
    const std::string both =
        "<manifest><item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
        "<item id=\"nav\" href=\"nav.xhtml\" properties=\"nav\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"first\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine toc=\"ncx\"><itemref idref=\"first\"/></spine>";
    const std::vector<std::pair<std::string, std::string>> files{
        {"a.xhtml", chapter}, {"toc.ncx", ncx}, {"nav.xhtml", nav}};
    for (auto [version, title] : {std::pair{"3.0", "New title"}, std::pair{"2.0", "Old title"}}) {
        Opened o(epub_of(d, std::string("v") + version + ".epub", version, both, files));
        ASSERT_EQ(o.rc, 0) << o.v.error();
        auto toc = o.toc();
        ASSERT_EQ(toc.size(), 1u);
        EXPECT_EQ(toc[0].second, title) << version;
    }
    // No contents at all: the spine's items, named by their identifiers,
    // as the engine does (not the headings).
    Opened bare(
        epub_of(d, "bare.epub", "2.0",
                "<manifest><item id=\"first\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                "<spine><itemref idref=\"first\"/></spine>",
                {{"a.xhtml", chapter}}));
    ASSERT_EQ(bare.rc, 0) << bare.v.error();
    auto toc = bare.toc();
    ASSERT_EQ(toc.size(), 1u);
    EXPECT_EQ(toc[0], std::make_pair(1, std::string("first")));
}

}  // namespace

namespace {

TEST(Encodings, FictionBookInWindows1251) {
    TempDir d;
    // "Глава" and a paragraph of Russian words, written in windows-1251.
    std::string para;
    for (int i = 0; i < 300; ++i) para += i % 2 ? "\xF1\xEB\xEE\xE2\xEE " : "\xEA\xED\xE8\xE3\xE0 ";  // слово книга
    std::string fb2 =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
        "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
        "<book-title>\xCA\xED\xE8\xE3\xE0</book-title><lang>ru</lang></title-info></description><body>"
        "<section><title><p>\xC3\xEB\xE0\xE2\xE0</p></title><p>" +
        para + "</p><p>" + para + "</p></section></body></FictionBook>\n";
    Opened o(d.file("ru.fb2", fb2));
    ASSERT_EQ(o.rc, 0) << o.v.error();
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) { return cre_get_title(o.v, b, s, n); }), "Книга");
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) {
                  return cre_position_text(o.v, "/FictionBook/body/section/title/p/text().0", b, s, n);
              }),
              "Глава");
    int pages = 0;
    ASSERT_EQ(cre_page_count(o.v, &pages), 0);
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        cre_go_to_page(o.v, p);
        std::string pos = o.position();
        int back = 0;
        EXPECT_EQ(cre_position_page(o.v, pos.c_str(), &back), 0);
        EXPECT_EQ(back, p) << pos;
    }
    char hit[256];
    size_t n = 0;
    EXPECT_EQ(cre_find(o.v, "КНИГА", nullptr, 1, hit, sizeof hit, &n), 0);
}

}  // namespace

namespace {

// A MOBI book as calibre writes it (from the small sample book): its
// title, author, contents and cover reach the engine, and a contents entry
// leads to its chapter.
TEST(Formats, MobiTitleContentsAndCover) {
    if (!have("ebook-convert")) GTEST_SKIP() << "calibre's ebook-convert is not installed";
    TempDir d;
    const std::string mobi = d.str() + "/small.mobi";
    const std::string cmd = "ebook-convert '" + books() + "small.epub' '" + mobi + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Opened o(mobi);
    ASSERT_EQ(o.rc, 0) << o.v.error();
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) { return cre_get_title(o.v, b, s, n); }), "Small Book");
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) { return cre_get_author(o.v, b, s, n); }), "Test Author");
    // The contents page calibre writes: the chapters, then its title page.
    const auto toc = o.toc();
    ASSERT_GE(toc.size(), 3u);
    EXPECT_EQ(toc[0], std::make_pair(1, std::string("One")));
    EXPECT_EQ(toc[2], std::make_pair(1, std::string("Three")));
    char pos[256];
    size_t n = 0;
    int page = -1;
    ASSERT_EQ(cre_toc_entry(o.v, 2, nullptr, nullptr, 0, nullptr, &page, pos, sizeof pos, &n), 0);
    ASSERT_EQ(cre_go_to_position(o.v, pos), 0) << o.v.error();
    std::string here = text_of([&](char* b, size_t s, size_t* k) { return cre_position_text(o.v, pos, b, s, k); });
    EXPECT_EQ(here.rfind("Three", 0), 0u) << here << " at " << pos;
    std::vector<unsigned char> cover(60 * 80, 7);
    EXPECT_EQ(cre_cover_image(o.v, cover.data(), cover.size(), 60, 80, 60, nullptr, nullptr), 0) << o.v.error();

    // A record table pointing past the end of the file, or backwards, would
    // send MuPDF's extraction out of bounds: the book is refused.
    const std::string good = slurp(mobi);
    for (const std::uint32_t at : {0xFFFFFF00u, 0x100u}) {
        std::string bad = good;
        for (int k = 0; k < 4; ++k) bad[78 + 8 * 4 + k] = char((at >> (24 - 8 * k)) & 0xFF);
        Opened refused(d.file("bad.mobi", bad));
        EXPECT_EQ(refused.rc, CRE_ERR_FORMAT) << std::hex << at;
    }
}

}  // namespace

namespace {

struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool empty() const { return x1 < x0; }
};

// Where the text of the current page's elements starting with the given
// words is drawn (of the element's chapter of the page).
Box text_box(cre_view* v, const std::string& starts_with) {
    using namespace crengine_shim;
    Document& d = *v->document;
    const auto* units = nav_of(d).drawn(engine().mu, d.mu, d.current_page);
    Box b;
    if (!units) return b;
    for (const auto& u : *units) {
        if (u.unit < 0 || u.c == U'\uFFFC') continue;  // text only, not a picture and its alt text
        const ChapterDom* dom = nav_of(d).dom(nav_of(d).page_chapter(engine().mu, d.mu, d.current_page));
        if (!dom) continue;
        std::uint32_t el = dom->nodes[dom->unit_node[std::size_t(u.unit)]].parent;
        if (u32_to_utf8(element_text(*dom, el, U' ')).find(starts_with) != 0) continue;
        b.x0 = std::min(b.x0, u.x0), b.y0 = std::min(b.y0, u.y0), b.x1 = std::max(b.x1, u.x1),
        b.y1 = std::max(b.y1, u.y1);
    }
    return b;
}

}  // namespace

// A figure stands where the book puts it, as a block: below the heading
// before it, its caption under the picture; as pandoc writes it into EPUB 3,
// EPUB 2 and HTML.
TEST(Formats, FiguresAreBlocksInTheirPlace) {
    if (!have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    TempDir d;
    std::filesystem::copy_file(books() + "picture.png", d.path / "picture.png");
    d.file("book.md",
           "---\ntitle: Figures\n---\n\n# The First Chapter\n\n![A small picture of the sea](picture.png)\n\n"
           "Words after the figure.\n");
    for (const char* to : {"epub3", "epub2", "html5"}) {
        SCOPED_TRACE(to);
        std::string ext = std::string(to) == "html5" ? "html" : "epub";
        std::string book = (d.path / (std::string(to) + "." + ext)).string();
        std::string cmd = "cd '" + d.str() + "' && pandoc -s -t " + to + " -o '" + book + "' book.md 2>/dev/null";
        if (ext == "html") cmd = "cd '" + d.str() + "' && pandoc -s -t html5 -o '" + book + "' book.md";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        View v;
        ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
        cre_set_page_size(v, 600, 800);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        // The chapter's page: the one whose heading is drawn.
        int pages = 0;
        cre_page_count(v, &pages);
        Box heading;
        for (int p = 1; p <= pages && heading.empty(); ++p) {
            cre_go_to_page(v, p);
            heading = text_box(v, "The First Chapter");
        }
        ASSERT_FALSE(heading.empty());
        int rects[4 * 4], count = 0;
        ASSERT_EQ(cre_page_image_rects(v, rects, 4, &count), 0);
        ASSERT_EQ(count, 1);
        float top = float(rects[1]), bottom = float(rects[1] + rects[3]);
        Box caption = text_box(v, "A small picture of the sea"), after = text_box(v, "Words after");
        ASSERT_FALSE(caption.empty());
        ASSERT_FALSE(after.empty());
        EXPECT_LE(heading.y1, top + 1) << "the heading ends at " << heading.y1 << ", the picture starts at " << top;
        // Character boxes reach a little above their line, so the caption's
        // middle tells whether it sits on the picture's line or under it.
        EXPECT_GT((caption.y0 + caption.y1) / 2, bottom)
            << "the caption is drawn from " << caption.y0 << " to " << caption.y1 << ", the picture ends at " << bottom;
        EXPECT_GT(after.y0, (caption.y0 + caption.y1) / 2);
    }
}

namespace {

// The left and right ends of each line drawn from the current page's
// elements starting with the given words.
std::vector<std::pair<float, float>> line_spans(cre_view* v, const std::string& starts_with) {
    using namespace crengine_shim;
    Document& d = *v->document;
    const auto* units = nav_of(d).drawn(engine().mu, d.mu, d.current_page);
    const ChapterDom* dom = nav_of(d).dom(nav_of(d).page_chapter(engine().mu, d.mu, d.current_page));
    std::vector<std::pair<float, float>> spans;
    if (!units || !dom) return spans;
    float y = -1;
    for (const auto& u : *units) {
        if (u.unit < 0) continue;
        std::uint32_t el = dom->nodes[dom->unit_node[std::size_t(u.unit)]].parent;
        if (u32_to_utf8(element_text(*dom, el, U' ')).find(starts_with) != 0) continue;
        // A new line by the characters' middles: faces of two scripts on
        // one line give boxes of different heights.
        const float mid = (u.y0 + u.y1) / 2;
        if (spans.empty() || mid > y + (u.y1 - u.y0) / 2) {
            spans.emplace_back(u.x0, u.x1);
            y = mid;
        } else {
            spans.back().first = std::min(spans.back().first, u.x0);
            spans.back().second = std::max(spans.back().second, u.x1);
        }
    }
    return spans;
}

}  // namespace

// Right-to-left prose starts every line at its start side, the right, its
// last line too, whether the reader asks for justified text or leaves the
// alignment to the book; as pandoc writes a right-to-left book.
TEST(Prose, RightToLeftParagraphsStartAtTheRight) {
    if (!have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    TempDir d;
    std::string words;
    for (int i = 0; i < 40; ++i) words += i % 2 ? "\u05e9\u05dc\u05d5\u05dd " : "\u05e2\u05d5\u05dc\u05dd ";
    // Right to left by its first letter, and by the dir of the element
    // around it although it starts with a Latin word.
    d.file("book.md", "# \u05e4\u05e8\u05e7\n\n\u05d0\u05de\u05e8 " + words +
                          "\u05e1\u05d5\u05e3\n\n<div dir=\"rtl\">\n\nLatin " + words +
                          "\u05e1\u05d5\u05e3\n\n</div>\n");
    struct Case {
        const char* to;
        const char* ext;
        int justify;
    };
    // The Markdown source is a book of its own, made into an EPUB by the
    // engine.
    for (const Case& c :
         {Case{"epub3", "epub", 1}, Case{"epub3", "epub", -1}, Case{"epub2", "epub", 1}, Case{"markdown", "md", 1}}) {
        SCOPED_TRACE(std::string(c.to) + " justify " + std::to_string(c.justify));
        std::string book = (d.path / (std::string("book.") + c.ext)).string();
        std::string cmd = "cd '" + d.str() + "' && pandoc -s --metadata title=T -t " + c.to + " -o '" + book +
                          "' book.md 2>/dev/null";
        if (std::string(c.ext) != "md") {
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
        View v;
        ASSERT_EQ(cre_set_data_dir(v, CRENGINE_DATA_DIR), 0) << v.error();
        cre_set_page_size(v, 600, 800);
        cre_set_font_size(v, 24);
        cre_set_justify(v, c.justify);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        int pages = 0;
        cre_page_count(v, &pages);
        for (const char* paragraph : {"\u05d0\u05de\u05e8", "Latin"}) {
            SCOPED_TRACE(paragraph);
            std::vector<std::pair<float, float>> spans;
            for (int p = 1; p <= pages && spans.size() < 3; ++p) {
                cre_go_to_page(v, p);
                spans = line_spans(v, paragraph);
            }
            ASSERT_GE(spans.size(), 3u);
            float right = 0;
            for (const auto& s : spans) right = std::max(right, s.second);
            for (std::size_t i = 0; i < spans.size(); ++i)
                EXPECT_GT(spans[i].second, right - 1.5f)
                    << "line " << i + 1 << " of " << spans.size() << " ends at " << spans[i].second
                    << ", the paragraph's right side is " << right;
            // The last line is short: it stops well before the left side.
            EXPECT_GT(spans.back().first, spans.front().first + 50);
        }
    }
}

// Each format's own title and authors, as the tools people make these books
// with write them: pandoc's HTML (<meta name="author">) and FictionBook (an
// author of one name is a <nickname>), calibre's PalmDOC (the database
// name) and chmcmd's help book (its project's Title).
TEST(Formats, TitlesAndAuthorsFromEachFormatsOwnPlace) {
    TempDir d;
    d.file("book.md", "---\ntitle: Harbour Lights\nauthor: Quill\n---\n\n# One\n\nSome words of the book.\n");
    d.file("chm/index.html", "<html><head><title>Page one</title></head><body><h1>One</h1><p>Words.</p></body></html>");
    d.file("chm/book.hhp",
           "[OPTIONS]\nCompiled file=book.chm\nDefault topic=index.html\nLanguage=0x409 English\n"
           "Title=Harbour Lights\n\n[FILES]\nindex.html\n");
    // A Russian help book's title in its locale's code page (Windows-1251).
    d.file("ru/index.html", "<html><head><title>One</title></head><body><p>Words.</p></body></html>");
    d.file("ru/book.hhp",
           "[OPTIONS]\nCompiled file=book.chm\nDefault topic=index.html\nLanguage=0x419 Russian\n"
           "Title=\xce\xe3\xed\xe8 \xe3\xe0\xe2\xe0\xed\xe8\n\n[FILES]\nindex.html\n");
    struct Case {
        const char* tool;
        const char* command;
        const char* book;
        const char* author;  // what the format can hold: PalmDOC and CHM name no author
        const char* title = "Harbour Lights";
    };
    const Case cases[] = {
        {"pandoc", "pandoc -s -o book.html book.md", "book.html", "Quill"},
        {"pandoc", "pandoc -s -t fb2 -o book.fb2 book.md", "book.fb2", "Quill"},
        {"ebook-convert", "ebook-convert book.html book.pdb >/dev/null 2>&1", "book.pdb", ""},
        {"chmcmd", "cd chm && chmcmd book.hhp >/dev/null 2>&1", "chm/book.chm", ""},
        {"chmcmd", "cd ru && chmcmd book.hhp >/dev/null 2>&1", "ru/book.chm", "",
         "\u041e\u0433\u043d\u0438 \u0433\u0430\u0432\u0430\u043d\u0438"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.book);
        if (!have(c.tool)) {
            std::printf("%s is not installed: %s not made\n", c.tool, c.book);
            continue;
        }
        std::string cmd = "cd '" + d.str() + "' && " + c.command;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        Opened o((d.path / c.book).string());
        ASSERT_EQ(o.rc, 0) << o.v.error();
        EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) { return cre_get_title(o.v, b, s, n); }), c.title);
        EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) { return cre_get_author(o.v, b, s, n); }), c.author);
        // And the text is still there.
        char at[512];
        size_t n = 0;
        EXPECT_EQ(cre_find(o.v, "Words", nullptr, 1, at, sizeof at, &n), 0) << o.v.error();
    }
}

// The contents of books whose own contents the engine used to miss, and no
// field codes among a Word document's words: a Word 97 document with a
// contents field and a link (pandoc's DOCX saved by LibreOffice), a MOBI
// whose contents page has no guide entry, a KF8 book named .mobi, and a
// MOBI whose contents are only its NCX index.
TEST(Formats, ContentsOfWordMobiAndKf8Books) {
    TempDir d;
    std::string md = "---\ntitle: Many\n---\n\n";
    for (int i = 1; i <= 4; ++i)
        md += "# Chapter " + std::to_string(i) + "\n\nText of chapter " + std::to_string(i) +
              ", see [the next one](#chapter-" + std::to_string(i + 1) + ").\n\n";
    d.file("book.md", md);
    const std::vector<std::string> chapters = {"Chapter 1", "Chapter 2", "Chapter 3", "Chapter 4"};
    struct Case {
        const char* tool;
        const char* command;
        const char* book;
    };
    // soffice gets a profile of its own in the test's folder: with the
    // user's one it hands the work to another soffice running then.
    const Case cases[] = {
        {"soffice",
         "pandoc --toc -o book.docx book.md && soffice -env:UserInstallation=file://$PWD/.lo-profile --headless --convert-to 'doc:MS Word 97' book.docx "
         ">/dev/null 2>&1",
         "book.doc"},
        {"ebook-convert",
         "pandoc -s --toc -o toc.html book.md && ebook-convert toc.html book.mobi --no-inline-toc >/dev/null 2>&1",
         "book.mobi"},
        {"ebook-convert", "ebook-convert book.md kf8.azw3 >/dev/null 2>&1 && cp kf8.azw3 kf8.mobi", "kf8.mobi"},
        // Its contents only in its NCX index: no contents page, no links.
        {"ebook-convert",
         "pandoc -o plain.epub book.md && ebook-convert plain.epub ncx.mobi --no-inline-toc >/dev/null 2>&1",
         "ncx.mobi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.book);
        if (!have(c.tool) || !have("pandoc")) {
            std::printf("%s is not installed: %s not made\n", c.tool, c.book);
            continue;
        }
        std::string cmd = "cd '" + d.str() + "' && " + c.command;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        Opened o((d.path / c.book).string());
        ASSERT_EQ(o.rc, 0) << o.v.error();
        std::vector<std::string> listed;
        for (const auto& [level, title] : o.toc())
            if (title.starts_with("Chapter")) listed.push_back(title);
        EXPECT_EQ(listed, chapters);
        char at[512];
        size_t n = 0;
        EXPECT_EQ(cre_find(o.v, "Text of chapter 3", nullptr, 1, at, sizeof at, &n), 0) << o.v.error();
        for (const char* code : {"HYPERLINK", "TOC \\"})
            EXPECT_EQ(cre_find(o.v, code, nullptr, 1, at, sizeof at, &n), CRE_ERR_NOTFOUND) << code;
    }
}
// RTF, DOCX and AZW3 books open, as pandoc, LibreOffice and calibre make
// them, at their first page and whole, with their contents, their text and
// no field codes; a book that will not open says so, not that the engine
// threw.
TEST(Formats, RtfDocxAndAzw3Books) {
    if (!have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    TempDir d;
    std::string md = "---\ntitle: Many\n---\n\n";
    for (int i = 1; i <= 4; ++i)
        md += "# Chapter " + std::to_string(i) + "\n\nText of chapter " + std::to_string(i) +
              ", see [the next one](#chapter-" + std::to_string(i + 1) + ").\n\n";
    md += "\u0421\u043b\u043e\u0432\u043e \u0438 \u03bb\u03cc\u03b3\u03bf\u03c2, caf\u00e9.\n";
    d.file("book.md", md);
    const std::vector<std::string> chapters = {"Chapter 1", "Chapter 2", "Chapter 3", "Chapter 4"};
    struct Case {
        const char* tool;
        const char* command;
        const char* book;
    };
    const Case cases[] = {
        // soffice gets a profile of its own in the test's folder: with the
        // user's one it hands the work to another soffice running then.
        {"pandoc", "pandoc -s -o pandoc.rtf book.md", "pandoc.rtf"},
        {"pandoc", "pandoc --toc -o pandoc.docx book.md", "pandoc.docx"},
        {"soffice",
         "pandoc -o in.docx book.md && soffice -env:UserInstallation=file://$PWD/.lo-profile --headless --convert-to rtf --outdir lo in.docx >/dev/null 2>&1 && "
         "soffice -env:UserInstallation=file://$PWD/.lo-profile --headless --convert-to odt in.docx >/dev/null 2>&1 && "
         "soffice -env:UserInstallation=file://$PWD/.lo-profile --headless --convert-to docx --outdir lo in.odt >/dev/null 2>&1",
         "lo/in.rtf"},
        {"soffice", "true", "lo/in.docx"},
        {"ebook-convert", "ebook-convert book.md calibre.azw3 >/dev/null 2>&1", "calibre.azw3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.book);
        if (!have(c.tool)) {
            std::printf("%s is not installed: %s not made\n", c.tool, c.book);
            continue;
        }
        std::string cmd = "cd '" + d.str() + "' && " + c.command;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string book = (d.path / c.book).string();
        {
            View first;
            cre_set_page_size(first, 600, 800);
            EXPECT_EQ(cre_open_file_first(first, book.c_str()), 0) << first.error();
        }
        Opened o(book);
        ASSERT_EQ(o.rc, 0) << o.v.error();
        std::vector<std::string> listed;
        for (const auto& [level, title] : o.toc())
            if (title.starts_with("Chapter")) listed.push_back(title);
        EXPECT_EQ(listed, chapters);
        char at[512];
        size_t n = 0;
        EXPECT_EQ(cre_find(o.v, "Text of chapter 3, see the next one", nullptr, 1, at, sizeof at, &n), 0)
            << o.v.error();
        // Letters outside the document's code page.
        EXPECT_EQ(cre_find(o.v, "\u0421\u043b\u043e\u0432\u043e \u0438 \u03bb\u03cc\u03b3\u03bf\u03c2, caf\u00e9",
                           nullptr, 1, at, sizeof at, &n),
                  0)
            << o.v.error();
        for (const char* code : {"HYPERLINK", "fldinst", "Helvetica"})
            EXPECT_EQ(cre_find(o.v, code, nullptr, 1, at, sizeof at, &n), CRE_ERR_NOTFOUND) << code;
    }
    // Damaged books of each of these formats.
    for (const char* name : {"broken.docx", "broken.rtf", "broken.azw3"}) {
        SCOPED_TRACE(name);
        const std::string book = d.file(name, "this is no book at all");
        for (bool first : {true, false}) {
            View v;
            cre_set_page_size(v, 600, 800);
            EXPECT_EQ(first ? cre_open_file_first(v, book.c_str()) : cre_open_file(v, book.c_str()), CRE_ERR_FORMAT);
            // A DOCX is a ZIP, and the system's ZIP reader says why it is none.
            EXPECT_EQ(v.error(), std::string_view(name) == "broken.docx"
                                     ? "broken.docx is damaged: there is no end of central directory record in its "
                                       "last 22 bytes, so it is either not a zip file or it has been truncated."
                                     : "the engine would not open " + book);
        }
    }
}
