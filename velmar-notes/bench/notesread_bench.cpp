// Laying out and paging a 1 MB note against cmark parsing and rendering the
// same file. The note is Debian's own Markdown documentation, repeated.
//
//   build/velmar-notes/bench/velmar_notes_read_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/notesread.h"
#include "game/notestore.h"

namespace {

namespace fs = std::filesystem;

// Built on the first call and kept for the process, so both benchmarks read the same bytes; each
// calls it before its loop, which keeps the building out of the timings.
const fs::path& note_file() {
    static const fs::path path = [] {
        std::string text;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator("/usr/share/doc", ec)) {
            if (e.path().extension() != ".md" || !e.is_regular_file(ec)) continue;
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            text += ss.str() + "\n";
            if (text.size() > (1u << 20)) break;
        }
        while (!text.empty() && text.size() < (1u << 20)) text += text;
        // Doubling can overshoot: 300 KiB grows to 600, then 1200, and is cut here to 1024.
        // BM_CmarkSameFile counts on this exact size.
        text.resize(1u << 20);
        const fs::path p = fs::temp_directory_path() / "velmar_notes_bench.md";
        // The temporary stream closes at the end of this statement, so the text is flushed before
        // anyone opens the path.
        std::ofstream(p) << text;
        return p;
    }();
    return path;
}

void BM_LayoutAndPages(benchmark::State& state) {
    std::ifstream in(note_file());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    for (auto _ : state) {
        // The file is read before the loop, but reading_text runs inside it and counts towards the
        // time.
        auto layout = velmar_notes::notesread::layout(velmar_notes::notestore::reading_text(text), 1136);
        auto pages = velmar_notes::notesread::paginate(layout, 1313);
        benchmark::DoNotOptimize(pages.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LayoutAndPages)->Unit(benchmark::kMillisecond);

void BM_CmarkSameFile(benchmark::State& state) {
    if (std::system("command -v cmark >/dev/null 2>&1") != 0) {
        state.SkipWithError("no cmark");
        return;
    }
    const std::string cmd = "cmark '" + note_file().string() + "' >/dev/null";
    // Each pass starts a shell and cmark, which reads the file again, so process start and file
    // reading are timed here, unlike in BM_LayoutAndPages.
    for (auto _ : state) benchmark::DoNotOptimize(std::system(cmd.c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (1 << 20)));
}
BENCHMARK(BM_CmarkSameFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
