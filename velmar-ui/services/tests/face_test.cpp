/*
 * Checks the binary PGM reader and writer, the area resampler and box fitting, and the key=value
 * files that describe a book, the user's choices and a prepared face. Pictures and records are
 * mostly built in memory, pushed through parse or render, and compared whole with ==, so a new
 * field or a changed byte shows up here. The resampler is held to hand-worked rows first, then to
 * a plain second implementation in this file. Tests that need files make their own temporary
 * directory, so no state passes between them and their order does not matter.
 */
#include "velmar_ui/services/face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"

namespace face = velmar_ui::face;
using orvell_testing::have;
using orvell_testing::put;
using orvell_testing::run;
using orvell_testing::said;
using orvell_testing::sh;
using orvell_testing::TempDir;

TEST(FacePgm, ReadsTheHeaderFieldByField) {
    // Each case pairs a whole file with the exact error text, so rewording a message means editing
    // this table. The accepted cases fix the tolerance: comments may sit between fields, a leading
    // plus is allowed, and a fifth byte after the four pixels is ignored. 4294967296 is 2^32, one
    // more than 32 bits hold, and must be refused rather than wrap to 0.
    struct Case {
        std::string bytes;
        std::string error;  // empty: reads as 2 x 2
    } cases[] = {
        {std::string("P5\n# made by hand\n2\n2\n255\n") + "\x01\x02\x03\x04", ""},
        {std::string("P5 2 # between\n2 255\n") + "abcd", ""},
        {"P5 2 2 255 abcde", ""},
        {"P5 +2 2 255 abcd", ""},
        {"P5 2 2 255 abc", "the header says 2 by 2, which is 4 bytes, and the file has 3"},
        {"P5 2 2 255", "the header says 2 by 2, which is 4 bytes, and the file has 0"},
        {"P5 2 2 65535 abcd", "the maxval is 65535 and only 255 is read here"},
        {"P5 0 4 255 ", "a picture of 0 by 4 is not a picture"},
        {"P5 -2 2 255 abcd", "the width is not a number"},
        {"P5 2x 2 255 abcd", "the width is not a number"},
        {"P5 4294967296 2 255 abcd", "the width is not a number"},
        {"P5 2 two 255", "the height is not a number"},
        {"P5 2 2 big", "the maxval is not a number"},
        {"P5\v2 2 255 abcd", "this is \"P5\\u{b}2\" and not a binary PGM"},
        {"P6 2 2 255 abcd", "this is \"P6\" and not a binary PGM"},
        {"P5 2 2", "the header ends before it says what it is"},
        {"P5 # no end", "the header ends before it says what it is"},
        {"P5 \xff 2 255", "the header is not ASCII"},
        {"", "the header ends before it says what it is"},
    };
    for (auto& k : cases) {
        auto g = orvell_formats::face::read_pgm(k.bytes);
        if (k.error.empty()) {
            ASSERT_TRUE(g) << k.bytes << ": " << g.error().text();
            EXPECT_EQ(g->width, 2u);
            EXPECT_EQ(g->height, 2u);
            EXPECT_EQ(g->pixels.size(), 4u);
        } else {
            ASSERT_FALSE(g) << k.bytes;
            EXPECT_EQ(g.error().text(), k.error);
        }
    }
    // The explicit length 2 matters: the first pixel is a NUL, and a string built from the bare
    // literal would stop before it.
    auto g = orvell_formats::face::read_pgm(std::string("P5\n2 1\n255\n") + std::string("\x00\xff", 2));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->pixels, (std::vector<std::uint8_t>{0, 255}));
}

TEST(FacePgm, PaperWritesAndReadsBack) {
    auto paper = orvell_formats::face::Grey::paper(3, 2);
    std::string bytes = paper.pgm();
    EXPECT_EQ(bytes, std::string("P5\n3 2\n255\n") + std::string(6, '\xff'));
    EXPECT_EQ(orvell_formats::face::read_pgm(bytes), paper);
}

