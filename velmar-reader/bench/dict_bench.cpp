// StarDict look-ups in a dictionary of 200,000 entries (Debian's GCIDE,
// converted with StarDict's own tools), the first with its index load and
// later ones, beside sdcv answering the same words from the same files;
// and a look-up to the card's lines of a short entry and of one of the
// reader's most (4 MiB of two-byte words).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "dict/dictionary.h"
#include "dict/shelf.h"
#include "orvell_platform/files.h"
#include "orvell_platform_linux/child.h"
#include "reading/lookup_flow.h"
#include "view/view.h"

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

// A dictionary of two entries, "long" (the reader's most bytes of two-byte
// words) and "short", made once per run.
const fs::path& two_entries() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "velmar-dict-bench-long";
        fs::create_directories(d / "system");
        std::string huge;
        for (int i = 0; huge.size() + 3 <= velmar_reader::dict::kMaxEntryBytes; ++i) {
            huge += static_cast<char>('a' + i % 26);
            huge += static_cast<char>('a' + (i / 26) % 26);
            huge += ' ';
        }
        const std::string brief = "a small round fruit with red or green skin";
        std::string idx;
        for (const auto& [word, offset, size] : {std::tuple<std::string, std::size_t, std::size_t>{"long", 0, huge.size()},
                                                  {"short", huge.size(), brief.size()}}) {
            idx += word;
            idx += '\0';
            for (std::size_t v : {offset, size})
                for (int i = 3; i >= 0; --i) idx += static_cast<char>((v >> (8 * i)) & 0xff);
        }
        (void)orvell_platform::files::write_whole(d / "system" / "d.idx", idx);
        (void)orvell_platform::files::write_whole(d / "system" / "d.dict", huge + brief);
        (void)orvell_platform::files::write_whole(
            d / "system" / "d.ifo", "StarDict's dict ifo file\nversion=2.4.2\nwordcount=2\nidxfilesize=" +
                                        std::to_string(idx.size()) + "\nsametypesequence=m\n");
        return d;
    }();
    return dir;
}

void look_up_to_card(benchmark::State& state, const char* word) {
    auto shelf = velmar_reader::dict::Shelf::open(two_entries() / "system", two_entries() / "card", {});
    velmar_reader::view::View v(1264, 1680);
    for (auto _ : state) {
        velmar_reader::app::look_up(v, shelf, word);
        benchmark::DoNotOptimize(v.dict_card);
    }
}

void BM_LookUpShortEntry(benchmark::State& state) { look_up_to_card(state, "short"); }
BENCHMARK(BM_LookUpShortEntry)->Unit(benchmark::kMillisecond);

void BM_LookUpLongestEntry(benchmark::State& state) { look_up_to_card(state, "long"); }
BENCHMARK(BM_LookUpLongestEntry)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
