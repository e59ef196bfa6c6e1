// Books whose ZIP holds more than any reader could: a stylesheet, picture,
// font, container or package that inflates to 1.2 GB from 1.2 MB, the same
// in zip64 archives, zipped texts and FictionBooks, a comic, directories
// that lie. Each book is opened in a child process bounded in its address
// space to what this process takes and a little more, so a member inflated
// whole ends the child; each must be refused in a sentence or read within
// the bound.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "helpers.h"
#include "orvell_testing/process.h"
#include "loaders.h"

using namespace crengine_test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
// The sanitizers reserve terabytes of address space for their shadow, and
// an emulator (the device build under qemu's user mode) its guest's, so no
// address-space bound can be set under them: the books are still opened
// in a child and every sentence checked.
bool boundable() {
    static const bool native = !orvell_testing::emulator();
    return !kSanitized && native;
}

constexpr std::uint64_t kMB = 1 << 20;
// Inflated, each bomb; some 1.2 MB deflated.
constexpr std::uint64_t kBomb = 1200ull * 1000 * 1000;
// What the child may take beside what this process takes: far below a
// bomb, far above a small book's open.
constexpr std::uint64_t kRoom = 384 * kMB;

// What a child that opened a book whole and drew its first page said.
struct Outcome {
    bool ended = false;  // it ended by itself (no signal)
    bool opened = false;
    int pages = 0;
    std::string error, log;
    long peak_kb = 0;
    std::string words;  // of the first chapter's first paragraph
};

std::uint64_t address_space() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
}

// device_mb: the memory the bounds are made for, 0 for this machine's.
Outcome open_in_child(const std::string& path, std::uint64_t device_mb, const TempDir& d) {
    const std::string log = (d.path / "child.log").string();
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(err, 2);
        if (boundable()) {
            const rlim_t most = rlim_t(address_space() + kRoom);
            const rlimit bound{most, most};
            ::setrlimit(RLIMIT_AS, &bound);
        }
        crengine_shim::set_bounds_memory(device_mb * kMB);
        std::string said;
        {
            View v;
            int pages = 0;
            bool opened = cre_set_page_size(v, 600, 800) == 0 && cre_open_file(v, path.c_str()) == 0 &&
                          cre_page_count(v, &pages) == 0;
            if (opened && pages > 0) {
                std::string page(600 * 800, '\0');
                opened =
                    cre_render_page(v, reinterpret_cast<unsigned char*>(page.data()), page.size(), 600, 800, 600) == 0;
            }
            char words[16384] = {0};
            std::size_t needed = 0;
            if (opened)
                (void)cre_position_text(v, "/body/DocFragment[1]/body/p/text().0", words, sizeof words, &needed);
            said = std::string(opened ? "1" : "0") + "\n" + std::to_string(pages) + "\n" +
                   (opened ? std::string() : v.error()) + "\n" + words;
        }
        (void)!::write(fds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Outcome o;
    o.ended = WIFEXITED(status);
    o.peak_kb = usage.ru_maxrss;
    std::istringstream in(said);
    std::string line;
    std::getline(in, line);
    o.opened = line == "1";
    std::getline(in, line);
    o.pages = std::atoi(line.c_str());
    std::getline(in, o.error);
    std::getline(in, o.words);
    std::ifstream l(log);
    o.log.assign(std::istreambuf_iterator<char>(l), {});
    return o;
}

const std::string kChapter =
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c</title>"
    "<link rel=\"stylesheet\" type=\"text/css\" href=\"big.css\"/>"
    "<style type=\"text/css\">@font-face { font-family: Big; src: url(big.ttf); } p { font-family: Big; }</style>"
    "</head><body><p>Words of a small chapter.</p><p><img src=\"big.png\" alt=\"x\"/></p></body></html>";

// An EPUB of the one chapter, its other members as given.
std::string epub(std::vector<ZipMember> others, bool zip64 = false, bool mupdfs = false) {
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& o : others) listed.emplace_back(o.name, "");
    // Two names of the same letters: an archive our reader leaves to MuPDF.
    if (mupdfs) {
        listed.emplace_back("a.css", "");
        listed.emplace_back("A.css", "");
    }
    auto members = epub_members({{"c1.xhtml", kChapter}}, listed);
    for (auto& m : members)
        for (const auto& o : others)
            if (m.name == o.name) m = o;
    for (auto& m : members)
        if (m.name == "a.css" || m.name == "A.css") m.bytes = "p {}";
    return zip_bytes(members, "", zip64);
}

