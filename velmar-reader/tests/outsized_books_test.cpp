// Books made to be too much: markup nested thousands of levels deep, a
// small picture that says it is 60,000 pixels a side, a FictionBook whose
// cover is 200 MB of base64. Each runs through the session's child runner,
// as the session and the launcher start the reader, and its peak resident
// memory (the kernel's high-water mark of the reader process, ru_maxrss)
// is read after it ends.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine_world.h"
#include "orvell_formats/zip.h"
#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
namespace child = orvell_platform_linux::child;
using orvell_testing::slurp;
using reader_test::EngineWorld;

// How a reader run ended and the most it held resident.
struct Measured {
    int status = -1;  // the exit status, -1 when a signal ended it
    int signal = 0;
    std::vector<std::string> lines;
    long peak_kb = 0;
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::string said() const {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }
};

// The reader run by the child runner in a process of its own, whose
// children's peak is then the reader's alone.
Measured run_measured(const std::vector<std::string>& args, const EngineWorld& world) {
    std::vector<std::string> changes;
    for (const auto& [k, v] : world.env()) changes.push_back(v ? k + "=" + *v : k);
    orvell_testing::TempDir io;
    const fs::path err = io / "err";
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        child::Command plan{.argv = {VELMAR_READER_PROGRAM}, .env = child::environment_with(changes)};
        plan.argv.insert(plan.argv.end(), args.begin(), args.end());
        plan.out = child::Stream::Null;
        plan.output_limit = 4 << 20;
        plan.time_limit = std::chrono::minutes(5);
        long result[3] = {-2, 0, 0};
        if (auto done = child::run(plan)) {
            result[0] = done->status;
            result[1] = done->signal;
            std::FILE* f = std::fopen(err.c_str(), "w");
            if (f) {
                std::fwrite(done->err.data(), 1, done->err.size(), f);
                std::fclose(f);
            }
        }
        struct rusage usage {};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        result[2] = usage.ru_maxrss;
        (void)!::write(pipe_fds[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    long result[3] = {-2, 0, 0};
    (void)!::read(pipe_fds[0], result, sizeof result);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Measured m;
    m.status = int(result[0]);
    m.signal = int(result[1]);
    m.peak_kb = result[2];
    m.lines = orvell_testing::unstamped(slurp(err));
    return m;
}

// An EPUB of stored members: the chapters in order, the pictures beside
// them, the first picture declared the cover when cover is set.
void write_epub(const fs::path& path, const std::vector<std::string>& chapters,
                const std::vector<std::pair<std::string, std::string>>& pictures, bool cover) {
    std::vector<std::pair<std::string, std::string>> members = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile full-path=\"content.opf\" "
         "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"}};
    std::string manifest, spine, meta;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const std::string n = std::to_string(i);
        manifest += "<item id=\"c" + n + "\" href=\"c" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"c" + n + "\"/>";
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string& name = pictures[i].first;
        const bool png = name.ends_with(".png");
        manifest += "<item id=\"p" + std::to_string(i) + "\" href=\"" + name + "\" media-type=\"" +
                    (png ? "image/png" : "image/jpeg") + "\"" +
                    (cover && i == 0 ? " properties=\"cover-image\"" : "") + "/>";
    }
    if (cover && !pictures.empty()) meta = "<meta name=\"cover\" content=\"p0\"/>";
    members.push_back(
        {"content.opf",
         "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
         "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier "
         "id=\"id\">outsized</dc:identifier><dc:title>Outsized</dc:title><dc:language>en</dc:language>" +
             meta + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>"});
    for (std::size_t i = 0; i < chapters.size(); ++i)
        members.push_back({"c" + std::to_string(i) + ".xhtml",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                           "<head><title>c</title></head><body>" +
                               chapters[i] + "</body></html>"});
    members.insert(members.end(), pictures.begin(), pictures.end());

    auto le16 = [](std::string& s, std::uint32_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char((v >> 8) & 0xFF));
    };
    auto le32 = [&](std::string& s, std::uint32_t v) {
        le16(s, v & 0xFFFF);
        le16(s, v >> 16);
    };
    std::string body, dir;
    for (const auto& [name, data] : members) {
        const auto offset = std::uint32_t(body.size());
        const auto size = std::uint32_t(data.size());
        const std::uint32_t crc = orvell_formats::zip::crc32(data);
        for (std::string* h : {&body, &dir}) {
            const bool central = h == &dir;
            *h += central ? "PK\x01\x02" : "PK\x03\x04";
            if (central) le16(*h, 20);
            le16(*h, 10);
            le16(*h, 0);
            le16(*h, 0);
            le32(*h, 0);
            le32(*h, crc);
            le32(*h, size);
            le32(*h, size);
            le16(*h, std::uint32_t(name.size()));
            le16(*h, 0);
            if (central) {
                for (int i = 0; i < 3; ++i) le16(*h, 0);
                le32(*h, 0);
                le32(*h, offset);
            }
            *h += name;
        }
        body += data;
    }
    std::string out = body + dir + "PK\x05\x06";
    le16(out, 0);
    le16(out, 0);
    le16(out, std::uint32_t(members.size()));
    le16(out, std::uint32_t(members.size()));
    le32(out, std::uint32_t(dir.size()));
    le32(out, std::uint32_t(body.size()));
    le16(out, 0);
    std::ofstream(path, std::ios::binary) << out;
}

