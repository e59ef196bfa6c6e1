/*
 * Tests what is read from an EPUB's package document: title, author, series, description and
 * version. The first tests hand text straight to the parsing functions, with opf wrapping metadata
 * in a package element. The fixture's tests go through real archives, where the container must
 * first lead to the package document, and so cover the errors of that path too. The last test
 * compares the results with what ebook-meta reports for the same books.
 */
#include <gtest/gtest.h>

#include "codec_tools.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_formats/coverfile.h"
#include "orvell_formats/epub.h"

namespace epub = orvell_formats::epub;
using epub::BookMeta;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

namespace {

// package_attrs is put directly behind "<package", so a value that is not empty must begin with a
// space. Passing "" gives a package without a version.
std::string opf(const std::string& metadata, const std::string& package_attrs = " version=\"3.0\"") {
    return "<?xml version=\"1.0\"?>\n<package" + package_attrs +
           " xmlns=\"http://www.idpf.org/2007/opf\">\n<metadata>\n" + metadata + "\n</metadata>\n</package>\n";
}

// Names OEBPS/content.opf, the member that the books below must hold under the same spelling.
const std::string kContainerXml =
    "<?xml version=\"1.0\"?><container><rootfiles>"
    "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";

class EpubBooks : public testing::Test {
protected:
    TempDir dir;
    std::filesystem::path book(const std::string& name, const std::vector<std::pair<std::string, std::string>>& m) {
        spill(dir.path / name, codec_tools::stored_zip(m));
        return dir.path / name;
    }
};

}  // namespace

TEST(EpubMeta, TitleAuthorAndSeries) {
    // The empty title is passed over for the next one, whose capitals do not matter. Runs of white
    // space shrink to one space and entities are replaced. The calibre series wins over the
    // collection further down, and its index "2.0" is cut to 2.
    BookMeta m = epub::metadata_of(opf(
        "<dc:title/>\n<DC:TITLE>  The   Left\n Hand  </DC:TITLE>\n<dc:creator opf:role=\"aut\">Ursula &amp; Le Guin</dc:creator>\n"
        "<meta name=\"calibre:series\" content=\"Foundation &amp; Empire\"/>\n"
        "<meta name=\"calibre:series_index\" content=\"2.0\"/>\n"
        "<meta property=\"belongs-to-collection\">Ignored</meta>"));
    EXPECT_EQ(m, (BookMeta{2, "The Left Hand", "Ursula & Le Guin", "Foundation & Empire"}));

    // EPUB 3 collections, whichever collection the position refines.
    m =
        epub::metadata_of(opf("<dc:title>Dune</dc:title>"
                              "<meta property=\"belongs-to-collection\" id=\"c1\">Dune</meta>"
                              "<meta property=\"belongs-to-collection\" id=\"c2\">Other</meta>"
                              "<meta refines=\"#c2\" property=\"group-position\">7</meta>"
                              "<meta refines=\"#c1\" property=\"group-position\">3</meta>"));
    // The first collection in the document gives the name and the first group-position gives the
    // index. The refines ids are not followed, so Dune gets 7 although that position refines c2.
    EXPECT_EQ(m, (BookMeta{7, "Dune", "", "Dune"}));
    // A blank content attribute falls back to the first such meta with text.
    m =
        epub::metadata_of(opf("<meta property=\"belongs-to-collection\" content=\" \"/>"
                              "<meta property=\"belongs-to-collection\" content=\"  \">Arrakis  Tales</meta>"));
    EXPECT_EQ(m.series, "Arrakis Tales");
    EXPECT_FALSE(m.series_index);
    EXPECT_EQ(epub::metadata_of(opf("")), BookMeta{});
}

// The whole part of the number is kept, so "4.5" gives 4, and a plus sign and outer blanks are
// allowed. 4294967295 is the largest 32-bit value; one more gives no index instead of wrapping to
// 0. ".5" has no digit before the point and gives none either.
TEST(EpubMeta, SeriesIndexes) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> index;
    } cases[] = {{"2", 2},
                 {" 3 ", 3},
                 {"4.5", 4},
                 {"+7", 7},
                 {"-1", std::nullopt},
                 {"x", std::nullopt},
                 {"", std::nullopt},
                 {"4294967295", 4294967295u},
                 {"4294967296", std::nullopt},
                 {".5", std::nullopt}};
    for (const Case& c : cases) {
        BookMeta m =
            epub::metadata_of(opf("<meta name=\"calibre:series\" content=\"S\"/>"
                                  "<meta name=\"calibre:series_index\" content=\"" +
                                  std::string(c.text) + "\"/>"));
        EXPECT_EQ(m.series_index, c.index) << c.text;
    }
}

