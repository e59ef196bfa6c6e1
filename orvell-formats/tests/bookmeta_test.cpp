/*
 * Checks that a book's title, author and series are read correctly from its file name, from FB2
 * text and from MOBI bytes. Two builders put together small books in memory, and most tests
 * compare the BookMeta read from them with one written out in full, in the order series number,
 * title, author, series. The tests of the head readers put such books at the start of huge sparse
 * files, to show how much is read. The last test makes real books with pandoc and calibre and is
 * skipped where those are missing.
 */
#include "orvell_formats/bookmeta.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace bm = orvell_formats::bookmeta;
using bm::BookMeta;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

namespace {

// title_info goes in as it is, so a caller must write its own markup and entities. The prolog can
// be replaced to declare another encoding.
std::string fb2_book(const std::string& title_info, const std::string& prolog = "<?xml version=\"1.0\"?>") {
    return prolog + "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>" +
           title_info + "</title-info></description><body><p>x</p></body></FictionBook>";
}

// A MOBI file: PalmDB header, record 0 with a MOBI header and an EXTH block.
std::string mobi_book(const std::string& name, const std::vector<std::pair<std::uint32_t, std::string>>& exth,
                      std::uint32_t flags = 0x40) {
    // Appends the number with its highest byte first, as PalmDB and MOBI store it: 232 becomes 00
    // 00 00 E8.
    auto be32 = [](std::string& s, std::uint32_t v) {
        for (int k = 3; k >= 0; --k) s.push_back(char((v >> (8 * k)) & 0xFF));
    };
    // The name field is always 32 bytes, cut or filled with zeros. Each resize below fills with
    // zeros up to the next field's fixed offset, so the order of these lines is the file's layout.
    std::string b(name.substr(0, 32));
    b.resize(32, '\0');
    b.resize(60, '\0');
    b += "BOOKMOBI";
    b.resize(76, '\0');
    // The length is given because the literal begins with a zero byte and would otherwise be taken
    // as empty.
    b += std::string("\x00\x01", 2);  // one record
    // Record 0 starts at 88: the record list begins at 78, its single entry takes 8 bytes, and two
    // bytes of padding follow.
    const std::uint32_t r = 88;
    be32(b, r);
    b.resize(r, '\0');
    std::string rec0(16, '\0');
    rec0 += "MOBI";
    be32(rec0, 232);  // header length
    rec0.resize(16 + 112, '\0');
    be32(rec0, flags);  // at r + 128
    // The MOBI header begins at 16 and is 232 bytes long, so the EXTH block must start at 248 of
    // the record, where the header's length says it does.
    rec0.resize(16 + 232, '\0');
    std::string block;
    for (auto& [type, data] : exth) {
        be32(block, type);
        // A record's length counts its own type and length fields, so the data "A" is written as
        // 9.
        be32(block, static_cast<std::uint32_t>(data.size() + 8));
        block += data;
    }
    rec0 += "EXTH";
    // The block's length counts its 12-byte head as well: with that one record it is 21.
    be32(rec0, static_cast<std::uint32_t>(block.size() + 12));
    be32(rec0, static_cast<std::uint32_t>(exth.size()));
    rec0 += block;
    return b + rec0;
}

}  // namespace

// Underscores count as spaces, runs of spaces shrink to one, and only the last extension goes, so
// the dots in J.R.R. stay. The first " - " parts title from author, and any later one stays in the
// author; a hyphen without spaces parts nothing.
TEST(BookMeta, FileNames) {
    struct Case {
        const char* name;
        const char* title;
        const char* author;
    } cases[] = {
        {"The_Hobbit_-_J.R.R._Tolkien.epub", "The Hobbit", "J.R.R. Tolkien"},
        {"Dune.fb2", "Dune", ""},
        {"Dune - Frank Herbert - 1965.mobi", "Dune", "Frank Herbert - 1965"},
        {"  spaced   out  .txt", "spaced out", ""},
        {"no extension", "no extension", ""},
        {".epub", "", ""},
        {"A-B.epub", "A-B", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bm::from_file_name(c.name), (BookMeta{std::nullopt, c.title, c.author, ""})) << c.name;
    }
}

