// Positions and search on a 2 MB book, each against rendering one page:
// the position of the current page (a page not matched yet), going to a
// position after a relayout (nothing matched yet), and a search for a word
// that only the book's last chapter holds, across the whole book. Not run
// by ctest.
#include <benchmark/benchmark.h>
#include <unistd.h>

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
#include "sample_book.h"

namespace {

constexpr int W = 1264, H = 1680, EM = 32;

std::filesystem::path g_dir;
std::string g_book;
// The Document keeps a pointer to its Engine, so the engine must outlive it. Declared in this
// order, the globals are destroyed document first, which also covers main's early returns.
std::optional<crengine::engine::Engine> g_engine;
std::optional<crengine::document::Document> g_doc;
// Mean seconds per call, left by each benchmark for main's closing table. A benchmark that is
// skipped on an error returns before its assignment, so its value stays 0.
double g_render = 0, g_position = 0, g_goto = 0, g_search = 0, g_search_cold = 0;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The benchmarks' 2 MB sample book, with a word only its end holds.
bool make_book() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/crengine-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    auto book = crengine_bench::make_sample_epub(g_dir, "A zeppelin at the very end.\n\n");
    if (!book) return false;
    g_book = book->string();
    return true;
}

void BM_RenderPage(benchmark::State& state) {
    std::vector<unsigned char> buf(std::size_t(W) * H);
    std::uint32_t page = 2;
    double total = 0;
    for (auto _ : state) {
        (void)g_doc->go_to_page(page);
        // Turning to the page stays outside this clock. The library's own figure for the loop
        // includes the turn, so the closing table uses total instead.
        auto t0 = std::chrono::steady_clock::now();
        (void)g_doc->render_page(buf, W);
        total += seconds_since(t0);
        page += 7;
    }
    g_render = total / double(state.iterations());
}

// Pages far apart, each matched for the first time.
void BM_PositionOfCurrentPage(benchmark::State& state) {
    const std::uint32_t pages = g_doc->page_count().value_or(1);
    std::uint32_t page = 11;
    double total = 0;
    for (auto _ : state) {
        (void)g_doc->go_to_page(page);
        auto t0 = std::chrono::steady_clock::now();
        auto pos = g_doc->position();
        total += seconds_since(t0);
        if (!pos) {
            state.SkipWithError(pos.error().text().c_str());
            return;
        }
        // Steps 38 pages on and wraps into 1 to pages: with 1000 pages, 11 goes to 49, and 990
        // goes to 1027 % 1000 + 1 = 28. Page 0 cannot come up.
        page = (page + 37) % pages + 1;
    }
    g_position = total / double(state.iterations());
}

// Positions of pages all over the book, gone to after a relayout that
// forgot every page's match.
void BM_GoToPosition(benchmark::State& state) {
    const std::uint32_t pages = g_doc->page_count().value_or(1);
    std::vector<crengine::document::Position> places;
    // Spreads about 40 places over the book, as many as there are iterations. With 2000 pages the
    // step is 50, giving 5, 55 and so on to 1955, exactly 40 places, so no place is visited twice.
    for (std::uint32_t p = 5; p < pages; p += pages / 40) {
        (void)g_doc->go_to_page(p);
        if (auto pos = g_doc->position()) places.push_back(*pos);
    }
    (void)g_doc->set_page_size(W, H - 2);
    (void)g_doc->page_count();
    // The new height, two pixels less, and the page count after it come before the timed loop, so
    // laying the book out again is not charged to the first go_to_position.
    std::size_t i = 0;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto st = g_doc->go_to_position(places[i % places.size()]);
        total += seconds_since(t0);
        if (!st) {
            state.SkipWithError(st.error().text().c_str());
            return;
        }
        ++i;
    }
    g_goto = total / double(state.iterations());
}

void BM_SearchWholeBook(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto hit = g_doc->find("zeppelin", std::nullopt, true);
        total += seconds_since(t0);
        // Two ways to fail: the call returned an error, or it succeeded with no match. Either
        // would time something other than a search that reaches the last chapter.
        if (!hit || !*hit) {
            state.SkipWithError("the word at the end was not found");
            return;
        }
    }
    g_search = total / double(state.iterations());
}

}  // namespace

// Order and fixed counts both matter. BM_GoToPosition leaves the page at H - 2, so rendering and
// positions are measured before it. Without Iterations the library may call a body several times
// with growing counts, and the later calls would meet pages already matched by the earlier ones.
BENCHMARK(BM_RenderPage)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_PositionOfCurrentPage)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_GoToPosition)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_SearchWholeBook)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    if (!make_book()) {
        std::fprintf(stderr, "crengine_positions_bench: pandoc could not make the test book\n");
        return 1;
    }
    std::filesystem::create_directories(g_dir / "fonts");
    std::filesystem::create_directories(g_dir / "data" / "hyph");
    // Only the character set line, with no patterns after it.
    std::ofstream(g_dir / "data" / "hyph" / "hyph_en_US.dic") << "UTF-8\n";
    std::ofstream(g_dir / "data" / "epub.css") << "/* the book's own styles only */\n";
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", g_dir / "fonts" / "sans.ttf");
    auto engine = crengine::engine::Engine::create(g_dir / "fonts", g_dir / "data");
    if (!engine) {
        std::fprintf(stderr, "crengine_positions_bench: %s\n", engine.error().text().c_str());
        return 1;
    }
    // The engine moves to its final place before open, because the Document made there points at
    // the object it was opened from.
    g_engine.emplace(std::move(*engine));
    (void)g_engine->set_page_size(W, H);
    (void)g_engine->set_font_size(EM);
    (void)g_engine->set_margins(0, 0, 0, 0);
    auto doc = g_engine->open(g_book);
    if (!doc) {
        std::fprintf(stderr, "crengine_positions_bench: %s\n", doc.error().text().c_str());
        return 1;
    }
    g_doc.emplace(std::move(*doc));
    std::printf("book: %s, %ju bytes, %u pages\n", g_book.c_str(), std::uintmax_t(std::filesystem::file_size(g_book)),
                g_doc->page_count().value_or(0));
    // The first search reads every chapter into the model once.
    auto t0 = std::chrono::steady_clock::now();
    (void)g_doc->find("zeppelin", std::nullopt, true);
    // Must come before the benchmarks run, or BM_SearchWholeBook would average this one slow
    // search into its ten.
    g_search_cold = seconds_since(t0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Seconds become milliseconds here, and each ratio divides by g_render, so BM_RenderPage has
    // to be part of the run. For example, 0.004 s against 0.008 s prints 4.00 ms and 0.50 pages.
    std::printf("render one page:            %7.2f ms\n", g_render * 1e3);
    std::printf("position of current page:   %7.2f ms, %.2f pages' rendering\n", g_position * 1e3,
                g_position / g_render);
    std::printf("go to position:             %7.2f ms, %.2f pages' rendering\n", g_goto * 1e3, g_goto / g_render);
    std::printf("search the whole book:      %7.2f ms, %.2f pages' rendering (first search %.1f ms, %.1f pages)\n",
                g_search * 1e3, g_search / g_render, g_search_cold * 1e3, g_search_cold / g_render);
    // Document first, then the engine it points to, and the folder with their book and fonts last.
    g_doc.reset();
    g_engine.reset();
    std::filesystem::remove_all(g_dir);
    return 0;
}
