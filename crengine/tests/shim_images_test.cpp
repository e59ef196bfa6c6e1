// Pictures through the C interface: cover, the sole picture of a page,
// picture files fitted to a field, and picture boxes of a page.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>
#include <iterator>
#include <vector>

#include "helpers.h"
#include "loaders.h"
#include "orvell_testing/log.h"
#include "orvell_testing/wait.h"
#include "shim.h"

using namespace crengine_test;

namespace {

struct Book {
    View v;
    explicit Book(const std::string& name, int w = 600, int h = 800) {
        cre_set_page_size(v, w, h);
        ok = cre_open_file(v, (books() + name).c_str()) == 0;
    }
    bool ok = false;
};

TEST(ShimImages, CoverIsFittedAndCentred) {
    Book b("small.epub");
    ASSERT_TRUE(b.ok) << b.v.error();
    std::vector<unsigned char> buf(300 * 300, 7);
    int dw = 0, dh = 0;
    ASSERT_EQ(cre_cover_image(b.v, buf.data(), buf.size(), 300, 300, 300, &dw, &dh), 0) << b.v.error();
    EXPECT_EQ(dw, 225);  // (600 x 300 + 400) / 800
    EXPECT_EQ(dh, 300);
    // White outside the drawn picture, the cover's dark frame inside it.
    EXPECT_EQ(buf[150 * 300 + 10], 255);
    EXPECT_EQ(buf[150 * 300 + 290], 255);
    EXPECT_LT(buf[150 * 300 + 39], 100);
    EXPECT_GT(buf[150 * 300 + 60], 200);

    Book plain("small.txt");
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(cre_cover_image(plain.v, buf.data(), buf.size(), 300, 300, 300, nullptr, nullptr), CRE_ERR_NO_COVER);
    EXPECT_EQ(plain.v.error(), "this book names no cover image");
}

TEST(ShimImages, FieldChecksComeFirst) {
    Book b("small.epub");
    ASSERT_TRUE(b.ok);
    std::vector<unsigned char> buf(100);
    const struct {
        unsigned char* buf;
        int w, h, pitch;
        const char* message;
    } cases[] = {
        {nullptr, 10, 10, 10, "no buffer given"},
        {buf.data(), 0, 10, 10, "the field is 0x10 and both sides must be positive"},
        {buf.data(), 10, 10, 9, "pitch 9 is narrower than the field (10)"},
        {buf.data(), 10, 11, 10, "buffer is 100 bytes, 110 are needed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cre_cover_image(b.v, c.buf, buf.size(), c.w, c.h, c.pitch, nullptr, nullptr), CRE_ERR_ARG);
        EXPECT_EQ(b.v.error(), c.message);
        EXPECT_EQ(cre_page_sole_image(b.v, c.buf, buf.size(), c.w, c.h, c.pitch, nullptr, nullptr), CRE_ERR_ARG);
        EXPECT_EQ(b.v.error(), c.message);
    }
}

// A page made of the given body, beside a copy of the test picture.
struct Page {
    TempDir d;
    View v;
    bool ok = false;
    explicit Page(const std::string& body) {
        std::filesystem::copy_file(books() + "picture.png", d.path / "picture.png");
        d.file("page.html", "<html><body>" + body + "</body></html>");
        cre_set_page_size(v, 600, 800);
        cre_set_margins(v, 10, 20, 10, 20);
        ok = cre_open_file(v, (d.str() + "/page.html").c_str()) == 0;
    }
};

TEST(ShimImages, SoleImageOnlyOnAPageOfOnePicture) {
    std::vector<unsigned char> buf(200 * 200, 7);
    {
        Page p("<p>\u00a0<img src=\"picture.png\"/>\u00a0</p>");
        ASSERT_TRUE(p.ok) << p.v.error();
        int dw = 0, dh = 0;
        ASSERT_EQ(cre_page_sole_image(p.v, buf.data(), buf.size(), 200, 200, 200, &dw, &dh), 0) << p.v.error();
        EXPECT_EQ(dw, 200);  // the 400 x 300 picture
        EXPECT_EQ(dh, 150);
        EXPECT_EQ(buf[100 * 200 + 50], 0);     // its black left half
        EXPECT_EQ(buf[100 * 200 + 150], 255);  // its white right half
        EXPECT_EQ(buf[10 * 200 + 50], 255);    // above it
    }
    {
        Page p("<p>A<img src=\"picture.png\"/></p>");
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(cre_page_sole_image(p.v, buf.data(), buf.size(), 200, 200, 200, nullptr, nullptr),
                  CRE_ERR_NOT_ONE_IMAGE);
        EXPECT_EQ(p.v.error(), "this page carries text");
    }
    {
        Page p("<img src=\"picture.png\"/><img src=\"picture.png\"/>");
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(cre_page_sole_image(p.v, buf.data(), buf.size(), 200, 200, 200, nullptr, nullptr),
                  CRE_ERR_NOT_ONE_IMAGE);
        EXPECT_EQ(p.v.error(), "this page carries 2 images");
    }
}

TEST(ShimImages, PictureBoxesRespectTheRoom) {
    Page p("<img src=\"picture.png\"/><img src=\"picture.png\"/>");
    ASSERT_TRUE(p.ok) << p.v.error();
    cre_view* v = p.v;
    int rects[8] = {0};
    int n = -1;
    EXPECT_EQ(cre_page_image_rects(v, nullptr, 1, &n), CRE_ERR_ARG);
    EXPECT_EQ(p.v.error(), "no output given");
    EXPECT_EQ(cre_page_image_rects(v, rects, -1, &n), CRE_ERR_ARG);
    EXPECT_EQ(p.v.error(), "a room of -1 rectangles is not a room");
    ASSERT_EQ(cre_page_image_rects(v, rects, 0, &n), 0);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(cre_page_image_rects(v, rects, 1, &n), 0);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(cre_page_image_rects(v, rects, 2, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_GE(rects[0], 10);  // inside the margins
    EXPECT_GE(rects[1], 20);
    EXPECT_GT(rects[2], 0);
    EXPECT_EQ(rects[2] * 3, rects[3] * 4);     // the 400 x 300 picture's shape
    EXPECT_GE(rects[5], rects[1] + rects[3]);  // the second below the first
}

// A turn asks for the boxes right after the render: they come from the
// render's own run of the page, and must be the ones a run of the page
// alone finds, where the render drew the pictures, and never a page's
// from before a new layout at the same page number.
TEST(ShimImages, PictureBoxesOfTheRenderAreThePages) {
    std::string body;
    for (int i = 0; i < 6; ++i)
        body += "<p>Words before picture " + std::to_string(i) + ".</p><img src=\"picture.png\"/>";
    Page drawn(body), alone(body);
    ASSERT_TRUE(drawn.ok && alone.ok) << drawn.v.error();
    auto boxes_of = [](cre_view* v) {
        std::vector<int> r(16 * 4);
        int n = 0;
        EXPECT_EQ(cre_page_image_rects(v, r.data(), 16, &n), 0);
        r.resize(std::size_t(n) * 4);
        return r;
    };
    std::vector<unsigned char> page(600 * 800);
    const auto render = [&](cre_view* v) {
        std::fill(page.begin(), page.end(), 7);
        ASSERT_EQ(cre_render_page(v, page.data(), page.size(), 600, 800, 600), 0);
    };
    int last = 0;
    for (int size : {22, 40}) {
        ASSERT_EQ(cre_set_font_size(drawn.v, size), 0);
        ASSERT_EQ(cre_set_font_size(alone.v, size), 0);
        int pages = 0;
        ASSERT_EQ(cre_page_count(drawn.v, &pages), 0);
        ASSERT_GT(pages, 1);
        if (last > 0) {
            // The page number drawn last, asked before any render.
            ASSERT_EQ(cre_go_to_page(drawn.v, std::min(last, pages)), 0);
            ASSERT_EQ(cre_go_to_page(alone.v, std::min(last, pages)), 0);
            EXPECT_EQ(boxes_of(drawn.v), boxes_of(alone.v)) << "size " << size << " before a render";
        }
        last = pages;
        for (int p = 1; p <= pages; ++p) {
            ASSERT_EQ(cre_go_to_page(drawn.v, p), 0);
            ASSERT_EQ(cre_go_to_page(alone.v, p), 0);
            render(drawn.v);
            const std::vector<int> kept = boxes_of(drawn.v), run = boxes_of(alone.v);
            EXPECT_EQ(kept, run) << "size " << size << ", page " << p;
            // The picture's black left half, inside each box.
            for (std::size_t i = 0; i + 3 < kept.size(); i += 4) {
                const int x = kept[i] + kept[i + 2] / 4, y = kept[i + 1] + kept[i + 3] / 2;
                EXPECT_LT(page[std::size_t(y) * 600 + std::size_t(x)], 60) << "size " << size << ", page " << p;
            }
        }
    }
}

TEST(ShimImages, FitImageFitsPngAndJpegFiles) {
    View v;
    std::vector<unsigned char> buf(200 * 200, 7);
    ASSERT_EQ(cre_fit_image(v, (books() + "picture.png").c_str(), buf.data(), buf.size(), 200, 200), 0) << v.error();
    // 400 x 300 into 200 x 200: 200 x 150 at row 25.
    EXPECT_EQ(buf[10 * 200 + 50], 255);
    EXPECT_EQ(buf[100 * 200 + 50], 0);
    EXPECT_EQ(buf[100 * 200 + 150], 255);
    ASSERT_EQ(cre_fit_image(v, (books() + "picture.jpg").c_str(), buf.data(), buf.size(), 200, 200), 0) << v.error();
    EXPECT_LT(buf[100 * 200 + 50], 30);
    EXPECT_GT(buf[100 * 200 + 150], 225);
    EXPECT_EQ(buf[10 * 200 + 50], 255);
    // Stored on its side with orientation 6: fitted upright, as the others.
    std::fill(buf.begin(), buf.end(), 7);
    ASSERT_EQ(cre_fit_image(v, (books() + "picture-orient6.jpg").c_str(), buf.data(), buf.size(), 200, 200), 0)
        << v.error();
    EXPECT_LT(buf[100 * 200 + 50], 30);
    EXPECT_GT(buf[100 * 200 + 150], 225);
    EXPECT_EQ(buf[10 * 200 + 50], 255);
}

// A PNG file as people make them, written here from the format: colour
// type, bit depth, palette with transparency, Adam7 interlacing. px gives
// the samples of one pixel, each a full sample of the bit depth.
struct PngKind {
    const char* what;
    int colour_type, depth;
    bool interlaced;
    std::vector<unsigned> (*px)(bool left);
};

std::string png_file(const PngKind& plan, int w, int h) {
    auto be32 = [](std::string& s, std::uint32_t v) {
        for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, std::uint32_t(data.size()));
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    auto row_of = [&](int y0, int x0, int dx, int n) {
        (void)y0;
        std::string row(1, '\0');  // filter: none
        for (int i = 0; i < n; ++i)
            for (unsigned sample : plan.px(x0 + i * dx < w / 2)) {
                if (plan.depth == 16) row += char(sample >> 8);
                row += char(sample & 0xFF);
            }
        return row;
    };
    std::string raw;
    if (!plan.interlaced) {
        for (int y = 0; y < h; ++y) raw += row_of(y, 0, 1, w);
    } else {
        const int xs[] = {0, 4, 0, 2, 0, 1, 0}, ys[] = {0, 0, 4, 0, 2, 0, 1};
        const int dxs[] = {8, 8, 4, 4, 2, 2, 1}, dys[] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            const int n = (w - xs[p] + dxs[p] - 1) / dxs[p];
            if (n <= 0) continue;
            for (int y = ys[p]; y < h; y += dys[p]) raw += row_of(y, xs[p], dxs[p], n);
        }
    }
    uLongf zlen = compressBound(uLong(raw.size()));
    std::string z(zlen, '\0');
    compress(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    z.resize(zlen);
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    be32(ihdr, std::uint32_t(w));
    be32(ihdr, std::uint32_t(h));
    ihdr += char(plan.depth);
    ihdr += char(plan.colour_type);
    ihdr += std::string("\0\0", 2);
    ihdr += char(plan.interlaced ? 1 : 0);
    chunk(out, "IHDR", ihdr);
    if (plan.colour_type == 3) {
        chunk(out, "PLTE", std::string("\0\0\0\xff\xff\xff", 6));
        chunk(out, "tRNS", std::string("\xff\0", 2));  // black opaque, white clear
    }
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

// Left half black, right half nothing (clear, or white where there is no
// alpha): on white, both give black and white. Alpha is composited on
// white, whatever the colour under a clear pixel says.
TEST(ShimImages, PngsAsPeopleMakeThem) {
    const std::vector<PngKind> plans = {
        {"RGBA", 6, 8, false,
         [](bool l) {
             return std::vector<unsigned>{0, 0, 0, l ? 255u : 0u};
         }},
        {"grey+alpha", 4, 8, false,
         [](bool l) {
             return std::vector<unsigned>{0, l ? 255u : 0u};
         }},
        {"RGBA, 16-bit", 6, 16, false,
         [](bool l) {
             return std::vector<unsigned>{0, 0, 0, l ? 65535u : 0u};
         }},
        {"RGB, 16-bit", 2, 16, false, [](bool l) { return std::vector<unsigned>(3, l ? 0u : 65535u); }},
        {"grey, 16-bit", 0, 16, false, [](bool l) { return std::vector<unsigned>{l ? 0u : 65535u}; }},
        {"palette with transparency", 3, 8, false, [](bool l) { return std::vector<unsigned>{l ? 0u : 1u}; }},
        {"RGBA, interlaced", 6, 8, true,
         [](bool l) {
             return std::vector<unsigned>{0, 0, 0, l ? 255u : 0u};
         }},
        {"grey+alpha, interlaced", 4, 8, true,
         [](bool l) {
             return std::vector<unsigned>{0, l ? 255u : 0u};
         }},
    };
    TempDir d;
    View v;
    for (const PngKind& plan : plans) {
        const std::string path =
            d.file(std::string("p") + std::to_string(&plan - plans.data()) + ".png", png_file(plan, 40, 20));
        std::vector<unsigned char> buf(40 * 20, 7);
        ASSERT_EQ(cre_fit_image(v, path.c_str(), buf.data(), buf.size(), 40, 20), 0) << plan.what << ": " << v.error();
        EXPECT_LT(buf[10 * 40 + 5], 30) << plan.what;
        EXPECT_GT(buf[10 * 40 + 35], 225) << plan.what;
    }

    // The same RGBA picture as an EPUB's cover.
    const std::string cover = png_file(plans[0], 40, 20);
    View make;
    mu_zip* z = nullptr;
    char err[MU_ERR_SIZE];
    ASSERT_EQ(mu_zip_new(crengine_shim::engine().mu, &z, err), 0);
    auto add = [&](const char* name, const std::string& bytes) {
        ASSERT_EQ(mu_zip_add(crengine_shim::engine().mu, z, name, reinterpret_cast<const unsigned char*>(bytes.data()),
                             bytes.size(), err),
                  0);
    };
    add("mimetype", "application/epub+zip");
    add("META-INF/container.xml",
        "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
        "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
        "</container>");
    add("content.opf",
        "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Clear</dc:title></metadata>"
        "<manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"cover\" href=\"cover.png\" media-type=\"image/png\" properties=\"cover-image\"/></manifest>"
        "<spine><itemref idref=\"c\"/></spine></package>");
    add("c.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Text.</p></body></html>");
    add("cover.png", cover);
    const unsigned char* bytes = nullptr;
    size_t len = 0;
    ASSERT_EQ(mu_zip_finish(crengine_shim::engine().mu, z, &bytes, &len, err), 0);
    const std::string epub = d.file("clear.epub", std::string(reinterpret_cast<const char*>(bytes), len));
    mu_zip_drop(crengine_shim::engine().mu, z);
    View b;
    cre_set_page_size(b, 600, 800);
    ASSERT_EQ(cre_open_file(b, epub.c_str()), 0) << b.error();
    std::vector<unsigned char> buf(40 * 20, 7);
    int dw = 0, dh = 0;
    ASSERT_EQ(cre_cover_image(b, buf.data(), buf.size(), 40, 20, 40, &dw, &dh), 0) << b.error();
    EXPECT_LT(buf[10 * 40 + 5], 30);
    EXPECT_GT(buf[10 * 40 + 35], 225);
}

TEST(ShimImages, FitImageRefusals) {
    TempDir d;
    View v;
    std::vector<unsigned char> buf(4097 * 10);
    const struct {
        std::string path;
        int w, h;
        int code;
        const char* message;
    } cases[] = {
        {books() + "picture.png", 4097, 10, CRE_ERR_ARG, "invalid image output"},
        {books() + "picture.png", 0, 10, CRE_ERR_ARG, "invalid image output"},
        {books() + "picture.png", 4096, 11, CRE_ERR_ARG, "invalid image output"},
        {d.str() + "/missing.png", 10, 10, CRE_ERR_FORMAT, "cannot open image"},
        {d.file("short.png", "\x89PNG"), 10, 10, CRE_ERR_FORMAT, "incomplete image header"},
        {books() + "picture.gif", 10, 10, CRE_ERR_FORMAT, "unsupported image format"},
        {d.file("bad.jpg", std::string("\xFF\xD8\xFF\xE0garbage-garbage-garbage", 27)), 10, 10, CRE_ERR_FORMAT,
         "cannot decode image"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cre_fit_image(v, c.path.c_str(), buf.data(), buf.size(), c.w, c.h), c.code) << c.path;
        EXPECT_EQ(v.error(), c.message) << c.path;
    }
    EXPECT_EQ(cre_fit_image(v, nullptr, buf.data(), buf.size(), 10, 10), CRE_ERR_ARG);
}

}  // namespace

namespace {

// A picture's bytes in base64, one run.
std::string base64_of(const std::string& bytes) {
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string enc;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= unsigned(static_cast<unsigned char>(bytes[i + 2]));
        enc += b64[(v >> 18) & 63];
        enc += b64[(v >> 12) & 63];
        enc += i + 1 < bytes.size() ? b64[(v >> 6) & 63] : '=';
        enc += i + 2 < bytes.size() ? b64[v & 63] : '=';
    }
    return enc;
}

// A FictionBook whose cover page shows the binary "cover.png" of that base64.
std::string fb2_covered_by(const std::string& base64) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
           "<description><title-info><author><first-name>Ann</first-name><last-name>Writer</last-name></author>"
           "<book-title>Covered</book-title><coverpage><image l:href=\"#cover.png\"/></coverpage><lang>en</lang>"
           "</title-info></description><body><section><p>Text.</p></section></body>"
           "<binary id=\"cover.png\" content-type=\"image/png\">" +
           base64 + "</binary></FictionBook>\n";
}

TEST(ShimImages, Fb2CoverComesFromItsBinary) {
    std::ifstream in(books() + "picture.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string enc = base64_of(png);
    TempDir d;
    std::string book = d.file("cover.fb2", fb2_covered_by(enc));
    View v;
    cre_set_page_size(v, 300, 300);
    ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
    EXPECT_EQ(v.v->document->book.title, "Covered");
    EXPECT_EQ(v.v->document->book.authors, "Ann Writer");
    std::vector<unsigned char> buf(100 * 100);
    int dw = 0, dh = 0;
    ASSERT_EQ(cre_cover_image(v, buf.data(), buf.size(), 100, 100, 100, &dw, &dh), 0) << v.error();
    EXPECT_EQ(dw, 100);
    EXPECT_EQ(dh, 75);
}

}  // namespace

namespace {

// The picture boxes a page turn asks for, where no render kept them, come
// from a run of the page that keeps only its pictures: on every page of
// books with pictures they are the boxes the page's text extraction finds
// (at scale 1 with the corner at 0,0, layout units), in the same order.
TEST(ShimImages, PictureBoxesAreTheTextExtractionsOnEveryPage) {
    std::vector<std::string> paths;
    for (const char* name : {"small.epub", "sample-calibre.epub", "sample-pandoc.epub", "pages.pdf"})
        paths.push_back(books() + name);
    if (std::filesystem::exists("/usr/share/doc/debian-policy/policy.epub"))
        paths.push_back("/usr/share/doc/debian-policy/policy.epub");
    int pictures = 0;
    for (const auto& path : paths) {
        View v;
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, path.c_str()), 0) << path << ": " << v.error();
        int pages = 0;
        ASSERT_EQ(cre_page_count(v, &pages), 0);
        auto& d = *v.v->document;
        auto* mu = crengine_shim::engine().mu;
        for (int page = 0; page < pages; ++page) {
            char err[MU_ERR_SIZE] = {0};
            mu_page_facts facts{};
            ASSERT_EQ(mu_page_facts_of(mu, d.mu, page, 0, &facts, err), 0) << err;
            mu_rect* rects = nullptr;
            int count = -1;
            ASSERT_EQ(mu_page_image_rects_at(mu, d.mu, page, 1, 0, 0, &rects, &count, err), 0) << err;
            ASSERT_EQ(count, facts.images) << path << " page " << page;
            for (int i = 0; i < count; ++i) {
                const mu_rect& a = rects[i];
                const mu_rect& b = facts.image_rects[i];
                EXPECT_TRUE(a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1)
                    << path << " page " << page << " picture " << i;
            }
            pictures += count;
            std::free(rects);
            std::free(facts.image_rects);
        }
    }
    EXPECT_GT(pictures, 5) << "the books showed too few pictures to tell";
}

}  // namespace

namespace {

std::uint32_t be32_at(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) << 24 | std::uint32_t(std::uint8_t(s[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 8 | std::uint8_t(s[at + 3]);
}

struct Png {
    std::string ihdr, idat;
    bool crcs_good = true;
    std::vector<std::string> types;
};

// The chunks of a PNG, each CRC checked; the IDATs joined.
Png chunks_of(const std::string& png) {
    Png out;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t n = be32_at(png, at);
        const std::string body = png.substr(at + 4, 4 + n);
        out.types.push_back(body.substr(0, 4));
        out.crcs_good = out.crcs_good && be32_at(png, at + 8 + n) ==
                                             crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        if (body.starts_with("IHDR")) out.ihdr = body.substr(4);
        if (body.starts_with("IDAT")) out.idat += body.substr(4);
        at += 12 + n;
    }
    return out;
}

// A picture the reader's renderer drew, as the engine puts it into a book:
// an opaque one as an 8-bit RGB PNG whose rows give back exactly its
// pixels (so the page draws no alpha channel), one with any clear pixel
// with its alpha kept; MuPDF reads both.
TEST(ShimImages, ADrawnOpaquePictureIsAnRgbPngOfTheSamePixels) {
    View v;                   // the engine, started
    const int w = 37, h = 5;  // odd, so no row is a whole number of words
    std::vector<unsigned> argb(std::size_t(w) * h);
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = unsigned(i * 2654435761u) & 0xFFFFFFu;  // alpha 255
    for (const bool clear : {false, true}) {
        if (clear) argb[17] |= 0xFF000000u;  // one transparent pixel
        unsigned char* bytes = nullptr;
        std::size_t len = 0;
        char err[MU_ERR_SIZE] = {0};
        ASSERT_EQ(mu_png_from_argb(crengine_shim::engine().mu, argb.data(), w, h, &bytes, &len, err), 0) << err;
        const std::string png(reinterpret_cast<char*>(bytes), len);
        std::free(bytes);
        const Png p = chunks_of(png);
        EXPECT_TRUE(p.crcs_good);
        ASSERT_EQ(p.ihdr.size(), 13u);
        EXPECT_EQ(be32_at(p.ihdr, 0), unsigned(w));
        EXPECT_EQ(be32_at(p.ihdr, 4), unsigned(h));
        EXPECT_EQ(p.ihdr[8], 8);
        EXPECT_EQ(p.ihdr[9], clear ? 6 : 2) << (clear ? "RGBA" : "RGB");
        EXPECT_EQ(p.types.back(), "IEND");

        unsigned char* grey = nullptr;
        int gw = 0, gh = 0;
        ASSERT_EQ(mu_decode_grey(crengine_shim::engine().mu, reinterpret_cast<const unsigned char*>(png.data()),
                                 png.size(), &grey, &gw, &gh, err),
                  0)
            << err;
        std::free(grey);
        EXPECT_EQ(gw, w);
        EXPECT_EQ(gh, h);
        if (clear) continue;

        std::string raw(std::size_t(h) * (1 + 3 * w) + 1, '\0');
        uLongf raw_len = uLongf(raw.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_len,
                             reinterpret_cast<const Bytef*>(p.idat.data()), uLong(p.idat.size())),
                  Z_OK);
        ASSERT_EQ(raw_len, uLongf(h) * (1 + 3 * w));
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = reinterpret_cast<const unsigned char*>(raw.data()) + y * (1 + 3 * w);
            ASSERT_EQ(row[0], 1) << "each row the difference from the left";
            unsigned char left[3] = {0, 0, 0};
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    left[c] = static_cast<unsigned char>(left[c] + row[1 + 3 * x + c]);
                    ASSERT_EQ(left[c], (argb[std::size_t(y) * w + x] >> (16 - 8 * c)) & 0xFF) << x << "," << y;
                }
        }
    }
}

}  // namespace

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pictures the pages of an open book hold, page by page.
int pictures_in(cre_view* v) {
    int pages = 0, total = 0;
    if (cre_page_count(v, &pages) != 0) return -1;
    for (int p = 1; p <= pages; ++p) {
        int rects[8] = {0}, n = 0;
        if (cre_go_to_page(v, p) != 0 || cre_page_image_rects(v, rects, 2, &n) != 0) return -1;
        total += n;
    }
    return total;
}

}  // namespace

