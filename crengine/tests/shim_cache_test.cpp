// The document cache: the EPUB directory identity (checked against a
// reference computed with Python's zlib), cache files and the per-document
// cache switch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "book_file.h"
#include "cache.h"
#include "helpers.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "shim.h"

using namespace crengine_test;
using orvell_testing::run;
using orvell_testing::slurp;

namespace {

std::optional<std::uint32_t> identity_of(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    crengine_shim::OpenedFile file(fd, std::filesystem::file_size(path));
    auto id = crengine_shim::epub_cache_identity(file);
    ::close(fd);
    return id;
}

// The identity as an independent reference computes it: Python's zipfile
// finds the directory, zlib hashes label, directory and end record.
std::string python_identity(const std::string& path) {
    const char* script = R"PY(
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
i = data.rfind(b'PK\x05\x06')
def ends_here(i):
    return i + 22 <= len(data) and i + 22 + struct.unpack('<H', data[i+20:i+22])[0] == len(data)
while i >= 0 and not ends_here(i):
    i = data.rfind(b'PK\x05\x06', 0, i)
size, offset = struct.unpack('<II', data[i+12:i+20])
crc = zlib.crc32(b'Orvell EPUB directory identity v1\x00')
crc = zlib.crc32(data[offset:offset+size], crc)
crc = zlib.crc32(data[i:], crc)
print('%08x' % crc)
)PY";
    TempDir d;
    std::string py = d.file("id.py", script);
    std::string cmd = "/usr/bin/python3 '" + py + "' '" + path + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[32] = {0};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    std::string s(buf, n);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::string hex(std::uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The cache identity of the book at path, read as the open reads it:
// through the descriptor it opened the book with.
std::uint32_t identity_of_open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    crengine_shim::OpenedFile file(fd, std::filesystem::file_size(path));
    const std::uint32_t id = crengine_shim::book_identity(path, file);
    if (fd >= 0) ::close(fd);
    return id;
}

// Of a small book, whose directory lies in the tail the identity reads
// first, and of a book of many files, whose directory begins before it.
TEST(ShimCache, IdentityMatchesTheReference) {
    if (!have("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
    TempDir d;
    std::vector<std::pair<std::string, std::string>> others;
    for (int i = 0; i < 1200; ++i)
        others.push_back({"styles/part-of-a-long-name-" + std::to_string(i) + ".css", "p{}"});
    const std::string many = d.file("many.epub", zip_bytes(epub_members({{"c1.xhtml", "<html/>"}}, others)));
    ASSERT_GT(std::filesystem::file_size(many), 65557u * 2);
    for (const std::string& book : {books() + "small.epub", many}) {
        auto id = identity_of(book);
        ASSERT_TRUE(id.has_value()) << book;
        EXPECT_EQ(hex(*id), python_identity(book)) << book;
        EXPECT_EQ(identity_of_open(book), *id) << book;
    }
}

TEST(ShimCache, IdentityCoversTheCommentAndSkipsFalseRecords) {
    TempDir d;
    std::string bytes = slurp(books() + "small.epub");
    // A comment holding the end record's signature: the candidate inside
    // it fails the length test and the real record is taken.
    std::string comment = std::string("PK\x05\x06", 4) + "comment";
    std::string with = bytes;
    with[with.size() - 2] = char(comment.size());
    with += comment;
    std::string path = d.file("commented.epub", with);
    auto id = identity_of(path);
    ASSERT_TRUE(id.has_value());
    EXPECT_NE(*id, *identity_of(books() + "small.epub"));
    if (have("/usr/bin/python3")) {
        EXPECT_EQ(hex(*id), python_identity(path));
    }
    // Renaming keeps the identity.
    std::string renamed = d.file("renamed.epub", with);
    EXPECT_EQ(identity_of(renamed), id);
}

TEST(ShimCache, MalformedArchivesFallBackToTheWholeFile) {
    TempDir d;
    std::string bytes = slurp(books() + "small.epub");
    // One byte between directory and end record.
    auto end = bytes.rfind(std::string("PK\x05\x06", 4));
    std::string gap = bytes.substr(0, end) + "x" + bytes.substr(end);
    // An archive with no entries.
    std::string none = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    for (const std::string& content : {gap, none, std::string(21, 'x'), std::string()}) {
        std::string path = d.file("bad.epub", content);
        EXPECT_FALSE(identity_of(path).has_value());
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(content.data()), uInt(content.size()));
        EXPECT_EQ(identity_of_open(path), std::uint32_t(crc));
    }
    // Named otherwise, an EPUB gets the whole-file CRC-32.
    std::string other = d.file("book.zip", bytes);
    EXPECT_EQ(identity_of_open(other),
              std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()))));
}