TEST(EpubMeta, ScannerPieces) {
    // The text ends at the first closing tag, whatever its name, so it stops at </b> and keeps the
    // <b> before it.
    EXPECT_EQ(epub::element_text("<a><title>One <b>two</b></title>", "title"), "One <b>two");
    EXPECT_EQ(epub::element_text("<title>no end", "title"), std::nullopt);
    // Processing instructions and declarations are no elements, even when their name matches.
    EXPECT_EQ(epub::element_text("<?title x?><!title><title>A</title>", "title"), "A");
    // A matching meta without content does not end the search; the next one supplies the value,
    // with its entities replaced.
    EXPECT_EQ(epub::meta_content("<meta name=\"x\"><meta name=\"x\" content=\"&lt;v&gt;\">", "name", "x"), "<v>");
    // Here the tag name is matched by its beginning, so metadata passes for meta. The value being
    // looked for is compared exactly, as the next line shows with a capital X.
    EXPECT_EQ(epub::meta_content("<metadata name=\"x\" content=\"odd\">", "name", "x"), "odd");
    EXPECT_EQ(epub::meta_content("<meta name=\"x\" content=\"v\">", "name", "X"), std::nullopt);
    EXPECT_EQ(epub::meta_property("<meta property=\"p\">no end", "p"), std::nullopt);
    EXPECT_EQ(epub::plain_text("<p>A <b>bold</b>\n story.</p><br/>"), "A bold story.");
    // Angle brackets are never kept, even a ">" with no "<" before it.
    EXPECT_EQ(epub::plain_text("a > b < c > d"), "a b d");
}

TEST_F(EpubBooks, PackageDocumentAndItsFailures) {
    // The description holds escaped markup, so entities have to be replaced before tags are
    // stripped. In the other order <p> and <b> would appear in the text.
    const std::string package =
        opf("<dc:title>T</dc:title><dc:description>&lt;p&gt;A &lt;b&gt;bold&lt;/b&gt; "
            "story.&lt;/p&gt;</dc:description>");
    auto good = book("good.epub", {{"META-INF/container.xml", kContainerXml}, {"OEBPS/content.opf", package}});
    EXPECT_EQ(epub::package_document(good).value(), package);
    EXPECT_EQ(epub::metadata(good).value().title, "T");
    EXPECT_EQ(epub::description(good).value(), "A bold story.");
    EXPECT_EQ(epub::version(good).value(), "3.0");

    auto v = book("v.epub",
                  {{"META-INF/container.xml", kContainerXml}, {"OEBPS/content.opf", opf("", " version=\" 3.0 \"")}});
    EXPECT_EQ(epub::version(v).value(), "3.0");
    auto v2 = book("v2.epub", {{"META-INF/container.xml", kContainerXml}, {"OEBPS/content.opf", opf("", "")}});
    // A package without a version attribute counts as 2.0, whereas a document without any package
    // element is an error for version. The description of such a document is merely empty.
    EXPECT_EQ(epub::version(v2).value(), "2.0");
    auto nopkg = book("np.epub", {{"META-INF/container.xml", kContainerXml}, {"OEBPS/content.opf", "<opf/>"}});
    EXPECT_EQ(epub::version(nopkg).error().message, "no <package> element");
    EXPECT_EQ(epub::description(nopkg).value(), "");

    // Invalid UTF-8 is replaced, not refused.
    auto bad = book("bad.epub", {{"META-INF/container.xml", kContainerXml},
                                 {"OEBPS/content.opf", opf("<dc:title>A\xff"
                                                           "B</dc:title>")}});
    EXPECT_EQ(epub::metadata(bad).value().title, "A\uFFFDB");

    struct Case {
        std::vector<std::pair<std::string, std::string>> members;
        std::string error;
    } cases[] = {
        {{{"mimetype", "application/epub+zip"}}, "there is no META-INF/container.xml in it, so it is not an EPUB"},
        {{{"META-INF/container.xml", "<container><rootfile/></container>"}},
         "META-INF/container.xml names no package document"},
        {{{"META-INF/container.xml", "<container/>"}}, "META-INF/container.xml names no package document"},
        {{{"META-INF/container.xml", kContainerXml}, {"OEBPS/Content.opf", package}},
         "META-INF/container.xml names OEBPS/content.opf, which is not in the archive"},
    };
    for (const Case& c : cases) {
        auto p = book("case.epub", c.members);
        // All three readers need the package document first, so each has to pass on the same
        // sentence. The last case also shows that member names are case-sensitive: Content.opf is
        // not content.opf.
        for (auto r : {epub::metadata(p).error(), epub::description(p).error(), epub::version(p).error()}) {
            EXPECT_EQ(r.message, c.error);
        }
    }
    // A package document that claims gigabytes is refused before it is read.
    std::string huge =
        codec_tools::stored_zip({{"META-INF/container.xml", kContainerXml}, {"OEBPS/content.opf", package}});
    // Starts 4 bytes behind the first directory signature to find the second one, which belongs to
    // content.opf because entries keep the order of the members.
    const std::size_t record = huge.find("PK\x01\x02", huge.find("PK\x01\x02") + 4);
    ASSERT_NE(record, std::string::npos);
    // Offset 24 of a directory entry is the uncompressed size. The bytes read as 0xFFFFFFF0,
    // nearly 4 GiB and far above the limit of 16 MiB, yet not 0xFFFFFFFF, which would send a
    // reader to zip64 fields.
    huge.replace(record + 24, 4, "\xf0\xff\xff\xff");
    spill(dir.path / "huge.epub", huge);
    EXPECT_EQ(epub::metadata(dir.path / "huge.epub").error().message,
              "OEBPS/content.opf is larger than 16777216 bytes");

    spill(dir.path / "text.epub", "not an archive at all, just some words");
    EXPECT_FALSE(epub::metadata(dir.path / "text.epub"));
    EXPECT_FALSE(epub::metadata(dir.path / "missing.epub"));
}

