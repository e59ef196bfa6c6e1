// Books that are ZIPs whose directory lies: each format is refused in the
// sentence of the one reader that read the directory, the same sentence
// whatever format the same archive is, and none is opened by another
// reader that would take what that one refused.
#include <fstream>

#include "helpers.h"

using namespace crengine_test;

namespace {

// Reads in binary mode so that no byte of a picture is changed. A file that cannot be opened gives
// an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads eight bytes in ZIP's little-endian order, from the highest at `at + 7` down, so bytes 02
// 01 00 00 00 00 00 00 give 0x0102 = 258. The cast to uint8_t keeps a byte of 0x80 or more from
// being sign-extended over the bits already gathered. The caller must see that `at + 8` is within
// the string.
std::uint64_t u64_at(const std::string& s, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + std::size_t(i)]);
    return v;
}

// Overwrites `bytes` bytes in place, lowest first, and never changes the length, so offsets
// counted from the end of the archive still hold after a patch. The caller must pass a range that
// lies inside the string.
void put_le(std::string& s, std::size_t at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// The members of one small book of each format that is a ZIP.
struct Format {
    // Serves both as the name on disk and as the start of the expected sentence, "book.epub is
    // damaged: ...".
    const char* file;
    std::vector<ZipMember> members;
};

// Each book has to open when whole, because the test opens it undamaged before it tries any lie.
// The lies are placed by counting back from the end of the archive and take no notice of the
// members, so another format needs only an entry here.
std::vector<Format> formats() {
    const std::string docx_document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:r><w:t>Words of a document.</w:t></w:r></w:p></w:body></w:document>";
    return {
        {"book.epub",
         epub_members({{"c1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Words of a chapter.</p>"
                                    "</body></html>"}})},
        {"book.docx",
         {{"[Content_Types].xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
           "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
          {"_rels/.rels",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/></Relationships>"},
          {"word/document.xml", docx_document}}},
        {"book.zip", {{"book.txt", "Words of a text.\n\nAnd a second paragraph.\n"}}},
        {"book.fb2.zip",
         {{"book.fb2",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook "
           "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info><book-title>B</book-title>"
           "</title-info></description><body><section><p>Words of a FictionBook.</p></section></body>"
           "</FictionBook>"}}},
        {"book.cbz", {{"p1.png", slurp(books() + "picture.png"), true}}},
        {"book.xps",
         {{"[Content_Types].xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"fdseq\" "
           "ContentType=\"application/vnd.ms-package.xps-fixeddocumentsequence+xml\"/><Default Extension=\"fdoc\" "
           "ContentType=\"application/vnd.ms-package.xps-fixeddocument+xml\"/><Default Extension=\"fpage\" "
           "ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/></Types>"},
          {"_rels/.rels",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r1\" "
           "Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" Target=\"/doc.fdseq\"/>"
           "</Relationships>"},
          {"doc.fdseq", "<FixedDocumentSequence xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><DocumentReference "
                        "Source=\"/d.fdoc\"/></FixedDocumentSequence>"},
          {"d.fdoc", "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><PageContent "
                     "Source=\"/p1.fpage\"/></FixedDocument>"},
          {"p1.fpage", "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\" Width=\"400\" Height=\"300\">"
                       "<Path Data=\"M 10,10 L 200,10 L 200,200 Z\" Fill=\"#000000\"/></FixedPage>"}}},
    };
}

// A zip64 archive as zip_bytes writes one: its zip64 end record (56
// bytes), the locator (20) and the end record (22) close the file.
constexpr std::size_t kLocator = 22 + 20, kZip64End = kLocator + 56;

// One way to damage an archive. `damage` patches the bytes and builds the sentence from the same
// numbers, so the sentence follows the size and offsets of whichever archive it was given.
struct Lie {
    const char* what;
    // Damages the archive and gives the reason it is refused.
    std::string (*damage)(std::string& zip);
};

const Lie kLies[] = {
    {"a locator that claims 2^32-1 disks",
     [](std::string& zip) {
         // The count of disks is the last four bytes of the 20-byte locator, at offset 16, just
         // ahead of the end record.
         put_le(zip, zip.size() - kLocator + 16, 0xFFFFFFFFu, 4);
         return std::string("it says it is one of 4294967295 disks of an archive split across several, and a split "
                            "archive cannot be read from one file.");
     }},
    {"a zip64 directory size past the end of the file",
     [](std::string& zip) {
         const std::size_t record = zip.size() - kZip64End;
         // The directory's offset is at 48 in the zip64 end record and its size at 40. Only the
         // size is changed, to 2^40: a directory at byte 500 would then run to byte 1099511628276.
         // That is far beyond the file and still far from overflowing 64 bits, so the sum in the
         // sentence is exact.
         const std::uint64_t at = u64_at(zip, record + 48), size = std::uint64_t(1) << 40;
         put_le(zip, record + 40, size, 8);
         return "it puts its central directory at byte " + std::to_string(at) + " and says it runs to byte " +
                std::to_string(at + size) + ", which is past the end of a file of " + std::to_string(zip.size()) +
                " bytes.";
     }},
    {"entry counts that disagree",
     [](std::string& zip) {
         const std::size_t record = zip.size() - kZip64End;
         const std::uint64_t total = u64_at(zip, record + 32);
         // Offset 24 counts the entries on this disk and offset 32 those in all. Raising only the
         // first makes them differ by one: a book of one member claims 2 in one place and 1 in the
         // other.
         put_le(zip, record + 24, total + 1, 8);
         return "its end of central directory record says the catalogue holds " + std::to_string(total + 1) +
                " entries in one place and " + std::to_string(total) + " in the other, so the two counts disagree.";
     }},
    {"a locator that points past itself",
     [](std::string& zip) {
         // Offset 8 of the locator holds where the zip64 end record starts. The file's own size is
         // the first byte past its end, so no record can lie there.
         put_le(zip, zip.size() - kLocator + 8, zip.size(), 8);
         return "its end of central directory record carries the zip64 marker, and its locator puts the zip64 end "
                "record at byte " +
                std::to_string(zip.size()) + ", where no such record fits before the locator, so the archive is "
                "damaged.";
     }},
};

TEST(DamagedArchives, EachFormatIsRefusedWithTheOneReadersReason) {
    TempDir d;
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.file);
        {
            // The same book whole opens, so what refuses it below is the lie.
            View v;
            ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
            // The undamaged copy has a name of its own and is made with the same arguments as the
            // archives damaged below, so the two differ only by the lie.
            const std::string path = d.file(std::string("whole-") + f.file, zip_bytes(f.members, "", true));
            EXPECT_EQ(cre_open_file(v, path.c_str()), 0) << v.error();
        }
        for (const Lie& lie : kLies) {
            SCOPED_TRACE(lie.what);
            // Built anew for every lie, so that one damage never adds to another and each sentence
            // has a single cause.
            std::string zip = zip_bytes(f.members, "", true);
            const std::string why = lie.damage(zip);
            const std::string path = d.file(f.file, zip);
            View v;
            ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
            EXPECT_EQ(cre_open_file(v, path.c_str()), CRE_ERR_FORMAT);
            // The whole sentence is compared, not just the code: past the file's name, the wording
            // has to be the same for every format.
            EXPECT_EQ(v.error(), std::string(f.file) + " is damaged: " + why);
        }
    }
}

}  // namespace

