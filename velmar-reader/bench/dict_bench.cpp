// StarDict look-ups in a dictionary of 200,000 entries (Debian's GCIDE,
// converted with StarDict's own tools), the first with its index load and
// later ones, beside sdcv answering the same words from the same files.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dict/dictionary.h"
#include "orvell_platform_linux/child.h"

namespace fs = std::filesystem;
namespace child = orvell_platform_linux::child;
using velmar_reader::dict::Dictionary;

namespace {

const char* kWords[] = {"serendipity", "Apple", "running", "houses", "quixotic", "zebra", "Ephemeral", "studies"};

// The converted dictionary, made once per run in the temporary folder.
const fs::path& gcide() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "velmar-dict-bench-gcide";
        if (fs::exists(d / "gcide.idx")) return d;
        fs::create_directories(d);
        const std::string script = R"(
import sys
B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
def num(s):
    n = 0
    for c in s: n = n * 64 + B64.index(c)
    return n
data = open(sys.argv[2], 'rb').read()
with open(sys.argv[3], 'w', encoding='utf-8') as f:
    for line in open(sys.argv[1], encoding='utf-8'):
        word, off, size = line.rstrip('\n').split('\t')[:3]
        if word.startswith('00database'): continue
        text = data[num(off):num(off) + num(size)].decode('utf-8', 'replace').strip('\n')
        f.write(word + '\t' + text.replace('\\', '\\\\').replace('\n', '\\n') + '\n')
)";
        child::Command plan;
        plan.argv = {"/bin/sh",
                     "-c",
                     "cd \"$1\" && dictzip -dc /usr/share/dictd/gcide.dict.dz > body && python3 -c \"$2\" "
                     "/usr/share/dictd/gcide.index body gcide.txt && /usr/lib/stardict-tools/tabfile gcide.txt && "
                     "rm body gcide.txt",
                     "sh",
                     d.string(),
                     script};
        plan.out = child::Stream::Null;
        plan.err = child::Stream::Null;
        auto done = child::run(plan);
        if (!done || !done->succeeded()) return fs::path{};
        return d;
    }();
    return dir;
}

bool usable(benchmark::State& state) {
    if (gcide().empty()) {
        state.SkipWithError("dict-gcide, dictzip or stardict-tools is not installed");
        return false;
    }
    return true;
}

void BM_OpenAndFirstLookUp(benchmark::State& state) {
    if (!usable(state)) return;
    for (auto _ : state) {
        auto d = Dictionary::open_reporting(gcide());
        auto hit = d->look_up("serendipity");
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_OpenAndFirstLookUp)->Unit(benchmark::kMillisecond);

void BM_LaterLookUp(benchmark::State& state) {
    if (!usable(state)) return;
    auto d = Dictionary::open_reporting(gcide());
    (void)d->look_up("a");
    std::size_t i = 0;
    for (auto _ : state) {
        auto hit = d->look_up(kWords[i++ % std::size(kWords)]);
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_LaterLookUp)->Unit(benchmark::kMicrosecond);

// sdcv, the command-line StarDict reader, on the same folder: one process
// per look-up as it is used (its index cache is made by the first call).
void BM_SdcvLookUp(benchmark::State& state) {
    if (!usable(state)) return;
    std::size_t i = 0;
    for (auto _ : state) {
        child::Command plan;
        plan.argv = {"sdcv", "--data-dir", gcide().string(), "-n", "-e", kWords[i++ % std::size(kWords)]};
        plan.err = child::Stream::Null;
        auto done = child::run(plan);
        if (!done) state.SkipWithError("sdcv is not installed");
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_SdcvLookUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
