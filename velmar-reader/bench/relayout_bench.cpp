// Per-turn layout and render of a 2 MB EPUB at the panel's two page shapes,
// through the reader's own road (its engine start, typography, margins and
// page surface with the grey step), beside the engine alone doing the same
// (page size, page count, render into a buffer) in the same run. Then the
// orientation change on Debian's developers' reference (its package
// chapters hold wide tables): the reader's turn and MuPDF's own relayout of
// the same book (the layout at the same text area and font size, the page
// count and one page drawn in grey), one after the other in each
// iteration, with the ratio printed at the end. Not run by ctest. The
// engine's own benchmark (crengine_bench) compares the engine with mutool.
#include <benchmark/benchmark.h>
#include <mupdf/fitz.h>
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

#include "book/settings.h"
#include "book/start.h"
#include "crengine/document.h"
#include "crengine/engine.h"
#include "modes/relayout_turn.h"
#include "sample_book.h"
#include "orvell_platform_linux/heap.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;
std::optional<crengine::engine::Engine> g_engine;
std::optional<crengine::document::Document> g_doc;
orvell_records::typography::Resolved g_typography;

// The benchmarks' 2 MB sample book, and the reader's folders around it.
bool make_world() {
    char tmpl[] = "/tmp/velmar-reader-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    if (!crengine_bench::make_sample_epub(g_dir)) return false;
    fs::create_directories(g_dir / "fonts");
    fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", g_dir / "fonts/NotoSerif-Regular.ttf");
    fs::create_directories(g_dir / "data/hyph");
    std::ofstream(g_dir / "data/hyph/hyph_en_GB.dic") << "UTF-8\n1ba\n";
    for (const char* css : {"epub.css", "fb2.css", "txt.css", "htm.css"}) std::ofstream(g_dir / "data" / css) << "\n";
    ::setenv("VELMAR_READER_FONTS", (g_dir / "fonts").c_str(), 1);
    ::setenv("VELMAR_READER_DATA", (g_dir / "data").c_str(), 1);
    ::setenv("VELMAR_READER_CARD_FONTS", (g_dir / "card").c_str(), 1);
    ::setenv("VELMAR_READER_STATE_DIR", (g_dir / "state").c_str(), 1);
    ::setenv("VELMAR_READER_NO_CACHE", "1", 1);
    auto started = velmar_reader::book::start_for(1264, 1680);
    if (!started) return false;
    g_engine.emplace(std::move(started->engine));
    g_typography = orvell_records::typography::Typography{}.resolve({}, started->settings.fallback_face);
    if (!velmar_reader::book::apply(*g_engine, g_typography, std::nullopt, 1264, 1680, true, true)) return false;
    auto doc = g_engine->open(g_dir / "book.epub");
    if (!doc) return false;
    g_doc.emplace(std::move(*doc));
    return g_doc->page_count().has_value() && g_doc->go_to_page(20).has_value();
}

constexpr std::pair<std::uint32_t, std::uint32_t> kShapes[] = {{1680, 1264}, {1264, 1680}};

// The relayout mode's turn: the reading place taken, page size, margins,
// page count, the place put back, a new surface and the grey step.
void BM_ReaderTurn(benchmark::State& state) {
    velmar_reader::page::Surface surface(1264, 1680);
    std::size_t i = 0;
    double layout = 0, render = 0;
    for (auto _ : state) {
        const auto [w, h] = kShapes[i++ % 2];
        auto t = velmar_reader::app::turn_to(*g_doc, g_typography, true, true, w, h, false, surface);
        if (!t) {
            state.SkipWithError(t.error().text().c_str());
            return;
        }
        layout += double(t->layout_ms);
        render += double(t->render_ms);
    }
    state.counters["layout_ms"] = benchmark::Counter(layout, benchmark::Counter::kAvgIterations);
    state.counters["render_ms"] = benchmark::Counter(render, benchmark::Counter::kAvgIterations);
}

// The engine alone: page size, page count, render into a plain buffer.
void BM_EngineTurn(benchmark::State& state) {
    std::vector<unsigned char> buffer(1680u * 1680u);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto [w, h] = kShapes[i++ % 2];
        if (!g_doc->set_page_size(w, h) || !g_doc->page_count() || !g_doc->render_page(buffer, w)) {
            state.SkipWithError("the engine refused a turn");
            return;
        }
    }
}

// One page render at a fixed shape, for scale.
void BM_ReaderRenderOnly(benchmark::State& state) {
    velmar_reader::page::Surface surface(1264, 1680);
    (void)g_doc->set_page_size(1264, 1680);
    (void)g_doc->page_count();
    for (auto _ : state) {
        if (!surface.render_timed(*g_doc)) {
            state.SkipWithError("the engine would not render");
            return;
        }
    }
}