TEST(ShimCache, CacheFileNamesCarryNameSizeAndIdentity) {
    EXPECT_EQ(crengine_shim::cache_file_name("/books/a.epub", 12345, 0xdeadbeef), "a.epub.12345.deadbeef.cache");
    EXPECT_NE(crengine_shim::cache_file_name("/books/a.epub", 1, 7),
              crengine_shim::cache_file_name("/books/b.epub", 1, 7));
}

// A book big enough to have a cache file.
std::string big_book(const TempDir& d) {
    // Words that do not repeat much, so the book stays large once zipped.
    std::string text;
    std::uint32_t x = 12345;
    for (int i = 0; i < 2000; ++i) {
        for (int w = 0; w < 12; ++w) {
            x = x * 1103515245u + 12345u;
            text += std::to_string(x % 100000) + (w == 11 ? ".\n\n" : " ");
        }
    }
    std::string md = d.file("big.md", "# Big\n\n" + text);
    std::string out = d.str() + "/big.epub";
    std::string cmd = "pandoc --quiet '" + md + "' -o '" + out + "' 2>/dev/null";
    if (!have("pandoc") || std::system(cmd.c_str()) != 0) return {};
    return out;
}

TEST(ShimCache, SecondOpeningReadsTheCacheFile) {
    TempDir d;
    std::string book = big_book(d);
    if (book.empty()) GTEST_SKIP() << "pandoc is not installed";
    const std::string cache = d.str() + "/cache";
    int first_pages = 0;
    std::vector<unsigned char> first_last(600 * 800), last(600 * 800);
    {
        View v;
        ASSERT_EQ(cre_set_cache_dir(v, cache.c_str(), 64), 0);
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        int loaded = -1;
        NodeStorageTraffic t{};
        cre_storage_traffic(v, nullptr, 1);
        ASSERT_EQ(cre_finish_cache(v, &loaded), 0) << v.error();
        EXPECT_EQ(loaded, 0);
        ASSERT_EQ(cre_storage_traffic(v, &t, 1), 0);
        EXPECT_GT(t.writes, 0u);
        EXPECT_GT(t.writeBytes, 30000u);
        ASSERT_EQ(cre_page_count(v, &first_pages), 0);
        ASSERT_EQ(cre_go_to_page(v, first_pages), 0);
        ASSERT_EQ(cre_render_page(v, first_last.data(), first_last.size(), 600, 800, 600), 0);
    }
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(cache)) files += e.path().extension() == ".cache";
    EXPECT_EQ(files, 1);
    {
        View v;
        ASSERT_EQ(cre_set_cache_dir(v, cache.c_str(), 64), 0);
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        cre_storage_traffic(v, nullptr, 1);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        int loaded = -1, pages = 0;
        ASSERT_EQ(cre_finish_cache(v, &loaded), 0);
        EXPECT_EQ(loaded, 1);
        NodeStorageTraffic t{};
        ASSERT_EQ(cre_storage_traffic(v, &t, 0), 0);
        EXPECT_GT(t.reads, 0u);
        EXPECT_GT(t.readBytes, 30000u);
        ASSERT_EQ(cre_page_count(v, &pages), 0);
        EXPECT_EQ(pages, first_pages);
        // Laid out from the cache file's accelerator: the same pages.
        ASSERT_EQ(cre_go_to_page(v, pages), 0);
        ASSERT_EQ(cre_render_page(v, last.data(), last.size(), 600, 800, 600), 0);
        EXPECT_EQ(last, first_last);

        // A second view with the switch off neither reads nor writes one.
        View aside;
        ASSERT_EQ(cre_set_document_cache(aside, 0), 0);
        ASSERT_EQ(cre_set_page_size(aside, 800, 600), 0);
        ASSERT_EQ(cre_open_file(aside, book.c_str()), 0);
        ASSERT_EQ(cre_finish_cache(aside, &loaded), 0);
        EXPECT_EQ(loaded, 0);
    }
}

// The cache file keeps the chapters hyphenated for the active dictionary:
// opening again gives the same prepared copy and pages without hyphenating.
// A prepared copy as MuPDF reads it: each member's name and its bytes
// inflated (a chapter the copy holds deflated, or stored as a cache file
// gives it, reads the same); empty when the copy is no ZIP our reader takes.
std::vector<std::pair<std::string, std::string>> copy_members(const std::string& copy) {
    std::vector<std::pair<std::string, std::string>> out;
    auto zip = crengine_shim::BookFile::of_bytes(copy);
    if (!zip) return out;
    for (std::size_t i = 0; i < zip->members().size(); ++i) {
        std::string bytes, error;
        if (!zip->inflate(int(i), bytes, error)) bytes = "would not inflate: " + error;
        out.emplace_back(zip->members()[i].name, std::move(bytes));
    }
    return out;
}