TEST(FaceFacts, ParsesTolerantlyAndRendersFlat) {
    orvell_records::face::Facts f;
    auto lines = said([&] {
        // Keys and values are trimmed and split at the first equals sign, so the title keeps its
        // own "=". Keys are case-sensitive, which leaves author empty after "Author=". The refused
        // -1 is reported and leaves the 7 read before it, while the line without an equals sign
        // passes silently.
        f = orvell_records::face::Facts::parse(
            "# velmar-linux reader: one book of Home's row.\r\n"
            "path=/books/a.epub\r\n"
            "title = Mr = Smith\r\n"
            "percent=+7\r\n"
            "percent=-1\r\n"
            "Author=ignored\n"
            "digest=abc\n"
            "no equals\n");
    });
    EXPECT_EQ(
        lines,
        std::vector<std::string>{
            R"(velmar-launcher2: face: face.conf says percent="-1", which is not a number - the card says 0% read)"});
    EXPECT_EQ(f.path, "/books/a.epub");
    EXPECT_EQ(f.title, "Mr = Smith");
    EXPECT_EQ(f.author, "");
    EXPECT_EQ(f.percent, 7u);
    EXPECT_EQ(f.digest, "abc");
    EXPECT_EQ(orvell_records::face::Facts::parse("percent=250").percent, 100u);

    // A newline kept in a title would start a new line in the file. The newline and the # each
    // become a space, and with the space already there that gives the three in the expected text.
    f.title = "Line one\n# second";
    f.percent = 130;
    EXPECT_EQ(f.render_as("# head"),
              "# head\n"
              "# Written by the reader when a book is opened and when it is closed.\n"
              "# percent is the whole number the reading view's progress bar draws.\n"
              "# digest names this book's sidecars, and says which book the cover\n"
              "# and the powered-off face beside them are of.\n"
              "path=/books/a.epub\n"
              "title=Line one   second\n"
              "author=\n"
              "percent=100\n"
              "digest=abc\n");
}

namespace {

orvell_formats::face::Grey row(std::vector<std::uint8_t> px) {
    orvell_formats::face::Grey g;
    // The width has to be taken before px is moved from, since its size afterwards is unspecified.
    g.width = static_cast<std::uint32_t>(px.size());
    g.height = 1;
    g.pixels = std::move(px);
    return g;
}

}  // namespace

TEST(FaceResample, AveragesAreasBothWays) {
    const orvell_formats::face::Grey ramp = row({0, 0, 255, 255});
    EXPECT_EQ(orvell_formats::face::resample(ramp, 2, 1).pixels, (std::vector<std::uint8_t>{0, 255}));
    // Each output covers 4/3 source pixels. The middle one spans 1.33 to 2.67, equal parts of a 0
    // and a 255, so 127.5 rounds up to 128.
    EXPECT_EQ(orvell_formats::face::resample(ramp, 3, 1).pixels, (std::vector<std::uint8_t>{0, 128, 255}));
    // Enlarging: a sample inside one source pixel copies it, one straddling
    // a boundary mixes the two by overlap.
    EXPECT_EQ(orvell_formats::face::resample(row({0, 255}), 3, 1).pixels, (std::vector<std::uint8_t>{0, 128, 255}));
    EXPECT_EQ(orvell_formats::face::resample(row({0, 255}), 4, 1).pixels, (std::vector<std::uint8_t>{0, 0, 255, 255}));
    // A zero side gives the empty default picture, not an error.
    EXPECT_EQ(orvell_formats::face::resample(ramp, 0, 5), orvell_formats::face::Grey{});
    EXPECT_EQ(orvell_formats::face::resample(ramp, 5, 0), orvell_formats::face::Grey{});

    // The same size gives the picture back; columns are averaged like rows.
    orvell_formats::face::Grey square;
    square.width = square.height = 3;
    // The largest value is 8 * 29 = 232, so nothing wraps. The rows are 0 29 58, 87 116 145 and
    // 174 203 232, whose means are the 29, 116 and 203 expected below.
    for (int i = 0; i < 9; ++i) square.pixels.push_back(static_cast<std::uint8_t>(i * 29));
    EXPECT_EQ(orvell_formats::face::resample(square, 3, 3), square);
    orvell_formats::face::Grey column = orvell_formats::face::resample(square, 1, 3);
    EXPECT_EQ(column.pixels, (std::vector<std::uint8_t>{29, 116, 203}));
    EXPECT_EQ(orvell_formats::face::resample(square, 1, 1).pixels, (std::vector<std::uint8_t>{116}));
}

