// Our own reader of an EPUB's ZIP directory: it must see every archive it
// takes exactly as MuPDF's reader does (names, order, bytes, errors), and
// leave every other archive to MuPDF.
#include "book_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "helpers.h"
#include "shim.h"

using namespace crengine_test;
using crengine_shim::BookFile;

namespace {

// Each member as MuPDF's archive reader lists and reads it.
struct MuMember {
    std::string name;
    bool read = false;
    std::string bytes, error;
};

std::vector<MuMember> mupdf_members(const std::string& path) {
    auto* mu = crengine_shim::engine().mu;
    std::vector<MuMember> out;
    mu_archive* a = nullptr;
    char err[MU_ERR_SIZE] = {0};
    if (mu_archive_open(mu, path.c_str(), &a, err) != 0) return out;
    int count = 0;
    mu_archive_count(mu, a, &count, err);
    for (int i = 0; i < count; ++i) {
        char name[4096] = {0};
        mu_archive_name(mu, a, i, name, sizeof name, err);
        MuMember m{name, false, {}, {}};
        unsigned char* bytes = nullptr;
        std::size_t len = 0;
        char why[MU_ERR_SIZE] = {0};
        m.read = mu_archive_read_listed(mu, a, name, &bytes, &len, why) == 0;
        if (m.read)
            m.bytes.assign(reinterpret_cast<char*>(bytes), len);
        else
            m.error = why;
        std::free(bytes);
        out.push_back(std::move(m));
    }
    mu_archive_drop(mu, a);
    return out;
}

std::string noise(std::size_t n) {
    std::string s;
    for (std::uint32_t x = 5; s.size() < n; x = x * 1103515245u + 12345u) s += char(x >> 23);
    return s;
}

TEST(BookFile, MembersAreWhatMuPdfReads) {
    View engine;  // MuPDF for the reference reader
    TempDir d;
    const std::string text(70000, 'a');
    const std::vector<ZipMember> members = {
        {"mimetype", "application/epub+zip", true},
        {"META-INF/", "", true},
        {"OEBPS/empty.css", ""},
        {"OEBPS/text.xhtml", "<p>" + text + "</p>"},
        {"OEBPS/noise.bin", noise(20000)},
        {"OEBPS/stored.png", noise(3000), true},
        {"OEBPS/caf\xC3\xA9.xhtml", "<p>caf\xC3\xA9</p>", false, 0x800},
    };
    // The same archive in zip64, which MuPDF reads too.
    for (bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "zip64" : "plain");
        const std::string bytes = zip_bytes(members, "a comment", zip64);
        const std::string path = d.file(zip64 ? "book64.epub" : "book.epub", bytes);
        auto file = BookFile::read(path);
        ASSERT_TRUE(file);
        const auto theirs = mupdf_members(path);
        ASSERT_EQ(file->members().size(), theirs.size());
        for (std::size_t i = 0; i < theirs.size(); ++i) {
            EXPECT_EQ(file->members()[i].name, theirs[i].name);
            EXPECT_EQ(file->find(theirs[i].name), int(i));
            // A folder is listed, never read as a file of the book.
            if (theirs[i].name.ends_with('/')) continue;
            std::string ours, error;
            EXPECT_EQ(file->inflate(int(i), ours, error), theirs[i].read) << theirs[i].name << ": " << error;
            EXPECT_TRUE(ours == theirs[i].bytes) << theirs[i].name;
        }
        // Looked up as MuPDF looks a name up: ASCII case ignored, nothing else.
        EXPECT_EQ(file->find("oebps/TEXT.XHTML"), 3);
        EXPECT_EQ(file->find("OEBPS/CAF\xC3\x89.xhtml"), -1);
        EXPECT_EQ(file->find("OEBPS/text.xhtml#frag"), -1);
        // A deflated member's raw bytes are the file's own.
        const std::string_view raw = file->raw(3);
        EXPECT_EQ(file->members()[3].method, 8);
        EXPECT_LT(raw.size(), text.size() / 10);
        EXPECT_NE(bytes.find(raw), std::string::npos);
    }
}

