// Opening a book to its first page, opening it again from its cache file,
// and the cover of a book without artwork (the --thumb engine road), each
// beside MuPDF doing the same alone in the same run: on the 2 MB sample
// book and on the long book made at build time from Debian's policy manual
// (about 4000 pages at 1264 x 1680 and 32 pixels); and opening long plain
// texts (10 and 50 MB, made at build time from the same manual's
// paragraphs) to their first page, beside MuPDF, which reads no plain text,
// on the same text as an EPUB. The MuPDF side calls
// MuPDF in this process, through the shim's own MuPDF layer, on the book
// file itself: open, lay out what page 1 needs and draw it; open with its
// accelerator data (the page counts an earlier layout saved, as mutool's
// accelerator file keeps them) and draw page 1; open and read the title.
// Prints the ratios at the end. Not run by ctest.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "mu.h"
#include "sample_book.h"
#include "shim.h"

namespace {

constexpr int W = 1264, H = 1680, EM = 32;
const char* kUserCss = "@page { margin: 0; }\n";

std::filesystem::path g_dir;
std::map<std::string, std::string> g_books;  // by the name the benchmarks carry
// What MuPDF alone opens for a book, where not the book itself: a plain
// text's EPUB.
std::map<std::string, std::string> g_peers;
const std::string& peer(const std::string& book) { return g_peers.count(book) ? g_peers[book] : g_books[book]; }
std::optional<crengine::engine::Engine> g_engine;
std::map<std::string, double> g_ms;  // by benchmark name and book

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The whole file in one read, as a reader of a book file would read it.
std::string read_file(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    out.resize(std::filesystem::file_size(path));
    out.resize(std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
    return out;
}

void record(benchmark::State& state, const std::string& name, double total) {
    const double ms = total / double(state.iterations());
    g_ms[name] = ms;
    state.counters["ms"] = ms;
}

// The binding: the book opened by `open`, page 1 drawn.
template <typename Open>
void time_open_and_draw(benchmark::State& state, const std::string& label, const char* refusal, Open open) {
    std::vector<unsigned char> page(std::size_t(W) * H);
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto doc = open();
        if (!doc || !doc->render_page(page, W)) {
            state.SkipWithError(refusal);
            return;
        }
        total += ms_since(t0);
    }
    record(state, label, total);
}

// The book opened at its first page, that page drawn.
void BM_FirstPage(benchmark::State& state, const std::string& book) {
    time_open_and_draw(state, "first page " + book, "the book would not open at its first page",
                       [&] { return g_engine->open_first(g_books[book]); });
}

// The binding as it was: the whole book laid out, then page 1 drawn.
void BM_WholeThenFirstPage(benchmark::State& state, const std::string& book) {
    time_open_and_draw(state, "whole then first page " + book, "the book would not open",
                       [&] { return g_engine->open(g_books[book]); });
}

// MuPDF alone: open the book file, lay out what page 1 needs, draw it.
void BM_MupdfFirstPage(benchmark::State& state, const std::string& book) {
    mu_engine* mu = crengine_shim::engine().mu;
    std::vector<unsigned char> page(std::size_t(W) * H);
    double total = 0;
    for (auto _ : state) {
        char err[MU_ERR_SIZE] = {0};
        auto t0 = std::chrono::steady_clock::now();
        mu_doc* d = nullptr;
        int pages = 0;
        std::fill(page.begin(), page.end(), 255);
        bool ok = mu_open(mu, peer(book).c_str(), nullptr, nullptr, 0, kUserCss, 1, &d, err) == 0 &&
                  mu_lay_out_chapter(mu, d, W, H, EM, 0, &pages, err) == 0 &&
                  mu_render(mu, d, 0, 1, 0, 0, page.data(), W, H, W, err) == 0;
        if (d) mu_doc_drop(mu, d);
        if (!ok) {
            state.SkipWithError(err);
            return;
        }
        total += ms_since(t0);
    }
    record(state, "mupdf first page " + book, total);
}

// The binding opening the book again from its cache file (made at this
// layout, with its page counts), to page 1 drawn and the page count.
void BM_CachedReopen(benchmark::State& state, const std::string& book) {
    {
        auto doc = g_engine->open(g_books[book]);
        if (!doc || !doc->finish_cache()) {
            state.SkipWithError("the book was not cached");
            return;
        }
    }
    std::vector<unsigned char> page(std::size_t(W) * H);
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto doc = g_engine->open_first(g_books[book]);
        if (!doc || !doc->render_page(page, W) || !doc->page_count()) {
            state.SkipWithError("the cached book would not open");
            return;
        }
        total += ms_since(t0);
    }
    record(state, "cached reopen " + book, total);
}