// The area average taken whole: every output sample straight from the
// source pixels it covers, rows then columns, for the resampler's pass that
// keeps only the rows an output row reads.
orvell_formats::face::Grey area_average(const orvell_formats::face::Grey& src, std::uint32_t w, std::uint32_t h) {
    // Lists the source pixels that output i covers when n pixels become m, each with its overlap.
    // For n = 4, m = 3, i = 1 the span is 1.33 to 2.67, giving pixels 1 and 2 at about 0.67 each.
    // Both n and m must be nonzero, as n - 1 would wrap and the division would fail.
    const auto weights = [](std::uint32_t n, std::uint32_t m, std::uint32_t i) {
        const double a = i * (double(n) / m), b = (i + 1) * (double(n) / m);
        std::vector<std::pair<std::size_t, double>> out;
        const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(std::floor(a)), n - 1);
        // Keeps at least one pixel in the range and never runs past n, even if rounding pushes an
        // edge of the span over a pixel boundary.
        const std::size_t to = std::min<std::size_t>(std::max<std::size_t>(static_cast<std::size_t>(std::ceil(b)), from + 1), n);
        for (std::size_t k = from; k < to; ++k)
            out.push_back({k, to - from == 1 ? 1.0 : std::max(0.0, std::min(b, double(k + 1)) - std::max(a, double(k)))});
        return out;
    };
    const auto mean = [](const std::vector<std::pair<std::size_t, double>>& ws, auto value) {
        // A lone pixel is returned untouched, so copying adds no rounding. Otherwise the sum is
        // divided by the weights actually added, which need not total 1.
        if (ws.size() == 1) return static_cast<float>(value(ws[0].first));
        double sum = 0, total = 0;
        for (const auto& [k, wt] : ws) sum += wt * double(value(k)), total += wt;
        return static_cast<float>(sum / total);
    };
    // The across pass stays in float, so rounding to bytes happens once, after the down pass. The
    // results are compared exactly, so a change of precision or of pass order here can shift a
    // pixel by one.
    std::vector<float> across(std::size_t(w) * src.height);
    for (std::size_t y = 0; y < src.height; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            across[y * w + x] =
                mean(weights(src.width, w, x), [&](std::size_t k) { return float(src.pixels[y * src.width + k]); });
    orvell_formats::face::Grey out;
    out.width = w;
    out.height = h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float v = mean(weights(src.height, h, y), [&](std::size_t k) { return across[k * w + x]; });
            out.pixels.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
        }
    return out;
}

TEST(FaceResample, TallerPicturesShrinkAndGrowAsTheWholeAverage) {
    // Rows of every shade, so that a row read from the wrong place shows.
    orvell_formats::face::Grey src;
    src.width = 13;
    src.height = 97;
    // i / 13 is the row number. A pixel and the one below it differ by 13 * 37 + 11 = 492, or 236
    // modulo 256, so neighbouring rows never match.
    for (std::uint32_t i = 0; i < src.width * src.height; ++i)
        src.pixels.push_back(static_cast<std::uint8_t>((i * 37 + i / 13 * 11) % 256));
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    // The sizes cover shrinking, growing, one side left alone, the same size, and 97 rows to 96,
    // where nearly every output row straddles two source rows.
    for (const auto& [w, h] : {Size{5, 7}, Size{13, 30}, Size{4, 96}, Size{13, 97}, Size{20, 211}, Size{1, 1}, Size{7, 3}}) {
        const auto got = orvell_formats::face::resample(src, w, h);
        EXPECT_EQ(got, area_average(src, w, h)) << w << "x" << h;
    }
    int asked = 0;
    // The callback returns true to stop. Its fourth call is the first to do so, and the result is
    // then empty rather than a partly filled picture.
    EXPECT_FALSE(orvell_formats::face::resample(src, 5, 7, [&] { return ++asked > 3; })) << "given up part way";
}

