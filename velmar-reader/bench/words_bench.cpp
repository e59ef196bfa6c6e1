// Peak memory of the word index mode (`velmar-reader --words`) on the 2 MB
// sample book, beside MuPDF extracting the same book's text with
// `mutool draw -F txt` at the same page size, each as a child whose peak
// resident size the kernel reports at its end; and the same mode's time and
// peak memory on a text of one unbroken run of Russian letters (4 and 100
// MB, no space in it), beside the same letters with a space every eight.
// Not run by ctest.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_book.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = 1264, H = 1680, EM = 32;

fs::path g_dir;
double g_reader_mb = 0, g_mutool_mb = 0;

// The sample book, and the reader's folders around it (as the relayout
// benchmark makes them).
bool make_world() {
    char tmpl[] = "/tmp/velmar-words-bench-XXXXXX";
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
    return true;
}

// Runs argv with its output thrown away; its peak resident size in MB, or
// a negative number when it did not run or failed.
double peak_mb(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        null = std::freopen("/dev/null", "w", stderr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void measure(benchmark::State& state, const std::vector<std::string>& argv, double& out) {
    double peak = 0;
    for (auto _ : state) {
        const double mb = peak_mb(argv);
        if (mb < 0) {
            state.SkipWithError(("this did not run: " + argv[0]).c_str());
            return;
        }
        peak = std::max(peak, mb);
    }
    out = peak;
    state.counters["peak_mb"] = peak;
}

void BM_ReaderWords(benchmark::State& state) {
    measure(state, {VELMAR_READER_PROGRAM, "--words", (g_dir / "book.epub").string(), (g_dir / "index").string()},
            g_reader_mb);
}

void BM_MutoolText(benchmark::State& state) {
    measure(state,
            {"mutool", "draw", "-F", "txt", "-W", std::to_string(W), "-H", std::to_string(H), "-S", std::to_string(EM),
             "-o", "/dev/null", (g_dir / "book.epub").string()},
            g_mutool_mb);
}

// A text of mb MB of Russian letters (two bytes each in UTF-8): one run,
// or words of eight letters.
fs::path russian_text(int mb, bool spaced) {
    const fs::path p = g_dir / ("russian-" + std::to_string(mb) + (spaced ? "-spaced" : "") + ".txt");
    if (fs::exists(p)) return p;
    std::string chunk;
    for (std::size_t i = 0; chunk.size() < (1u << 20); ++i) {
        const int k = int((i * 7 + i / 5) % 32);
        chunk += k < 16 ? std::string{char(0xD0), char(0xB0 + k)} : std::string{char(0xD1), char(0x80 + k - 16)};
        if (spaced && i % 8 == 7) chunk += ' ';
    }
    std::ofstream out(p, std::ios::binary);
    for (int n = 0; n < mb; ++n) out << chunk;
    return p;
}

void words_of_text(benchmark::State& state, bool spaced) {
    const int mb = int(state.range(0));
    const fs::path book = russian_text(mb, spaced);
    double peak = 0;
    for (auto _ : state) {
        const double run_mb = peak_mb({VELMAR_READER_PROGRAM, "--words", book.string(), (g_dir / "index").string()});
        if (run_mb < 0) {
            state.SkipWithError("velmar-reader --words did not index the text");
            return;
        }
        peak = std::max(peak, run_mb);
    }
    state.counters["peak_mb"] = peak;
    state.counters["text_mb"] = mb;
}

void BM_WordsOfUnbrokenText(benchmark::State& state) { words_of_text(state, false); }
void BM_WordsOfSpacedText(benchmark::State& state) { words_of_text(state, true); }

BENCHMARK(BM_ReaderWords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordsOfUnbrokenText)->Arg(4)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WordsOfSpacedText)->Arg(4)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MutoolText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (!make_world()) {
        std::fprintf(stderr, "words bench: could not make the 2 MB book (pandoc is needed)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_reader_mb > 0 && g_mutool_mb > 0) {
        std::printf("peak memory: velmar-reader --words %.1f MB, mutool draw -F txt %.1f MB, ratio %.2f\n", g_reader_mb,
                    g_mutool_mb, g_reader_mb / g_mutool_mb);
    }
    fs::remove_all(g_dir);
    return 0;
}