// MuPDF alone with its accelerator data: the book file read and opened
// with the page counts of an earlier layout, counted and page 1 drawn.
void BM_MupdfAccelerated(benchmark::State& state, const std::string& book) {
    mu_engine* mu = crengine_shim::engine().mu;
    char err[MU_ERR_SIZE] = {0};
    std::string accel;
    {
        mu_doc* d = nullptr;
        int pages = 0;
        unsigned char* bytes = nullptr;
        std::size_t len = 0;
        if (mu_open(mu, g_books[book].c_str(), nullptr, nullptr, 0, kUserCss, 1, &d, err) == 0 &&
            mu_layout(mu, d, W, H, EM, &pages, err) == 0 && mu_accelerator(mu, d, &bytes, &len, err) == 0) {
            accel.assign(reinterpret_cast<char*>(bytes), len);
            std::free(bytes);
        }
        if (d) mu_doc_drop(mu, d);
        if (accel.empty()) {
            state.SkipWithError("MuPDF made no accelerator data");
            return;
        }
    }
    std::vector<unsigned char> page(std::size_t(W) * H);
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const std::string file = read_file(g_books[book]);
        mu_doc* d = nullptr;
        int pages = 0;
        std::fill(page.begin(), page.end(), 255);
        bool ok = mu_open_accelerated(mu, "application/epub+zip", reinterpret_cast<const unsigned char*>(file.data()),
                                      file.size(), reinterpret_cast<const unsigned char*>(accel.data()), accel.size(),
                                      kUserCss, 1, &d, err) == 0 &&
                  mu_layout(mu, d, W, H, EM, &pages, err) == 0 &&
                  mu_render(mu, d, 0, 1, 0, 0, page.data(), W, H, W, err) == 0;
        if (d) mu_doc_drop(mu, d);
        if (!ok) {
            state.SkipWithError(err);
            return;
        }
        total += ms_since(t0);
    }
    record(state, "mupdf accelerated " + book, total);
}

// The --thumb engine road on a book without artwork: open, ask for the
// cover. Now without any layout; as it was, with the whole book laid out.
void thumb(benchmark::State& state, const std::string& book, bool unlaid) {
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto doc = unlaid ? g_engine->open_unlaid(g_books[book]) : g_engine->open(g_books[book]);
        if (!doc) {
            state.SkipWithError("the book would not open");
            return;
        }
        auto cover = doc->cover(256, 339);
        if (!cover || cover->has_value()) {
            state.SkipWithError("the book should have no cover");
            return;
        }
        total += ms_since(t0);
    }
    record(state, std::string(unlaid ? "thumb " : "thumb laid out ") + book, total);
}

void BM_Thumb(benchmark::State& state, const std::string& book) { thumb(state, book, true); }
void BM_ThumbLaidOut(benchmark::State& state, const std::string& book) { thumb(state, book, false); }

// MuPDF alone: open the book and read its title, the least it does to
// answer anything about a book.
void BM_MupdfOpenTitle(benchmark::State& state, const std::string& book) {
    mu_engine* mu = crengine_shim::engine().mu;
    double total = 0;
    for (auto _ : state) {
        char err[MU_ERR_SIZE] = {0}, title[256] = {0};
        auto t0 = std::chrono::steady_clock::now();
        mu_doc* d = nullptr;
        if (mu_open(mu, peer(book).c_str(), nullptr, nullptr, 0, kUserCss, 1, &d, err) != 0) {
            state.SkipWithError(err);
            return;
        }
        benchmark::DoNotOptimize(mu_metadata(mu, d, "info:Title", title, sizeof title));
        mu_doc_drop(mu, d);
        total += ms_since(t0);
    }
    record(state, "mupdf open title " + book, total);
}