// A FictionBook is read a megabyte at a time with its binaries' contents
// left in the file: a binary whose start tag, whose tag's end or whose end
// tag is cut by a piece's end is still found, the picture the book shows is
// put back for MuPDF and the cover decoded from the file, and a binary
// nothing shows (here 2 MB of base64) is left out.
TEST(ShimImages, FictionBookBinariesStayInTheFileUntilShown) {
    const std::string book = slurp(books() + "small.fb2");
    const std::size_t binary = book.find("<binary");
    const std::size_t title_info_end = book.find("</title-info>");
    ASSERT_NE(binary, std::string::npos);
    ASSERT_NE(title_info_end, std::string::npos);
    TempDir d;
    constexpr std::size_t kPiece = 1 << 20;
    // Where the shown binary's start tag begins, against the second piece's
    // end: its "<binary" cut, its ">" cut, its content cut, its end tag cut.
    const std::size_t tag = std::string_view(book).substr(binary).find('>') + 1;
    const std::size_t content = book.find("</binary>") - binary - tag;
    for (const std::size_t before_cut : {std::size_t(3), tag - 1, tag + 10, tag + content + 4}) {
        SCOPED_TRACE(before_cut);
        std::string head = book.substr(0, title_info_end) + "<coverpage><image l:href=\"#image1\"/></coverpage>" +
                           book.substr(title_info_end, binary - title_info_end);
        const std::string spare_open = "<binary id=\"spare\" content-type=\"image/png\">", spare_close = "</binary>";
        const std::size_t at = 2 * kPiece - before_cut;
        ASSERT_GT(at, head.size() + spare_open.size() + spare_close.size());
        const std::string spare = std::string(at - head.size() - spare_open.size() - spare_close.size(), 'A');
        const std::string fb2 = head + spare_open + spare + spare_close + book.substr(binary);
        ASSERT_EQ(fb2.find("<binary id=\"image1\""), at);
        View v;
        cre_set_page_size(v, 600, 800);
        ASSERT_EQ(cre_open_file(v, d.file("cut.fb2", fb2).c_str()), 0) << v.error();
        // The cover page's picture and the section's, both the one binary.
        EXPECT_EQ(pictures_in(v), 2);
        std::vector<unsigned char> buf(300 * 300, 7);
        int dw = 0, dh = 0;
        ASSERT_EQ(cre_cover_image(v, buf.data(), buf.size(), 300, 300, 300, &dw, &dh), 0) << v.error();
        EXPECT_EQ(dw, 300);  // the 400 x 300 picture
        EXPECT_EQ(dh, 225);
    }
}