// A small picture made by Pillow, in the format its name says; empty when
// Pillow is not there.
std::string small_picture(const fs::path& path, int w, int h) {
    const std::string script = "from PIL import Image; Image.new(\"L\", (" + std::to_string(w) + ", " +
                               std::to_string(h) + "), 128).save(\"" + path.string() + "\")";
    if (!orvell_testing::run("/usr/bin/python3 -c '" + script + "' 2>/dev/null")) return {};
    return slurp(path);
}

// The picture with the size its header says made 60,000 by 60,000, its
// pixels those of the small one (a JPEG's frame header; a PNG's IHDR with
// its checksum made again).
std::string saying_huge(std::string bytes) {
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        bytes[at] = char(v >> 8);
        bytes[at + 1] = char(v & 0xFF);
    };
    if (bytes.starts_with("\x89PNG")) {
        for (std::size_t at : {std::size_t(16), std::size_t(20)}) {
            put16(at, 0);
            put16(at + 2, 60000);
        }
        const std::uint32_t crc = orvell_formats::zip::crc32(std::string_view(bytes).substr(12, 17));
        for (int i = 0; i < 4; ++i) bytes[29 + std::size_t(i)] = char(crc >> (24 - 8 * i));
        return bytes;
    }
    const std::size_t sof = bytes.find("\xFF\xC0");
    if (sof == std::string::npos) return {};
    put16(sof + 5, 60000);
    put16(sof + 7, 60000);
    return bytes;
}

std::string nested(const std::string& open, const std::string& close, int levels, const std::string& inner) {
    std::string s;
    s.reserve(std::size_t(levels) * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < levels; ++i) s += open;
    s += inner;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
}

const char* const kFb2Head =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
    "xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info><book-title>Outsized</book-title>";

