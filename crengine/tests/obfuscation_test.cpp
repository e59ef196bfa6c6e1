// Fonts EPUBs carry obfuscated (the IDPF's and Adobe's algorithms) are
// read plain and used; a book encrypted otherwise is refused with a
// sentence saying it is locked by DRM.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "helpers.h"
#include "obfuscation.h"
#include "shim.h"

using namespace crengine_test;
using crengine_shim::EncryptedFile;

namespace {

// Reads in binary so that font and ZIP bytes arrive unchanged. A path that can't be opened gives
// an empty string, not an error, so a caller that depends on the content has to check its size.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Read from the system, so the font package has to be installed on the machine that runs the
// tests.
const char* kFont = "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf";
// Serves both as the book's identifier and as the source of Adobe's key, which is read from its
// hex digits.
const char* kUuid = "urn:uuid:0c5bd3c6-0a3e-4f6e-9d7a-3f2b8c1d4e5f";

TEST(Obfuscation, DigestAndKeys) {
    // SHA-1's own test vectors.
    auto hex = [](const auto& bytes) {
        std::string out;
        for (auto b : bytes) {
            char h[3];
            // The padding to two digits matters: the first byte of the UUID key is 0x0c and has to
            // come out as "0c", or each later digit would shift.
            std::snprintf(h, sizeof h, "%02x", unsigned(b));
            out += h;
        }
        return out;
    };
    EXPECT_EQ(hex(crengine_shim::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hex(crengine_shim::sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // Input longer than one 64-byte block: 1000 bytes are 15 full blocks and 40 bytes over, so the
    // state has to carry from block to block and the padding goes into a sixteenth.
    EXPECT_EQ(hex(crengine_shim::sha1(std::string(1000, 'a'))), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
    // The IDPF key leaves the identifier's white space out.
    EXPECT_EQ(crengine_shim::idpf_key(" urn:isbn:\t123\r\n456 "), crengine_shim::sha1("urn:isbn:123456"));
    // Adobe's key is the UUID's sixteen bytes.
    const auto key = crengine_shim::adobe_key(kUuid);
    // Stops the test here if there is no key, since the next line dereferences it.
    ASSERT_TRUE(key);
    EXPECT_EQ(hex(*key), "0c5bd3c60a3e4f6e9d7a3f2b8c1d4e5f");
    // The "urn:uuid:" prefix is optional and upper-case hex digits are accepted.
    EXPECT_TRUE(crengine_shim::adobe_key("0C5BD3C6-0A3E-4F6E-9D7A-3F2B8C1D4E5F"));
    EXPECT_FALSE(crengine_shim::adobe_key("urn:isbn:9780000000000"));
    // Four groups hold only 20 hex digits, ten bytes, where the key needs sixteen.
    EXPECT_FALSE(crengine_shim::adobe_key("urn:uuid:0c5bd3c6-0a3e-4f6e-9d7a"));
}

TEST(Obfuscation, WhatEncryptionXmlLists) {
    struct Case {
        std::string xml;
        // What is expected, in document order. Names are those of the archive's members, not the
        // raw URIs: "a%20b.otf" is decoded to "a b.otf", and "./x/../c.ttf" is resolved to
        // "c.ttf". Text that isn't XML gives an empty list.
        std::vector<std::pair<EncryptedFile::Kind, std::string>> files;
    } cases[] = {
        {"<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
         "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod "
         "Algorithm=\"http://www.idpf.org/2008/embedding\"/><enc:CipherData><enc:CipherReference "
         "URI=\"OEBPS/fonts/a%20b.otf\"/></enc:CipherData></enc:EncryptedData><enc:EncryptedData>"
         "<enc:EncryptionMethod Algorithm=\"http://ns.adobe.com/pdf/enc#RC\"/><enc:CipherData>"
         "<enc:CipherReference URI=\"./x/../c.ttf\"/></enc:CipherData></enc:EncryptedData></encryption>",
         {{EncryptedFile::Kind::Idpf, "OEBPS/fonts/a b.otf"}, {EncryptedFile::Kind::Adobe, "c.ttf"}}},
        // Encryption proper, as a lending service's books carry it.
        {"<encryption><EncryptedData xmlns=\"http://www.w3.org/2001/04/xmlenc#\"><EncryptionMethod "
         "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/><KeyInfo/><CipherData><CipherReference "
         "URI=\"OEBPS/chapter1.xhtml\"/></CipherData></EncryptedData></encryption>",
         {{EncryptedFile::Kind::Other, "OEBPS/chapter1.xhtml"}}},
        // No method named is no obfuscation the reader knows.
        {"<encryption><EncryptedData><CipherData><CipherReference URI=\"f.otf\"/></CipherData></EncryptedData>"
         "</encryption>",
         {{EncryptedFile::Kind::Other, "f.otf"}}},
        {"<encryption/>", {}},
        {"not XML at all", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<EncryptedFile::Kind, std::string>> got;
        for (const auto& f : crengine_shim::read_encryption(c.xml)) got.emplace_back(f.kind, f.name);
        EXPECT_EQ(got, c.files) << c.xml;
    }
}

// An EPUB of one chapter drawn in the font it carries at fonts/f.ttf,
// obfuscated as asked (or not at all), with encryption.xml as given.
std::string font_book(const TempDir& d, const std::string& name, const std::string& font_bytes,
                      const std::string& encryption, const std::string& identifier) {
    const std::string chapter =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><style>"
        "@font-face { font-family: \"Book Mono\"; src: url(fonts/f.ttf); } p { font-family: \"Book Mono\"; "
        "font-size: 2em; }</style></head><body><p>Drawn in the book's own face.</p></body></html>";
    // The stylesheet's url(fonts/f.ttf) is relative to the chapter, so the font has to be added
    // under just this name.
    auto m = epub_members({{"c1.xhtml", chapter}}, {{"fonts/f.ttf", font_bytes}});
    // The package with its unique identifier.
    for (auto& member : m)
        if (member.name == "content.opf") {
            const std::string tag = "<dc:title>Made here</dc:title>";
            // The title has to be in the package exactly as written in the tag: if it weren't
            // found, replace would throw on the position npos.
            member.bytes.replace(member.bytes.find(tag), tag.size(),
                                 tag + "<dc:identifier id=\"uid\">" + identifier + "</dc:identifier>");
            // 13 is the length of version="2.0" with its quotes. The attribute added after it
            // points at the id "uid" given to the identifier above, which marks that one as the
            // book's unique identifier.
            member.bytes.replace(member.bytes.find("version=\"2.0\""), 13,
                                 "version=\"2.0\" unique-identifier=\"uid\"");
        }
    // An empty string leaves the member out altogether, so the font is then taken as it stands.
    if (!encryption.empty()) m.push_back({"META-INF/encryption.xml", encryption});
    return d.file(name, zip_bytes(m));
}

// Both arguments are pasted into quoted attributes without escaping, so they must hold no quotes
// or ampersands.
std::string encryption_of(const char* algorithm, const char* uri = "fonts/f.ttf") {
    return std::string("<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                       "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod "
                       "Algorithm=\"") +
           algorithm + "\"/><enc:CipherData><enc:CipherReference URI=\"" + uri +
           "\"/></enc:CipherData></enc:EncryptedData></encryption>";
}

// Opens the book in a fresh view, so nothing carries over between calls. If opening fails, rc and
// error say why and the page returned is all zeros; callers have to check rc before they look at
// it.
std::vector<unsigned char> page_of(const std::string& book, bool first_page, int& rc, std::string& error) {
    View v;
    cre_set_page_size(v, 600, 400);
    rc = first_page ? cre_open_file_first(v, book.c_str()) : cre_open_file(v, book.c_str());
    error = v.error();
    std::vector<unsigned char> page(600 * 400, 0);
    if (rc == 0) cre_render_page(v, page.data(), page.size(), 600, 400, 600);
    return page;
}

TEST(Obfuscation, ObfuscatedFontsAreUsedAndDrmIsSaidSo) {
    TempDir d;
    const std::string font = slurp(kFont);
    // Catches a missing font, which slurp returns as an empty string, before its bytes are written
    // by index below.
    ASSERT_GT(font.size(), 2000u);
    // The space at the end is deliberate: the key leaves white space out, so the font must still
    // be read when the package carries the identifier with it.
    const std::string idpf_id = "urn:isbn:9780000000001 ";
    std::string idpf = font, adobe = font, garbled = font;
    const auto ik = crengine_shim::idpf_key(idpf_id);
    // XOR undoes itself, so the call that would restore a font also masks a plain one, in place.
    crengine_shim::xor_font(idpf, EncryptedFile::Kind::Idpf, ik.data(), ik.size());
    const auto ak = *crengine_shim::adobe_key(kUuid);
    crengine_shim::xor_font(adobe, EncryptedFile::Kind::Adobe, ak.data(), ak.size());
    // Overwrites the start of the font, where its table directory lies, so that no face can be
    // read from it. This book shows what the page looks like in the fallback face.
    for (std::size_t i = 0; i < 64; ++i) garbled[i] = char(i);

    // What the page looks like drawn in the book's font, and without it.
    int rc = 0;
    std::string error;
    const auto plain = page_of(font_book(d, "plain.epub", font, "", kUuid), false, rc, error);
    ASSERT_EQ(rc, 0) << error;
    const auto without = page_of(font_book(d, "garbled.epub", garbled, "", kUuid), false, rc, error);
    ASSERT_EQ(rc, 0) << error;
    // Counts the pixels darker than mid-grey. An all-zero page would count as full of ink, which
    // is why rc is asserted before each use.
    auto ink = [](const std::vector<unsigned char>& page) {
        int n = 0;
        for (unsigned char p : page) n += p < 128;
        return n;
    };
    ASSERT_GT(ink(plain), 200);
    // If the two pages were alike, the comparisons with the plain page below would prove nothing
    // about which font was used.
    ASSERT_NE(plain, without) << "the font does not show on the page: ink " << ink(plain) << " and " << ink(without);

    struct Case {
        const char* name;
        std::string book;
        bool opens;
        // Null for the books that open, and read only where opens is false.
        const char* said;  // in the refusal
    } cases[] = {
        {"IDPF", font_book(d, "idpf.epub", idpf, encryption_of("http://www.idpf.org/2008/embedding"), idpf_id), true,
         nullptr},
        {"Adobe", font_book(d, "adobe.epub", adobe, encryption_of("http://ns.adobe.com/pdf/enc#RC"), kUuid), true,
         nullptr},
        {"DRM", font_book(d, "drm.epub", font, encryption_of("http://www.w3.org/2001/04/xmlenc#aes128-cbc", "c1.xhtml"),
                          kUuid),
         false, "is locked by DRM: its c1.xhtml is encrypted (http://www.w3.org/2001/04/xmlenc#aes128-cbc)"},
    };
    // Each book goes through both ways of opening, since a font must be restored and a locked book
    // refused in either.
    for (const Case& c : cases)
        for (bool first : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (first ? " at its first page" : " whole"));
            const auto page = page_of(c.book, first, rc, error);
            if (!c.opens) {
                EXPECT_EQ(rc, CRE_ERR_FORMAT);
                EXPECT_NE(error.find(c.said), std::string::npos) << error;
                continue;
            }
            ASSERT_EQ(rc, 0) << error;
            // Compared byte for byte: the restored font has to give exactly the page the plain
            // font gave.
            EXPECT_EQ(page, plain) << "the page is not drawn in the book's font";
        }
}

// The page of a book holding the given text, drawn whole.
std::vector<unsigned char> page_with(const std::string& book, const char* text, std::string& error) {
    View v;
    cre_set_page_size(v, 600, 400);
    std::vector<unsigned char> page(600 * 400, 0);
    char at[512];
    size_t n = 0;
    // Each step needs the one before: the search fills the position that the jump uses, and the
    // jump sets the page that is drawn. The first failure skips the rest and is reported. On
    // success error is left untouched, so it has to be empty when passed in.
    if (cre_open_file_first(v, book.c_str()) != 0 || cre_find(v, text, nullptr, 1, at, sizeof at, &n) != 0 ||
        cre_go_to_position(v, at) != 0 || cre_render_page(v, page.data(), page.size(), 600, 400, 600) != 0)
        error = v.error();
    return page;
}

TEST(Obfuscation, BooksMadeByTheirTools) {
    // An EPUB whose font is obfuscated by the IDPF's algorithm, and the EPUB
    // calibre made of it (ebook-convert), which obfuscates it by Adobe's.
    // Each is drawn in its font: the same book with its encryption.xml
    // renamed keeps the font's bytes obfuscated, which no face reads, and
    // its line is drawn in another face.
    TempDir d;
    for (const char* name : {"obfuscated-idpf.epub", "obfuscated-calibre.epub"}) {
        SCOPED_TRACE(name);
        std::string bytes = slurp(books() + "tools/" + name);
        std::string error;
        const auto own = page_with(books() + "tools/" + name, "monospaced face", error);
        ASSERT_EQ(error, "");
        // A ZIP archive names a member both in its local header and in the central directory, so
        // each occurrence is renamed. The new name is as long as the old, which keeps the
        // archive's offsets valid: 9 skips "META-INF/" and 10 covers "encryption". The loop ends
        // because a renamed entry no longer matches.
        for (std::size_t at = 0; (at = bytes.find("META-INF/encryption.xml", at)) != std::string::npos;)
            bytes.replace(at + 9, 10, "encryptiox");
        // The altered copy goes into the temporary directory under the same name; the book among
        // the test data is left as it is.
        const auto other = page_with(d.file(name, bytes), "monospaced face", error);
        ASSERT_EQ(error, "");
        EXPECT_NE(own, other) << "the page is not drawn in the book's own face";
    }
}

}  // namespace
