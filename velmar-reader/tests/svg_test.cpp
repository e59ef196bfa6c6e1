// The engine's SVG renderer: what the preflight refuses, how referenced
// images are resolved and bounded, the pixel layout the engine reads, and
// Debian's icon SVGs drawn as rsvg-convert draws them.
#include "svg/svg.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"

namespace fs = std::filesystem;
namespace svg = velmar_reader::svg;
using svg::Preflight;

namespace {

// The book the renderer asks for files and fonts, and what it asked.
struct Book {
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;
};

unsigned read_from(void* context, const char* path, int index, unsigned char* buf, unsigned capacity) {
    auto* book = static_cast<Book*>(context);
    if (!path) return 0;  // no embedded fonts
    if (!buf) book->asked.push_back(path);
    auto it = book->files.find(path);
    if (it == book->files.end()) return 0;
    (void)index;
    if (buf) {
        if (capacity < it->second.size()) return 0;
        std::memcpy(buf, it->second.data(), it->second.size());
    }
    return static_cast<unsigned>(it->second.size());
}

std::string image_bytes(int w, int h, const char* format, QColor colour = Qt::blue) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

struct Drawn {
    int ok = 0, width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

Drawn draw(const std::string& doc, Book* book = nullptr, const char* path = "OEBPS/text/p.svg") {
    static Book empty;
    Book* b = book ? book : &empty;
    Drawn d;
    d.ok = svg::render(reinterpret_cast<const unsigned char*>(doc.data()), static_cast<int>(doc.size()), path, b,
                       &read_from, &d.width, &d.height, nullptr, 0);
    if (!d.ok) return d;
    d.pixels.assign(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height), 0);
    d.ok = svg::render(reinterpret_cast<const unsigned char*>(doc.data()), static_cast<int>(doc.size()), path, b,
                       &read_from, &d.width, &d.height, d.pixels.data(),
                       static_cast<unsigned>(d.pixels.size() * 4));
    return d;
}

std::string doc(int w, int h, const std::string& body = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\">" + body + "</svg>";
}

class SvgRender : public ::testing::Test {
protected:
    void SetUp() override { svg::install(fs::path(ORVELL_TESTDATA) / "no-fonts-here"); }
};

}  // namespace