TEST(BookFile, ACorruptMemberFailsAsMuPdfFailsIt) {
    View engine;
    TempDir d;
    std::string bytes = zip_bytes({{"mimetype", "application/epub+zip", true}, {"a.xhtml", std::string(5000, 'x')}});
    // The deflated member's data start just after its local header.
    const std::size_t data = 30 + 8 + 20 + 30 + 7;
    bytes[data] = char(0xFF);
    bytes[data + 1] = char(0xFF);
    const std::string path = d.file("bad.epub", bytes);
    auto file = BookFile::read(path);
    ASSERT_TRUE(file);
    std::string out, error;
    EXPECT_FALSE(file->inflate(1, out, error));
    const auto theirs = mupdf_members(path);
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_FALSE(theirs[1].read);
    EXPECT_EQ(error, theirs[1].error);
}

// What our reader leaves to MuPDF: every archive it might read otherwise
// than MuPDF, or not at all.
TEST(BookFile, ArchivesItDoesNotTakeAreLeftToMuPdf) {
    const ZipMember mime{"mimetype", "application/epub+zip", true};
    auto with = [&](std::vector<ZipMember> more) {
        more.insert(more.begin(), mime);
        return zip_bytes(more);
    };
    auto patched = [](std::string s, std::size_t at, std::string_view bytes) {
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const std::string plain = with({{"a.xhtml", "<p>a</p>"}});
    // Offsets in plain: mimetype's local header at 0 (30 + 8 + 20 bytes),
    // a.xhtml's at 58; the directory after the members.
    const std::size_t a_local = 58;
    const std::size_t directory = plain.size() - 22 - (46 + 8) - (46 + 7);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"not a ZIP", "plain text, no archive at all"},
        {"bytes after the end record", plain + "junk"},
        // MuPDF takes the end signature nearest the end, here in the comment.
        {"an end signature in the comment", patched(plain, plain.size() - 2, std::string("\x06\x00", 2)) + "PK\5\6xx"},
        {"a name twice, in two cases", with({{"a.xhtml", "one"}, {"A.XHTML", "two"}})},
        {"a name in another code page", with({{"caf\xE9.xhtml", "x"}})},
        {"a name marked UTF-8 that is not", with({{"caf\xE9.xhtml", "x", false, 0x800}})},
        {"a name with a NUL", with({{std::string("a\0b.xhtml", 9), "x"}})},
        {"a method MuPDF does not know", patched(plain, directory + 46 + 8 + 10, std::string("\x0C\x00", 2))},
        {"a member past the directory", patched(plain, directory + 46 + 8 + 20, std::string("\xFF\x0F\x00\x00", 4))},
        {"a directory where none is", patched(plain, plain.size() - 6, std::string("\x01\x00\x00\x00", 4))},
        {"a zip64 locator", plain.substr(0, plain.size() - 22) + patched(std::string(20, '\0'), 0, "PK\6\7") +
                                plain.substr(plain.size() - 22)},
    };
    for (const Case& c : cases) EXPECT_FALSE(BookFile::of_bytes(c.bytes)) << c.what;
    EXPECT_TRUE(BookFile::of_bytes(plain)) << "the plain archive the cases are made from";
    // An encrypted member is no matter of the archive's: it is refused
    // when it is read, in its sentence, and its neighbours read.
    auto locked = BookFile::of_bytes(with({{"a.xhtml", "<p>a</p>", false, 1}, {"b.xhtml", "<p>b</p>"}}));
    ASSERT_TRUE(locked) << "an encrypted member";
    std::string read, why;
    EXPECT_FALSE(locked->inflate(1, read, why));
    EXPECT_EQ(why, "it is encrypted, and this reader does not decrypt");
    EXPECT_TRUE(locked->inflate(2, read, why)) << why;
    EXPECT_EQ(read, "<p>b</p>");
    // A member whose own header names another method than the directory is
    // read as the directory says, where MuPDF would read the deflated bytes
    // as they lie (a chapter of noise).
    auto differs = BookFile::of_bytes(patched(plain, a_local + 8, std::string("\x00\x00", 2)));
    ASSERT_TRUE(differs) << "a local header of another method";
    EXPECT_TRUE(differs->members()[1].header_differs);
    std::string bytes, error;
    EXPECT_TRUE(differs->inflate(1, bytes, error)) << error;
    EXPECT_EQ(bytes, "<p>a</p>");
}

