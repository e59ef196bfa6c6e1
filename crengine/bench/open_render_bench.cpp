// Opening a 2 MB EPUB and laying it out, and rendering one 1264 x 1680
// page, through the binding and through MuPDF's own mutool in the same run.
// Prints the ratios at the end; the binding should stay within 1.3 times
// MuPDF alone. Not run by ctest.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "orvell_platform_linux/child.h"
#include "sample_book.h"

namespace {

// Page size in pixels and body size, handed both to mutool's command line and to the engine, so
// the two sides lay out the same page and their times can be compared. Changing a value here
// changes both sides together.
constexpr int W = 1264, H = 1680, EM = 32;
// Sets the range of pages mutool draws: the argument "2-" plus 20 + 1 asks for pages 2 to 21.
constexpr int kRenderPages = 20;

std::filesystem::path g_dir;
std::string g_book;
std::string g_tables_book;  // the same book ending in a table too wide for the page
// Filled in main once the fonts and data directories exist, and used by the binding's benchmarks
// through this one shared instance. State set on it, such as the hyphenation language, therefore
// carries over from one benchmark to the next.
std::optional<crengine::engine::Engine> g_engine;
// Averages in seconds, written by the benchmarks and read by main after the run for its ratios. A
// benchmark left out by a filter leaves its figure at 0, so the closing ratios need a full run.
double g_shim_open = 0, g_mutool_open = 0, g_shim_render = 0, g_mutool_render = 0, g_shim_open_hyphenated = 0;

// The steady clock cannot jump when the system time is set, so a difference is a true elapsed
// time. The result is in seconds; the printing code multiplies by 1e3.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The benchmarks' 2 MB sample book.
bool make_book() {
    // A writable array and not a string literal, because mkdtemp replaces the X characters in
    // place.
    char tmpl[] = "/tmp/crengine-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    auto book = crengine_bench::make_sample_epub(g_dir);
    if (!book) return false;
    g_book = book->string();
    // The blank lines end whatever block comes before, so the pipe table starts as a block of its
    // own.
    std::string table = "\n\n";
    for (int r = 0; r < 4; ++r) {
        table += "|";
        // Row 1 is the rule that makes row 0 the header. The other rows hold 14 unbroken words of
        // 17 or 18 characters, 242 in all, which would leave about 5 pixels a character on a page
        // 1264 wide at a body size of 32.
        for (int c = 0; c < 14; ++c) table += r == 1 ? " --- |" : " incomprehensibly" + std::to_string(c) + " |";
        table += "\n";
    }
    // A directory of its own keeps this book's files apart from those of the plain book.
    std::filesystem::create_directories(g_dir / "tables");
    auto tables = crengine_bench::make_sample_epub(g_dir / "tables", table);
    if (!tables) return false;
    g_tables_book = tables->string();
    return true;
}

// One mutool run over pages 2 to 21 without its accelerator file, with its
// own timing: the layout of the whole book and the time of each page.
struct MutoolTimes {
    double layout = 0, per_page = 0;
    // Stays false until a timing line has been read, so a run that could not start and one that
    // printed no timing look the same to the caller.
    bool ok = false;
};

MutoolTimes run_mutool() {
    namespace child = orvell_platform_linux::child;
    child::Command plan{.argv = {"mutool",
                                 "draw",
                                 "-a",
                                 "-s",
                                 "t",
                                 "-F",
                                 "pgm",
                                 "-c",
                                 "gray",
                                 "-W",
                                 std::to_string(W),
                                 "-H",
                                 std::to_string(H),
                                 "-S",
                                 std::to_string(EM),
                                 "-U",
                                 (g_dir / "user.css").string(),
                                 "-o",
                                 "/dev/null",
                                 g_book,
                                 "2-" + std::to_string(kRenderPages + 1)}};
    MutoolTimes t;
    auto done = child::run(plan);
    if (!done) return t;
    // Both streams are searched, so it does not matter which one carries the timing. The line end
    // between them keeps an unfinished last line of the first from running into the second.
    const std::string said = done->out + "\n" + done->err;
    std::size_t at = 0;
    while (at < said.size()) {
        // With no line end left, find gives npos and min turns it into the size, so the last line
        // is still read; at then becomes size + 1 and the loop ends.
        const std::size_t nl = std::min(said.find('\n', at), said.size());
        const std::string line = said.substr(at, nl - at);
        at = nl + 1;
        double total = 0, layout = 0;
        int pages = 0;
        // Only a line with all three numbers counts, and the page check keeps the division below
        // from a zero. "total 500ms (300ms layout) / 20 pages" gives a layout of 0.3 s and 500 /
        // 20 / 1e3 = 0.025 s a page.
        if (std::sscanf(line.c_str(), "total %lfms (%lfms layout) / %d pages", &total, &layout, &pages) == 3 &&
            pages > 0) {
            t.layout = layout / 1e3;
            t.per_page = total / pages / 1e3;
            t.ok = true;
        }
    }
    return t;
}

// Each pass opens the book anew and asks for its page count, which needs the whole layout. The sum
// stops before doc goes out of scope, so closing the document is in the library's own time but not
// in g_shim_open.
void BM_ShimOpenAndLayout(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto doc = g_engine->open(g_book);
        if (!doc) {
            state.SkipWithError(doc.error().text().c_str());
            break;
        }
        auto pages = doc->page_count();
        benchmark::DoNotOptimize(pages);
        total += seconds_since(t0);
    }
    g_shim_open = total / double(state.iterations());
}

