// An EPUB's copy goes to MuPDF in parts over the shim's own archive: each
// chapter is the one MuPDF's own reading of the same file gives it, on both
// sides of a part's end, with the files it names found from its folder; and
// a cache file's page counts come back for their own layout only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "copy_archive.h"
#include "helpers.h"
#include "mu.h"
#include "orvell_formats/zip.h"
#include "shim.h"

namespace {

constexpr float W = 600, H = 800, EM = 12;

// A book of count chapters in a folder of their own, names that MuPDF's
// reading of a package must decode ("part 7.xhtml" is "part%207.xhtml" in
// the manifest; "&" is "&amp;"), a stylesheet beside them in another folder
// that hides a paragraph of each, a spine item whose id the manifest
// lacks (left out, as MuPDF leaves it), one that is not linear (kept), and
// one file named twice.
std::string made_book(int count) {
    std::string manifest, spine;
    std::vector<crengine_test::ZipMember> files;
    for (int c = 1; c <= count; ++c) {
        const std::string name = c % 50 == 7 ? "part " + std::to_string(c) + ".xhtml"
                                 : c % 50 == 8 ? "A&B " + std::to_string(c) + ".xhtml"
                                               : "p" + std::to_string(c) + ".XHTML";
        std::string href;
        for (char ch : name) href += ch == ' ' ? std::string("%20") : ch == '&' ? std::string("&amp;") : std::string(1, ch);
        manifest += "<item id=\"i" + std::to_string(c) + "\" href=\"Text/" + href +
                    "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"i" + std::to_string(c) + "\"" + (c == 3 ? " linear=\"no\"" : "") + "/>";
        if (c == 10) spine += "<itemref idref=\"nothing\"/><itemref idref=\"i2\"/>";
        std::string body = "<h2>Part " + std::to_string(c) + ".</h2><p class=\"gone\">Hidden.</p>";
        for (int k = 0; k < c % 4; ++k) body += "<p>Words enough to fill a line of the page it is drawn on.</p>";
        files.push_back({"OEBPS/Text/" + name,
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                         "<link rel=\"stylesheet\" href=\"../Styles/book.css\"/></head><body>" +
                             body + "</body></html>"});
    }
    std::vector<crengine_test::ZipMember> m = {
        {"mimetype", "application/epub+zip", true},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
         "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>"},
        {"OEBPS/Styles/book.css", ".gone { display: none; }"},
        {"OEBPS/content.opf", "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
                              "<manifest>" +
                                  manifest + "</manifest><spine>" + spine + "</spine></package>"},
    };
    m.insert(m.end(), files.begin(), files.end());
    return crengine_test::zip_bytes(m);
}

// A chapter's first page as MuPDF drew it, its letters alone.
std::string first_page(mu_engine* mu, mu_doc* d, int chapter) {
    char err[MU_ERR_SIZE] = {0};
    int page = -1;
    if (mu_page_from_location(mu, d, chapter, 0, &page, err) != 0) return std::string("(no page: ") + err + ")";
    mu_char* chars = nullptr;
    int n = 0;
    if (mu_page_chars(mu, d, page, &chars, &n, err) != 0) return std::string("(no text: ") + err + ")";
    std::string out;
    for (int k = 0; k < n; ++k)
        if (chars[k].c > ' ' && chars[k].c < 127) out += char(chars[k].c);
    std::free(chars);
    return out;
}

struct Opened {
    mu_engine* mu = crengine_shim::engine().mu;
    mu_doc* d = nullptr;
    char err[MU_ERR_SIZE] = {0};
    ~Opened() { mu_doc_drop(mu, d); }
};

// The members of a ZIP made here as the system's ZIP reader reads its
// directory, each as a member of a copy: where its bytes start (past its
// local header), their number, its size and method. names holds the names
// the members point into.
std::vector<mu_member> members_of(const std::string& bytes, std::vector<std::string>& names) {
    auto archive = orvell_formats::zip::Archive::open(
        bytes.size(),
        [&](std::uint64_t at, std::size_t n) -> orvell_platform::Result<std::string> {
            return bytes.substr(std::size_t(at), n);
        },
        "made.epub");
    if (!archive) return {};
    std::vector<mu_member> out;
    names.clear();
    names.reserve(archive->entries().size());
    for (const auto& e : archive->entries()) {
        const std::size_t local = std::size_t(e.offset);
        auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
        names.push_back(e.name);
        out.push_back({names.back().data(), names.back().size(), local + 30 + u16(local + 26) + u16(local + 28),
                       e.compressed_size, e.size, e.method, 0});
    }
    return out;
}