// An EPUB our reader leaves to MuPDF opens through MuPDF's reader as before.
TEST(BookFile, ABookItDoesNotTakeOpensThroughMuPdf) {
    TempDir d;
    auto members = epub_members({{"c1.xhtml",
                                  "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>One "
                                  "chapter.</p></body></html>"}},
                                {{"caf\xE9.css", "p { margin: 0 }"}});
    const std::string path = d.file("cp437.epub", zip_bytes(members));
    ASSERT_FALSE(BookFile::read(path));
    for (int first : {0, 1}) {
        View v;
        ASSERT_EQ(cre_set_page_size(v, 300, 400), 0);
        ASSERT_EQ(first ? cre_open_file_first(v, path.c_str()) : cre_open_file(v, path.c_str()), 0) << v.error();
        int pages = 0;
        EXPECT_EQ(cre_page_count(v, &pages), 0) << v.error();
        EXPECT_EQ(pages, 1);
        char text[64];
        std::size_t n = 0;
        ASSERT_EQ(cre_position_text(v, "/body/DocFragment[1]/body/p/text().0", text, sizeof text, &n), 0);
        EXPECT_EQ(std::string(text), "One chapter.");
    }
}

// Once the copy MuPDF lays out holds a chapter hyphenated, its plain bytes
// are let go and read again from the book's ZIP when a position, the text
// or a search asks for them: what they give is what the chapter held.
TEST(BookFile, ChaptersLetGoAreReadAgainFromTheArchive) {
    TempDir d;
    EngineDirs dirs;
    auto e = crengine::engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e) << e.error().text();
    (void)e->set_page_size(600, 800);
    (void)e->set_font_size(22);
    ASSERT_TRUE(e->set_hyphenation_language("en-US"));
    constexpr int kChapters = 6, kParagraphs = 120;
    auto paragraph = [](int c, int n) {
        return "Chapter " + std::to_string(c) + " paragraph " + std::to_string(n) +
               ": the extraordinarily comprehensive documentation accompanying "
               "international standardisation" +
               (c == kChapters && n == kParagraphs / 2 ? std::string(" quixotically") : std::string());
    };
    std::vector<std::pair<std::string, std::string>> chapters;
    for (int c = 1; c <= kChapters; ++c) {
        std::string x = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
        for (int n = 1; n <= kParagraphs; ++n) x += "<p>" + paragraph(c, n) + "</p>";
        chapters.push_back({"c" + std::to_string(c) + ".xhtml", x + "</body></html>"});
    }
    const std::string path = d.file("let-go.epub", zip_bytes(epub_members(chapters)));
    ASSERT_TRUE(BookFile::read(path));
    auto doc = e->open(path);
    ASSERT_TRUE(doc) << doc.error().text();
    ASSERT_GE(doc->page_count().value_or(0), 12u);
    // The copy MuPDF lays out holds the chapters hyphenated: the book's own
    // bytes of each are let go, kept only as their place in the archive.
    const crengine_shim::Book& book = e->main_view().raw()->document->book;
    auto held = [&] {
        std::vector<std::string> names;
        for (const auto& entry : book.entries)
            if (entry.name.ends_with(".xhtml") && (entry.again < 0 || !entry.bytes.empty()))
                names.push_back(entry.name);
        return names;
    };
    EXPECT_EQ(held(), std::vector<std::string>{}) << "chapters kept after the hyphenated copy was made";
    // One chapter parsed at a time, so each is read again as it is asked.
    ASSERT_TRUE(doc->keep_parsed_chapters(1));
    auto at = [](int c, int n) {
        return crengine::document::Position("/body/DocFragment[" + std::to_string(c) + "]/body/p[" + std::to_string(n) +
                                            "]/text().0");
    };
    for (int round = 0; round < 2; ++round)
        for (int c : {1, 3, kChapters, 2})
            for (int n : {1, kParagraphs / 2, kParagraphs}) {
                auto shown = doc->position_text(at(c, n));
                ASSERT_TRUE(shown) << "chapter " << c << " paragraph " << n;
                EXPECT_EQ(*shown, paragraph(c, n)) << "round " << round;
            }
    // Read again for the positions' text, and let go again.
    EXPECT_EQ(held(), std::vector<std::string>{}) << "chapters kept after they were read again";
    auto found = doc->find("quixotically", std::nullopt, true);
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->has_value());
    const std::string where = (*found)->as_str();
    EXPECT_TRUE(where.starts_with("/body/DocFragment[6]/body/p[60]/text()")) << where;
    EXPECT_EQ(*doc->position_text(**found), paragraph(kChapters, kParagraphs / 2));
    EXPECT_EQ(doc->position_page(**found).value_or(0), doc->position_page(at(kChapters, kParagraphs / 2)).value_or(1));
    const std::uint32_t middle = *doc->page_count() / 2;
    ASSERT_TRUE(doc->go_to_page(middle));
    auto here = doc->position();
    ASSERT_TRUE(here);
    EXPECT_EQ(*doc->position_page(*here), middle) << here->as_str();
}

}  // namespace