// A FictionBook's cover as the engine hands it to the library
// (cre_cover_image) and as its cover page shows it (MuPDF, from the text
// handed to it): in one run of base64 or in lines it is the one picture,
// zipped or not, its padding left out too; with a byte outside base64 in
// it or cut short to a lone character, neither shows it (no cover drawn
// shifted from the byte on while the page shows none), and the cover says
// why.
TEST(ShimImages, Fb2CoverInLinesOrDamagedIsReadAlikeByCoverAndPage) {
    using namespace crengine_shim;
    std::ifstream in(books() + "picture.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string enc = base64_of(png);
    // A byte past the picture's end (which its decoder never reads) gives
    // it padding to leave out.
    const std::string padded = base64_of(png + '\0');
    std::string lines = "\n";
    for (std::size_t i = 0; i < enc.size(); i += 76) lines += "  " + enc.substr(i, 76) + "\r\n";
    const struct Case {
        const char* what;
        std::string base64;
        bool shown;
    } cases[] = {
        {"one run", enc, true},
        {"in lines", lines, true},
        {"a byte outside base64", enc.substr(0, enc.size() - 40) + "*" + enc.substr(enc.size() - 40), false},
        {"its padding left out", padded.substr(0, padded.find_last_not_of('=') + 1), true},
        {"cut short to a lone character", enc.substr(0, (enc.size() / 4 - 1) * 4 + 1), false},
    };
    TempDir d;
    View make;  // starts the engine for its ZIP writer
    std::vector<unsigned char> first;
    for (const Case& c : cases) {
        const std::string fb2 = fb2_covered_by(c.base64);
        mu_zip* z = nullptr;
        char err[MU_ERR_SIZE];
        ASSERT_EQ(mu_zip_new(engine().mu, &z, err), 0);
        ASSERT_EQ(mu_zip_add(engine().mu, z, "cover.fb2", reinterpret_cast<const unsigned char*>(fb2.data()),
                             fb2.size(), err),
                  0);
        const unsigned char* bytes = nullptr;
        size_t len = 0;
        ASSERT_EQ(mu_zip_finish(engine().mu, z, &bytes, &len, err), 0);
        const std::string zipped = d.file("cover.fb2.zip", std::string(reinterpret_cast<const char*>(bytes), len));
        mu_zip_drop(engine().mu, z);
        for (const std::string& book : {d.file("cover.fb2", fb2), zipped}) {
            SCOPED_TRACE(std::string(c.what) + ", " + book);
            View v;
            cre_set_page_size(v, 300, 300);
            ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
            std::vector<unsigned char> buf(100 * 100, 7);
            int dw = 0, dh = 0;
            const int drawn = cre_cover_image(v, buf.data(), buf.size(), 100, 100, 100, &dw, &dh);
            const std::string said = v.error();
            EXPECT_EQ(pictures_in(v), c.shown ? 1 : 0);
            if (!c.shown) {
                EXPECT_EQ(drawn, CRE_ERR_FORMAT);
                EXPECT_EQ(said, "the book's cover is not drawn: the cover picture is not base64");
                continue;
            }
            ASSERT_EQ(drawn, 0) << said;
            EXPECT_EQ(std::make_pair(dw, dh), std::make_pair(100, 75));
            if (first.empty()) first = buf;
            EXPECT_EQ(buf, first);
        }
    }
}

namespace {

// How many pictures the first page of an HTML page shows: as this engine
// lays it out (opened whole, or at its first page as the reading mode
// opens a book), and as MuPDF's own open of the page file lays it out.
int pictures_shown(const std::string& page, bool first = false) {
    View v;
    cre_set_page_size(v, 600, 800);
    if ((first ? cre_open_file_first(v, page.c_str()) : cre_open_file(v, page.c_str())) != 0) return -1;
    int rects[4 * 8] = {0}, count = 0;
    if (cre_page_image_rects(v, rects, 8, &count) != 0) return -1;
    return count;
}

}  // namespace

// The Books folder a test's pages are held to, for as long as it lives.
struct BooksFolder {
    explicit BooksFolder(const std::filesystem::path& folder) { cre_set_books_folder(folder.c_str()); }
    ~BooksFolder() { cre_set_books_folder(nullptr); }
};

// A page's names for the files beside it reach only files inside the card's
// Books folder (a page outside it, or any page while none is set: its own
// folder): ".." (written or %-escaped) climbs no higher, so a saved page's
// "../images/x.png" shows and "../../outside/private.png" does not; an
// absolute path is one inside the page's folder, as MuPDF's own open takes
// it; a link is followed only where it leads inside, so a link in the
// page's folder to a picture, a stylesheet, /etc/passwd or a folder outside
// is never read; a FIFO and a device are never opened to wait on.
TEST(ShimImages, APagesNamesReachOnlyFilesInsideTheBooksFolder) {
    TempDir card;
    const std::string picture = books() + "picture.png";
    namespace fs = std::filesystem;
    const fs::path shelf = card.path / "Books", saved = shelf / "saved", outside = card.path / "outside";
    fs::create_directories(saved / "sub");
    fs::create_directories(shelf / "images");
    fs::create_directories(outside / "folder");
    fs::copy_file(picture, saved / "in.png");
    fs::copy_file(picture, shelf / "images" / "x.png");
    fs::copy_file(picture, outside / "private.png");
    fs::copy_file(picture, outside / "folder" / "x.png");
    std::ofstream(outside / "white.css") << "p { color: #ffffff; }\n";
    fs::create_symlink(outside / "private.png", saved / "link-out.png");
    fs::create_symlink("../../outside/private.png", saved / "link-up-out.png");
    fs::create_symlink(outside / "white.css", saved / "link-out.css");
    fs::create_symlink("/etc/passwd", saved / "passwd");
    fs::create_symlink(outside / "folder", saved / "link-folder");
    fs::create_symlink("../images/x.png", saved / "link-in.png");
    fs::create_symlink(shelf / "images" / "x.png", saved / "link-abs-in.png");
    fs::create_symlink("sub", saved / "link-sub");
    ASSERT_EQ(::mkfifo((saved / "fifo.png").c_str(), 0600), 0);
    std::string up;
    for (auto p = saved; p.has_relative_path(); p = p.parent_path()) up += "../";
    struct Case {
        std::string ref;
        bool shelf, own;  // taken when held to the Books folder, to the page's own folder
    };
    const std::vector<Case> cases = {
        {"in.png", true, true},
        {"sub/../in.png", true, true},
        {"link-sub/../in.png", true, true},
        {"../images/x.png", true, false},
        {"%2e%2e/images/x.png", true, false},
        {"../saved/in.png", true, true},
        {"../../outside/private.png", false, false},
        {"%2e%2e/%2e%2e/outside/private.png", false, false},
        {"..%2F..%2Foutside%2Fprivate.png", false, false},
        {(outside / "private.png").string(), false, false},
        {"link-out.png", false, false},
        {"link-up-out.png", false, false},
        {"link-out.css", false, false},
        {"passwd", false, false},
        {"link-folder/x.png", false, false},
        {"link-in.png", true, false},
        {"link-abs-in.png", true, false},
        {"fifo.png", false, false},
        {up + "dev/zero", false, false},
        {"missing.png", false, false},
    };
    for (const bool held_to_shelf : {true, false}) {
        std::optional<BooksFolder> set;
        if (held_to_shelf) set.emplace(shelf);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.ref + (held_to_shelf ? " held to the Books folder" : " held to the page's folder"));
            const std::string page = "<html><head><link rel=\"stylesheet\" href=\"" + c.ref +
                                     "\"></head><body><p><img src=\"" + c.ref + "\"></p></body></html>";
            const auto files = crengine_shim::files_beside(page, saved.string());
            EXPECT_EQ(files.size(), (held_to_shelf ? c.shelf : c.own) ? 1u : 0u);
            for (const auto& f : files) {
                const std::string real = fs::canonical(f.path).string();
                EXPECT_TRUE(real.starts_with((held_to_shelf ? shelf : saved).string() + "/")) << real;
            }
        }
    }
    // Drawn: the saved page's picture from beside its folder shows, the one
    // outside the books does not, nor one through a link out of them.
    BooksFolder set(shelf);
    for (const auto& [ref, shown] : std::vector<std::pair<std::string, int>>{
             {"../images/x.png", 1}, {"../../outside/private.png", 0}, {"link-out.png", 0}, {"link-in.png", 1}}) {
        SCOPED_TRACE(ref);
        const std::string page =
            (saved / ("shown-" + std::to_string(std::hash<std::string>{}(ref)) + ".html")).string();
        std::ofstream(page) << "<html><body><p>Words.</p><p><img src=\"" + ref + "\"></p></body></html>";
        EXPECT_EQ(pictures_shown(page), shown);
        EXPECT_EQ(pictures_shown(page, true), shown) << "opened at its first page";
    }
    // A page outside the Books folder is held to its own folder.
    const std::string away = (outside / "away.html").string();
    for (const auto& [ref, taken] :
         std::vector<std::pair<std::string, std::size_t>>{{"folder/x.png", 1}, {"../Books/images/x.png", 0}}) {
        const std::string page = "<html><body><p><img src=\"" + ref + "\"></p></body></html>";
        EXPECT_EQ(crengine_shim::files_beside(page, outside.string()).size(), taken) << ref;
    }
}