// Opening again from the book's cache file, at the same layout.
void BM_ShimOpenFromCache(benchmark::State& state) {
    {
        // Preparation outside the timed loop: finish_cache must succeed before the passes below
        // can measure a cached open, and the braces close this document first.
        auto doc = g_engine->open(g_book);
        if (!doc || !doc->finish_cache()) {
            state.SkipWithError("the book was not cached");
            return;
        }
    }
    for (auto _ : state) {
        auto doc = g_engine->open(g_book);
        auto pages = doc->page_count();
        benchmark::DoNotOptimize(pages);
    }
}

// MuPDF alone: mutool's own account of laying the book out (opening and
// parsing included, process start left out) and of drawing each page.
void BM_Mutool(benchmark::State& state) {
    double layout = 0, page = 0;
    for (auto _ : state) {
        MutoolTimes t = run_mutool();
        if (!t.ok) {
            state.SkipWithError("mutool gave no timing");
            return;
        }
        layout += t.layout;
        page += t.per_page;
    }
    g_mutool_open = layout / double(state.iterations());
    g_mutool_render = page / double(state.iterations());
    // The library's time column covers the whole child process, so mutool's own figures are shown
    // as counters beside it, in milliseconds.
    state.counters["layout_ms"] = g_mutool_open * 1e3;
    state.counters["page_ms"] = g_mutool_render * 1e3;
}

void BM_ShimRenderPage(benchmark::State& state) {
    auto doc = g_engine->open(g_book);
    if (!doc) {
        state.SkipWithError(doc.error().text().c_str());
        return;
    }
    // One byte a pixel with rows W bytes apart, 2,123,520 bytes, allocated once so that no pass
    // pays for it.
    std::vector<unsigned char> buf(std::size_t(W) * H);
    double total = 0;
    std::uint32_t page = 2;
    for (auto _ : state) {
        (void)doc->go_to_page(page);
        // The clock starts after the move to the page, so g_shim_render holds the drawing alone.
        auto t0 = std::chrono::steady_clock::now();
        (void)doc->render_page(buf, W);
        total += seconds_since(t0);
        page = page % (kRenderPages + 1) + 2;
    }
    g_shim_render = total / double(state.iterations());
}

// A turn of the panel: the page's other shape, its page count and one page,
// on the book with a wide table and on the book without one.
double g_turn_plain = 0, g_turn_tables = 0;

// Shared by the two turn benchmarks, which differ only in the book and in the figure that out
// refers to. The page count asked for before the loop lays the book out once, so the first pass
// already measures a change of shape and not the first layout.
void turn(benchmark::State& state, const std::string& book, double& out) {
    auto doc = g_engine->open(book);
    if (!doc || !doc->page_count()) {
        state.SkipWithError("the book would not open");
        return;
    }
    // H is the longer side, so H * H bytes hold either shape: rows of 1264 or of 1680.
    std::vector<unsigned char> buf(std::size_t(H) * H);
    bool landscape = false;
    double total = 0;
    for (auto _ : state) {
        // Flipped before use, so the first pass goes to 1680 x 1264, the second back to 1264 x
        // 1680, and so on; every pass is a real change.
        landscape = !landscape;
        const int w = landscape ? H : W, h = landscape ? W : H;
        auto t0 = std::chrono::steady_clock::now();
        // The order matters: the new shape is set, then the pages are counted in it, then one is
        // drawn with the new width as the row length. The first step to fail ends the benchmark.
        if (!doc->set_page_size(std::uint32_t(w), std::uint32_t(h)) || !doc->page_count() ||
            !doc->render_page(buf, std::uint32_t(w))) {
            state.SkipWithError("the turn failed");
            return;
        }
        total += seconds_since(t0);
    }
    (void)doc->set_page_size(W, H);
    out = total / double(state.iterations());
}

void BM_ShimTurn(benchmark::State& state) { turn(state, g_book, g_turn_plain); }
void BM_ShimTurnWideTable(benchmark::State& state) { turn(state, g_tables_book, g_turn_tables); }