// The same EPUB with one of its own members made a bomb.
std::string epub_with_own(const std::string& name) {
    auto members = epub_members({{"c1.xhtml", kChapter}});
    for (auto& m : members)
        if (m.name == name) m = zeros_member(name, kBomb);
    return zip_bytes(members);
}

// A member that claims size bytes and inflates to a bomb.
ZipMember lying(const std::string& name, std::uint64_t size) {
    ZipMember m = zeros_member(name, kBomb);
    m.claimed = size;
    return m;
}

// The archive with the method its directory gives c1.xhtml set to method
// (its local header keeps its own).
std::string directory_method(std::string zip, std::uint16_t method) {
    const std::size_t at = zip.find(std::string("PK\1\2", 4));
    for (std::size_t p = at; p != std::string::npos; p = zip.find(std::string("PK\1\2", 4), p + 4)) {
        if (zip.compare(p + 46, 8, "c1.xhtml") != 0) continue;
        zip[p + 10] = char(method & 0xFF);
        zip[p + 11] = char(method >> 8);
    }
    return zip;
}
// The same with its local header's method set.
std::string header_method(std::string zip, std::uint16_t method) {
    for (std::size_t p = 0; (p = zip.find(std::string("PK\3\4", 4), p)) != std::string::npos; p += 4) {
        if (zip.compare(p + 30, 8, "c1.xhtml") != 0) continue;
        zip[p + 8] = char(method & 0xFF);
        zip[p + 9] = char(method >> 8);
    }
    return zip;
}

// An EPUB whose chapter is stored.
std::string stored_chapter() {
    auto members = epub_members(
        {{"c1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Stored words.</p></body></html>"}});
    for (auto& m : members)
        if (m.name == "c1.xhtml") m.stored = true;
    return zip_bytes(members);
}

