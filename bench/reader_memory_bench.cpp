// The reader's peak memory on a long book, beside its two peers in one run
// on a reMarkable 2 testbed:
//
//   reader  velmar-reader started on a fresh test display owner with the
//           long book (Debian's policy manual with its chapters repeated 16
//           times, made at build time: about 9,500 pages at the panel's
//           page), opened for the first time (its cache file written), and
//           its peak resident memory (VmHWM) once it is at rest: the whole
//           book laid out and counted, the cache file written;
//   mupdf   MuPDF alone laying out the same book at the same text area (the
//           panel less the reader's margins) and font size in pixels:
//           `mutool draw -F txt` over every page, its peak at its end;
//   floor   the toolkit's floor of the reader: its window with no book
//           (velmar_reader_floor), its peak once its first frame is drawn.
//
// The same again on a long plain text (50 MB of the same manual's
// paragraphs, made at build time): the reader opens the text itself, MuPDF,
// which reads no plain text, the same text as an EPUB.
//
// And on a book of one 25 MB chapter (the manual's paragraphs in one file,
// as a complete works in one XHTML: laid out in pieces), beside MuPDF
// laying out the same book and the reader on the same text in sixty
// chapters.
//
// The three run in turn, RUNS times. Prints the medians and their spread,
// and the reader's peak against the bound floor + 1.2 x MuPDF's peak. And
// the reader alone on a small book (the test data's pandoc EPUB): what the
// long text takes over it, against three times the text's size; and the
// reader alone on the same text as an EPUB, against the same.
// Not a test: run build/bench/velmar_reader_memory_bench [RUNS] [growth]
// (it restarts itself under umockdev's preload); "growth" measures the
// reader alone on the small book, the two long texts and the long chapter
// and its sixty; "chapter" the reader on the small book, the long chapter
// beside MuPDF and the sixty chapters.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "book/start.h"
#include "orvell_records/typography.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/cold_start.h"