void ratio(const char* what, const std::string& ours, const std::string& peer) {
    if (!g_ms.count(ours) || !g_ms.count(peer)) return;
    std::printf("%-40s %9.1f ms  vs %-34s %8.1f ms  ratio %.2f\n", what, g_ms[ours], peer.c_str(), g_ms[peer],
                g_ms[ours] / g_ms[peer]);
}

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/crengine-first-page-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    auto sample = crengine_bench::make_sample_epub(g_dir);
    if (!sample) {
        std::fprintf(stderr, "crengine_first_page_bench: pandoc could not make the sample book\n");
        return 1;
    }
    g_books["2MB"] = sample->string();
    g_books["long"] = CRENGINE_LONG_BOOK;
    for (const char* mb : {"10", "50"}) {
        const std::string name = std::string("text-") + mb + "MB";
        g_books[name] = std::string(CRENGINE_LONG_TEXTS) + "/long-text-" + mb + ".txt";
        g_peers[name] = std::string(CRENGINE_LONG_TEXTS) + "/long-text-" + mb + ".epub";
    }
    for (const auto& [name, path] : g_books)
        if (!std::filesystem::exists(path) || !std::filesystem::exists(peer(name))) {
            std::fprintf(stderr, "crengine_first_page_bench: %s is missing (built with the benchmark)\n",
                         path.c_str());
            return 1;
        }
    std::filesystem::create_directories(g_dir / "fonts");
    std::filesystem::create_directories(g_dir / "data" / "hyph");
    std::filesystem::copy_file("/usr/share/hyphen/hyph_en_US.dic", g_dir / "data" / "hyph" / "hyph_en_US.dic");
    std::ofstream(g_dir / "data" / "epub.css") << "/* the book's own styles only */\n";
    std::ofstream(g_dir / "data" / "txt.css") << "/* MuPDF's own look, as its peer has */\n";
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", g_dir / "fonts" / "sans.ttf");
    auto engine = crengine::engine::Engine::create(g_dir / "fonts", g_dir / "data");
    if (!engine) {
        std::fprintf(stderr, "crengine_first_page_bench: %s\n", engine.error().text().c_str());
        return 1;
    }
    g_engine.emplace(std::move(*engine));
    (void)g_engine->set_page_size(W, H);
    (void)g_engine->set_font_size(EM);
    (void)g_engine->set_margins(0, 0, 0, 0);
    (void)g_engine->set_cache_dir(g_dir / "cache", 256);
    for (const auto& [name, path] : g_books)
        std::printf("book %s: %s, %ju bytes\n", name.c_str(), path.c_str(),
                    std::uintmax_t(std::filesystem::file_size(path)));
    for (const auto& [name, path] : g_peers)
        std::printf("  MuPDF's peer of %s: %s, %ju bytes\n", name.c_str(), path.c_str(),
                    std::uintmax_t(std::filesystem::file_size(path)));

    for (const std::string book : {"2MB", "long"}) {
        const int slow = book == "long" ? 2 : 3;
        benchmark::RegisterBenchmark(("MupdfFirstPage/" + book).c_str(), BM_MupdfFirstPage, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark(("FirstPage/" + book).c_str(), BM_FirstPage, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark(("WholeThenFirstPage/" + book).c_str(), BM_WholeThenFirstPage, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(slow);
        benchmark::RegisterBenchmark(("MupdfOpenTitle/" + book).c_str(), BM_MupdfOpenTitle, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark(("Thumb/" + book).c_str(), BM_Thumb, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark(("ThumbLaidOut/" + book).c_str(), BM_ThumbLaidOut, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(slow);
        benchmark::RegisterBenchmark(("MupdfAccelerated/" + book).c_str(), BM_MupdfAccelerated, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark(("CachedReopen/" + book).c_str(), BM_CachedReopen, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    }
    // A plain text has no cache file and no cover: its open to the first
    // page, and as it was, the whole text laid out first.
    for (const std::string book : {"text-10MB", "text-50MB"}) {
        benchmark::RegisterBenchmark(("MupdfFirstPage/" + book).c_str(), BM_MupdfFirstPage, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark(("FirstPage/" + book).c_str(), BM_FirstPage, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark(("WholeThenFirstPage/" + book).c_str(), BM_WholeThenFirstPage, book)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string book : {"2MB", "long", "text-10MB", "text-50MB"}) {
        std::printf("-- %s book\n", book.c_str());
        ratio("open to first page", "first page " + book, "mupdf first page " + book);
        ratio("  as it was (whole book laid out)", "whole then first page " + book, "mupdf first page " + book);
        ratio("cached reopen", "cached reopen " + book, "mupdf accelerated " + book);
        ratio("--thumb, no artwork", "thumb " + book, "mupdf open title " + book);
        ratio("  as it was (whole book laid out)", "thumb laid out " + book, "mupdf open title " + book);
    }
    g_engine.reset();
    std::filesystem::remove_all(g_dir);
    return 0;
}