// The addresses a stylesheet names are read as CSS reads them: a url() in
// a comment or a string is none, a quoted address is a string with its
// escapes, an unquoted one holds no quote, bracket or inner space, and a
// name that only ends in "url" is no url(). The page's own styles are read
// so too: a font its commented-out rule names is not taken.
TEST(ShimImages, StylesheetAddressesAreReadAsCssReadsThem) {
    struct Case {
        const char* css;
        std::vector<std::string> urls;
    };
    const std::vector<Case> cases = {
        {"p { background: url(a.png) }", {"a.png"}},
        {"p { background: URL( \"b c.png\" ) }", {"b c.png"}},
        {"p { background: url('d\\'e.png') url(\"f\\\"g.png\") }", {"d'e.png", "f\"g.png"}},
        {"/* url(commented.png) */ p { background: url(real.png) }", {"real.png"}},
        {"p:after { content: \"url(in-a-string.png)\" } p { background: url(x.png) }", {"x.png"}},
        {"p { content: 'it\\'s url(quoted.png)' }", {}},
        {"p { background: url(bad name.png) } q { background: url(next.png) }", {"next.png"}},
        {"p { background: url(esc\\29 aped.png) url(\\66 ont.ttf) }", {"esc)aped.png", "font.ttf"}},
        {"p { background: myurl(no.png) }", {}},
        {"/* url(never-closed.png)", {}},
        {"p { background: url(\"broken\n.png\") } q { background: url(after.png) }", {"after.png"}},
        {"@font-face { src: url(one.ttf) format('truetype'), url( two.woff ) }", {"one.ttf", "two.woff"}},
    };
    for (const Case& c : cases) EXPECT_EQ(crengine_shim::css_urls(c.css), c.urls) << c.css;

    TempDir d;
    std::filesystem::copy_file(books() + "picture.png", d.path / "shown.png");
    std::filesystem::copy_file(books() + "picture.png", d.path / "secret.ttf");
    const std::string page =
        "<html><head><style>/* @font-face { font-family: S; src: url(secret.ttf) } */"
        "p { background: url(shown.png) }</style></head><body><p>Words.</p></body></html>";
    const auto files = crengine_shim::files_beside(page, d.str());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "shown.png");
}