TEST(ShimCache, HyphenatedChaptersComeBackFromTheCacheFile) {
    TempDir d;
    make_data_dir(d);
    d.file("hyph/hyph_xx.dic", "UTF-8\n1ta\n1ra\n");
    std::string text;
    std::uint32_t x = 777;
    for (int i = 0; i < 2000; ++i) {
        text += "tarantaranta";
        for (int w = 0; w < 10; ++w) {  // numbers that do not compress away: a book big enough to cache
            x = x * 1103515245u + 12345u;
            text += " " + std::to_string(x % 100000);
        }
        text += ".\n\n";
    }
    std::string md = d.file("hy.md", "# Hy\n\n" + text);
    std::string book = d.str() + "/hy.epub";
    std::string cmd = "pandoc --quiet '" + md + "' -o '" + book + "' 2>/dev/null";
    if (!have("pandoc") || std::system(cmd.c_str()) != 0) GTEST_SKIP() << "pandoc is not installed";
    const std::string cache = d.str() + "/cache";
    auto open = [&](int& loaded, int& pages) {
        View v;
        cre_set_data_dir(v, d.str().c_str());
        EXPECT_EQ(cre_set_cache_dir(v, cache.c_str(), 64), 0);
        EXPECT_EQ(cre_set_page_size(v, 600, 800), 0);
        EXPECT_EQ(cre_set_hyphenation_language(v, "xx"), 0);
        EXPECT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        EXPECT_EQ(cre_page_count(v, &pages), 0);
        EXPECT_EQ(cre_finish_cache(v, &loaded), 0) << v.error();
        return copy_members(v.v->document ? v.v->document->prepared.flat() : std::string());
    };
    int loaded = -1, pages = 0, again_loaded = -1, again_pages = 0;
    const auto first = open(loaded, pages);
    EXPECT_EQ(loaded, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const auto& m) {
        return m.second.find("ta\xC2\xADran\xC2\xADta") != std::string::npos;
    }));
    // The book's own chapters have no soft hyphen: one in the file is the
    // hyphenated copy.
    std::string file;
    for (const auto& e : std::filesystem::directory_iterator(cache))
        if (e.path().extension() == ".cache") file = e.path();
    std::stringstream bytes;
    bytes << std::ifstream(file, std::ios::binary).rdbuf();
    EXPECT_NE(bytes.str().find("ta\xC2\xADran\xC2\xADta"), std::string::npos);
    EXPECT_EQ(open(again_loaded, again_pages), first);
    EXPECT_EQ(again_loaded, 1);
    EXPECT_EQ(again_pages, pages);
}

TEST(ShimCache, CacheFilesStayWithinTheBudget) {
    TempDir d;
    std::string book = big_book(d);
    if (book.empty()) GTEST_SKIP() << "pandoc is not installed";
    const std::string cache = d.str() + "/cache";
    // Another book's old cache file, larger than the whole budget.
    d.file("cache/old.epub.1.00000000.cache", std::string(2 * 1048576, 'x'));
    View v;
    ASSERT_EQ(cre_set_cache_dir(v, cache.c_str(), 1), 0);
    ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
    ASSERT_EQ(cre_open_file(v, book.c_str()), 0);
    ASSERT_EQ(cre_finish_cache(v, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(cache + "/old.epub.1.00000000.cache"));
}

}  // namespace

namespace {

// A book whose styles name a family the reader has a face for is drawn in
// that face when it comes back from its cache file, as it was the first
// time (the families the book names go into the cache file with it).
TEST(ShimCache, TheBooksFamiliesComeBackFromTheCacheFile) {
    const char* face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(face)) GTEST_SKIP() << "DejaVu Sans is not installed";
    TempDir d;
    std::filesystem::create_directories(d.path / "fonts");
    std::filesystem::copy_file(face, d.path / "fonts" / "sans.ttf");
    std::string noise;
    for (std::uint32_t x = 1; noise.size() < 40000; x = x * 1103515245u + 12345u) noise += char(x >> 24);
    const std::string book = d.file(
        "named.epub",
        zip_bytes(epub_members({{"c1.xhtml",
                                 "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><link rel=\"stylesheet\" "
                                 "href=\"s.css\"/></head><body><p>Heavy words in a named face.</p></body></html>"}},
                               {{"s.css", "p { font-family: \"DejaVu Sans\"; }"}, {"noise.bin", noise}})));
    const std::string cache = d.str() + "/cache";
    auto render = [&](bool fonts, int& loaded) {
        View v;
        if (fonts) {
            EXPECT_EQ(cre_set_font_dir(v, (d.path / "fonts").c_str()), 0);
        }
        EXPECT_EQ(cre_set_cache_dir(v, cache.c_str(), 64), 0);
        EXPECT_EQ(cre_set_page_size(v, 400, 300), 0);
        EXPECT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        std::vector<unsigned char> px(400 * 300);
        EXPECT_EQ(cre_render_page(v, px.data(), px.size(), 400, 300, 400), 0);
        EXPECT_EQ(cre_finish_cache(v, &loaded), 0) << v.error();
        return px;
    };
    int loaded = -1;
    const auto first = render(true, loaded);
    EXPECT_EQ(loaded, 0);
    const auto again = render(true, loaded);
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(first == again) << "the cached book lost its named face";
    std::filesystem::remove_all(cache);
    EXPECT_FALSE(render(false, loaded) == first) << "the named face made no difference";
}

}  // namespace

