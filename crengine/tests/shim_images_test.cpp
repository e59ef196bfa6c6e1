// Pictures through the C interface: cover, the sole picture of a page,
// picture files fitted to a field, and picture boxes of a page.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "helpers.h"
#include "shim.h"

using namespace crengine_test;

namespace {

struct Book {
    View v;
    explicit Book(const std::string& name, int w = 600, int h = 800)
    {
        cre_set_page_size(v, w, h);
        ok = cre_open_file(v, (books() + name).c_str()) == 0;
    }
    bool ok = false;
};

TEST(ShimImages, CoverIsFittedAndCentred)
{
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

TEST(ShimImages, FieldChecksComeFirst)
{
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
    explicit Page(const std::string& body)
    {
        std::filesystem::copy_file(books() + "picture.png", d.path / "picture.png");
        d.file("page.html", "<html><body>" + body + "</body></html>");
        cre_set_page_size(v, 600, 800);
        cre_set_margins(v, 10, 20, 10, 20);
        ok = cre_open_file(v, (d.str() + "/page.html").c_str()) == 0;
    }
};

TEST(ShimImages, SoleImageOnlyOnAPageOfOnePicture)
{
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

TEST(ShimImages, PictureBoxesRespectTheRoom)
{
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
    EXPECT_EQ(rects[2] * 3, rects[3] * 4);  // the 400 x 300 picture's shape
    EXPECT_GE(rects[5], rects[1] + rects[3]);  // the second below the first
}

TEST(ShimImages, FitImageFitsPngAndJpegFiles)
{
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

TEST(ShimImages, FitImageRefusals)
{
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

TEST(ShimImages, Fb2CoverComesFromItsBinary)
{
    std::ifstream in(books() + "picture.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string enc;
    for (std::size_t i = 0; i < png.size(); i += 3) {
        unsigned v = unsigned(static_cast<unsigned char>(png[i])) << 16;
        if (i + 1 < png.size()) v |= unsigned(static_cast<unsigned char>(png[i + 1])) << 8;
        if (i + 2 < png.size()) v |= unsigned(static_cast<unsigned char>(png[i + 2]));
        enc += b64[(v >> 18) & 63];
        enc += b64[(v >> 12) & 63];
        enc += i + 1 < png.size() ? b64[(v >> 6) & 63] : '=';
        enc += i + 2 < png.size() ? b64[v & 63] : '=';
    }
    TempDir d;
    std::string book = d.file(
        "cover.fb2",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\">"
        "<description><title-info><author><first-name>Ann</first-name><last-name>Writer</last-name></author>"
        "<book-title>Covered</book-title><coverpage><image l:href=\"#cover.png\"/></coverpage><lang>en</lang>"
        "</title-info></description><body><section><p>Text.</p></section></body>"
        "<binary id=\"cover.png\" content-type=\"image/png\">" + enc + "</binary></FictionBook>\n");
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
