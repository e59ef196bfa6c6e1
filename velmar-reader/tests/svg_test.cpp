// The engine's SVG renderer: what the preflight refuses, how referenced
// images are resolved and bounded, the pixel layout the engine reads, and
// Debian's icon SVGs drawn as rsvg-convert draws them.
#include "svg/svg.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "engine_world.h"
#include "helpers.h"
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
                       &read_from, &d.width, &d.height, d.pixels.data(), static_cast<unsigned>(d.pixels.size() * 4));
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

// What <use> expands to: copies of copies multiply, and a <use> inside what
// it refers to never ends.
TEST(SvgPreflight, UseExpansionIsBounded) {
    // Eight levels of groups of ten <use> of the level below: 10^8 rects
    // from a document of a hundred elements.
    std::string bomb = "<defs><rect id='l0' width='1' height='1'/>";
    for (int level = 1; level <= 8; ++level) {
        bomb += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i) bomb += "<use xlink:href='#l" + std::to_string(level - 1) + "'/>";
        bomb += "</g>";
    }
    bomb += "</defs><use xlink:href='#l8'/>";
    // A group of 100 elements drawn by 197 <use> and once in its definitions,
    // with the root and the definitions: 19,999 elements, then one more.
    std::string group = "<defs><g id='a'>";
    for (int i = 0; i < 99; ++i) group += "<rect width='1' height='1'/>";
    group += "</g></defs>";
    for (int i = 0; i < 197; ++i) group += "<use href='#a'/>";
    const struct {
        std::string what, body;
        Preflight expected;
    } cases[] = {
        {"ten to the eighth", bomb, Preflight::Reject},
        {"20,000 elements", group + "<rect/>", Preflight::Plain},
        {"20,001 elements", group + "<rect/><rect/>", Preflight::Reject},
        {"a use of itself", "<use id='u' href='#u'/>", Preflight::Reject},
        {"a use of its group", "<g id='g'><rect/><use href='#g'/></g>", Preflight::Reject},
        {"two groups using each other", "<g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g>",
         Preflight::Reject},
        {"a use of nothing", "<use href='#none'/><use href='other.svg#a'/>", Preflight::Plain},
        {"a symbol used often",
         "<defs><g id='s'><circle r='1'/><rect/></g></defs>" +
             [] {
                 std::string uses;
                 for (int i = 0; i < 500; ++i) uses += "<use xlink:href='#s'/>";
                 return uses;
             }(),
         Preflight::Plain},
    };
    for (const auto& c : cases) EXPECT_EQ(svg::preflight(doc(10, 10, c.body)), c.expected) << c.what;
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
    // A picture in the document itself: its base64 in one run or in lines
    // draws the same, and so does one that leaves its padding out (as a
    // browser reads it); a byte outside base64 near its end (past the
    // header the checks read) or a lone last character refuses it.
    const std::string green = QByteArray::fromStdString(image_bytes(2, 2, "PNG", Qt::green)).toBase64().toStdString();
    ASSERT_EQ(green.back(), '=');
    std::string lines;
    for (std::size_t i = 0; i < green.size(); i += 16) lines += green.substr(i, 16) + "\n  ";
    const std::pair<std::string, int> urls[] = {
        {green, 1},
        {lines, 1},
        {green.substr(0, green.size() - 8) + "*" + green.substr(green.size() - 8), 0},
        {green.substr(0, green.find_last_not_of('=') + 1), 1},
        {green.substr(0, (green.size() / 4 - 1) * 4 + 1), 0},
    };
    for (const auto& [base64, ok] : urls) {
        d = draw(doc(2, 2, "<image width='2' height='2' xlink:href='data:image/png;base64," + base64 + "'/>"));
        EXPECT_EQ(d.ok, ok) << base64;
        if (ok) {
            EXPECT_EQ(d.pixels[0] & 0x00FFFFFFu, 0x0000FF00u) << base64;
        }
    }
    // Two images of 2,000,000 pixels each fill the picture's allowance;
    // any further image refuses the whole picture.
    const std::string two =
        "<image width='2' height='2' href='../images/big1.png'/>"
        "<image width='2' height='2' href='../images/big2.jpg'/>";
    EXPECT_EQ(draw(doc(2, 2, two), &book).ok, 1);
    EXPECT_EQ(draw(doc(2, 2, two + "<image width='1' height='1' href='../images/one.png'/>"), &book).ok, 0);
}

