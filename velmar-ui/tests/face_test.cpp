/*
 * Pins the exact text and bytes of the face files: reading and writing binary PGM pictures, and
 * parsing and rendering the key=value facts. Error messages are compared word for word, so a
 * change of wording in the reader shows up here.
 */
#include "velmar_ui/face.h"

#include <gtest/gtest.h>

#include "store_tools.h"

namespace face = velmar_ui::face;
using store_tools::said;

// One whitespace byte ends the maxval and the pixels follow it. Five bytes after a 2 by 2 header
// still read as four pixels, while three are refused. 4294967296 is one more than 32 bits can
// hold, so it fails as a width.
TEST(FacePgm, ReadsTheHeaderFieldByField) {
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
        auto g = face::read_pgm(k.bytes);
        if (k.error.empty()) {
            // An assertion, not an expectation, because the lines below reach into the result.
            ASSERT_TRUE(g) << k.bytes << ": " << g.error();
            EXPECT_EQ(g->width, 2u);
            EXPECT_EQ(g->height, 2u);
            EXPECT_EQ(g->pixels.size(), 4u);
        } else {
            ASSERT_FALSE(g) << k.bytes;
            EXPECT_EQ(g.error(), k.error);
        }
    }
    // The length 2 is given because the first pixel is a zero byte, where a plain C string would
    // end.
    auto g = face::read_pgm(std::string("P5\n2 1\n255\n") + std::string("\x00\xff", 2));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->pixels, (std::vector<std::uint8_t>{0, 255}));
}

TEST(FacePgm, PaperWritesAndReadsBack) {
    auto paper = face::Grey::paper(3, 2);
    // Paper is white: 3 by 2 gives six 0xff bytes after the header.
    std::string bytes = paper.pgm();
    EXPECT_EQ(bytes, std::string("P5\n3 2\n255\n") + std::string(6, '\xff'));
    EXPECT_EQ(face::read_pgm(bytes), paper);
}

TEST(FaceFacts, ParsesTolerantlyAndRendersFlat) {
    face::Facts f;
    auto lines = said([&] {
        f = face::Facts::parse(
            "# velmar-linux reader: one book of Home's row.\r\n"
            "path=/books/a.epub\r\n"
            "title = Mr = Smith\r\n"
            "percent=+7\r\n"
            "percent=-1\r\n"
            "Author=ignored\n"
            "digest=abc\n"
            "no equals\n");
    });
    // Comparing the whole list also proves that the unknown key and the line without an equals
    // sign pass silently.
    EXPECT_EQ(lines, std::vector<std::string>{
                         R"(velmar-launcher2: face: face.conf says percent="-1", which is not a number - the card says 0% read)"});
    EXPECT_EQ(f.path, "/books/a.epub");
    // The line splits at its first equals sign, so later ones belong to the title.
    EXPECT_EQ(f.title, "Mr = Smith");
    // Keys are case-sensitive, so Author does not fill author.
    EXPECT_EQ(f.author, "");
    EXPECT_EQ(f.percent, 7u);
    EXPECT_EQ(f.digest, "abc");
    EXPECT_EQ(face::Facts::parse("percent=250").percent, 100u);

    // A raw line break would split the title over two lines of the file. The break and the # each
    // become a space, which with the space already there makes three.
    f.title = "Line one\n# second";
    // Set directly, past the cap in parse(), so this shows that rendering limits 130 to 100
    // itself.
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