TEST(BookMeta, Fb2TitleAuthorAndSequence) {
    BookMeta m = bm::fb2(
        fb2_book("<genre>sf</genre><author><first-name>Arthur</first-name><middle-name></middle-name>"
                 "<last-name>Doyle</last-name></author><author><first-name>Second</first-name></author>"
                 "<book-title>A  Study\n in <emphasis>Scarlet</emphasis> &amp; more</book-title>"
                 "<sequence name=\"Sherlock &amp; Co\" number=\" 3 \"/><sequence name=\"Other\" number=\"9\"/>"));
    // The first author and the first sequence win, the empty middle name leaves no double space,
    // and the number is read despite the spaces around it.
    EXPECT_EQ(m, (BookMeta{3, "A Study in Scarlet & more", "Arthur Doyle", "Sherlock & Co"}));

    EXPECT_EQ(bm::fb2(fb2_book("<author><nickname>Anonymous</nickname></author>")).author, "Anonymous");
    // Tags are dropped before entities are decoded, so an escaped tag survives as text.
    EXPECT_EQ(bm::fb2(fb2_book("<book-title>&lt;b&gt;Bold&lt;/b&gt;</book-title>")).title, "<b>Bold</b>");
    // A number that is not whole gives no index at all rather than a rounded one.
    EXPECT_EQ(bm::fb2(fb2_book("<sequence name='S' number='3.5'/>")).series_index, std::nullopt);
    EXPECT_EQ(bm::fb2(fb2_book("<sequence name='S' number='+4'/>")).series_index, 4u);
    EXPECT_EQ(bm::fb2(fb2_book("<sequence number='2'/>")).series, "");
    // Prefixed names, title-info outside the description, no description: empty.
    EXPECT_EQ(bm::fb2(fb2_book("<fb:book-title>T</fb:book-title>")), BookMeta{});
    EXPECT_EQ(bm::fb2("<title-info><book-title>T</book-title></title-info><description></description>"), BookMeta{});
    EXPECT_EQ(bm::fb2("<book-title>T</book-title>"), BookMeta{});
    // A windows-1251 book is not re-encoded: its letters become U+FFFD.
    BookMeta cyr = bm::fb2(
        fb2_book("<book-title>\xc2\xee\xe9\xed\xe0</book-title>", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
    EXPECT_NE(cyr.title.find("\uFFFD"), std::string::npos);
}

TEST(BookMeta, Fb2Pieces) {
    // The offsets are those of the tag's first character and of the one after its ">". The longer
    // name before it takes 13 characters and must not match; the wanted tag takes 18, hence 13 and
    // 31.
    EXPECT_EQ(bm::open_tag("<book-titles><book-title x='1'>", "book-title"), (bm::OpenTag{13, 31, false}));
    EXPECT_EQ(bm::open_tag("<a/>", "a"), (bm::OpenTag{0, 4, true}));
    EXPECT_EQ(bm::open_tag("<a>", "a"), (bm::OpenTag{0, 3, false}));
    EXPECT_EQ(bm::open_tag("<a", "a"), std::nullopt);
    EXPECT_EQ(bm::open_tag("<a ", "a"), std::nullopt);
    EXPECT_EQ(bm::element_text("<a>x</b></a>", "a"), "x</b>");
    EXPECT_EQ(bm::element_text("<a>open", "a"), std::nullopt);
    EXPECT_EQ(bm::attribute("sequence name=\"S\"", "name"), "S");
    EXPECT_EQ(bm::attribute("name=\"S\"", "name"), std::nullopt);  // must follow white space
    EXPECT_EQ(bm::attribute("x xname='a' name='b'", "name"), "b");
    EXPECT_EQ(bm::attribute("x name=b", "name"), std::nullopt);
    // Numeric references are decoded in decimal or hex, with a plus sign allowed. Those without
    // digits, for a surrogate or above U+10FFFF stay as written, as do names the decoder does not
    // know. Decoding happens once, so "&amp;lt;" ends as "&lt;".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a > b", "a > b"},
        {"<i>x</i>", "x"},
        {"&#65;&#x42;&#X43;&#+68;", "ABCD"},
        {"&#;&#x;&#+;", "&#;&#x;&#+;"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&nbsp;&amp;", "&nbsp;&"},
        {"&thisistoolong;", "&thisistoolong;"},
        {"a&b;c&lt;", "a&b;c<"},
        {"&amp;lt;", "&lt;"},
        {" \t x \u2003 y\n", "x y"},
    };
    for (const Case& c : cases) EXPECT_EQ(bm::clean_text(c.in), c.out) << c.in;
}

TEST(BookMeta, MobiExth) {
    // Type 100 holds an author and 503 a title. The first author is kept and trimmed, while the
    // last title replaces those before it; the unknown type 999 is stepped over.
    BookMeta m = bm::mobi(mobi_book("Palm_Name", {{100, " First Author "},
                                                  {100, "Second"},
                                                  {503, "Updated"},
                                                  {999, "skip"},
                                                  {503, "  "},
                                                  {503, "Final Title"}}));
    EXPECT_EQ(m, (BookMeta{std::nullopt, "Final Title", "First Author", ""}));
    // With the flag cleared, the EXTH block is not read although it is there, and the title falls
    // back to the PalmDB name.
    EXPECT_EQ(bm::mobi(mobi_book("Palm_Name", {{100, "A"}}, 0)), (BookMeta{std::nullopt, "Palm_Name", "", ""}));
    // A name that fills the whole field has no zero byte to end it, so the field's width must.
    EXPECT_EQ(bm::mobi(mobi_book("Exactly thirty-two bytes of name", {})).title, "Exactly thirty-two bytes of name");

    const std::string good = mobi_book("Name", {{100, "A"}});
    // "BOOKMOBI" takes bytes 60 to 67, so 67 bytes cut off its last letter and 68 are the fewest
    // that can be recognised.
    EXPECT_EQ(bm::mobi(good.substr(0, 67)), BookMeta{});
    std::string moved = good;
    moved.replace(60, 8, "TEXtREAd");
    EXPECT_EQ(bm::mobi(moved), BookMeta{});
    // Cut anywhere, the reader stops safely with what it found so far.
    for (std::size_t n = 68; n < good.size(); ++n) {
        BookMeta cut = bm::mobi(good.substr(0, n));
        EXPECT_EQ(cut.title, "Name") << n;
    }
    // A record that claims more than the block holds stops the walk.
    std::string broken = mobi_book("Name", {{503, "T"}, {100, "Kept?"}});
    // This is the top byte of the length, which stands just before the five bytes of "Kept?": 13
    // becomes 0x7F00000D.
    broken[broken.size() - 9] = '\x7f';  // the last record's length
    EXPECT_EQ(bm::mobi(broken).author, "");
}

// The heads the library reads: up to the end of what the readers need, a
// few bytes of books gigabytes long (sparse files here), found across the
// pieces they are read in, and never more than the bound.
TEST(BookMeta, HeadsStopWhereTheMetadataEnds) {
    TempDir dir;
    // Writes the head and then stretches the file to size; the added part reads as zeros and
    // normally takes no disk space.
    const auto sparse = [&](const std::string& name, const std::string& head, off_t size) {
        const auto path = dir.path / name;
        spill(path, head);
        EXPECT_EQ(::truncate(path.c_str(), size), 0);
        return path;
    };
    // Three GiB does not fit in a 32-bit int, so the shift must be done in off_t.
    constexpr off_t kHuge = off_t{3} << 30;

    const std::string fb2 = fb2_book("<book-title>Far</book-title><author><last-name>Away</last-name></author>");
    // 14 is the length of "</description>": the head includes the closing tag and nothing of the
    // body.
    const std::string fb2_end = fb2.substr(0, fb2.find("</description>") + 14);
    auto head = bm::fb2_head(sparse("far.fb2", fb2, kHuge));
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(*head, fb2_end);
    EXPECT_EQ(bm::fb2(*head), (BookMeta{std::nullopt, "Far", "Away", ""}));
    // The closing tag across the first piece's end.
    const std::string open = "<book-title>Long</book-title><annotation>", shut = "</annotation></title-info>";
    // Sized so that "</description>" starts 7 bytes before 65536 and ends 7 after it, at 65529 and
    // 65543. The two assertions below fail if a change to fb2_book moves it off the boundary.
    const std::size_t pad = 65536 - 7 - fb2_book("").find("</title-info>") - open.size() - shut.size();
    const std::string long_info = open + std::string(pad, 'a') + "</annotation>";
    const std::string straddling = fb2_book(long_info);
    const std::size_t close = straddling.find("</description>");
    ASSERT_LT(close, 65536u);
    ASSERT_GT(close + 14, 65536u);
    head = bm::fb2_head(sparse("straddling.fb2", straddling, kHuge));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->size(), close + 14);
    EXPECT_EQ(bm::fb2(*head).title, "Long");
    // A description that never ends: the bound, and the title in it.
    head = bm::fb2_head(
        sparse("endless.fb2", "<FictionBook><description><title-info><book-title>Open</book-title>", kHuge));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->size(), bm::kHeadLimit);
    EXPECT_EQ(bm::fb2(*head).title, "Open");

    const std::string mobi = mobi_book("Palm", {{100, "Author"}, {503, "Title"}});
    head = bm::mobi_head(sparse("far.mobi", mobi, kHuge));
    ASSERT_TRUE(head);
    // The block's own length tells the reader where to stop, so none of the zeros after it are
    // returned.
    EXPECT_EQ(*head, mobi);
    EXPECT_EQ(bm::mobi(*head), (BookMeta{std::nullopt, "Title", "Author", ""}));
    // Without EXTH, or not a MOBI at all: the first piece is all there is to read.
    head = bm::mobi_head(sparse("plain.mobi", mobi_book("Palm", {}, 0), kHuge));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->size(), 65536u);
    EXPECT_EQ(bm::mobi(*head).title, "Palm");
    // A short file is read whole, however much its header promised.
    std::string promising = mobi;
    // The index comes to 340: record 0 at 88, the block 248 further on, and its length 4 bytes
    // into that. Setting the top byte makes the block claim about 2 GB.
    promising[promising.size() - mobi.size() + 88 + 16 + 232 + 4] = '\x7f';  // the EXTH length
    head = bm::mobi_head(sparse("short.mobi", promising, static_cast<off_t>(promising.size())));
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, promising);

    // A directory and a missing file must both come back as errors, not as empty heads.
    EXPECT_FALSE(bm::fb2_head(dir.path));
    EXPECT_FALSE(bm::mobi_head(dir.path / "absent.mobi"));
}