// A FIFO put where a picture was, between the page's look at its files and
// MuPDF's read of it, never holds the read: every file is opened without
// waiting and its descriptor checked. The opener MuPDF's read goes through
// is asked for the picture the look found, once as it was found and once
// with a FIFO made at its name in its place (no writer will ever come); a
// wait for a writer there is cut short by one, after the guard, and fails.
// Then a thread swaps the picture and a FIFO in and out of its name while
// the page is opened and drawn, again and again; each open ends, the
// picture shown or not.
TEST(ShimImages, AFifoSwappedInForAPictureDoesNotHoldTheOpen) {
    TempDir d;
    namespace fs = std::filesystem;
    fs::copy_file(books() + "picture.png", d.path / "regular.png");
    ASSERT_EQ(::mkfifo((d.path / "fifo.png").c_str(), 0600), 0);
    const std::string page = d.file("page.html", "<html><body><p>Words.</p><p><img src=\"pic.png\"></p></body></html>");
    fs::copy_file(books() + "picture.png", d.path / "pic.png");

    const auto found = crengine_shim::files_beside(
        "<html><body><p><img src=\"pic.png\"></p></body></html>", d.str());
    ASSERT_EQ(found.size(), 1u);
    const auto& f = found[0];
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "a FIFO in the picture's place" : "the picture as it was found");
        if (swapped) {
            fs::rename(d.path / "pic.png", d.path / "aside.png");
            ASSERT_EQ(::mkfifo((d.path / "pic.png").c_str(), 0600), 0);
        }
        std::promise<int> result;
        std::future<int> opened = result.get_future();
        std::thread opener([&] { result.set_value(crengine_shim::open_beside(f.path, f.dev, f.ino)); });
        const bool returned = opened.wait_for(orvell_testing::kGuard) == std::future_status::ready;
        if (!returned) {
            // A writer lets the waiting open go on, so that the test ends.
            const orvell_platform::UniqueFd writer(
                ::open((d.path / "pic.png").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            opener.join();
        }
        if (opener.joinable()) opener.join();
        const orvell_platform::UniqueFd fd(opened.get());
        ASSERT_TRUE(returned) << "the open waited for a writer to the FIFO";
        EXPECT_EQ(bool(fd), !swapped);
        if (swapped) {
            fs::remove(d.path / "pic.png");
            fs::rename(d.path / "aside.png", d.path / "pic.png");
        }
    }

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string pic = (d.path / "pic.png").string(), regular = (d.path / "regular.png").string(),
                          fifo = (d.path / "fifo.png").string(), aside = (d.path / "aside.png").string();
        while (!stop) {
            // pic.png is the picture, then the FIFO, then the picture again.
            ::rename(pic.c_str(), aside.c_str());
            ::rename(fifo.c_str(), pic.c_str());
            ::rename(pic.c_str(), fifo.c_str());
            ::rename(aside.c_str(), pic.c_str());
        }
    });
    int opened = 0;
    for (int run = 0; run < 30; ++run) {
        View v;
        cre_set_page_size(v, 600, 800);
        if (cre_open_file(v, page.c_str()) != 0) {
            ADD_FAILURE() << v.error();
            continue;
        }
        std::vector<unsigned char> px(600 * 800);
        EXPECT_EQ(cre_render_page(v, px.data(), px.size(), 600, 800, 600), 0) << v.error();
        ++opened;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(opened, 30);
}

