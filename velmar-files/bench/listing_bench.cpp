// Opening a folder of 10,000 files: the file manager's reading (every
// entry's own metadata, hidden names, the sort, the pages) against ls on
// the same folder (ls -l, which also stats every entry and sorts, and
// plain ls). The folder is made once in a scratch directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/actions.h"
#include "game/browser.h"

namespace fs = std::filesystem;

namespace {

const fs::path& big_folder() {
    static const fs::path dir = [] {
        char tmpl[] = "/tmp/velmar-files-bench-XXXXXX";
        fs::path root = ::mkdtemp(tmpl);
        const fs::path folder = root / "Books";
        fs::create_directories(folder);
        for (int i = 0; i < 10000; ++i) {
            std::ofstream(folder / ("Book " + std::to_string(i * 7919 % 10000) + ".epub")) << i;
        }
        std::atexit([] { fs::remove_all(dir.parent_path()); });
        return folder;
    }();
    return dir;
}

void BM_OpenFolder(benchmark::State& state) {
    const fs::path folder = big_folder();
    velmar_files::Files files;
    files.browser = velmar_files::make_browser(folder.parent_path());
    velmar_files::Context context;
    velmar_files::Effects effects;
    for (auto _ : state) {
        // The tap on the folder row, then back up for the next round.
        files.browser.folder = folder.parent_path();
        velmar_files::reread(files.browser);
        velmar_files::carry_out(files, context, velmar_files::FilesEvent::open(0), effects);
        benchmark::DoNotOptimize(files.browser.entries.data());
    }
    state.counters["rows"] = static_cast<double>(files.browser.entries.size());
}
BENCHMARK(BM_OpenFolder)->Unit(benchmark::kMillisecond);

void run_ls(benchmark::State& state, const char* options) {
    const std::string command = std::string("ls ") + options + " '" + big_folder().native() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ls failed");
    }
}
void BM_LsLong(benchmark::State& state) { run_ls(state, "-l"); }
void BM_Ls(benchmark::State& state) { run_ls(state, ""); }
BENCHMARK(BM_LsLong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