namespace {

// A cached book is read where it lies in its cache file: its text stays
// there until a page needs it, and writing the cache file again for a new
// layout (a new file renamed over the old) leaves the open book's pages as
// they were.
TEST(ShimCache, ACachedBookIsReadWhereItLies) {
    TempDir d;
    const std::string book = big_book(d);
    if (book.empty()) GTEST_SKIP() << "pandoc is not installed";
    const std::string cache = d.str() + "/cache";
    auto render_at = [&](cre_view* v, int page, int w, int h) {
        std::vector<unsigned char> px(std::size_t(w) * h);
        EXPECT_EQ(cre_go_to_page(v, page), 0);
        EXPECT_EQ(cre_render_page(v, px.data(), px.size(), w, h, w), 0) << cre_last_error(v);
        return px;
    };
    std::vector<unsigned char> last_small, last_wide;
    int pages_small = 0, pages_wide = 0;
    {
        View v;  // without a cache: what every page is
        ASSERT_EQ(cre_set_page_size(v, 400, 600), 0);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0);
        ASSERT_EQ(cre_page_count(v, &pages_small), 0);
        last_small = render_at(v, pages_small, 400, 600);
        ASSERT_EQ(cre_set_page_size(v, 600, 400), 0);
        ASSERT_EQ(cre_page_count(v, &pages_wide), 0);
        last_wide = render_at(v, pages_wide, 600, 400);
    }
    {
        View v;
        ASSERT_EQ(cre_set_cache_dir(v, cache.c_str(), 64), 0);
        ASSERT_EQ(cre_set_page_size(v, 400, 600), 0);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0);
        ASSERT_EQ(cre_finish_cache(v, nullptr), 0) << v.error();
    }
    View v;
    ASSERT_EQ(cre_set_cache_dir(v, cache.c_str(), 64), 0);
    ASSERT_EQ(cre_set_page_size(v, 400, 600), 0);
    ASSERT_EQ(cre_open_file_first(v, book.c_str()), 0) << v.error();
    const auto& b = v.v->document->book;
    ASSERT_TRUE(b.file && b.file->prepared()) << "the book did not come from its cache file";
    int pages = 0;
    ASSERT_EQ(cre_page_count(v, &pages), 0);
    EXPECT_EQ(pages, pages_small);
    std::size_t unread = 0;
    for (const auto& e : b.entries) unread += e.member >= 0;
    EXPECT_GT(unread, b.entries.size() / 2) << "the count read the book's text out of its cache file";
    EXPECT_TRUE(render_at(v, pages, 400, 600) == last_small);
    // A new layout, and the cache file written again under the open book.
    ASSERT_EQ(cre_set_page_size(v, 600, 400), 0);
    ASSERT_EQ(cre_page_count(v, &pages), 0);
    EXPECT_EQ(pages, pages_wide);
    int loaded = -1;
    ASSERT_EQ(cre_finish_cache(v, &loaded), 0) << v.error();
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(render_at(v, pages, 600, 400) == last_wide);
    EXPECT_TRUE(render_at(v, 1, 600, 400) != last_wide);
    // The file written now opens at the new layout from its own counts.
    View again;
    ASSERT_EQ(cre_set_cache_dir(again, cache.c_str(), 64), 0);
    ASSERT_EQ(cre_set_page_size(again, 600, 400), 0);
    cre_render_phases(again, nullptr, 1);
    ASSERT_EQ(cre_open_file_first(again, book.c_str()), 0);
    ASSERT_EQ(cre_page_count(again, &pages), 0);
    EXPECT_EQ(pages, pages_wide);
    EXPECT_TRUE(render_at(again, pages, 600, 400) == last_wide);
}