// 10,000 levels: MuPDF's layout ran past the 8 MB stack from about 8,000.
TEST(OutsizedBooks, DeepMarkupIsLaidOutFlatAndSaysSo) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "Noto Serif is needed";
    EngineWorld w;
    const fs::path epub = w.dir / "deep.epub", fb2 = w.dir / "deep.fb2";
    write_epub(epub, {"<p>Before the deep part.</p>" + nested("<div>", "</div>", 10000, "<p>Deepest words.</p>")}, {},
               false);
    std::ofstream(fb2) << kFb2Head << "<lang>en</lang></title-info></description><body>"
                       << nested("<section>", "</section>", 10000, "<p>Deepest words.</p>") << "</body></FictionBook>";
    struct Case {
        fs::path book;
        std::string what;  // the document the log names
    } cases[] = {{epub, "c0.xhtml"}, {fb2, fb2.string()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book.string());
        // html, body and the divs, or FictionBook, body and the sections;
        // and the paragraph.
        const std::string flat = "crengine: " + c.what +
                                 " nests its markup 10003 levels deep; past 256 levels its 9747 deeper elements are "
                                 "laid out as plain content of the level above";
        const fs::path index = w.dir / ("words-" + c.book.stem().string() + c.book.extension().string());
        Measured words = run_measured({"--words", c.book.string(), index.string()}, w);
        ASSERT_EQ(words.status, 0) << "signal " << words.signal << "\n" << words.said();
        EXPECT_TRUE(words.logged(flat)) << words.said();
        // The deepest paragraph's words are the book's, indexed.
        std::string indexed;
        for (const auto& f : fs::directory_iterator(index)) indexed += slurp(f.path());
        EXPECT_NE(indexed.find("Deepest"), std::string::npos) << indexed;

        const fs::path png = w.dir / (c.book.stem().string() + c.book.extension().string() + ".png");
        Measured preview = run_measured({"--preview", c.book.string(), "1", png.string()}, w);
        ASSERT_EQ(preview.status, 0) << "signal " << preview.signal << "\n" << preview.said();
        EXPECT_TRUE(preview.logged(flat)) << preview.said();
        EXPECT_TRUE(fs::exists(png));
    }
}

// A few hundred bytes that say 60,000 by 60,000 (3.6 billion pixels, some
// 10 GB decoded): the cover road and a page's picture both refuse it with
// the one bound's sentence before decoding anything.
TEST(OutsizedBooks, APictureThatSaysItIsHugeIsNeverDecoded) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "Noto Serif is needed";
    EngineWorld w;
    const std::string sentence = "the picture is 60000 by 60000 pixels, more than the 20000000 this reader decodes";
    for (const char* name : {"cover.jpg", "cover.png"}) {
        SCOPED_TRACE(name);
        const std::string huge = saying_huge(small_picture(w.dir / name, 16, 16));
        if (huge.empty()) GTEST_SKIP() << "Pillow is needed";
        const fs::path book = w.dir / (std::string(name) + ".epub");
        write_epub(book, {"<p><img src=\"" + std::string(name) + "\" alt=\"\"/></p>", "<p>Words after it.</p>"},
                   {{name, huge}}, true);

        // The session's cover job: the direct road refuses the declared
        // cover by its header, the engine's road by the same bound.
        const fs::path thumb = w.dir / "thumb.pgm";
        Measured cover = run_measured({"--thumb", book.string(), thumb.string(), "768", "1024"}, w);
        EXPECT_EQ(cover.status, 1) << "signal " << cover.signal << "\n" << cover.said();
        EXPECT_TRUE(cover.logged("velmar-reader: the engine would not give the cover (cre_cover_image: the book's "
                                 "cover is not drawn: " +
                                 sentence + " (CRE_ERR_FORMAT, -4))."))
            << cover.said();
        EXPECT_FALSE(fs::exists(thumb));
        EXPECT_LT(cover.peak_kb, 256 * 1024) << "KB at the peak";

        // The book opens and its first page, the picture's, is drawn
        // without it. (MuPDF's own PNG reader refuses such a header when it
        // lays the page out, so only the JPEG reaches the page's drawing.)
        const fs::path png = w.dir / "page.png";
        Measured page = run_measured({"--preview", book.string(), "1", png.string()}, w);
        EXPECT_EQ(page.status, 0) << "signal " << page.signal << "\n" << page.said();
        if (std::string_view(name).ends_with(".jpg"))
            EXPECT_TRUE(page.logged("crengine: a picture of this page is left out: " + sentence)) << page.said();
        EXPECT_LT(page.peak_kb, 256 * 1024) << "KB at the peak";
    }
}