// Opening and laying out with the en-US patterns active: what hyphenation
// adds to an open. Last, since a dictionary once active stays so.
void BM_ShimOpenHyphenated(benchmark::State& state) {
    if (!g_engine->set_hyphenation_language("en-US")) {
        state.SkipWithError("no en-US hyphenation dictionary");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto doc = g_engine->open(g_book);
        if (!doc) {
            state.SkipWithError(doc.error().text().c_str());
            break;
        }
        auto pages = doc->page_count();
        benchmark::DoNotOptimize(pages);
        total += seconds_since(t0);
    }
    g_shim_open_hyphenated = total / double(state.iterations());
}

// The hyphenated book opened again from its cache file, which keeps the
// hyphenated chapters.
void BM_ShimOpenHyphenatedFromCache(benchmark::State& state) {
    {
        // The language is not set here: the patterns are active because BM_ShimOpenHyphenated ran
        // earlier on the same engine. Run alone, this would measure the book without them.
        auto doc = g_engine->open(g_book);
        if (!doc || !doc->finish_cache()) {
            state.SkipWithError("the book was not cached");
            return;
        }
    }
    for (auto _ : state) {
        auto doc = g_engine->open(g_book);
        auto pages = doc->page_count();
        benchmark::DoNotOptimize(pages);
    }
}

}  // namespace

// Benchmarks run in the order they are registered, which the cached and hyphenated ones depend on.
// The fixed iteration counts also spare the library its trial runs, so each function is entered
// once, unless repetitions are asked for, and its global holds that one average.
BENCHMARK(BM_Mutool)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShimOpenAndLayout)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShimOpenFromCache)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShimRenderPage)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ShimTurn)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ShimTurnWideTable)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ShimOpenHyphenated)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ShimOpenHyphenatedFromCache)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    if (!make_book()) {
        std::fprintf(stderr, "crengine_bench: pandoc could not make the test book\n");
        return 1;
    }
    // Gives mutool the same zero margins that the engine gets from set_margins below, so both fill
    // the same text area.
    std::ofstream(g_dir / "user.css") << "@page { margin: 0; }\n";
    std::filesystem::create_directories(g_dir / "fonts");
    std::filesystem::create_directories(g_dir / "data" / "hyph");
    // Debian's en-US patterns, active only for the hyphenated open.
    std::filesystem::copy_file("/usr/share/hyphen/hyph_en_US.dic", g_dir / "data" / "hyph" / "hyph_en_US.dic");
    std::ofstream(g_dir / "data" / "epub.css") << "/* the book's own styles only */\n";
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", g_dir / "fonts" / "sans.ttf");
    // The fonts and data files are put in place before this call, since the engine is given both
    // directories here.
    auto engine = crengine::engine::Engine::create(g_dir / "fonts", g_dir / "data");
    if (!engine) {
        std::fprintf(stderr, "crengine_bench: %s\n", engine.error().text().c_str());
        return 1;
    }
    g_engine.emplace(std::move(*engine));
    (void)g_engine->set_page_size(W, H);
    (void)g_engine->set_font_size(EM);
    (void)g_engine->set_margins(0, 0, 0, 0);
    (void)g_engine->set_cache_dir(g_dir / "cache", 64);
    std::printf("book: %s, %ju bytes\n", g_book.c_str(), std::uintmax_t(std::filesystem::file_size(g_book)));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Printed after the run because the benchmarks fill these figures. 130 ms against 100 ms
    // prints a ratio of 1.30, the limit named at the top.
    std::printf("open and lay out: binding %.1f ms, mutool %.1f ms, ratio %.2f\n", g_shim_open * 1e3,
                g_mutool_open * 1e3, g_shim_open / g_mutool_open);
    std::printf("render one page:  binding %.1f ms, mutool %.1f ms, ratio %.2f\n", g_shim_render * 1e3,
                g_mutool_render * 1e3, g_shim_render / g_mutool_render);
    std::printf(
        "turn (other page shape, count, one page): plain %.1f ms, wide table %.1f ms, ratio %.2f; "
        "vs mutool's whole layout %.2f and %.2f\n",
        g_turn_plain * 1e3, g_turn_tables * 1e3, g_turn_tables / g_turn_plain, g_turn_plain / g_mutool_open,
        g_turn_tables / g_mutool_open);
    // The hyphenation part is the difference of the two averages, with its sign: 450 ms against
    // 400 ms prints +50.0 ms.
    std::printf("open and lay out, hyphenated: binding %.1f ms (hyphenation %+.1f ms), mutool %.1f ms, ratio %.2f\n",
                g_shim_open_hyphenated * 1e3, (g_shim_open_hyphenated - g_shim_open) * 1e3, g_mutool_open * 1e3,
                g_shim_open_hyphenated / g_mutool_open);
    // The engine goes before its directories do, and before the globals are destroyed at exit.
    g_engine.reset();
    std::filesystem::remove_all(g_dir);
    return 0;
}