TEST(SvgPreflight, WhatIsRefused) {
    struct Case {
        std::string doc;
        Preflight expected;
    } cases[] = {
        {doc(10, 10, "<rect width='5' height='5'/>"), Preflight::Plain},
        {doc(10, 10, "<text>hi</text>"), Preflight::Text},
        {"<!DOCTYPE svg>" + doc(10, 10), Preflight::Reject},
        {"<!DOCTYPE svg [<!ENTITY x 'y'>]>" + doc(10, 10), Preflight::Reject},
        {"<html xmlns='http://www.w3.org/1999/xhtml'/>", Preflight::Reject},
        {doc(10, 10, "<script>alert(1)</script>"), Preflight::Reject},
        {doc(10, 10, "<foreignObject/>"), Preflight::Reject},
        {doc(10, 10, "<filter id='f'/>"), Preflight::Reject},
        {doc(10, 10, "<set attributeName='x' to='1'/>"), Preflight::Reject},
        {doc(10, 10, "<animate/>"), Preflight::Reject},
        {doc(10, 10, "<feGaussianBlur/>"), Preflight::Reject},
        {doc(10, 10, "<animateMotion/>"), Preflight::Plain},
        {doc(10, 10, "<path d='" + std::string(131073, '1') + "'/>"), Preflight::Reject},
        {doc(10, 10, "<path d='" + std::string(131072, '1') + "'/>"), Preflight::Plain},
        {"not xml", Preflight::Reject},
    };
    for (const auto& c : cases) EXPECT_EQ(svg::preflight(c.doc), c.expected) << c.doc.substr(0, 80);

    // Nesting: the innermost of 63 groups under the root has 64 ancestors
    // (the document and the root counted); one more group is refused.
    auto nested = [](int groups) {
        std::string open, close;
        for (int i = 0; i < groups; ++i) {
            open += "<g>";
            close += "</g>";
        }
        return doc(10, 10, open + close);
    };
    EXPECT_EQ(svg::preflight(nested(63)), Preflight::Plain);
    EXPECT_EQ(svg::preflight(nested(64)), Preflight::Reject);
    // Nodes: the document, the root and 4094 more is the limit.
    auto many = [](int n) {
        std::string body;
        for (int i = 0; i < n; ++i) body += "<g/>";
        return doc(10, 10, body);
    };
    EXPECT_EQ(svg::preflight(many(4094)), Preflight::Plain);
    EXPECT_EQ(svg::preflight(many(4095)), Preflight::Reject);
    // The size bound is on bytes: 2 MiB is considered, one more is not.
    std::string big = doc(10, 10, "<!--");
    const std::string tail = "-->" + std::string("</svg>");
    big = big.substr(0, big.size() - 6);
    big += std::string(2097152 - big.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(big.size(), 2097152u);
    EXPECT_EQ(svg::preflight(big), Preflight::Plain);
    EXPECT_EQ(svg::preflight(big + " "), Preflight::Reject);
}

TEST(SvgPreflight, RelativeReferences) {
    EXPECT_EQ(svg::relative("OEBPS/text/p.svg", "../images/a.png"), "OEBPS/images/a.png");
    EXPECT_EQ(svg::relative("p.svg", "./a/./b.png"), "a/b.png");
    EXPECT_EQ(svg::relative("OEBPS/text/p.svg", "../../../a.png"), std::nullopt);
    EXPECT_EQ(svg::relative("OEBPS/p.svg", ".."), std::nullopt);
    EXPECT_EQ(svg::relative("/abs/p.svg", "a.png"), std::nullopt);
    EXPECT_EQ(svg::relative("c:/p.svg", "a.png"), std::nullopt);
}

TEST_F(SvgRender, PixelLayoutAndSizes) {
    // Left half opaque red, right half transparent.
    const auto d = draw(doc(4, 2, "<rect width='2' height='2' fill='#ff0000'/>"));
    ASSERT_EQ(d.ok, 1);
    ASSERT_EQ(d.width, 4);
    ASSERT_EQ(d.height, 2);
    EXPECT_EQ(d.pixels[0], 0x00FF0000u);  // bytes 0, 0, 255, 0: blue, green, red, 255 - alpha
    EXPECT_EQ(d.pixels[3], 0xFF000000u);  // bytes 0, 0, 0, 255

    EXPECT_EQ(draw(doc(4096, 976)).ok, 1);
    EXPECT_EQ(draw(doc(4097, 10)).ok, 0);
    EXPECT_EQ(draw(doc(2001, 2000)).ok, 0);
    // A buffer too small for the picture is refused.
    int w = 0, h = 0;
    std::uint32_t one = 0;
    const std::string small = doc(3, 3);
    EXPECT_EQ(svg::render(reinterpret_cast<const unsigned char*>(small.data()), static_cast<int>(small.size()), "a.svg",
                          nullptr, &read_from, &w, &h, &one, 4),
              0);
}

TEST_F(SvgRender, ReferencedImagesAreFetchedAndBounded) {
    Book book;
    book.files["OEBPS/images/a.png"] = image_bytes(2, 2, "PNG", Qt::green);
    book.files["OEBPS/images/b.gif"] = "GIF89a\x02\x00\x02\x00";
    book.files["OEBPS/images/big1.png"] = image_bytes(2000, 1000, "PNG");
    book.files["OEBPS/images/big2.jpg"] = image_bytes(2000, 1000, "JPEG");
    book.files["OEBPS/images/one.png"] = image_bytes(1, 1, "PNG");

    auto d = draw(doc(2, 2, "<image width='2' height='2' xlink:href='../images/a.png'/>"), &book);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(book.asked, std::vector<std::string>{"OEBPS/images/a.png"});
    EXPECT_EQ(d.pixels[0] & 0x00FFFFFFu, 0x0000FF00u);  // drawn green

    for (const std::string href : {"../images/b.gif", "../../../../a.png", "http://x/a.png", "../images/a.png#x",
                                   "/OEBPS/images/a.png", "%zz.png", "../images/missing.png"}) {
        EXPECT_EQ(draw(doc(2, 2, "<image width='2' height='2' href='" + href + "'/>"), &book).ok, 0) << href;
    }
    // Two images of 2,000,000 pixels each fill the picture's allowance;
    // any further image refuses the whole picture.
    const std::string two = "<image width='2' height='2' href='../images/big1.png'/>"
                            "<image width='2' height='2' href='../images/big2.jpg'/>";
    EXPECT_EQ(draw(doc(2, 2, two), &book).ok, 1);
    EXPECT_EQ(draw(doc(2, 2, two + "<image width='1' height='1' href='../images/one.png'/>"), &book).ok, 0);
}

TEST_F(SvgRender, OneParseForTheSizeAndTheDrawing) {
    ASSERT_EQ(draw(doc(1, 1)).ok, 1);  // Qt's own start-up notes are not ours to count
    orvell_testing::ScopedEnv trace("VELMAR_SVG_TRACE", "");
    const std::string picture = doc(3, 3, "<circle cx='1' cy='1' r='1'/>");
    const std::string said = orvell_testing::captured([&] { EXPECT_EQ(draw(picture, nullptr, "OEBPS/c.svg").ok, 1); });
    EXPECT_EQ(said, "SVG render: OEBPS/c.svg, text fonts=false\n");
}

TEST_F(SvgRender, DebianIconsAsRsvgConvertDrawsThem) {
    const fs::path icons = "/usr/share/icons/Adwaita/scalable/places";
    if (!orvell_testing::have("rsvg-convert") || !fs::exists(icons)) GTEST_SKIP() << "rsvg-convert or the icons are missing";
    orvell_testing::TempDir dir;
    int compared = 0;
    for (const auto& e : fs::directory_iterator(icons)) {
        if (e.path().extension() != ".svg" || compared >= 12) continue;
        const std::string bytes = orvell_testing::slurp(e.path());
        if (svg::preflight(bytes) == Preflight::Reject) continue;
        const auto ours = draw(bytes, nullptr, "icon.svg");
        ASSERT_EQ(ours.ok, 1) << e.path();
        const fs::path png = dir.path / "ref.png";
        ASSERT_TRUE(orvell_testing::run("rsvg-convert -o " + orvell_testing::sh(png.string()) + " " +
                                        orvell_testing::sh(e.path().string())));
        QImage ref(QString::fromStdString(png.string()));
        ref = ref.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(ref.width(), ours.width) << e.path();
        ASSERT_EQ(ref.height(), ours.height) << e.path();
        // Alpha within a small tolerance per pixel, and on average closer.
        long total = 0;
        int worst = 0;
        for (int y = 0; y < ref.height(); ++y) {
            for (int x = 0; x < ref.width(); ++x) {
                const int theirs = qAlpha(ref.pixel(x, y));
                const int mine = 255 - static_cast<int>(ours.pixels[static_cast<std::size_t>(y * ours.width + x)] >> 24);
                const int diff = std::abs(theirs - mine);
                total += diff;
                worst = std::max(worst, diff);
            }
        }
        EXPECT_LT(static_cast<double>(total) / (ref.width() * ref.height()), 6.0) << e.path();
        EXPECT_LT(worst, 160) << e.path();
        ++compared;
    }
    EXPECT_GE(compared, 5);
}