// A member is inflated into the size its directory gives and no further,
// whatever that size: one that holds more is refused, one that holds as
// much reads, at every size a short member may have.
TEST(BookFile, AMemberInflatesToItsDeclaredSizeExactly) {
    for (std::uint64_t declared : {1, 15, 16, 22, 29, 30, 31, 100}) {
        SCOPED_TRACE("declared " + std::to_string(declared));
        for (const std::uint64_t holds : {declared, declared + 5}) {
            ZipMember m{"a.xhtml", std::string(std::size_t(holds), 'x')};
            m.claimed = declared;
            auto file = BookFile::of_bytes(zip_bytes({{"mimetype", "application/epub+zip", true}, m}));
            ASSERT_TRUE(file);
            std::string bytes, error;
            const bool read = file->inflate(1, bytes, error);
            EXPECT_EQ(read, holds == declared) << error;
            if (read) {
                EXPECT_EQ(bytes, std::string(std::size_t(declared), 'x'));
            }
        }
    }
}

// The book's file is mapped, and a program beside the reader may cut it
// short on the card while it is open: a read past its new end gives the
// reader a sentence saying so, not a SIGBUS that ends it, at the reader of
// members and at every call on the open book.
TEST(BookFile, AFileCutShortWhileOpenIsAnErrorNotACrash) {
    TempDir d;
    // Words that do not deflate away, so the later chapters lie pages past
    // where the file is cut; chapters short enough to be laid out whole, so
    // the open reads none but the first.
    auto chapter = [](int c) {
        std::string x = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>";
        for (std::uint32_t n = 0, r = 7u * std::uint32_t(c); n < 300; ++n) {
            x += "<p>";
            for (int w = 0; w < 8; ++w, r = r * 1103515245u + 12345u) x += std::to_string(r >> 8) + " ";
            x += "</p>";
        }
        return x + "</body></html>";
    };
    std::vector<std::pair<std::string, std::string>> chapters;
    for (int c = 1; c <= 30; ++c) chapters.push_back({"c" + std::to_string(c) + ".xhtml", chapter(c)});
    const std::string bytes = zip_bytes(epub_members(chapters));
    ASSERT_GT(bytes.size(), 200'000u);
    const std::string path = d.file("cut.epub", bytes);
    const auto cut = [&] { ASSERT_EQ(::truncate(path.c_str(), off_t(bytes.size() / 4)), 0); };

    auto file = BookFile::read(path);
    ASSERT_TRUE(file);
    const int last = file->find("c30.xhtml");
    ASSERT_GE(last, 0);
    std::string out, error;
    ASSERT_TRUE(file->inflate(last, out, error)) << error;
    EXPECT_EQ(out, chapter(30));
    EXPECT_FALSE(file->cut_short());
    cut();
    EXPECT_FALSE(file->inflate(last, out, error));
    EXPECT_EQ(error, BookFile::kCutShort);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(file->cut_short());
    // The bytes before the cut are still the book's.
    const int first = file->find("META-INF/container.xml");
    ASSERT_GE(first, 0);
    const auto& m = file->members()[std::size_t(first)];
    EXPECT_EQ(file->raw(first), std::string_view(bytes).substr(std::size_t(m.data), file->raw(first).size()));
    file.reset();

    // Opened at its first page, then cut: the count reads the chapters
    // past the cut.
    d.file("cut.epub", bytes);
    EngineDirs dirs;
    auto e = crengine::engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e) << e.error().text();
    (void)e->set_page_size(600, 800);
    auto doc = e->open_first(path);
    ASSERT_TRUE(doc) << doc.error().text();
    std::vector<unsigned char> page(600u * 800u);
    auto drawn = doc->render_page(page, 600);
    ASSERT_TRUE(drawn) << drawn.error().text();
    cut();
    auto pages = doc->page_count();
    ASSERT_FALSE(pages) << *pages << " pages counted over a file cut short";
    EXPECT_NE(pages.error().text().find(BookFile::kCutShort), std::string::npos) << pages.error().text();
    auto again = doc->render_page(page, 600);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().text().find(BookFile::kCutShort), std::string::npos) << again.error().text();
}