// Every road that inflates a member of a book's ZIP: what it inflates is
// bounded by its kind's bound and the book's, from the directory and again
// on the bytes, zip64 archives as the others.
TEST(ArchiveBounds, NoMemberIsInflatedPastItsBound) {
    TempDir d;
    struct Case {
        const char* what;
        std::string name, bytes;
        std::uint64_t device_mb = 0;  // the memory the bounds are made for, 0 for this machine's
        bool opens = true;
        std::string said;     // in the log when it opens, in the refusal when not
        std::string words{};  // the first paragraph's first words, when it opens and they are asked
    };
    std::vector<ZipMember> pictures;
    for (int i = 0; i < 20; ++i) pictures.push_back(zeros_member("p" + std::to_string(i) + ".png", kMB));
    const std::string honest_chapter =
        zip_bytes(epub_members({{"c1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>" +
                                                 std::string(2000, 'w') + " words</p></body></html>"}}));
    const std::vector<Case> cases = {
        {"a stylesheet of 1.2 GB", "css.epub", epub({zeros_member("big.css", kBomb)}), 0, true,
         "css.epub's stylesheet big.css is 1144.4 MB, more than the 16.0 MB this reader reads of one, so the book is "
         "read without it"},
        {"a picture of 1.2 GB", "picture.epub", epub({zeros_member("big.png", kBomb)}), 0, true,
         "picture.epub's picture big.png is 1144.4 MB, more than the 64.0 MB this reader reads of one, so the book "
         "is read without it"},
        {"a font of 1.2 GB", "font.epub", epub({zeros_member("big.ttf", kBomb)}), 0, true,
         "font.epub's font big.ttf is 1144.4 MB, more than the 64.0 MB this reader reads of one"},
        {"a stylesheet of 1.2 GB in an archive MuPDF's reader reads", "theirs.epub",
         epub({zeros_member("big.css", kBomb)}, false, true), 0, true,
         "theirs.epub's stylesheet big.css is 1144.4 MB, more than the 16.0 MB this reader reads of one"},
        {"a picture that claims 4 KB and inflates to 1.2 GB", "lies.epub", epub({lying("big.png", 4096)}), 0, true, ""},
        {"the same in an archive MuPDF's reader reads", "lies-theirs.epub", epub({lying("big.png", 4096)}, false, true),
         0, true, "lies-theirs.epub is damaged: big.png inflates past the 4096 bytes its directory gives it"},
        {"a container of 1.2 GB", "container.epub", epub_with_own("META-INF/container.xml"), 0, false,
         "container.epub's container file META-INF/container.xml is 1144.4 MB, more than the 1.0 MB this reader "
         "reads of one"},
        {"a package of 1.2 GB", "package.epub", epub_with_own("content.opf"), 0, false,
         "package.epub's package document content.opf is 1144.4 MB, more than the 16.0 MB this reader reads of one"},
        {"a zip64 EPUB", "zip64.epub", epub({}, true), 0, true, ""},
        {"a zip64 EPUB with a stylesheet of 1.2 GB", "zip64-css.epub", epub({zeros_member("big.css", kBomb)}, true), 0,
         true, "zip64-css.epub's stylesheet big.css is 1144.4 MB, more than the 16.0 MB this reader reads of one"},
        {"more pictures than the device holds beside the text", "pictures.epub", epub(pictures), 144, true,
         "and the files after it are left out of the book: its files besides the chapters come to more than the "
         "16.0 MB this device has the memory to hold"},
        {"a zipped text of 1.2 GB, zip64", "text.zip", zip_bytes({zeros_member("book.txt", kBomb)}, "", true), 144,
         false, "text.zip is 1144.4 MB of text, more than the 16.0 MB this device has the memory to read"},
        {"a zipped FictionBook of 1.2 GB, zip64", "book.fb2.zip",
         zip_bytes({zeros_member("book.fb2", kBomb)}, "", true), 144, false,
         "book.fb2.zip is 1144.4 MB of text, more than the 16.0 MB this device has the memory to read"},
        {"a comic whose picture is 1.2 GB, zip64", "comic.cbz", zip_bytes({zeros_member("p1.png", kBomb)}, "", true), 0,
         false, "comic.cbz's picture p1.png is 1144.4 MB, more than the 64.0 MB this reader reads of one"},
        {"a zipped text that inflates past its directory", "past.zip", zip_bytes({lying("book.txt", 4096)}), 0, false,
         "past.zip is damaged: the member book.txt will not inflate: the compressed data holds more than the 4096 "
         "bytes the archive declares for this member, so the catalogue and the data disagree."},
        {"a chapter whose own header says stored and is deflated", "header.epub", header_method(honest_chapter, 0), 0,
         true, "", "wwwwwwwwww"},
        {"a chapter whose directory says deflated and is stored", "stored.epub", directory_method(stored_chapter(), 8),
         0, false, "stored.epub is damaged: c1.xhtml will not read ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = open_in_child(d.file(c.name, c.bytes), c.device_mb, d);
        ASSERT_TRUE(o.ended) << "the child was ended by a signal; it said:\n" << o.log.substr(0, 4000);
        std::printf("%s: %s, peak %.1f MB\n", c.what, o.opened ? "read" : "refused", double(o.peak_kb) / 1024);
        EXPECT_EQ(o.opened, c.opens) << o.error << "\n" << o.log.substr(0, 4000);
        if (c.opens) {
            EXPECT_GE(o.pages, 1);
            EXPECT_TRUE(o.words.starts_with(c.words)) << o.words;
            EXPECT_NE(o.log.find(c.said), std::string::npos) << o.log.substr(0, 4000);
        } else {
            EXPECT_NE(o.error.find(c.said), std::string::npos) << o.error;
        }
    }
}

}  // namespace