// Books as pandoc makes them, and as calibre changes them, read the same
// here as calibre's own ebook-meta reads them.
TEST_F(EpubBooks, AgreesWithEbookMeta) {
    if (!have("pandoc") || !have("ebook-meta")) GTEST_SKIP() << "pandoc or calibre missing";
    const std::string d = sh(dir.path.string());
    spill(dir.path / "b.md",
          "---\ntitle: Dune Messiah\nauthor: Frank Herbert\nbelongs-to-collection: Dune\n"
          "group-position: 2\nlang: en\n---\n\n# One\n\nText.\n");
    ASSERT_TRUE(run("cd " + d +
                    " && /usr/bin/python3 -c \"from PIL import Image; "
                    "Image.new('RGB',(300,400),(200,10,10)).save('c.png'); "
                    "Image.new('RGB',(321,480),(10,200,10)).save('c.jpg', quality=80)\""));
    ASSERT_TRUE(run("cd " + d + " && pandoc b.md -t epub3 --epub-cover-image=c.png -o e3.epub" +
                    " && pandoc b.md -t epub2 --epub-cover-image=c.jpg -o e2.epub"));
    // calibre writes its own series metadata into the EPUB 2 book.
    ASSERT_TRUE(run("cd " + d +
                    " && ebook-meta e2.epub -t 'Second  Foundation' -a 'Isaac Asimov' "
                    "--series 'Foundation & Empire' --index 4 >/dev/null 2>&1"));
    for (const char* name : {"e3.epub", "e2.epub"}) {
        auto said = run("cd " + d + " && ebook-meta " + name + " 2>/dev/null");
        ASSERT_TRUE(said) << name;
        // Picks one value from lines of the form "Title : Dune Messiah". The key must begin the
        // output or follow a line break, so the same word inside a value is not taken for it. A
        // missing key gives an empty string.
        auto field = [&](const std::string& key) {
            auto at = said->find("\n" + key);
            if (said->rfind(key, 0) == 0)
                at = 0;
            else if (at == std::string::npos)
                return std::string();
            else
                at += 1;
            auto colon = said->find(": ", at);
            return said->substr(colon + 2, said->find('\n', colon) - colon - 2);
        };
        auto m = epub::metadata(dir.path / name);
        ASSERT_TRUE(m) << m.error().message;
        EXPECT_EQ(m->title, field("Title")) << name;
        // ebook-meta can add the sort name in brackets after the author, so its field only has to
        // begin with ours.
        EXPECT_EQ(field("Author(s)").rfind(m->author, 0), 0u) << name << ": " << field("Author(s)");
        ASSERT_TRUE(m->series_index) << name;
        // The field reads like "Dune #2", so name and index are joined in that form before
        // comparing.
        EXPECT_EQ(m->series + " #" + std::to_string(*m->series_index), field("Series")) << name;

        // The cover calibre extracts is the picture the cover finder finds.
        ASSERT_TRUE(run("cd " + d + " && ebook-meta " + name + " --get-cover=got.img >/dev/null 2>&1"));
        auto cover = orvell_formats::coverfile::read(dir.path / name);
        ASSERT_TRUE(cover && *cover) << name;
        EXPECT_EQ((*cover)->bytes, slurp(dir.path / "got.img")) << name;
    }
}