// MOBI and AZW3 books made by calibre, and FB2 books made by pandoc, read
// as calibre's ebook-meta reads them.
TEST(BookMeta, AgreesWithCalibre) {
    if (!have("pandoc") || !have("ebook-convert") || !have("ebook-meta")) {
        GTEST_SKIP() << "pandoc or calibre missing";
    }
    TempDir dir;
    const std::string d = sh(dir.path.string());
    spill(dir.path / "b.md", "---\ntitle: Dune Messiah\nauthor: Frank Herbert\nlang: en\n---\n\n# One\n\nText.\n");
    ASSERT_TRUE(run("cd " + d + " && pandoc b.md -t epub3 -o b.epub && pandoc b.md -s -t fb2 -o b.fb2"));
    // The series is written into the FB2 file only, after the EPUB was made, so the two books
    // converted from the EPUB are expected to have none.
    ASSERT_TRUE(run("cd " + d + " && ebook-meta b.fb2 --series 'Dune Chronicles' --index 3 >/dev/null 2>&1"));
    // Only the MOBI conversion is given another title, so the expected titles show which book was
    // read.
    ASSERT_TRUE(run("cd " + d + " && ebook-convert b.epub b.mobi --title 'Children of Dune' " +
                    "--authors 'Frank Herbert' >/dev/null 2>&1 && ebook-convert b.epub b.azw3 >/dev/null 2>&1"));
    struct Case {
        const char* file;
        BookMeta expect;
    } cases[] = {
        {"b.fb2", {3, "Dune Messiah", "Frank Herbert", "Dune Chronicles"}},
        {"b.mobi", {std::nullopt, "Children of Dune", "Frank Herbert", ""}},
        {"b.azw3", {std::nullopt, "Dune Messiah", "Frank Herbert", ""}},
    };
    for (const Case& c : cases) {
        const std::string bytes = slurp(dir.path / c.file);
        BookMeta got = std::string(c.file).ends_with("fb2") ? bm::fb2(bytes) : bm::mobi(bytes);
        EXPECT_EQ(got, c.expect) << c.file;
        auto said = run("cd " + d + " && ebook-meta " + c.file + " 2>/dev/null");
        ASSERT_TRUE(said);
        // The spaces in the label are part of ebook-meta's output and must match it exactly. The
        // title is checked to the end of its line, but the author is not, because calibre may add
        // the sorting form of the name after it.
        EXPECT_NE(said->find("Title               : " + got.title + "\n"), std::string::npos) << *said;
        EXPECT_NE(said->find("Author(s)           : " + got.author), std::string::npos) << *said;
        // series_index is read only when there is a series; for the FB2 book the line must end in
        // "#3".
        if (!got.series.empty()) {
            EXPECT_NE(
                said->find("Series              : " + got.series + " #" + std::to_string(*got.series_index) + "\n"),
                std::string::npos)
                << *said;
        }
    }
}