// A picture within every count that still takes long to draw (nineteen
// thousand fills of four million pixels each) is given up when its time is
// up, and not shown half drawn.
TEST_F(SvgRender, ADrawingThatRunsOutOfTimeIsRefused) {
    svg::install(fs::path(ORVELL_TESTDATA) / "no-fonts-here", std::chrono::milliseconds(200));
    std::string body = "<defs><g id='a'>";
    for (int i = 0; i < 99; ++i)
        body += "<rect width='2000' height='2000' fill='#" + std::string(i % 2 ? "102030" : "302010") + "'/>";
    body += "</g></defs>";
    for (int i = 0; i < 190; ++i) body += "<use href='#a'/>";
    const std::string picture = doc(2000, 2000, body);
    ASSERT_EQ(svg::preflight(picture), Preflight::Plain);
    orvell_testing::ScopedEnv trace("VELMAR_SVG_TRACE", "");
    const auto started = std::chrono::steady_clock::now();
    int ok = 1;
    const std::string said = orvell_testing::captured([&] { ok = draw(picture, nullptr, "OEBPS/slow.svg").ok; });
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(ok, 0);
    EXPECT_LT(took, std::chrono::seconds(20));  // a guard only: the message says the limit ended it
    EXPECT_NE(said.find("SVG render: OEBPS/slow.svg took longer than 200 ms and is not shown\n"), std::string::npos)
        << said;
}

TEST_F(SvgRender, OneParseForTheSizeAndTheDrawing) {
    ASSERT_EQ(draw(doc(1, 1)).ok, 1);  // Qt's own start-up notes are not ours to count
    orvell_testing::ScopedEnv trace("VELMAR_SVG_TRACE", "");
    const std::string picture = doc(3, 3, "<circle cx='1' cy='1' r='1'/>");
    const std::string said = orvell_testing::captured([&] { EXPECT_EQ(draw(picture, nullptr, "OEBPS/c.svg").ok, 1); });
    EXPECT_EQ(said, "SVG render: OEBPS/c.svg, text fonts=false\n");
}

// The tree, with the images it refers to decoded, is kept only from the
// size's question to its drawing: the engine keeps the drawn picture, so a
// second drawing of the same picture is a new parse, and draws the same.
TEST_F(SvgRender, TheTreeGoesOnceThePictureIsDrawn) {
    ASSERT_EQ(draw(doc(1, 1)).ok, 1);  // Qt's own start-up notes are not ours to count
    Book book;
    book.files["OEBPS/images/a.png"] = image_bytes(40, 30, "PNG", Qt::green);
    const std::string picture = doc(40, 30, "<image width='40' height='30' xlink:href='../images/a.png'/>");
    orvell_testing::ScopedEnv trace("VELMAR_SVG_TRACE", "");
    const std::string said = orvell_testing::captured([&] {
        const auto first = draw(picture, &book);
        ASSERT_EQ(first.ok, 1);
        EXPECT_EQ(first.pixels[0] & 0x00FFFFFFu, 0x0000FF00u);
        const auto second = draw(picture, &book);
        ASSERT_EQ(second.ok, 1);
        EXPECT_EQ(second.pixels, first.pixels);
    });
    EXPECT_EQ(said,
              "SVG render: OEBPS/text/p.svg, text fonts=false\n"
              "SVG render: OEBPS/text/p.svg, text fonts=false\n");
}