// The orientation change on the developers' reference: the reader's turn
// and MuPDF's relayout alone, in turn within each iteration.
const char* const kReference = "/usr/share/developers-reference/developers-reference.epub";
double g_reference_reader_ms = 0, g_reference_mupdf_ms = 0;

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// MuPDF's calls, each in a function of its own that holds nothing but the
// call across MuPDF's setjmp.
bool mupdf_open(fz_context* ctx, const char* path, fz_document** doc) {
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        *doc = fz_open_document(ctx, path);
    }
    fz_catch(ctx) return false;
    return true;
}

// MuPDF's own relayout at a text area and size: the layout, the page count
// and one page drawn in grey.
bool mupdf_relayout(fz_context* ctx, fz_document* doc, float w, float h, float em, int* pages) {
    fz_try(ctx) {
        fz_layout_document(ctx, doc, w, h, em);
        *pages = fz_count_pages(ctx, doc);
        fz_page* page = fz_load_page(ctx, doc, std::min(20, *pages - 1));
        fz_pixmap* grey = fz_new_pixmap_from_page(ctx, page, fz_identity, fz_device_gray(ctx), 0);
        fz_drop_pixmap(ctx, grey);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) return false;
    return true;
}

void BM_OrientationBesideMuPDF(benchmark::State& state) {
    // The engine holds one book at a time: the sample book goes (this runs
    // last).
    g_doc.reset();
    auto doc = g_engine->open(kReference);
    if (!doc) {
        state.SkipWithError(
            ("the developers' reference would not open (developers-reference is needed): " + doc.error().text())
                .c_str());
        return;
    }
    if (!doc->page_count() || !doc->go_to_page(20)) {
        state.SkipWithError("the developers' reference has no page 20");
        return;
    }
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_document* mu = nullptr;
    if (!ctx || !mupdf_open(ctx, kReference, &mu)) {
        if (ctx) fz_drop_context(ctx);
        state.SkipWithError("MuPDF would not open the developers' reference");
        return;
    }
    velmar_reader::page::Surface surface(1264, 1680);
    const float em = float(velmar_reader::book::font_pixels(g_typography.font_size, std::nullopt));
    std::size_t i = 0;
    double reader = 0, alone = 0;
    std::uint32_t reader_pages = 0, mupdf_pages = 0;
    bool failed = false;
    for (auto _ : state) {
        const auto [w, h] = kShapes[i++ % 2];
        auto t0 = std::chrono::steady_clock::now();
        auto t = velmar_reader::app::turn_to(*doc, g_typography, true, true, w, h, false, surface);
        reader += ms_since(t0);
        if (!t) {
            state.SkipWithError(t.error().text().c_str());
            failed = true;
            break;
        }
        reader_pages = t->pages;
        const auto m =
            velmar_reader::book::margins_for(g_typography.margin_offset, g_typography.compact, w, h, true, true);
        t0 = std::chrono::steady_clock::now();
        int pages = 0;
        failed = !mupdf_relayout(ctx, mu, float(w - m.left - m.right), float(h - m.top - m.bottom), em, &pages);
        mupdf_pages = std::uint32_t(pages);
        alone += ms_since(t0);
        if (failed) {
            state.SkipWithError("MuPDF refused a relayout");
            break;
        }
    }
    fz_drop_document(ctx, mu);
    fz_drop_context(ctx);
    if (failed || state.iterations() == 0) return;
    g_reference_reader_ms = reader / double(state.iterations());
    g_reference_mupdf_ms = alone / double(state.iterations());
    state.counters["reader_ms"] = g_reference_reader_ms;
    state.counters["mupdf_ms"] = g_reference_mupdf_ms;
    // The last shape's page counts, so that the two are seen to lay out
    // the same book.
    state.counters["reader_pages"] = reader_pages;
    state.counters["mupdf_pages"] = mupdf_pages;
}

BENCHMARK(BM_ReaderTurn)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_EngineTurn)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ReaderRenderOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OrientationBesideMuPDF)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace

int main(int argc, char** argv) {
    // The reader's own allocation policy, as its program sets it.
    orvell_platform_linux::heap::return_big_blocks();
    if (!make_world()) {
        std::fprintf(stderr,
                     "relayout bench: could not make the 2 MB book or start the engine (pandoc and "
                     "fonts-noto-core are needed)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_reference_mupdf_ms > 0)
        std::printf(
            "orientation change, developers' reference: reader %.1f ms vs MuPDF's relayout %.1f ms, ratio %.2f\n",
            g_reference_reader_ms, g_reference_mupdf_ms, g_reference_reader_ms / g_reference_mupdf_ms);
    g_doc.reset();
    g_engine.reset();
    fs::remove_all(g_dir);
    return 0;
}
