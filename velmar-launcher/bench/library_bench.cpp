// The library index of 2,000 books (made from a few real ones with other
// names and metadata), cold and warm; one sort and page of it; and the cover
// queue's throughput against the reader's thumbnail mode run alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>

#include "../tests/library_fixtures.h"
#include "orvell_testing/files.h"
#include "velmar_launcher/artwork.h"
#include "velmar_launcher/library.h"

// Times index scans, one sort and two ways of making covers, all against a single shelf of
// generated books that shelf() builds on first use. The three index benchmarks share the shelf's
// "art" directory, so the cold one deletes the records file before each pass while the others scan
// once before their loops. The two cover benchmarks take the same first twelve books and write
// each iteration into a directory of its own, which keeps their items per second comparable.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace lib = velmar_launcher::library;

constexpr int kBooks = 2000;
constexpr int kCoverBooks = 12;

// Only the title is replaced; the author, series and index in m are not used. The 12 is the length
// of "<book-title>", so in "<book-title>Old</book-title>" the three characters from 12 up to 15
// are swapped. Text lacking either tag comes back unchanged.
std::string fb2_variant(const std::string& real, const launcher_test::Meta& m) {
    std::string out = real;
    const auto at = out.find("<book-title>");
    const auto end = out.find("</book-title>");
    if (at != std::string::npos && end != std::string::npos) out.replace(at + 12, end - at - 12, m.title);
    return out;
}

// The 2,000 books, made once for the whole run.
struct Shelf {
    orvell_testing::TempDir dir;
    std::vector<fs::path> paths;
    // Builds a new vector at each call. The scans call it inside their timed loops, so the
    // conversion counts in both the cold and the warm figures.
    std::vector<std::string> texts() const { return {paths.begin(), paths.end()}; }
    Shelf() {
        const fs::path books = launcher_test::testdata() / "books";
        const fs::path epubs[] = {books / "sample-pandoc.epub", books / "sample-calibre.epub", books / "small.epub"};
        const std::string fb2 = orvell_testing::slurp(books / "sample.fb2");
        static const char* const kNames[] = {"Ada", "Émile", "Zoë", "bram", "Iain", "Ursula", "Øystein", "Mary"};
        for (int i = 0; i < kBooks; ++i) {
            launcher_test::Meta m;
            // The trailing number keeps titles unique, while 7 steps through the eight names in
            // another order than the author's: i = 1 gives "The Mary book 1" by "Émile Writer1".
            // Authors repeat after 200 books.
            m.title = std::string(i % 3 ? "The " : "a ") + kNames[(i * 7) % 8] + " book " + std::to_string(i);
            m.author = std::string(kNames[i % 8]) + " Writer" + std::to_string(i % 50);
            if (i % 4 == 0) {
                m.series = std::string("Cycle ") + kNames[(i / 4) % 8];
                m.index = static_cast<std::uint32_t>(i % 9);
            }
            const fs::path p = dir / ("books/" + std::to_string(i / 100) + "/book-" + std::to_string(i) +
                                      (i % 5 == 4 ? ".fb2" : ".epub"));
            // The test i % 5 == 4 must match the one that chose the extension, or a file's content
            // and name would disagree. It yields 400 FB2 and 1,600 EPUB files.
            orvell_testing::put(p, i % 5 == 4 ? fb2_variant(fb2, m) : launcher_test::epub_variant(epubs[i % 3], m));
            paths.push_back(p);
        }
    }
};

// Whichever benchmark calls this first pays for the build, so each calls it ahead of its loop.
Shelf& shelf() {
    static Shelf s;
    return s;
}

void BM_IndexCold(benchmark::State& state) {
    auto& s = shelf();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(s.dir / "art" / lib::Index::kFileName);  // the last scan's records
        state.ResumeTiming();
        // A new object each time keeps anything held in memory from the last pass out of the scan.
        // Its construction and destruction are timed too.
        lib::Index index(s.dir / "art");
        benchmark::DoNotOptimize(index.scan(s.texts()).size());
    }
    state.SetItemsProcessed(state.iterations() * kBooks);
}
BENCHMARK(BM_IndexCold)->Unit(benchmark::kMillisecond);

void BM_IndexWarm(benchmark::State& state) {
    auto& s = shelf();
    lib::Index index(s.dir / "art");
    // Fills the index untimed, so even the first timed scan is a repeat.
    index.scan(s.texts());
    for (auto _ : state) benchmark::DoNotOptimize(index.scan(s.texts()).size());
    state.counters["reads"] = static_cast<double>(index.reads());
    state.SetItemsProcessed(state.iterations() * kBooks);
}
BENCHMARK(BM_IndexWarm)->Unit(benchmark::kMillisecond);

// One sort of the whole library and the page shown, for each sort order.
void BM_SortPage(benchmark::State& state) {
    auto& s = shelf();
    lib::Index index(s.dir / "art");
    const auto books = lib::books_of(index.scan(s.texts()), {}, s.dir / "data");
    const auto order = static_cast<lib::SortOrder>(state.range(0));
    for (auto _ : state) {
        const auto list = lib::books_list(books, lib::Filter::All, order);
        benchmark::DoNotOptimize(lib::page_of(list, 7, 5).size());
    }
    state.SetLabel(std::string(lib::label(order)));
}
// Both ends are included, giving seven runs. Each value is cast to SortOrder unchecked, so the
// range has to follow that enum.
BENCHMARK(BM_SortPage)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_CoverQueue(benchmark::State& state) {
    auto& s = shelf();
    launcher_test::ReaderWorld world;
    // Books 0 to 11: ten EPUBs, and FB2s at 4 and 9.
    const std::vector<fs::path> books(s.paths.begin(), s.paths.begin() + kCoverBooks);
    int n = 0;
    for (auto _ : state) {
        const fs::path art = s.dir / ("queue-art-" + std::to_string(n++));
        auto queue = velmar_launcher::artwork::Artwork::make(art, launcher_test::reader_program());
        queue->request(books);
        launcher_test::drive([&] { return queue->poll(); }, [&] { return queue->is_busy(); },
                             std::chrono::seconds(300));
    }
    state.SetItemsProcessed(state.iterations() * kCoverBooks);
}
BENCHMARK(BM_CoverQueue)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ThumbAlone(benchmark::State& state) {
    auto& s = shelf();
    launcher_test::ReaderWorld world;
    const std::string reader = launcher_test::reader_program().string();
    int n = 0;
    for (auto _ : state) {
        const fs::path out = s.dir / ("alone-" + std::to_string(n++));
        fs::create_directories(out);
        for (int i = 0; i < kCoverBooks; ++i) {
            const std::string book = s.paths[i].string(), cover = (out / (std::to_string(i) + ".pgm")).string();
            const char* argv[] = {reader.c_str(), "--thumb", book.c_str(), cover.c_str(), "768", "1024", nullptr};
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            // Sends the child's stderr to /dev/null, so its messages stay out of the results
            // table.
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            pid_t pid;
            // The pid is valid only after a successful spawn, hence the wait inside the branch.
            // Waiting here also means one reader runs at a time.
            if (posix_spawn(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) == 0) {
                int status;
                waitpid(pid, &status, 0);
            }
            posix_spawn_file_actions_destroy(&fa);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCoverBooks);
}
// Real time is used because the work happens in child processes, which this process's CPU time
// leaves out.
BENCHMARK(BM_ThumbAlone)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