// The copy in one piece with its members, as the shim hands MuPDF a
// prepared copy.
bool open_parts(Opened& o, const std::string& bytes, const std::string& accel = "") {
    const mu_piece piece{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0, 0};
    std::vector<std::string> names;
    const std::vector<mu_member> members = members_of(bytes, names);
    return mu_open_pieces(o.mu, "application/epub+zip", &piece, 1, members.data(), int(members.size()),
                          accel.empty() ? nullptr : reinterpret_cast<const unsigned char*>(accel.data()), accel.size(),
                          "", 1, &o.d, o.err) == 0;
}

int chapters_of(Opened& o) {
    int n = -1;
    return mu_chapter_count(o.mu, o.d, &n, o.err) == 0 ? n : -1;
}

std::vector<int> pages_of_chapters(Opened& o) {
    std::vector<int> out;
    for (int c = 0, n = chapters_of(o); c < n; ++c) {
        int pages = -1;
        mu_chapter_pages(o.mu, o.d, c, &pages, o.err);
        out.push_back(pages);
    }
    return out;
}

}  // namespace

TEST(MuPdfParts, EachChapterIsTheOneMuPdfsOwnReadingGives) {
    crengine_test::View engine;  // the engine
    const int count = 2 * PART_CHAPTERS + 40;
    const std::string bytes = made_book(count);
    crengine_test::TempDir dir;
    const std::string path = dir.file("book.epub", bytes);
    Opened own, parts;
    ASSERT_EQ(mu_open(own.mu, path.c_str(), nullptr, nullptr, 0, "", 1, &own.d, own.err), 0) << own.err;
    ASSERT_TRUE(open_parts(parts, bytes)) << parts.err;
    int own_pages = 0, parts_pages = 0;
    ASSERT_EQ(mu_layout(own.mu, own.d, W, H, EM, &own_pages, own.err), 0) << own.err;
    ASSERT_EQ(mu_layout(parts.mu, parts.d, W, H, EM, &parts_pages, parts.err), 0) << parts.err;
    // The chapter left out of the spine is not one; the one named twice is.
    ASSERT_EQ(chapters_of(own), count + 1);
    ASSERT_EQ(chapters_of(parts), count + 1);
    EXPECT_EQ(parts_pages, own_pages);
    EXPECT_EQ(pages_of_chapters(parts), pages_of_chapters(own));
    // From both ends in turn, so that parts are let go and opened again.
    for (int k = 0; k <= count; ++k) {
        const int c = k % 2 ? count - k / 2 : k / 2;
        // Chapter c is the spine's item c: after the tenth comes the second
        // file again.
        const int file = c < 10 ? c + 1 : c == 10 ? 2 : c;
        SCOPED_TRACE("chapter " + std::to_string(c));
        const std::string drawn = first_page(parts.mu, parts.d, c);
        EXPECT_TRUE(drawn.starts_with("Part" + std::to_string(file) + ".")) << drawn;
        EXPECT_EQ(drawn.find("Hidden"), std::string::npos) << drawn;
        EXPECT_EQ(drawn, first_page(own.mu, own.d, c));
    }
}

// What mu_accelerator gives a book in parts is taken again for the same
// layout, and only for it: a count it says is used as it says (as MuPDF's
// own accelerator is), one for another page size or of another book is not.
TEST(MuPdfParts, ACacheFilesCountsComeBackForTheirLayoutOnly) {
    crengine_test::View engine;
    const std::string bytes = made_book(PART_CHAPTERS + 30);
    auto counts_with = [&](const std::string& given, float h, std::string* accel = nullptr) {
        Opened o;
        int pages = 0;
        if (!open_parts(o, bytes, given) || mu_layout(o.mu, o.d, W, h, EM, &pages, o.err) != 0)
            return std::vector<int>{};
        std::vector<int> counts = pages_of_chapters(o);
        unsigned char* a = nullptr;
        std::size_t len = 0;
        if (accel && mu_accelerator(o.mu, o.d, &a, &len, o.err) == 0) accel->assign(reinterpret_cast<char*>(a), len);
        std::free(a);
        return counts;
    };
    // Pages short enough that chapters take several.
    const float short_page = H / 16;
    std::string accel;
    const std::vector<int> counted = counts_with("", short_page, &accel);
    ASSERT_FALSE(accel.empty());
    ASSERT_NE(counted, std::vector<int>(counted.size(), 1));
    EXPECT_EQ(counts_with(accel, short_page), counted);
    // Its counts are the last words of it, one a chapter.
    std::string says_one = accel;
    for (std::size_t at = says_one.size() - 4 * counted.size(); at < says_one.size(); at += 4)
        std::memcpy(says_one.data() + at, "\1\0\0\0", 4);
    EXPECT_EQ(counts_with(says_one, short_page), std::vector<int>(counted.size(), 1));
    const std::vector<int> other = counts_with("", 2 * short_page);
    ASSERT_NE(other, std::vector<int>(counted.size(), 1));
    EXPECT_EQ(counts_with(says_one, 2 * short_page), other);
    EXPECT_EQ(counts_with(says_one.substr(0, says_one.size() - 4), short_page), counted);
}

