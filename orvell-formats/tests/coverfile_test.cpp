/*
 * Tests how a book's cover is found, from single rules up to whole archives. The rule tests feed
 * short strings to the steps of the search: scanning tags, choosing the declared reference,
 * resolving it to a member name and reading a picture's size from its header. The Covers tests
 * then write EPUB files into a temporary directory and call read on them, which has three
 * outcomes: an error, success without a cover, or success with the picture's bytes and size. Tests
 * that need outside programs skip themselves when those are not installed.
 */
#include "orvell_formats/coverfile.h"

#include <gtest/gtest.h>

#include "codec_tools.h"
#include "orvell_formats/epub.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace cf = orvell_formats::coverfile;
using codec_tools::stored_zip;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

// PNG stores its numbers with the high byte first: 5000 is 0x1388 and becomes 00 00 13 88. The
// braces build the string from four chars, so zero bytes are kept.
std::string be32(std::uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// The first bytes of a PNG of the given size (enough for the size sniffer).
std::string png(std::uint32_t w, std::uint32_t h) {
    // The result is 29 bytes long, with the width at offset 16 and the height at offset 20. The
    // lengths given to std::string matter for the last piece, which would otherwise stop at its
    // first zero byte.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x08\x02\0\0\0", 5);
}

// A baseline or progressive JPEG header with an APP0 segment in front.
std::string jpeg(std::uint16_t w, std::uint16_t h, unsigned char sof = 0xC0) {
    std::string s = "\xFF\xD8";
    // The segment length 0x0010 counts its own two bytes but not the marker, so 2 + 16 = 18 bytes
    // are appended. A reader has to step over this segment to reach the frame header.
    s += std::string("\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);
    s += "\xFF";
    s += char(sof);
    s += std::string("\x00\x11\x08", 3);
    // The frame header holds the height before the width; swapping them here would make the size
    // tests expect the sides the wrong way round.
    s += {char(h >> 8), char(h & 0xFF), char(w >> 8), char(w & 0xFF)};
    s += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    s += "\xFF\xD9";
    return s;
}

// Points to OEBPS/content.opf, so archives using it need their package document under exactly that
// name, and hrefs in it are relative to OEBPS.
const std::string kContainer =
    "<?xml version=\"1.0\"?><container><rootfiles>"
    "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

// GoogleTest builds a new fixture object for each test, so a test gets its own dir member and may
// reuse book names that another test has used.
class Covers : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path book(const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& members) {
        spill(dir / name, stored_zip(members));
        return dir / name;
    }
};

// Three sources are tried in turn: the manifest item with the cover-image property, the item named
// by the cover meta, then the guide's cover reference. Properties and reference types are lists of
// words, so "nav cover-image" and "other cover" both match. The result is the href as declared,
// not yet resolved against the package's folder.
TEST(CoverRules, DeclaredTiers) {
    // The manifest property wins over a cover meta naming another item.
    EXPECT_EQ(cf::declared("<meta name=\"cover\" content=\"b\"/><item id=\"a\" href=\"a.png\" properties=\"nav "
                           "cover-image\"/><item id=\"b\" href=\"b.png\"/>")
                  .value(),
              "a.png");
    // A cover-image item without href decides: no cover.
    EXPECT_FALSE(cf::declared("<item properties=\"cover-image\"/><meta name=\"cover\" content=\"b\"/>"
                              "<item id=\"b\" href=\"b.png\"/><reference type=\"cover\" href=\"c.xhtml\"/>")
                     .has_value());
    // A meta naming no item falls back to the guide.
    EXPECT_EQ(cf::declared("<meta name=\"cover\" content=\"zz\"/><item id=\"b\" href=\"b.png\"/>"
                           "<reference type=\"other cover\" href=\"Text/cover.xhtml\"/>")
                  .value(),
              "Text/cover.xhtml");
    // Only the first cover meta counts; capitals do not match.
    EXPECT_FALSE(cf::declared("<meta name=\"cover\" content=\"none\"/><meta name=\"cover\" content=\"b\"/>"
                              "<item id=\"b\" href=\"b.png\"/>")
                     .has_value());
    EXPECT_FALSE(cf::declared("<meta name=\"Cover\" content=\"b\"/><item id=\"b\" href=\"b.png\"/>").has_value());
    EXPECT_FALSE(cf::declared("<item id=\"b\" href=\"b.png\" properties=\"COVER-IMAGE\"/>").has_value());
    // Entities are replaced in what is compared and in the result.
    EXPECT_EQ(cf::declared("<opf:item properties=\"cover&#x2D;image\" href=\"a&amp;b.png\"/>").value(), "a&b.png");
}

TEST(CoverRules, TagScanner) {
    // Four traps surround the two wanted tags: an item inside a comment, one inside CDATA, a ">"
    // within a quoted value, and the longer name items. A namespace prefix such as opf: does not
    // prevent a match.
    const std::string text =
        "<!-- <item id=\"c\"/> --><![CDATA[<item id=\"d\"/>]]><item id=\"a\" title=\"x>y\"/><items/><opf:item id=\"b\"/>";
    std::vector<std::string> seen;
    for (cf::Tags t(text, "item"); auto tag = t.next();) seen.emplace_back(*tag);
    // A tag comes back as the text between its angle brackets, so the slash of a self-closing tag
    // and any prefix are still in it.
    EXPECT_EQ(seen, (std::vector<std::string>{"item id=\"a\" title=\"x>y\"/", "opf:item id=\"b\"/"}));
    // A closing tag is passed over, so the first result is the opening tag behind it.
    cf::Tags closing("</item><item>", "item");
    EXPECT_EQ(closing.next().value(), "item");
    EXPECT_FALSE(closing.next().has_value());
}

// The href replaces the last part of the base: from OEBPS/Text/cover.xhtml, ../Images/c.jpg drops
// cover.xhtml, steps out of Text and gives OEBPS/Images/c.jpg. Single dots and empty parts vanish,
// and a fragment is cut off. Nothing is returned when the path would climb above the archive's
// root, is absolute, or holds a colon or a backslash. Percent escapes are decoded before that
// decision, so %2F and %3A fare no better than the plain characters, and cut, malformed or
// non-UTF-8 escapes are refused too.
TEST(CoverRules, Resolve) {
    struct Case {
        std::string base, href;
        std::optional<std::string> out;
    };
    for (const Case& c : std::vector<Case>{
             {"OEBPS/content.opf", "cover.jpg#x", "OEBPS/cover.jpg"},
             {"OEBPS/content.opf", "Images/my%20cover.jpg", "OEBPS/Images/my cover.jpg"},
             {"OEBPS/Text/cover.xhtml", "../Images/c.jpg", "OEBPS/Images/c.jpg"},
             {"content.opf", "images/c.png", "images/c.png"},
             {"content.opf", "./images//c.png", "images/c.png"},
             {"OEBPS/content.opf", "../../c.png", std::nullopt},
             {"OEBPS/content.opf", "/c.png", std::nullopt},
             {"OEBPS/content.opf", "http://x/c.png", std::nullopt},
             {"OEBPS/content.opf", "a\\c.png", std::nullopt},
             {"OEBPS/content.opf", "%2Fc.png", std::nullopt},
             {"OEBPS/content.opf", "%3Ac.png", std::nullopt},
             {"OEBPS/content.opf", "c%2", std::nullopt},
             {"OEBPS/content.opf", "c%zz", std::nullopt},
             {"OEBPS/content.opf", "%ff.png", std::nullopt},
             {"OEBPS/content.opf", "#only", std::nullopt},
             {"OEBPS/content.opf", "", std::nullopt},
         }) {
        EXPECT_EQ(cf::resolve(c.base, c.href), c.out) << c.base << " + " << c.href;
    }
}

TEST(CoverRules, Dimensions) {
    EXPECT_EQ(cf::dimensions(png(5000, 4000)), (std::pair<std::uint32_t, std::uint32_t>{5000, 4000}));
    // The height fills bytes 20 to 23, so 24 bytes are the least that will do and 23 lack its last
    // byte.
    EXPECT_FALSE(cf::dimensions(png(1, 1).substr(0, 23)).has_value());
    EXPECT_EQ(cf::dimensions(jpeg(640, 480)), (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
    // 0xC2 marks a progressive frame, whose header has the same layout as the baseline 0xC0.
    EXPECT_EQ(cf::dimensions(jpeg(64, 48, 0xC2)), (std::pair<std::uint32_t, std::uint32_t>{64, 48}));
    EXPECT_FALSE(cf::dimensions(jpeg(64, 48, 0xC4)).has_value());  // a Huffman table is no frame
    // A first segment whose length runs past the end of the bytes.
    EXPECT_FALSE(cf::dimensions(std::string("\xFF\xD8\xFF\xE0\x40\x00\x00", 7)).has_value());
    EXPECT_FALSE(cf::dimensions("GIF89a....").has_value());
}

TEST_F(Covers, ReadsTheDeclaredPicture) {
    // 5000 by 4000 is 20,000,000 pixels and must still be accepted; the second book's 5000 by 4001
    // makes 20,005,000 and must not. The text after the header shows that the whole member is
    // returned, not just the part that was parsed.
    const std::string picture = png(5000, 4000) + "rest of the picture";
    // The extension is in capitals to show that its case does not matter.
    auto path = book("book.EPUB", {{"mimetype", "application/epub+zip"},
                                   {"META-INF/container.xml", kContainer},
                                   {"OEBPS/content.opf",
                                    "<package><manifest><item id=\"c\" href=\"img/c.png\" "
                                    "properties=\"cover-image\"/></manifest></package>"},
                                   {"OEBPS/img/c.png", picture}});
    auto cover = cf::read(path);
    ASSERT_TRUE(cover.has_value()) << cover.error().message;
    // The outer value says that reading worked, the inner one that a cover was found. Both must
    // hold before the double dereference below.
    ASSERT_TRUE(cover->has_value());
    EXPECT_EQ((*cover)->bytes, picture);
    EXPECT_EQ((*cover)->width, 5000u);
    EXPECT_EQ((*cover)->height, 4000u);

    // One pixel row more is too large: no cover, no error.
    path = book("big.epub", {{"META-INF/container.xml", kContainer},
                             {"OEBPS/content.opf", "<item href=\"c.png\" properties=\"cover-image\"/>"},
                             {"OEBPS/c.png", png(5000, 4001)}});
    cover = cf::read(path);
    ASSERT_TRUE(cover.has_value());
    EXPECT_FALSE(cover->has_value());
}

// A book written as zip64 (Info-ZIP's zip -fz) gives its cover to the
// reader's thumbnail and its title to the session's library, as any other.
TEST_F(Covers, AZip64BookGivesItsCoverAndTitle) {
    if (!have("zip")) GTEST_SKIP() << "zip is not installed";
    const std::string picture = png(600, 800) + "rest of the picture";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", kContainer},
        {"OEBPS/content.opf",
         "<package xmlns=\"http://www.idpf.org/2007/opf\"><metadata "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Sixty-Four</dc:title></metadata><manifest><item "
         "id=\"c\" href=\"c.png\" properties=\"cover-image\"/></manifest></package>"},
        {"OEBPS/c.png", picture}};
    for (const auto& [name, bytes] : files) {
        // The parent folders have to exist before a file is written into them, and zip needs real
        // files to pack.
        std::filesystem::create_directories((dir / "src" / name).parent_path());
        spill(dir / "src" / name, bytes);
    }
    ASSERT_TRUE(run("cd " + sh((dir / "src").string()) +
                    " && zip -q -X -fz ../z64.epub mimetype META-INF/container.xml OEBPS/content.opf OEBPS/c.png"));
    // Without this check the test could pass on an ordinary archive and prove nothing about zip64.
    ASSERT_NE(slurp(dir / "z64.epub").find("PK\x06\x06"), std::string::npos) << "zip wrote no zip64 end record";
    auto cover = cf::read(dir / "z64.epub");
    ASSERT_TRUE(cover.has_value()) << cover.error().message;
    ASSERT_TRUE(cover->has_value());
    EXPECT_EQ((*cover)->bytes, picture);
    auto meta = orvell_formats::epub::metadata(dir / "z64.epub");
    ASSERT_TRUE(meta.has_value()) << meta.error().message;
    EXPECT_EQ(meta->title, "Sixty-Four");
}

// Takes the longest route: the cover meta names no item, so the guide's page is opened and its
// images are searched. The first img has no src and is passed over. The second src is relative to
// the page, not to the package document, and so leads to OEBPS/Images/c.jpg.
TEST_F(Covers, FollowsACoverPageToItsPicture) {
    const std::string picture = jpeg(600, 800);
    auto path = book("page.epub", {{"META-INF/container.xml", kContainer},
                                   {"OEBPS/content.opf",
                                    "<meta name=\"cover\" content=\"missing\"/>"
                                    "<guide><reference type=\"cover\" href=\"Text/cover.xhtml\"/></guide>"},
                                   {"OEBPS/Text/cover.xhtml",
                                    "<html><body><img alt=\"no source\"/><img src=\"../Images/c.jpg\"/>"
                                    "</body></html>"},
                                   {"OEBPS/Images/c.jpg", picture}});
    auto cover = cf::read(path);
    ASSERT_TRUE(cover.has_value()) << cover.error().message;
    ASSERT_TRUE(cover->has_value());
    EXPECT_EQ((*cover)->bytes, picture);
    EXPECT_EQ((*cover)->width, 600u);
}

// Separates damage from absence. A member that is missing, too large or not valid UTF-8 is an
// error with a fixed sentence, whereas a book that declares no cover, or one that cannot be used,
// succeeds with nothing.
TEST_F(Covers, OutcomesOfBrokenBooks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> members;
        std::optional<std::string> error;  // nothing: no cover
    };
    const std::string opf_png = "<item href=\"c.png\" properties=\"cover-image\"/>";
    // Some inputs are measured to the byte. The big container is padded to 1,048,577 bytes, one
    // over 1 MiB. In latin1.epub 16 bytes precede the lone 0xE9, hence index 16, and in cut.epub
    // the unfinished sequence follows the 7 bytes of <item/>. The first rootfile decides even
    // without a full-path, so the second one in no-full-path.epub is not used.
    const std::vector<Case> cases = {
        {"no-full-path.epub",
         {{"META-INF/container.xml", "<rootfile/><rootfile full-path=\"OEBPS/content.opf\"/>"},
          {"OEBPS/content.opf", opf_png}},
         "no EPUB package"},
        {"no-container.epub", {{"OEBPS/content.opf", opf_png}}, "missing cover member META-INF/container.xml"},
        {"missing-picture.epub",
         {{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", opf_png}},
         "missing cover member OEBPS/c.png"},
        {"big-container.epub",
         {{"META-INF/container.xml", kContainer + std::string((1u << 20) + 1 - kContainer.size(), ' ')}},
         "cover member exceeds budget"},
        {"latin1.epub",
         {{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", "<item title=\"caf\xe9\"/>"}},
         "invalid utf-8 sequence of 1 bytes from index 16"},
        {"cut.epub",
         {{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", "<item/>\xe2\x82"}},
         "incomplete utf-8 byte sequence from index 7"},
        {"undeclared.epub",
         {{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", "<item href=\"c.png\"/>"}},
         std::nullopt},
        {"gif.epub",
         {{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", opf_png}, {"OEBPS/c.png", "GIF89a"}},
         std::nullopt},
        {"zero.epub",
         {{"META-INF/container.xml", kContainer}, {"OEBPS/content.opf", opf_png}, {"OEBPS/c.png", png(0, 10)}},
         std::nullopt},
        {"escape.epub",
         {{"META-INF/container.xml", kContainer},
          {"OEBPS/content.opf", "<item href=\"../../c.png\" properties=\"cover-image\"/>"}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = cf::read(book(c.name, c.members));
        if (c.error) {
            ASSERT_FALSE(r.has_value()) << c.name;
            EXPECT_EQ(r.error().message, *c.error) << c.name;
        } else {
            ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message;
            EXPECT_FALSE(r->has_value()) << c.name;
        }
    }
    // Not an EPUB by its name: nothing, without opening it.
    for (const char* name : {"book.epub.zip", "book.kepub", "book.epub3", ".epub", "book"}) {
        // None of these files has been written, so success here shows that the name alone settled
        // it.
        auto r = cf::read(dir / name);
        ASSERT_TRUE(r.has_value()) << name;
        EXPECT_FALSE(r->has_value()) << name;
    }
    // A file that is not an archive gives the ZIP reader's own sentence.
    spill(dir / "text.epub", "just text, long enough to be looked at as an archive");
    auto r = cf::read(dir / "text.epub");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message.find("there is no end of central directory record"), std::string::npos);
}

// EPUB 3 and EPUB 2 books as pandoc makes them, with PNG and JPEG covers.
TEST_F(Covers, FindsCoversInBooksMadeByPandoc) {
    // The pictures are drawn with Pillow, which must be installed for this python3 as well; only
    // the two programs are looked for here.
    if (!have("pandoc") || !have("/usr/bin/python3")) GTEST_SKIP() << "pandoc or python3 missing";
    ASSERT_TRUE(run("cd " + sh(dir.path.string()) +
                    " && /usr/bin/python3 -c \"from PIL import Image; "
                    "Image.new('RGB',(300,400),(200,10,10)).save('c.png'); "
                    "Image.new('RGB',(321,480),(10,200,10)).save('c.jpg', quality=80)\""));
    spill(dir / "b.md", "% A Book\n% Someone\n\n# One\n\nSome text.\n");
    struct Case {
        const char* args;
        const char* picture;
        std::uint32_t w, h;
    };
    for (const Case& c : {Case{"-t epub3 -o e3.epub --epub-cover-image=c.png", "c.png", 300, 400},
                          Case{"-t epub2 -o e2.epub --epub-cover-image=c.jpg", "c.jpg", 321, 480}}) {
        ASSERT_TRUE(run("cd " + sh(dir.path.string()) + " && pandoc b.md " + c.args)) << c.args;
        // Cuts the output name out of the arguments: the 7 characters after "-o ", which fits
        // e3.epub and e2.epub. A name of another length would need a different count.
        const std::string out = std::string(c.args).substr(std::string(c.args).find("-o ") + 3, 7);
        auto cover = cf::read(dir / out);
        ASSERT_TRUE(cover.has_value()) << cover.error().message;
        ASSERT_TRUE(cover->has_value()) << out;
        // pandoc packs the picture unchanged, so the cover can be compared byte for byte with the
        // file it was given.
        EXPECT_EQ((*cover)->bytes, slurp(dir / c.picture)) << out;
        EXPECT_EQ((*cover)->width, c.w);
        EXPECT_EQ((*cover)->height, c.h);
    }
}

}  // namespace