// A folder of a page's file swapped for a link out of the Books folder,
// between the page's look at its files and the file's open (by the page's
// own read of a stylesheet, or MuPDF's of a picture), is not gone through:
// nothing outside is opened, not even to be refused. The file is opened
// through each folder beneath the one before, as the look found them.
TEST(ShimImages, AFolderSwappedForALinkOutIsNotGoneThroughToAFileOutside) {
    TempDir card;
    namespace fs = std::filesystem;
    const fs::path shelf = card.path / "Books", saved = shelf / "saved", outside = card.path / "outside";
    const std::string words = "<html><body><p>Words from beside.</p></body></html>";
    for (const fs::path& folder : {saved / "sub", outside / "sub"}) {
        fs::create_directories(folder);
        std::ofstream(folder / "part.html") << words;
    }
    BooksFolder set(shelf);
    View made;  // the engine
    mu_engine* mu = crengine_shim::engine().mu;
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "the folder swapped for a link out" : "the folder as it was found");
        const auto files =
            crengine_shim::files_beside("<html><body><img src=\"sub/part.html\"></body></html>", saved.string());
        ASSERT_EQ(files.size(), 1u);
        const auto& f = files[0];
        if (swapped) {
            fs::rename(saved / "sub", saved / "sub-aside");
            fs::create_symlink(outside / "sub", saved / "sub");
        }
        const orvell_platform::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        ASSERT_TRUE(watch);
        ASSERT_GE(::inotify_add_watch(watch.get(), (outside / "sub").c_str(), IN_OPEN), 0);

        const orvell_platform::UniqueFd opened(crengine_shim::open_beside(f.path, f.dev, f.ino));
        EXPECT_EQ(bool(opened), !swapped);
        const mu_piece piece{nullptr, std::size_t(f.size), f.path.c_str(), f.dev, f.ino};
        mu_doc* doc = nullptr;
        char err[MU_ERR_SIZE] = {0};
        std::string text;
        if (mu_open_pieces(mu, "text/html", &piece, 1, nullptr, 0, nullptr, 0, "", 1, &doc, err) == 0) {
            int pages = 0;
            mu_char* chars = nullptr;
            int n = 0;
            if (mu_layout(mu, doc, 600, 800, 12, &pages, err) == 0 && pages > 0 &&
                mu_page_text(mu, doc, 0, &chars, &n, err) == 0) {
                for (int k = 0; k < n; ++k)
                    if (chars[k].c < 0x80) text += char(chars[k].c);
                std::free(chars);
            }
            mu_doc_drop(mu, doc);
        }
        EXPECT_EQ(text.find("Words from beside.") != std::string::npos, !swapped) << text;

        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch.get(), events, sizeof events);
        EXPECT_TRUE(got < 0 && errno == EAGAIN) << "a file outside the Books folder was opened";
    }
}

