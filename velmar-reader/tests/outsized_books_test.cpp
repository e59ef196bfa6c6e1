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
#include "outsized_books.h"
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

// 10,000 levels: MuPDF's layout ran past the 8 MB stack from about 8,000.
TEST(OutsizedBooks, DeepMarkupIsLaidOutFlatAndSaysSo) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "Noto Serif is needed";
    EngineWorld w;
    const fs::path epub = w.dir / "deep.epub", fb2 = w.dir / "deep.fb2";
    outsized::write_epub(
        epub, {"<p>Before the deep part.</p>" + outsized::nested("<div>", "</div>", 10000, "<p>Deepest words.</p>")},
        {}, false);
    std::ofstream(fb2) << outsized::kFb2Head << "<lang>en</lang></title-info></description><body>"
                       << outsized::nested("<section>", "</section>", 10000, "<p>Deepest words.</p>")
                       << "</body></FictionBook>";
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

// Far below what decoding the pictures below would take (gigabytes) and
// above what a run of the reader needs; the sanitizers' shadow memory and
// quarantine take a run of the sanitizer build past 256 MB by themselves.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kFarBelowADecodeKb = 1024 * 1024;
#else
constexpr long kFarBelowADecodeKb = 256 * 1024;
#endif

// A few hundred bytes that say 60,000 by 60,000 (3.6 billion pixels, some
// 10 GB decoded): the cover road and a page's picture both refuse it with
// the one bound's sentence before decoding anything.
TEST(OutsizedBooks, APictureThatSaysItIsHugeIsNeverDecoded) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "Noto Serif is needed";
    EngineWorld w;
    const std::string sentence = "the picture is 60000 by 60000 pixels, more than the 20000000 this reader decodes";
    for (const char* name : {"cover.jpg", "cover.png"}) {
        SCOPED_TRACE(name);
        const std::string huge = outsized::saying_huge(outsized::small_picture(w.dir / name, 16, 16));
        if (huge.empty()) GTEST_SKIP() << "Pillow is needed";
        const fs::path book = w.dir / (std::string(name) + ".epub");
        outsized::write_epub(book,
                             {"<p><img src=\"" + std::string(name) + "\" alt=\"\"/></p>", "<p>Words after it.</p>"},
                             {{name, huge}}, true);

        // The session's cover job: the direct road refuses the declared
        // cover by its header, the engine's road by the same bound.
        const fs::path thumb = w.dir / "thumb.pgm";
        Measured cover = run_measured({"--thumb", book.string(), thumb.string(), "768", "1024"}, w);
        EXPECT_EQ(cover.status, 1) << "signal " << cover.signal << "\n" << cover.said();
        EXPECT_TRUE(
            cover.logged("velmar-reader: the engine would not give the cover (cre_cover_image: the book's "
                         "cover is not drawn: " +
                         sentence + " (CRE_ERR_FORMAT, -4))."))
            << cover.said();
        EXPECT_FALSE(fs::exists(thumb));
        EXPECT_LT(cover.peak_kb, kFarBelowADecodeKb) << "KB at the peak";

        // The book opens and its first page, the picture's, is drawn
        // without it. (MuPDF's own PNG reader refuses such a header when it
        // lays the page out, so only the JPEG reaches the page's drawing.)
        const fs::path png = w.dir / "page.png";
        Measured page = run_measured({"--preview", book.string(), "1", png.string()}, w);
        EXPECT_EQ(page.status, 0) << "signal " << page.signal << "\n" << page.said();
        if (std::string_view(name).ends_with(".jpg")) {
            EXPECT_TRUE(page.logged("crengine: a picture of this page is left out: " + sentence)) << page.said();
        }
        EXPECT_LT(page.peak_kb, kFarBelowADecodeKb) << "KB at the peak";
    }
}

// A FictionBook of 200 MB, nearly all of it its cover's base64, beside the
// same book with a small cover: the big one costs at most 64 MB more at
// its peak, opened for its cover and for a page.
TEST(OutsizedBooks, AFictionBookOfHugeBinariesFitsBesideItsText) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "Noto Serif is needed";
    EngineWorld w;
    const std::string small = outsized::small_picture(w.dir / "small.jpg", 600, 800);
    if (small.empty()) GTEST_SKIP() << "Pillow is needed";
    const fs::path usual = w.dir / "usual.fb2", big = w.dir / "big.fb2";
    outsized::write_fb2(usual, small, small);
    // A picture followed by 150 MB of nothing: 200 MB of base64.
    const std::size_t big_cover = small.size() + (std::size_t(150) << 20);
    const std::string big_base64 = std::to_string((big_cover + 2) / 3 * 4);
    outsized::write_fb2(big, small + std::string(big_cover - small.size(), '\0'), small);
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