// A book of words drawn at random, so that its file is big enough to be
// cached (its chapters would deflate to nothing alike).
std::string random_words_book(TempDir& d, const std::string& name) {
    std::vector<std::pair<std::string, std::string>> chapters;
    std::uint32_t seed = 7;
    for (int c = 0; c < 24; ++c) {
        std::string body;
        for (int p = 0; p < 30; ++p) {
            body += "<p>";
            for (int w = 0; w < 30; ++w) {
                seed = seed * 1103515245u + 12345u;
                for (int k = 0; k < 3 + int((seed >> 8) % 6); ++k) body += char('a' + (seed >> (k + 10)) % 26);
                body += ' ';
            }
            body += "</p>";
        }
        chapters.push_back({"c" + std::to_string(c) + ".xhtml",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                            "<head></head><body>" +
                                body + "</body></html>"});
    }
    return d.file(name, zip_bytes(epub_members(chapters, {})));
}

std::vector<std::filesystem::path> files_in_cache(const std::string& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != "cache.index") out.push_back(e.path());
    return out;
}

// A cache file written a part at a time (the reader's loop writes one a
// turn): while parts remain the file is not in place, the file once done is
// the one written whole, byte for byte, and a write the book's close drops
// leaves nothing behind.
TEST(ShimCache, ACacheFileWrittenInPartsIsTheOneWrittenWhole) {
    TempDir d;
    const std::string book = random_words_book(d, "parts.epub");
    const auto cache_files = files_in_cache;
    const auto bytes_of = [](const std::filesystem::path& f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Written whole.
    const std::string whole = d.str() + "/whole", parts = d.str() + "/parts", dropped = d.str() + "/dropped";
    {
        View v;
        ASSERT_EQ(cre_set_cache_dir(v, whole.c_str(), 64), 0);
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        int loaded = -1;
        ASSERT_EQ(cre_finish_cache(v, &loaded), 0) << v.error();
        EXPECT_EQ(loaded, 0);
    }
    const auto whole_files = cache_files(whole);
    ASSERT_EQ(whole_files.size(), 1u);
    // In parts, the least each: the file is in place only with the last.
    {
        View v;
        ASSERT_EQ(cre_set_cache_dir(v, parts.c_str(), 64), 0);
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        int loaded = -1, done = 0, steps = 0;
        while (!done) {
            ASSERT_EQ(cre_finish_cache_step(v, 0, &loaded, &done), 0) << v.error();
            ++steps;
            if (!done) {
                for (const auto& f : cache_files(parts))
                    EXPECT_NE(f.filename(), whole_files.front().filename()) << "in place after " << steps << " part(s)";
            }
            ASSERT_LT(steps, 10000);
        }
        EXPECT_EQ(loaded, 0);
        EXPECT_GT(steps, 24) << "a part a chapter at the least";
        // Done: asked again, nothing more is written.
        ASSERT_EQ(cre_finish_cache_step(v, 0, &loaded, &done), 0) << v.error();
        EXPECT_EQ(done, 1);
    }
    const auto parts_files = cache_files(parts);
    ASSERT_EQ(parts_files.size(), 1u);
    EXPECT_EQ(parts_files.front().filename(), whole_files.front().filename());
    EXPECT_TRUE(bytes_of(parts_files.front()) == bytes_of(whole_files.front()));
    // Read back: the next open comes from the file written in parts.
    {
        View v;
        ASSERT_EQ(cre_set_cache_dir(v, parts.c_str(), 64), 0);
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        int loaded = -1;
        ASSERT_EQ(cre_finish_cache(v, &loaded), 0) << v.error();
        EXPECT_EQ(loaded, 1);
    }
    // Dropped halfway by the close: no file, no temporary.
    {
        View v;
        ASSERT_EQ(cre_set_cache_dir(v, dropped.c_str(), 64), 0);
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
        int loaded = -1, done = 0;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(cre_finish_cache_step(v, 0, &loaded, &done), 0) << v.error();
        EXPECT_EQ(done, 0);
        EXPECT_FALSE(cache_files(dropped).empty()) << "the write's temporary";
    }
    EXPECT_TRUE(cache_files(dropped).empty()) << cache_files(dropped).front();
}

// A book of one chapter long enough to be laid out in pieces: its cache
// file holds the cut (its elements, pieces and ids) in its head.
std::string long_chapter_book(TempDir& d, const std::string& name) {
    std::string body;
    std::uint32_t seed = 11;
    for (int c = 0; body.size() < 700000; ++c) {
        body += "<h2 id=\"c" + std::to_string(c) + "\">Chapter " + std::to_string(c) + "</h2>";
        for (int p = 0; p < 20; ++p) {
            body += "<p>";
            for (int w = 0; w < 40; ++w) {
                seed = seed * 1103515245u + 12345u;
                for (int k = 0; k < 3 + int((seed >> 8) % 6); ++k) body += char('a' + (seed >> (k + 10)) % 26);
                body += ' ';
            }
            body += "</p>";
        }
    }
    const std::string chapter = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                                "<head></head><body><div>" +
                                body + "</div></body></html>";
    return d.file(name, zip_bytes(epub_members({{"c1.xhtml", chapter}}, {})));
}

std::string bytes_in(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The book opened at a page size with the cache in dir, and its cache file
// finished: the finish's answer and the view's error.
struct Finished {
    int rc = -1;
    int loaded = -1;
    std::string error;
};
Finished open_and_finish(const std::string& dir, const std::string& book, int w, int h) {
    View v;
    Finished out;
    if (cre_set_cache_dir(v, dir.c_str(), 64) != 0 || cre_set_page_size(v, w, h) != 0 ||
        cre_open_file(v, book.c_str()) != 0) {
        out.error = v.error();
        return out;
    }
    out.rc = cre_finish_cache(v, &out.loaded);
    if (out.rc != 0) out.error = v.error();
    // The book reads on whatever became of its cache file.
    int pages = 0;
    std::vector<unsigned char> page(std::size_t(w) * h);
    if (cre_page_count(v, &pages) != 0 || pages < 1 || cre_go_to_page(v, pages) != 0 ||
        cre_render_page(v, page.data(), page.size(), w, h, w) != 0)
        out.error += " and the book did not read on: " + v.error();
    return out;
}

constexpr const char* kCacheChildBook = "CRENGINE_CACHE_CHILD_BOOK";
constexpr const char* kCacheChildDir = "CRENGINE_CACHE_CHILD_DIR";

// The child of the fault test: the book opened at one page size, then at
// another (from the file the first made, which it writes again for its own
// layout), each finishing its cache file; what failed is said.
TEST(CacheFileChild, DISABLED_OpensTwice) {
    const char* book = std::getenv(kCacheChildBook);
    const char* dir = std::getenv(kCacheChildDir);
    ASSERT_TRUE(book && dir);
    for (const auto [w, h] : {std::pair{600, 800}, std::pair{800, 600}}) {
        const Finished f = open_and_finish(dir, book, w, h);
        if (f.rc != 0 || !f.error.empty()) std::fprintf(stderr, "refused: %s\n", f.error.c_str());
    }
}

std::vector<std::string> temporaries_in(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(".~") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

// A cache file killed at any write or rename of its making is not there,
// or is one of the two the child made, whole, and the next open takes it;
// on a full card at any of them the finish says it failed and why, the
// file the failed write was for is not the one on the card, and no
// temporary is left. A temporary a kill left goes at the next open's write.
TEST(ShimCache, ACacheFileWrittenUnderFaultsIsNoneOrAWholeOne) {
    if (!orvell_testing::strace_injects()) GTEST_SKIP() << "strace cannot inject faults here";
    TempDir d;
    const std::string book = random_words_book(d, "faults.epub");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The two files the child makes, made here first.
    std::string first, second, name;
    {
        const std::string dir = d.str() + "/reference";
        ASSERT_EQ(open_and_finish(dir, book, 600, 800).error, "");
        ASSERT_EQ(files_in_cache(dir).size(), 1u);
        name = files_in_cache(dir).front().filename();
        first = bytes_in(files_in_cache(dir).front());
        const Finished again = open_and_finish(dir, book, 800, 600);
        ASSERT_EQ(again.error, "");
        EXPECT_EQ(again.loaded, 1);
        second = bytes_in(files_in_cache(dir).front());
        ASSERT_NE(first, second);
    }
    const auto child = [&](const std::string& dir, const std::string& strace) {
        return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " + std::string(kCacheChildBook) + "='" +
               book + "' " + kCacheChildDir + "='" + dir + "' " + strace + " '" + self +
               "' --gtest_also_run_disabled_tests --gtest_filter=CacheFileChild.DISABLED_OpensTwice";
    };
    for (const char* call : {"write", "rename"}) {
        // The child's calls untouched, in order: the faults fall on those
        // of files (not its writes to its standard output and error).
        const std::string untouched = d.str() + "/count-" + call;
        const auto whens = orvell_testing::traced_calls(
            [&](const std::string& strace) { return child(untouched, strace); }, call);
        ASSERT_TRUE(whens) << call;
        ASSERT_GE(whens->size(), 3u) << call;
        for (const char* fault : {"signal=KILL", "error=ENOSPC"}) {
            const bool kill = std::string_view(fault) == "signal=KILL";
            bool left_none = false, left_first = false;
            int refused = 0;
            for (const int when : *whens) {
                const std::string where = std::string(call) + " #" + std::to_string(when) + " " + fault;
                SCOPED_TRACE(where);
                const std::string dir = d.str() + "/" + call + "-" + fault + "-" + std::to_string(when);
                const std::string err = d.str() + "/said";
                const auto status = run(child(dir, std::string("strace -qq -o /dev/null -e inject=") + call + ":" +
                                                       fault + ":when=" + std::to_string(when)) +
                                        " >/dev/null 2>'" + err + "'; echo $?");
                ASSERT_TRUE(status);
                const std::filesystem::path file = std::filesystem::path(dir) / name;
                const bool there = std::filesystem::exists(file);
                const std::string on_card = there ? bytes_in(file) : std::string();
                ASSERT_TRUE(!there || on_card == first || on_card == second) << "a torn cache file";
                left_none |= !there;
                left_first |= there && on_card == first;
                if (there) {
                    // The next open takes it.
                    const Finished next = open_and_finish(dir, book, 600, 800);
                    EXPECT_EQ(next.error, "");
                    EXPECT_EQ(next.loaded, 1);
                }
                std::vector<std::string> refusals, unwritten;
                for (const std::string& line : orvell_testing::unstamped(slurp(err))) {
                    if (line.starts_with("refused: ")) refusals.push_back(line.substr(9));
                    if (line.starts_with("crengine: ") && line.find(" could not be written: ") != std::string::npos)
                        unwritten.push_back(line);
                }
                if (kill) {
                    EXPECT_EQ(*status, "137\n");
                    // The next open's write takes what the kill left.
                    ASSERT_TRUE(run(child(dir, "") + " >/dev/null 2>&1"));
                    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
                } else {
                    EXPECT_EQ(*status, "0\n");
                    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
                    // Each refusal is the engine's, and the log says which
                    // file the card refused and why.
                    const std::string no_room = " could not be written: No space left on device (os error 28)";
                    const std::string index = "the engine would not open a document cache in " + dir +
                                              ": the directory could not be made, or its index could not be written";
                    const std::string entry = "the engine could not finish writing this book's cache file in " + dir + "/";
                    for (const auto& r : refusals) {
                        ASSERT_TRUE(r == index || r == entry) << r;
                        const std::string said = "crengine: " + dir + "/" + (r == index ? "cache.index" : name) + no_room;
                        EXPECT_NE(std::find(unwritten.begin(), unwritten.end(), said), unwritten.end())
                            << said << "\n" << slurp(err);
                    }
                    EXPECT_EQ(unwritten.size(), refusals.size()) << slurp(err);
                    refused += !refusals.empty();
                    // The second open's file is on the card, or its write
                    // was refused and said.
                    EXPECT_TRUE(on_card == second || !refusals.empty()) << slurp(err);
                }
            }
            if (kill) {
                EXPECT_TRUE(left_none && left_first) << call << ": the kills did not fall at both writes";
            } else {
                EXPECT_GE(refused, 2) << call << ": no fault fell on the cache files' writes";
            }
        }
    }
}

// A cache file cut short at any length is no cache file: the open reads
// the book itself and writes the file anew, whole. Of a book laid out
// whole and of one in pieces (whose cut is in the file's head).
TEST(ShimCache, ACacheFileCutShortAnywhereIsRefused) {
    TempDir d;
    for (const std::string& book : {random_words_book(d, "whole.epub"), long_chapter_book(d, "pieces.epub")}) {
        SCOPED_TRACE(book);
        const std::string dir = d.str() + "/cache-" + std::filesystem::path(book).stem().string();
        ASSERT_EQ(open_and_finish(dir, book, 600, 800).error, "");
        ASSERT_EQ(files_in_cache(dir).size(), 1u);
        const std::filesystem::path file = files_in_cache(dir).front();
        const std::string whole = bytes_in(file);
        // The file's name carries the book's size and identity.
        const std::string stem = file.stem().string();
        const std::uint32_t identity = std::uint32_t(std::stoul(stem.substr(stem.rfind('.') + 1), nullptr, 16));
        const std::uint64_t size = std::filesystem::file_size(book);
        ASSERT_EQ(crengine_shim::cache_file_name(book, size, identity), file.filename().string());
        const std::string cut = d.str() + "/cut/";
        std::filesystem::create_directories(cut);
        const std::string at = cut + file.filename().string();
        std::filesystem::copy_file(file, at, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(crengine_shim::cache_init(cut, 1ull << 30));
        {
            crengine_shim::Book read;
            EXPECT_TRUE(crengine_shim::cache_load(book, size, identity, read)) << "the whole file";
        }
        // Cut from its end to nothing: a byte at a time through its last
        // and its first 16 KiB (the last entries' heads; the book's facts,
        // its cut and its spine), every 97th byte between.
        std::size_t taken = 0, tried = 0;
        constexpr std::size_t kEdge = 16 * 1024;
        for (std::size_t length = whole.size(); length-- > 0;) {
            if (length > kEdge && length + kEdge < whole.size() && length % 97 != 0) continue;
            ++tried;
            ASSERT_EQ(::truncate(at.c_str(), off_t(length)), 0);
            crengine_shim::Book read;
            if (crengine_shim::cache_load(book, size, identity, read)) {
                ++taken;
                ADD_FAILURE() << "cut at " << length << " of " << whole.size() << " bytes and taken";
                if (taken > 5) break;
            }
        }
        EXPECT_GT(tried, 2 * kEdge);
        crengine_shim::cache_close();
        // Through the open: cut in the middle, it is read as no file.
        std::filesystem::resize_file(file, whole.size() / 2);
        const Finished again = open_and_finish(dir, book, 600, 800);
        EXPECT_EQ(again.error, "");
        EXPECT_EQ(again.loaded, 0);
        EXPECT_TRUE(bytes_in(file) == whole);
    }
}

// A book that grows in place after its open (a copy still being written
// beside the reader) is cached under the size the open read, with the
// identity it read: the same bytes put back open from that file, and the
// write says it put a file in place.
TEST(ShimCache, ABookGrownAfterItsOpenIsCachedByTheBytesRead) {
    TempDir d;
    const std::string book = random_words_book(d, "grows.epub");
    const std::string dir = d.str() + "/cache";
    const auto size = std::filesystem::file_size(book);
    const auto identity = identity_of(book);
    ASSERT_TRUE(identity);
    {
        View v;
        ASSERT_EQ(cre_set_cache_dir(v, dir.c_str(), 64), 0);
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
        ASSERT_EQ(cre_open_file_first(v, book.c_str()), 0) << v.error();
        int written = -1;
        ASSERT_EQ(cre_cache_written(v, &written), 0) << v.error();
        EXPECT_EQ(written, 0) << "nothing is written before the cache is finished";
        std::ofstream(book, std::ios::binary | std::ios::app) << std::string(5000, 'x');
        int counted = 0;
        for (int k = 0; !counted && k < 100000; ++k) ASSERT_EQ(cre_count_step(v, 50, &counted), 0) << v.error();
        int loaded = -1;
        ASSERT_EQ(cre_finish_cache(v, &loaded), 0) << v.error();
        EXPECT_EQ(loaded, 0);
        ASSERT_EQ(cre_cache_written(v, &written), 0) << v.error();
        EXPECT_EQ(written, 1);
    }
    const auto files = files_in_cache(dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front().filename(), crengine_shim::cache_file_name(book, size, *identity));
    std::filesystem::resize_file(book, size);
    View v;
    ASSERT_EQ(cre_set_cache_dir(v, dir.c_str(), 64), 0);
    ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
    ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
    int loaded = -1, written = -1;
    ASSERT_EQ(cre_finish_cache(v, &loaded), 0) << v.error();
    EXPECT_EQ(loaded, 1) << "the bytes put back did not open from the file written";
    ASSERT_EQ(cre_cache_written(v, &written), 0) << v.error();
    EXPECT_EQ(written, 0) << "a book read back from its file writes none";
}

// Books the cache keeps no file for: the write finishes, puts nothing in
// the cache and says it wrote none.
TEST(ShimCache, ABookWithoutACacheFileSaysItWroteNone) {
    struct Case {
        const char* name;
        std::string file;  // under testdata/books, or the text of a FictionBook of that name
        std::string text;
    };
    std::string paragraphs;
    for (int p = 0; p < 1000; ++p) paragraphs += "<p>Paragraph " + std::to_string(p) + " of a long enough story.</p>";
    const std::vector<Case> cases{
        {"under the size floor", "small.epub", ""},
        {"not an EPUB", "big.fb2",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
         "<description><title-info><book-title>Big</book-title></title-info></description><body><section>" +
             paragraphs + "</section></body></FictionBook>"},
    };
    for (const Case& c : cases) {
        TempDir d;
        const std::string dir = d.str() + "/cache";
        const std::string book = c.text.empty() ? books() + c.file : d.file(c.file, c.text);
        if (!c.text.empty()) {
            ASSERT_GE(c.text.size(), 30000u) << c.name << ": the book is under the size floor";
        }
        View v;
        ASSERT_EQ(cre_set_cache_dir(v, dir.c_str(), 64), 0) << c.name;
        ASSERT_EQ(cre_set_page_size(v, 600, 800), 0) << c.name;
        ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << c.name << ": " << v.error();
        int loaded = -1, written = -1;
        ASSERT_EQ(cre_finish_cache(v, &loaded), 0) << c.name << ": " << v.error();
        ASSERT_EQ(cre_cache_written(v, &written), 0) << c.name << ": " << v.error();
        EXPECT_EQ(written, 0) << c.name;
        EXPECT_TRUE(files_in_cache(dir).empty()) << c.name;
    }
}

}  // namespace