TEST_F(SvgRender, DebianIconsAsRsvgConvertDrawsThem) {
    const fs::path icons = "/usr/share/icons/Adwaita/scalable/places";
    if (!orvell_testing::have("rsvg-convert") || !fs::exists(icons))
        GTEST_SKIP() << "rsvg-convert or the icons are missing";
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
                const int mine =
                    255 - static_cast<int>(ours.pixels[static_cast<std::size_t>(y * ours.width + x)] >> 24);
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

// The drawing under a time limit goes through a paint engine of ours: it
// must draw what Qt SVG draws straight into an image, with clips,
// transforms, opacity, gradients, dashes, pictures and text.
TEST_F(SvgRender, TimedDrawingDrawsWhatQtSvgDraws) {
    std::vector<std::pair<std::string, std::string>> pictures = {
        {"clip and transform", doc(64, 48,
                                   "<defs><clipPath id='c'><circle cx='20' cy='20' r='15'/></clipPath></defs>"
                                   "<g transform='rotate(20 32 24) scale(1.2)' clip-path='url(#c)'>"
                                   "<rect width='64' height='48' fill='#3060c0'/></g>")},
        {"opacity and gradient", doc(64, 48,
                                     "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/>"
                                     "<stop offset='1' stop-color='blue' stop-opacity='0.3'/></linearGradient></defs>"
                                     "<g opacity='0.6'><rect x='4' y='4' width='56' height='40' fill='url(#g)'/>"
                                     "<ellipse cx='32' cy='24' rx='20' ry='10' fill='green' fill-opacity='0.5'/></g>")},
        {"strokes", doc(64, 48,
                        "<polyline points='2,2 30,40 60,4' fill='none' stroke='black' stroke-width='3' "
                        "stroke-dasharray='5,3' stroke-linejoin='round'/>"
                        "<polygon points='10,40 20,20 30,40' fill='orange' fill-rule='evenodd'/>"
                        "<line x1='0' y1='47' x2='64' y2='30' stroke='purple'/>")},
        {"use", doc(64, 48,
                    "<defs><g id='dot'><circle r='4' fill='teal'/></g></defs>"
                    "<use xlink:href='#dot' x='10' y='10'/><use href='#dot' x='40' y='30'/>")},
        {"picture",
         doc(16, 16,
             "<image width='16' height='16' href='data:image/png;base64," +
                 QByteArray::fromStdString(image_bytes(4, 4, "PNG", Qt::red)).toBase64().toStdString() + "'/>")},
    };
    const fs::path icons = "/usr/share/icons/Adwaita/scalable/places";
    if (fs::exists(icons)) {
        int taken = 0;
        for (const auto& e : fs::directory_iterator(icons)) {
            if (e.path().extension() != ".svg" || taken >= 8) continue;
            pictures.push_back({e.path().filename().string(), orvell_testing::slurp(e.path())});
            ++taken;
        }
    }
    for (const auto& [what, bytes] : pictures) {
        SCOPED_TRACE(what);
        const auto ours = draw(bytes, nullptr, "p.svg");
        ASSERT_EQ(ours.ok, 1);
        QSvgRenderer straight(QByteArray::fromStdString(bytes));
        QImage ref(ours.width, ours.height, QImage::Format_ARGB32_Premultiplied);
        ref.fill(Qt::transparent);
        {
            QPainter p(&ref);
            straight.render(&p, QRectF(0, 0, ours.width, ours.height));
        }
        ref = ref.convertToFormat(QImage::Format_ARGB32);
        int worst = 0;
        for (int y = 0; y < ref.height(); ++y) {
            for (int x = 0; x < ref.width(); ++x) {
                const QRgb theirs = ref.pixel(x, y);
                const std::uint32_t mine = ours.pixels[static_cast<std::size_t>(y * ours.width + x)];
                const int alpha = 255 - static_cast<int>(mine >> 24);
                worst = std::max(worst, std::abs(qAlpha(theirs) - alpha));
                if (qAlpha(theirs) == 255 && alpha == 255) {
                    worst = std::max({worst, std::abs(qRed(theirs) - static_cast<int>((mine >> 16) & 0xFF)),
                                      std::abs(qGreen(theirs) - static_cast<int>((mine >> 8) & 0xFF)),
                                      std::abs(qBlue(theirs) - static_cast<int>(mine & 0xFF))});
                }
            }
        }
        EXPECT_LE(worst, 2);
    }
}

// Dark pictures on a page: runs of rows, each with a run of dark pixels
// wider than any letter, taller than a rule (the footer's line).
int pictures_on(const QImage& page) {
    int pictures = 0, rows = 0;
    for (int y = 0; y <= page.height(); ++y) {
        int run = 0, longest = 0;
        for (int x = 0; y < page.height() && x < page.width(); ++x) {
            run = qGray(page.pixel(x, y)) < 64 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= 150) {
            ++rows;
            continue;
        }
        if (rows >= 20) ++pictures;
        rows = 0;
    }
    return pictures;
}

// A book made by pandoc with three SVG pictures: two the reader's renderer
// takes (one with text) and one it refuses (a DOCTYPE, which the engine's
// own SVG code would draw). A reading mode starts the engine with the
// renderer installed, so all go through its checks and two are on the page.
TEST(SvgBook, PicturesOfARealBookGoThroughTheReadersRenderer) {
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!orvell_testing::have("pandoc")) GTEST_SKIP() << "pandoc is needed";
    reader_test::EngineWorld w;
    const std::string rect =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\">"
        "<rect width=\"300\" height=\"200\" fill=\"black\"/></svg>\n";
    orvell_testing::spill(w.dir / "plain.svg", rect);
    orvell_testing::spill(w.dir / "doctype.svg",
                          "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                          "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n" +
                              rect);
    // With text, drawn before the reader's window (and its GUI application)
    // exists.
    orvell_testing::spill(w.dir / "text.svg", rect.substr(0, rect.size() - 7) +
                                                  "<text x=\"10\" y=\"100\" fill=\"white\">Label</text></svg>\n");
    orvell_testing::spill(w.dir / "b.md",
                          "---\ntitle: Pictures\nlang: en\n---\n\n# One\n\nBefore.\n\n![](plain.svg)\n\n"
                          "Between.\n\n![](doctype.svg)\n\nThen.\n\n![](text.svg)\n\nAfter.\n");
    ASSERT_TRUE(
        orvell_testing::run("cd " + orvell_testing::sh(w.dir.path.string()) + " && pandoc --quiet b.md -o b.epub"));
    auto env = w.env();
    env["VELMAR_SVG_TRACE"] = "1";
    // Page 1 is pandoc's title page; the chapter with the pictures is page 2.
    const auto r =
        reader_test::run_reader({"--preview", (w.dir / "b.epub").string(), "2", (w.dir / "p.png").string()}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("SVG render: EPUB/media/file0.svg, text fonts=false\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("EPUB/media/file1.svg"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("SVG render: EPUB/media/file2.svg, text fonts=true\n"), std::string::npos) << r.err;
    const QImage page(QString::fromStdString((w.dir / "p.png").string()));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(pictures_on(page), 2);
}