namespace {

namespace fs = std::filesystem;
namespace bench = velmar_ui::e2e::bench;
using namespace std::chrono_literals;
using velmar_ui::e2e::Env;

// The reader's peak may be its floor and this much of MuPDF's.
constexpr double kShareOfMupdf = 1.2;
constexpr std::uint32_t kWidth = 1404, kHeight = 1872;

struct Spread {
    double median, low, high;
};

Spread spread(const std::vector<double>& v) {
    return {bench::median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// The pages the reader's log says the book came to; 0 when it says none.
unsigned pages_in_log(const fs::path& log) {
    static const std::regex laid(R"(laid out to ([0-9]+) pages)");
    const std::string text = orvell_testing::slurp(log);
    std::smatch m;
    unsigned pages = 0;
    for (auto it = text.cbegin(); std::regex_search(it, text.cend(), m, laid); it = m.suffix().first)
        pages = unsigned(std::stoul(m[1]));
    return pages;
}

// What the reader's log says of its first frame, its count and its
// contents: "first frame N ms, counted in N ms, longest step N ms, contents
// in N parts, the longest N ms" (each as far as it says).
std::string timing_in_log(const fs::path& log) {
    const std::string text = orvell_testing::slurp(log);
    std::string out;
    std::smatch m;
    static const std::regex frame(R"(first frame on the glass ([0-9]+) ms after start)");
    static const std::regex counted(R"(laid out to [0-9]+ pages in ([0-9]+) ms)");
    static const std::regex longest(R"(count went in [0-9]+ step\(s\) between the loop's turns, the longest ([0-9]+) ms)");
    static const std::regex contents(
        R"(contents were read in ([0-9]+) part\(s\) between the loop's turns, the longest ([0-9]+) ms)");
    if (std::regex_search(text, m, frame)) out += "first frame " + m[1].str() + " ms";
    if (std::regex_search(text, m, counted)) out += ", counted in " + m[1].str() + " ms";
    if (std::regex_search(text, m, longest)) out += ", longest step " + m[1].str() + " ms";
    if (std::regex_search(text, m, contents))
        out += ", contents in " + m[1].str() + " parts, the longest " + m[2].str() + " ms";
    return out;
}

// The reader on source beside MuPDF on peer (the same book, or the same
// text as an EPUB), RUNS times each, in the folder dir (alone: the reader
// only). The reader's median peak.
double measure(const fs::path& dir, const std::string& source, const std::string& peer, int runs, bool alone = false) {
    if (!fs::exists(source)) bench::fail(source + " is missing (it is made with the benchmark)");
    if (!fs::exists(peer)) bench::fail(peer + " is missing (it is made with the benchmark)");
    // The reader's world, as the cold-start benchmark makes it.
    const fs::path root = dir / "root", book = root / "books" / fs::path(source).filename();
    fs::create_directories(root / "run");
    fs::create_directories(book.parent_path());
    fs::create_symlink(source, book);
    for (const char* d : {"fonts", "card"}) fs::create_directories(dir / d);
    fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", dir / "fonts/NotoSerif-Regular.ttf");
    const Env env{{"VELMAR_AUTO_ROTATE", "0"},
                  {"ORVELL_REMARKABLE_ROOT", root.string()},
                  {"VELMAR_PREFS_DIR", (dir / "prefs").string()},
                  {"VELMAR_READER_DATA", CRENGINE_DATA_DIR},
                  {"VELMAR_READER_FONTS", (dir / "fonts").string()},
                  {"VELMAR_READER_CARD_FONTS", (dir / "card").string()},
                  {"VELMAR_ORIENTATION_FILE", (dir / "orientation").string()},
                  {"VELMAR_OPEN", book.string()}};

    // MuPDF at the reader's text area and size: the panel less the margins
    // of the shipping typography with the header and footer shown, the size
    // in this panel's pixels; no page margins of MuPDF's own.
    const auto typography = orvell_records::typography::Typography{}.resolve({}, "Noto Serif");
    const auto m =
        velmar_reader::book::margins_for(typography.margin_offset, typography.compact, kWidth, kHeight, true, true);
    const std::uint32_t text_w = kWidth - m.left - m.right, text_h = kHeight - m.top - m.bottom;
    const std::uint32_t em = velmar_reader::book::font_pixels(typography.font_size, std::nullopt);
    put(dir / "page.css", "@page { margin: 0; }\n");
    const std::vector<std::string> mutool{"/usr/bin/mutool",
                                          "draw",
                                          "-F",
                                          "txt",
                                          "-W",
                                          std::to_string(text_w),
                                          "-H",
                                          std::to_string(text_h),
                                          "-S",
                                          std::to_string(em),
                                          "-U",
                                          (dir / "page.css").string(),
                                          "-o",
                                          (dir / "book.txt").string(),
                                          peer};

    std::printf("peak resident memory (VmHWM), %s (%ju bytes) at %ux%u, text area %ux%u, %u px type; %d runs:\n",
                source.c_str(), std::uintmax_t(fs::file_size(source)), kWidth, kHeight, text_w, text_h, em, runs);
    if (peer != source)
        std::printf("  MuPDF reads the same text as an EPUB: %s (%ju bytes)\n", peer.c_str(),
                    std::uintmax_t(fs::file_size(peer)));
    std::fflush(stdout);
    std::vector<double> reader, mupdf, floor, rest_s;
    unsigned reader_pages = 0, mupdf_pages = 0;
    std::string timing;
    for (int i = 0; i < runs; ++i) {
        if (!alone) {
            Env held = env;
            held.emplace_back(bench::kHoldAfterFrame, "1");
            bench::Piped peer({READER_FLOOR}, held);
            if (!peer.line_starting("rendered", 30s)) bench::fail("the reader's floor did not render");
            floor.push_back(bench::peak_mb(peer.pid()));
        }
        {
            // A first opening each time: its own state folder, so its own
            // empty document cache.
            const fs::path state = dir / ("state-" + std::to_string(i)), data = dir / ("data-" + std::to_string(i));
            fs::create_directories(state);
            Env run = env;
            run.insert(run.end(), {{"VELMAR_READER_STATE_DIR", state.string()}, {"VELMAR_DATA_DIR", data.string()}});
            const fs::path socket = dir / "display.sock", ready = dir / "ready", log = dir / "reader.log";
            fs::remove(socket);
            fs::remove(ready);
            bench::Piped owner(
                {VELMAR_TEST_OWNER, "--socket", socket.string(), "--ready", ready.string(), "--timeout", "600"});
            if (!bench::wait_for(ready, 10s)) bench::fail("the test owner did not start");
            run.emplace_back("ORVELL_DISPLAY_SOCKET", socket.string());
            const auto t0 = bench::Clock::now();
            bench::Piped app({READER}, run, log);
            // fail() ends the program at once: the reader and the owner are
            // stopped first, so that neither is left running.
            const auto give_up = [&](const std::string& why) {
                app.stop();
                owner.stop();
                bench::fail(why + ":\n" + orvell_testing::slurp(log));
            };
            if (!owner.line_starting("update ", 60s)) give_up("no first frame from the reader");
            if (!bench::wait_for_rest(app.pid(), true, 2s, 600s)) give_up("the reader did not come to rest");
            rest_s.push_back(bench::ms(bench::Clock::now() - t0) / 1000.0);
            reader.push_back(bench::peak_mb(app.pid()));
            reader_pages = pages_in_log(log);
            timing = timing_in_log(log);
            app.stop();
            owner.stop();
            fs::remove_all(state);
        }
        if (alone) {
            std::printf("  run %d: reader %.1f MB (at rest %.1f s after its start; %s)\n", i + 1, reader.back(),
                        rest_s.back(), timing.c_str());
            continue;
        }
        {
            bench::Piped by_itself(mutool, {}, dir / "mutool.log");
            const double peak = by_itself.end_peak_mb(600s);
            if (peak < 0)
                bench::fail("mutool draw did not lay the book out:\n" + orvell_testing::slurp(dir / "mutool.log"));
            mupdf.push_back(peak);
            const std::string text = orvell_testing::slurp(dir / "book.txt");
            mupdf_pages = unsigned(std::count(text.begin(), text.end(), '\f'));
            fs::remove(dir / "book.txt");
        }
        std::printf("  run %d: reader %.1f MB (at rest %.1f s after its start), mutool %.1f MB, floor %.1f MB\n", i + 1,
                    reader.back(), rest_s.back(), mupdf.back(), floor.back());
        std::fflush(stdout);
    }
    const Spread r = spread(reader);
    if (alone) {
        std::printf("  %-34s %8.1f %8.1f %8.1f MB  (%u pages)\n", "velmar-reader, at rest (median, low, high)",
                    r.median, r.low, r.high, reader_pages);
        std::fflush(stdout);
        return r.median;
    }
    const Spread mu = spread(mupdf), f = spread(floor);
    std::printf("  %-34s %8s %8s %8s\n", "", "median", "low", "high");
    std::printf("  %-34s %8.1f %8.1f %8.1f MB  (%u pages)\n", "velmar-reader, at rest", r.median, r.low, r.high,
                reader_pages);
    std::printf("  %-34s %8.1f %8.1f %8.1f MB  (%u pages)\n", "mutool draw -F txt", mu.median, mu.low, mu.high,
                mupdf_pages);
    std::printf("  %-34s %8.1f %8.1f %8.1f MB\n", "toolkit floor (window, no book)", f.median, f.low, f.high);
    const double bound = f.median + kShareOfMupdf * mu.median;
    std::printf("  reader over its floor / MuPDF's peak: %.2f (bound %.2f)\n", (r.median - f.median) / mu.median,
                kShareOfMupdf);
    std::printf("  reader / (floor + %.1f x MuPDF): %.2f%s\n", kShareOfMupdf, r.median / bound,
                r.median <= bound ? "" : "  over");
    std::fflush(stdout);
    return r.median;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    orvell_testbed::Testbed tb("remarkable2");
    if (!tb.ok()) bench::fail(tb.error());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char name[] = "/tmp/velmar-reader-memory-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(name);
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    // "growth": only the small book and the two long texts, without their
    // peers (the reader's growth alone, in a fraction of the time).
    const bool growth_only = argc > 2 && std::string(argv[2]) == "growth";
    const bool chapter_only = argc > 2 && std::string(argv[2]) == "chapter";
    const double small = measure(dir / "small", SMALL_BOOK, SMALL_BOOK, runs, true);
    if (!growth_only && !chapter_only) measure(dir / "epub", LONG_BOOK, LONG_BOOK, runs);
    if (!chapter_only) {
        const double text = measure(dir / "text", LONG_TEXT, LONG_TEXT_EPUB, runs, growth_only);
        // The same text as an EPUB, read by the reader: its chapters come
        // from the book's ZIP, not from lines of a text file.
        const double text_epub = measure(dir / "text-epub", LONG_TEXT_EPUB, LONG_TEXT_EPUB, runs, true);
        const double text_mb = double(fs::file_size(LONG_TEXT)) / double(1 << 20);
        std::printf("the long text over the small book: %+.1f MB for %.1f MB of text, %.2f x its size (goal 3.00)\n",
                    text - small, text_mb, (text - small) / text_mb);
        std::printf(
            "the long text as an EPUB over the small book: %+.1f MB for %.1f MB of text, %.2f x its size (goal "
            "3.00)\n",
            text_epub - small, text_mb, (text_epub - small) / text_mb);
    }
    // One long chapter, beside MuPDF laying out the same book, and the same
    // text in sixty chapters.
    const double chapter = measure(dir / "chapter", LONG_CHAPTER, LONG_CHAPTER, runs, growth_only);
    const double sixty = measure(dir / "sixty", LONG_CHAPTER_IN_60, LONG_CHAPTER_IN_60, runs, true);
    const double chapter_mb = 25.0;
    std::printf("one 25 MB chapter over the small book: %+.1f MB, %.2f x its text (goal 3.00); the same text in sixty "
                "chapters %+.1f MB, %.2f x; one chapter / sixty: %.2f\n",
                chapter - small, (chapter - small) / chapter_mb, sixty - small, (sixty - small) / chapter_mb,
                (chapter - small) / (sixty - small));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