// The files beside a page are read when MuPDF reads them, not before: the
// copy it lays out holds the page's bytes, not theirs (a 48 MB file the page
// names but MuPDF never reads stays in its file). A file at the bound of
// one is taken; one past it (a picture of 2 GB) is left out, and said; the
// page opens without it.
TEST(ShimImages, FilesBesideAPageAreReadOnlyWhenMuPdfReadsThemAndBounded) {
    TempDir d;
    std::filesystem::copy_file(books() + "picture.png", d.path / "in.png");
    for (const auto& [name, size] : {std::pair<const char*, std::uintmax_t>{"icon.ico", 48u << 20},
                                     {"edge.ico", crengine_shim::kBesideFileMost},
                                     {"huge.png", crengine_shim::kBesideFileMost + 1},
                                     {"two-gigabytes.png", 2ull << 30}}) {
        std::ofstream(d.path / name, std::ios::binary).put('\x89');
        std::filesystem::resize_file(d.path / name, size);
    }
    const std::string page = d.file(
        "page.html",
        "<html><head><link rel=\"icon\" href=\"icon.ico\"><link rel=\"icon\" href=\"edge.ico\"></head><body><p>Words.</p><p><img src=\"in.png\">"
        "<img src=\"huge.png\"><img src=\"two-gigabytes.png\"></p></body></html>");
    View v;
    cre_set_page_size(v, 600, 800);
    const std::string log =
        orvell_testing::captured([&] { ASSERT_EQ(cre_open_file(v, page.c_str()), 0) << v.error(); });
    for (const char* said : {"huge.png is left out of its page: it is 65 MB, more than the 64 MB",
                             "two-gigabytes.png is left out of its page: it is 2048 MB, more than the 64 MB"})
        EXPECT_NE(log.find(said), std::string::npos) << log;
    int rects[4 * 4] = {0}, count = 0;
    ASSERT_EQ(cre_page_image_rects(v, rects, 4, &count), 0) << v.error();
    EXPECT_EQ(count, 1);
    const crengine_shim::PreparedCopy& copy = v.v->document->prepared;
    std::uint64_t in_memory = 0, in_files = 0;
    for (const auto& p : copy.pieces) (p.file.empty() ? in_memory : in_files) += p.size();
    EXPECT_EQ(in_files, (48u << 20) + crengine_shim::kBesideFileMost + std::filesystem::file_size(d.path / "in.png"));
    EXPECT_LT(in_memory, 64u << 10);
}