TEST(FaceResample, FitKeepsTheAspectInsideTheBox) {
    using P = std::pair<std::uint32_t, std::uint32_t>;
    // The smaller scale wins: 1104 / 600 = 1.84 against 1520 / 800 = 1.9, and 800 * 1.84 = 1472.
    EXPECT_EQ(orvell_formats::face::fit(600, 800, 1104, 1520), (P{1104, 1472}));
    EXPECT_EQ(orvell_formats::face::fit(1, 1, 0, 10), (P{0, 0}));
    EXPECT_EQ(orvell_formats::face::fit(0, 5, 10, 10), (P{0, 0}));
    // The height would be 0.01 here and is raised to 1, so a very flat picture still has a row to
    // draw.
    EXPECT_EQ(orvell_formats::face::fit(10000, 1, 100, 100), (P{100, 1}));
    EXPECT_EQ(orvell_formats::face::fit(3, 2, -4, 10), (P{0, 0}));
    EXPECT_EQ(orvell_formats::face::fit(1000, 1000, 3, 2), (P{2, 2}));
}

TEST(FacePgm, PanelColoursAndTheFullCanvas) {
    // 128 keeps its top 5, 6 and 5 bits as 16, 32 and 16, which pack to 0x8000 + 0x0400 + 0x0010 =
    // 0x8410.
    EXPECT_EQ(row({0, 255, 128}).rgb565(), (std::vector<std::uint16_t>{0x0000, 0xFFFF, 0x8410}));
    std::string bytes = orvell_formats::face::Grey::paper(1264, 1680).pgm();
    EXPECT_EQ(bytes.substr(0, 17), "P5\n1264 1680\n255\n");
    // The header takes 17 bytes and the raster one byte a pixel, 1264 * 1680 = 2123520.
    EXPECT_EQ(bytes.size(), 17u + 2123520u);
    EXPECT_EQ(bytes.find_first_not_of('\xff', 17), std::string::npos);
}

// netpbm is the reference reader and writer of the format: what we write
// it reads at the right size, what it writes we read, and headers with
// comments in odd places read the same on both sides.
TEST(FacePgm, AgreesWithNetpbm) {
    if (!have("pamfile") || !have("pamtopnm") || !have("pgmramp")) {
        GTEST_SKIP() << "netpbm missing";
    }
    TempDir d;
    // Widening first and then repeating the row down gives 31 by 17, unequal sides that would
    // expose a swapped width and height.
    orvell_formats::face::Grey g = orvell_formats::face::resample(row({0, 40, 80, 120, 160, 200, 240}), 31, 1);
    g = orvell_formats::face::resample(g, 31, 17);
    put(d / "ours.pgm", g.pgm());
    auto described = run("pamfile " + sh((d / "ours.pgm").string()));
    ASSERT_TRUE(described);
    EXPECT_NE(described->find("PGM raw, 31 by 17  maxval 255"), std::string::npos) << *described;
    auto normal = run("pamtopnm " + sh((d / "ours.pgm").string()));
    ASSERT_TRUE(normal);
    EXPECT_EQ(orvell_formats::face::read_pgm(*normal), g);

    auto ramp = run("pgmramp -lr 300 7");
    ASSERT_TRUE(ramp);
    auto theirs = orvell_formats::face::read_pgm(*ramp);
    ASSERT_TRUE(theirs) << theirs.error().text();
    EXPECT_EQ(theirs->width, 300u);
    EXPECT_EQ(theirs->height, 7u);
    EXPECT_EQ(theirs->pixels.front(), 0);
    // Index 299 is the end of the first row, where the left-to-right ramp reaches white.
    EXPECT_EQ(theirs->pixels[299], 255);

    const std::string px = "\x01\x02\x03\x04\x05\x06";
    // Six pixel bytes fit the 3 by 2 every header declares. A single whitespace byte after 255
    // ends the header, and anything more would be read as pixels.
    for (std::string header : {"P5\n# made here\n3\n2\n255\n", "P5 3 # width\n# another\n2 255\n",
                               "P5\r\n# crlf\r\n3 2\r\n255\n", "P5\t3\f2 #\n255 "}) {
        put(d / "c.pgm", header + px);
        auto back = run("pamtopnm " + sh((d / "c.pgm").string()));
        ASSERT_TRUE(back) << header;
        auto ours = orvell_formats::face::read_pgm(header + px);
        ASSERT_TRUE(ours) << ours.error().text();
        EXPECT_EQ(orvell_formats::face::read_pgm(*back), *ours) << header;
    }
}