namespace {

// The central directory header of the member name in a ZIP made by
// zip_bytes, or npos.
std::size_t central_header(const std::string& zip, const std::string& name) {
    // A signature met by chance inside a member's data is passed over unless the name after it
    // matches too. The search goes on four bytes later, past the signature just seen.
    for (std::size_t at = zip.find("PK\1\2"); at != std::string::npos; at = zip.find("PK\1\2", at + 4)) {
        // The name's length is a 16-bit little-endian field at offset 28, and the name itself
        // follows the 46 bytes of fixed header.
        const std::size_t len = std::uint8_t(zip[at + 28]) | std::uint8_t(zip[at + 29]) << 8;
        if (zip.compare(at + 46, len, name) == 0 && len == name.size()) return at;
    }
    return std::string::npos;
}

const std::string kWords = "Words of a chapter.";

std::vector<ZipMember> one_chapter_book() {
    return epub_members({{"c1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>" + kWords + "</p>"
                                      "</body></html>"}});
}

}  // namespace

// A member a chapter needs that cannot be read is named in the sentence
// that refuses the book, and one no chapter needs refuses nothing.
TEST(DamagedArchives, OnlyAMemberTheBookNeedsRefusesIt) {
    TempDir d;
    {
        // Its chapter's local header put at 2^64-30 by its zip64 field.
        std::string zip = zip_bytes(one_chapter_book(), "", true);
        const std::size_t at = central_header(zip, "c1.xhtml");
        ASSERT_NE(at, std::string::npos);
        // Skips the 46-byte header, the 8 letters of "c1.xhtml", the extra field's 4-byte id and
        // size, and two 8-byte sizes, to reach the local header's offset. A chapter name of
        // another length needs another 8 here. The value is 2^64 - 1 - 29 = 18446744073709551586,
        // the number in the sentence below.
        put_le(zip, at + 46 + 8 + 4 + 16, ~std::uint64_t(0) - 29, 8);
        const std::string path = d.file("far.epub", zip);
        View v;
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        EXPECT_EQ(cre_open_file(v, path.c_str()), CRE_ERR_FORMAT);
        EXPECT_EQ(v.error(), "the book is damaged: c1.xhtml will not read (its local header is said to be at byte "
                             "18446744073709551586, which is not before the central directory at byte " +
                                 std::to_string(u64_at(zip, zip.size() - kZip64End + 48)) + ")");
    }
    for (const bool needed : {false, true}) {
        SCOPED_TRACE(needed ? "an encrypted chapter" : "an encrypted member no chapter uses");
        auto members = one_chapter_book();
        // Flag bit 0 marks a member as encrypted. It is added at the end, so the chapter keeps its
        // index, and it stays in both rounds: in the second the sentence must still name the
        // chapter, not this member.
        members.push_back({"extra/unused.bin", "bytes no chapter reads", false, 1});
        if (needed) members[3].flags = 1;  // the chapter
        // Guards the fixed index 3 used above: if epub_members orders its members otherwise, the
        // test stops here instead of locking the wrong one.
        ASSERT_EQ(members[3].name, "c1.xhtml");
        const std::string path = d.file("locked.epub", zip_bytes(members));
        View v;
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        const int rc = cre_open_file(v, path.c_str());
        if (needed) {
            EXPECT_EQ(rc, CRE_ERR_FORMAT);
            EXPECT_EQ(v.error(),
                      "the book is damaged: c1.xhtml will not read (it is encrypted, and this reader does not decrypt)");
            // A refused book has no text to look at, so the checks below are for the round that
            // opens.
            continue;
        }
        ASSERT_EQ(rc, 0) << v.error();
        char words[256] = {0};
        std::size_t needed_len = 0;
        ASSERT_EQ(cre_position_text(v, "/body/DocFragment[1]/body/p/text().0", words, sizeof words, &needed_len), 0)
            << v.error();
        // Opening alone would not show that the chapter was read, so its words are fetched too.
        // Only the beginning is compared, which allows for text after them.
        EXPECT_TRUE(std::string(words).starts_with(kWords)) << words;
    }
}