// A piece of a copy that lies in a file is read from it as MuPDF reads on
// (past the size of one read, here): its first bytes, as many as the piece
// says and no more.
TEST(ShimImages, APieceOfACopyInAFileIsReadFromItAsFarAsThePieceGoes) {
    TempDir d;
    std::string words;
    while (words.size() < (200u << 10)) words += "<p>Words upon words.</p>";
    const std::string body = "<html><body>" + words + "<p>Last.</p></body></html>";
    const std::string path = d.file("page.html", body);
    View made;  // the engine
    mu_engine* mu = crengine_shim::engine().mu;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "the file whole" : "the file but its end");
        const mu_piece piece{nullptr, whole ? body.size() : body.size() - 30, path.c_str(), std::uint64_t(st.st_dev),
                             std::uint64_t(st.st_ino)};
        mu_doc* doc = nullptr;
        char err[MU_ERR_SIZE] = {0};
        ASSERT_EQ(mu_open_pieces(mu, "text/html", &piece, 1, nullptr, 0, nullptr, 0, "", 1, &doc, err), 0) << err;
        int pages = 0;
        ASSERT_EQ(mu_layout(mu, doc, 600, 800, 12, &pages, err), 0) << err;
        EXPECT_GT(pages, 10);
        mu_char* chars = nullptr;
        int n = 0;
        ASSERT_EQ(mu_page_text(mu, doc, pages - 1, &chars, &n, err), 0) << err;
        std::string last;
        for (int k = 0; k < n; ++k)
            if (chars[k].c < 0x80) last += char(chars[k].c);
        std::free(chars);
        EXPECT_EQ(last.find("Last.") != std::string::npos, whole) << last;
        mu_doc_drop(mu, doc);
    }
}

// The bounds of the files beside a page in all, from both sides: the
// first 10,000 files a page names are taken and the one after is left out;
// files up to 1 GB in all are taken and the one past it is left out; each
// time said once.
TEST(ShimImages, TheFilesBesideAPageAreBoundedInNumberAndInAll) {
    using crengine_shim::kBesideFileMost;
    using crengine_shim::kBesideFilesMost;
    using crengine_shim::kBesideTotalMost;
    struct Case {
        std::size_t files;
        std::uintmax_t size;
        std::string left_out;
    };
    const std::vector<Case> cases = {
        {kBesideFilesMost + 1, 1, "f" + std::to_string(kBesideFilesMost) + ".ico and the files after it"},
        {kBesideTotalMost / kBesideFileMost + 1, kBesideFileMost,
         "f" + std::to_string(kBesideTotalMost / kBesideFileMost) + ".ico and the files after it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files of " + std::to_string(c.size) + " bytes");
        TempDir d;
        std::string head;
        for (std::size_t k = 0; k < c.files; ++k) {
            const std::string name = "f" + std::to_string(k) + ".ico";
            std::ofstream(d.path / name, std::ios::binary).put('x');
            std::filesystem::resize_file(d.path / name, c.size);
            head += "<link rel=\"icon\" href=\"" + name + "\">";
        }
        const std::string page =
            d.file("page.html", "<html><head>" + head + "</head><body><p>Words.</p></body></html>");
        View v;
        cre_set_page_size(v, 600, 800);
        const std::string log =
            orvell_testing::captured([&] { ASSERT_EQ(cre_open_file(v, page.c_str()), 0) << v.error(); });
        EXPECT_NE(log.find(c.left_out + " are left out of their page"), std::string::npos) << log.substr(0, 2000);
        EXPECT_EQ(log.find("left out", log.find("left out") + 1), std::string::npos) << "said more than once";
        std::uint64_t in_files = 0, pieces = 0;
        for (const auto& p : v.v->document->prepared.pieces)
            if (!p.file.empty()) in_files += p.size(), ++pieces;
        EXPECT_EQ(pieces, c.files - 1);
        EXPECT_EQ(in_files, (c.files - 1) * c.size);
    }
}

// A font a linked stylesheet names is found from the stylesheet's own
// folder, as MuPDF finds it from the page's file: the page's "iii" line,
// set in that (monospaced) face, is far wider than in the book's face,
// and as wide as when the stylesheet lies beside the page and names the
// font from there.
TEST(ShimImages, AFontALinkedStylesheetNamesIsFoundFromItsFolder) {
    auto ink_width = [](const std::string& page) {
        View v;
        cre_set_page_size(v, 600, 800);
        cre_set_margins(v, 0, 0, 0, 0);
        if (cre_open_file(v, page.c_str()) != 0) return -1;
        std::vector<unsigned char> px(600 * 800);
        if (cre_render_page(v, px.data(), px.size(), 600, 800, 600) != 0) return -1;
        int left = 600, right = -1;
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 600; ++x)
                if (px[std::size_t(y) * 600 + std::size_t(x)] < 128)
                    left = std::min(left, x), right = std::max(right, x);
        return right - left;
    };
    const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (!std::filesystem::exists(mono)) GTEST_SKIP() << "fonts-dejavu-core gives the face";
    const std::string body = "<body><p class=\"own\">iiiiiiiiiiiiiiii</p></body></html>";
    const std::string rule = "p.own { font-family: Own; font-size: 20px; }\n";
    struct Case {
        const char* sheet;  // the stylesheet's name from the page
        const char* font;   // the font's name from the stylesheet
        bool font_there;
    } cases[] = {
        {"css/book.css", "../fonts/own.ttf", true},
        {"book.css", "fonts/own.ttf", true},
        {"css/book.css", "../fonts/own.ttf", false},
    };
    std::vector<int> widths;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " naming " + c.font + (c.font_there ? "" : ", which is not there"));
        TempDir d;
        if (c.font_there) {
            std::filesystem::create_directories(d.path / "fonts");
            std::filesystem::copy_file(mono, d.path / "fonts" / "own.ttf");
        }
        d.file(c.sheet, std::string("@font-face { font-family: Own; src: url(\"") + c.font + "\"); }\n" + rule);
        widths.push_back(ink_width(d.file(
            "page.html", std::string("<html><head><link rel=\"stylesheet\" href=\"") + c.sheet + "\"></head>" + body)));
        EXPECT_GT(widths.back(), 0);
    }
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_GT(widths[0], widths[2] * 3 / 2) << "the line is not set in the stylesheet's font";
}