// A FictionBook of 200 MB, nearly all of it its cover's base64, beside the
// same book with a small cover: the big one costs at most 64 MB more at
// its peak, opened for its cover and for a page.
TEST(OutsizedBooks, AFictionBookOfHugeBinariesFitsBesideItsText) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "Noto Serif is needed";
    EngineWorld w;
    const std::string small = small_picture(w.dir / "small.jpg", 600, 800);
    if (small.empty()) GTEST_SKIP() << "Pillow is needed";
    auto base64 = [](std::string_view in) {
        static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        out.reserve(in.size() / 3 * 4 + 4);
        std::size_t i = 0;
        for (; i + 2 < in.size(); i += 3) {
            const unsigned v = unsigned((unsigned char)in[i]) << 16 | unsigned((unsigned char)in[i + 1]) << 8 |
                               unsigned((unsigned char)in[i + 2]);
            for (int k = 3; k >= 0; --k) out += digits[(v >> (6 * k)) & 63];
        }
        if (i < in.size()) {
            unsigned v = unsigned((unsigned char)in[i]) << 16;
            if (i + 1 < in.size()) v |= unsigned((unsigned char)in[i + 1]) << 8;
            out += digits[(v >> 18) & 63];
            out += digits[(v >> 12) & 63];
            out += i + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
            out += '=';
        }
        return out;
    };
    // One picture shown (the cover) and one that nothing shows.
    auto write_fb2 = [&](const fs::path& path, const std::string& cover, const std::string& unshown) {
        std::ofstream f(path, std::ios::binary);
        f << kFb2Head << "<coverpage><image l:href=\"#cover.jpg\"/></coverpage><lang>en</lang></title-info>"
          << "</description><body><section><p>Words of the book.</p></section></body>"
          << "<binary id=\"cover.jpg\" content-type=\"image/jpeg\">" << base64(cover) << "</binary>"
          << "<binary id=\"spare.jpg\" content-type=\"image/jpeg\">" << base64(unshown) << "</binary></FictionBook>";
    };
    const fs::path usual = w.dir / "usual.fb2", big = w.dir / "big.fb2";
    write_fb2(usual, small, small);
    // A picture followed by 150 MB of nothing: 200 MB of base64.
    const std::size_t big_cover = small.size() + (std::size_t(150) << 20);
    const std::string big_base64 = std::to_string((big_cover + 2) / 3 * 4);
    write_fb2(big, small + std::string(big_cover - small.size(), '\0'), small);
    ASSERT_GT(fs::file_size(big), std::uintmax_t(200) << 20);

    const fs::path thumb = w.dir / "cover.pgm";
    Measured usual_thumb = run_measured({"--thumb", usual.string(), thumb.string(), "768", "1024"}, w);
    ASSERT_EQ(usual_thumb.status, 0) << usual_thumb.said();
    EXPECT_TRUE(usual_thumb.logged("velmar-reader: wrote 768 by 1024 of cover to " + thumb.string()))
        << usual_thumb.said();
    Measured big_thumb = run_measured({"--thumb", big.string(), thumb.string(), "768", "1024"}, w);
    EXPECT_EQ(big_thumb.status, 1) << "signal " << big_thumb.signal << "\n" << big_thumb.said();
    EXPECT_TRUE(big_thumb.logged(
        "velmar-reader: the engine would not give the cover (cre_cover_image: the book's cover is not drawn: the "
        "cover picture is " +
        big_base64 + " bytes of base64, more than the 22369624 this reader decodes (CRE_ERR_FORMAT, -4))."))
        << big_thumb.said();
    EXPECT_LE(big_thumb.peak_kb, usual_thumb.peak_kb + 64 * 1024)
        << "KB at the peak, against " << usual_thumb.peak_kb << " for the usual book";

    const fs::path png = w.dir / "page.png";
    Measured usual_page = run_measured({"--preview", usual.string(), "1", png.string()}, w);
    ASSERT_EQ(usual_page.status, 0) << usual_page.said();
    Measured big_page = run_measured({"--preview", big.string(), "1", png.string()}, w);
    EXPECT_EQ(big_page.status, 0) << "signal " << big_page.signal << "\n" << big_page.said();
    EXPECT_TRUE(big_page.logged("crengine: " + big.string() + ": the picture \"cover.jpg\" is " + big_base64 +
                                " bytes of base64, more than the 22369624 this reader decodes, so it is left out"))
        << big_page.said();
    EXPECT_LE(big_page.peak_kb, usual_page.peak_kb + 64 * 1024)
        << "KB at the peak, against " << usual_page.peak_kb << " for the usual book";
}

}  // namespace