TEST(FaceOptions, HomePreferencesGiveTheThreeChoices) {
    TempDir d;
    auto read = [&](const std::string& body) {
        put(d / "home.conf", body);
        return face::Options::read(d / "home.conf");
    };
    EXPECT_EQ(face::Options::read(d / "missing.conf"), face::Options{});
    // Only "on" switches the first two choices and only "images" the third, with spaces around
    // them trimmed. The "yes" tried next therefore leaves the default.
    EXPECT_EQ(read("covers-full-screen=on\nsleep-without-text = on \nsleep-screen= images\n"),
              (face::Options{true, true, true}));
    EXPECT_EQ(read("covers-full-screen=yes\nsleep-screen=cover\n"), face::Options{});
    // The last line of a key decides; comments are not skipped but never match.
    EXPECT_EQ(read("covers-full-screen=on\r\ncovers-full-screen=off\r\n# sleep-without-text=on\n"), face::Options{});
    // One 0xff byte discards the whole file, including the valid line before it.
    EXPECT_EQ(read("sleep-without-text=on\n\xff"), face::Options{});
}

TEST(FaceOptions, NoteOfThePoweredOffFace) {
    face::Made m{"abc", 130, true, false};
    const std::string text = m.render();
    EXPECT_EQ(text,
              "# velmar-linux: what face-off.pgm beside this file was made from.\n"
              "# Written by whichever program composed it, the reader or the launcher.\n"
              "artwork-render=2\n"
              "digest=abc\n"
              "percent=100\n"
              "covers-full-screen=yes\n"
              "sleep-without-text=no\n");
    // Rendering capped 130 at 100, so the original has to be brought to 100 before it can equal
    // what is parsed back.
    m.percent = 100;
    EXPECT_EQ(face::Made::parse(text), m);
    // The note spells its choices yes and no, unlike home.conf, so "on" counts as no here, and an
    // unreadable percent becomes 0.
    EXPECT_EQ(face::Made::parse("percent=x\nsleep-without-text=on\n"), face::Made{});

    TempDir d;
    EXPECT_FALSE(face::made(d.path));
    put(d / "face-off.conf", text);
    EXPECT_EQ(face::made(d.path), m);
    // Without an artwork-render line the note counts as absent, however complete the rest is. The
    // same goes for a note that names only generation 1.
    put(d / "face-off.conf", "digest=abc\npercent=100\ncovers-full-screen=yes\n");
    EXPECT_FALSE(face::made(d.path));
    put(d / "face-off.conf", "artwork-render=1\ndigest=abc\n");
    EXPECT_FALSE(face::made(d.path));
    // An earlier line with the old generation does not spoil the note when a later one, trimmed of
    // its spaces, says 2.
    put(d / "face-off.conf", "artwork-render=1\n  artwork-render=2  \ndigest=abc\n");
    EXPECT_EQ(face::made(d.path)->digest, "abc");
    EXPECT_EQ(orvell_records::face::face_path(d.path), d / "face.conf");
    EXPECT_EQ(face::off_path(d.path), d / "face-off.pgm");
    EXPECT_EQ(face::made_path(d.path), d / "face-off.conf");
}