// Every MuPDF call the build wraps (crengine/CMakeLists.txt) reaches the
// shim's wrap when MuPDF itself makes the call: linked against a shared
// MuPDF, or without the link option, MuPDF calls its own and a book in
// parts would not open.
TEST(MuPdfParts, EveryLinkWrapTakesMuPdfsOwnCalls) {
    crengine_test::View engine;
    mu_engine* mu = crengine_shim::engine().mu;
    const std::string wraps = CRENGINE_MUPDF_WRAPS;
    ASSERT_FALSE(wraps.empty());
    for (std::size_t from = 0; from <= wraps.size();) {
        const std::size_t comma = std::min(wraps.find(',', from), wraps.size());
        const std::string name = wraps.substr(from, comma - from);
        from = comma + 1;
        SCOPED_TRACE(name);
        char err[MU_ERR_SIZE] = {0};
        EXPECT_EQ(mu_wrap_in_force(mu, name.c_str(), err), 1) << err;
    }
}

// A comic read over the directory the system's ZIP reader read is the
// comic MuPDF's own reader reads: the same pages in the same order, each
// drawn alike, its pictures stored and deflated, in folders, their names
// in either case, behind local headers with extra fields of their own.
TEST(MuPdfParts, AComicOverTheShimsDirectoryIsMuPdfsOwnComic) {
    crengine_test::View engine;
    std::ifstream png_in(crengine_test::books() + "picture.png", std::ios::binary),
        jpg_in(crengine_test::books() + "picture.jpg", std::ios::binary);
    const std::string png(std::istreambuf_iterator<char>(png_in), {}), jpg(std::istreambuf_iterator<char>(jpg_in), {});
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpg.empty());
    std::vector<crengine_test::ZipMember> pages = {
        {"Pages/b.PNG", png, true}, {"pages/A.jpg", jpg}, {"Pages/c.jpg", jpg, true}, {"notes.txt", "not a page"},
        {"pages/a2.png", png},
    };
    crengine_test::TempDir dir;
    for (const bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "zip64" : "zip");
        const std::string bytes = crengine_test::zip_bytes(pages, "", zip64);
        const std::string path = dir.file(zip64 ? "comic64.cbz" : "comic.cbz", bytes);
        std::vector<std::string> names;
        std::vector<mu_member> members = members_of(bytes, names);
        ASSERT_EQ(members.size(), pages.size());
        // The local headers, as the shim hands a comic's members over.
        auto archive = orvell_formats::zip::Archive::open(path);
        ASSERT_TRUE(archive.has_value());
        for (std::size_t i = 0; i < members.size(); ++i) {
            members[i].data = archive->entries()[i].offset;
            members[i].at_header = 1;
        }
        Opened own, ours;
        ASSERT_EQ(mu_open(own.mu, path.c_str(), nullptr, nullptr, 0, "", 1, &own.d, own.err), 0) << own.err;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(mu_open_file(ours.mu, path.c_str(), fd, members.data(), int(members.size()), "", 1, &ours.d, ours.err),
                  0)
            << ours.err;
        ::close(fd);
        int own_pages = 0, our_pages = 0;
        ASSERT_EQ(mu_count_pages(own.mu, own.d, &own_pages, own.err), 0) << own.err;
        ASSERT_EQ(mu_count_pages(ours.mu, ours.d, &our_pages, ours.err), 0) << ours.err;
        EXPECT_EQ(own_pages, 4);
        ASSERT_EQ(our_pages, own_pages);
        for (int p = 0; p < own_pages; ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            constexpr int w = 300, h = 400;
            std::vector<unsigned char> a(std::size_t(w) * h), b(std::size_t(w) * h);
            ASSERT_EQ(mu_render(own.mu, own.d, p, 1, 0, 0, a.data(), w, h, w, own.err), 0) << own.err;
            ASSERT_EQ(mu_render(ours.mu, ours.d, p, 1, 0, 0, b.data(), w, h, w, ours.err), 0) << ours.err;
            EXPECT_EQ(a, b);
            EXPECT_NE(std::count(b.begin(), b.end(), 255), std::ptrdiff_t(b.size())) << "a blank page";
        }
    }
}
