// The library page and the Books folder walk:
//
//   WalkBooks          the walk of 10,000 files in 111 nested folders;
//   FindSort           `find -type f | sort` over the same warm tree (its
//                      peer: one process pair, the listing sorted);
//   WireToFrameCold    Books::wire over 2,000 books with an empty scan cache
//                      (every book's metadata read), the page published into
//                      a window and its first frame rendered;
//   RescanToFrameWarm  the same with a warm scan cache: the library's rescan
//                      after a watcher report, published and rendered;
//   FrameAlone         the toolkit's render of that frame by itself.
//
// The page's own markup belongs to the session's books pages; until it
// lands the frame is a stand-in of the library list (header, five rows with
// cover boxes, page line) at the session's 1264 x 1680 layout. Not a test:
// run build/velmar-launcher/velmar_launcher_library_page_bench.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include <QVariantList>
#include <QVariantMap>

#include "../tests/library_fixtures.h"
#include "modules/bookwatch.h"
#include "modules/books.h"
#include "orvell_testing/files.h"
#include "velmar_ui/toolkit/host.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace books = velmar_launcher::modules::books;

// Times a folder walk against find, and the library's path from scan to rendered frame against the
// render alone. main creates the toolkit host, attaches the frame buffer, loads the page and
// builds the trees before any benchmark runs, because render() and publish() go through g_host
// without checking it. The frame benchmarks wire a LibraryView from the tree, copy it into the
// page's properties and render. RatioReporter gathers each repetition's time and prints the ratios
// of the medians at the end.
constexpr int kWidth = 1264;
constexpr int kHeight = 1680;
constexpr int kBooks = 2000;

constexpr const char* kPage = R"(
import QtQuick
Rectangle {
    width: 1264; height: 1680; color: "white"
    property var rows: []
    property string sortLabel: ""
    property string filterLabel: ""
    property int page: 0
    property int pageCount: 1
    Text { x: 67; y: 160; text: "Library"; font.family: "Noto Serif"; font.pixelSize: 64 }
    Text { x: 67; y: 260; text: "Sort: " + sortLabel + "    Filter: " + filterLabel
           font.family: "Noto Sans"; font.pixelSize: 36 }
    Repeater {
        model: rows
        delegate: Item {
            x: 67; y: 320 + index * 242.5; width: 1130; height: 242
            Rectangle { width: modelData.boxWidth; height: modelData.boxHeight; border.width: 2; color: "#dddddd" }
            Text { x: 160; y: 10; width: 960; elide: Text.ElideRight; text: modelData.title
                   font.family: "Noto Serif"; font.pixelSize: 42 }
            Text { x: 160; y: 72; text: modelData.subtitle; font.family: "Noto Sans"; font.pixelSize: 32 }
            Text { x: 160; y: 124; text: modelData.count + "   " + modelData.detail
                   font.family: "Noto Sans"; font.pixelSize: 28 }
            Rectangle { y: 240; width: 1130; height: 2; color: "#888888" }
        }
    }
    Text { x: 560; y: 1590; text: (page + 1) + " / " + pageCount; font.family: "Noto Sans"; font.pixelSize: 32 }
}
)";

tk::Host* g_host = nullptr;
// Holds 2,123,520 pixels of 16 bits, white at the start. The host is given its data pointer, so
// the vector must not be resized while the host is in use.
std::vector<std::uint16_t> g_frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);

// The 2,000 books (a few real ones with other names and metadata) in 20
// folders, and the 10,000-file tree, made once for the whole run.
struct Trees {
    orvell_testing::TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    fs::path root = dir.path;
    Trees() {
        const fs::path real = launcher_test::testdata() / "books";
        const fs::path epubs[] = {real / "sample-pandoc.epub", real / "sample-calibre.epub", real / "small.epub"};
        for (int i = 0; i < kBooks; ++i) {
            launcher_test::Meta m;
            // 7919 shares no factor with 2,000, so every number from 0 to 1999 is used once but
            // out of path order: i = 1 gives "Book 1919" and i = 2 "Book 1838".
            m.title = "Book " + std::to_string((i * 7919) % kBooks);
            m.author = "Writer " + std::to_string(i % 97);
            // The comma keeps both assignments under the if. For i = 40 the series is "Cycle 1"
            // and the index 4.
            if (i % 4 == 0) m.series = "Cycle " + std::to_string(i % 13), m.index = i % 9;
            orvell_testing::put(
                root / "books" / ("shelf" + std::to_string(i / 100)) / ("b" + std::to_string(i) + ".epub"),
                launcher_test::epub_variant(epubs[i % 3], m));
        }
        fs::create_directories(root / "data");
        fs::create_directories(root / "cache");
        fs::create_directories(root / "prefs");
        // 10 x 10 folders of 100 files make 10,000, and the odd f give the 5,000 .epub names that
        // WalkBooks expects. With the ten upper folders and "walk" itself there are 111 folders.
        for (int a = 0; a < 10; ++a) {
            for (int b = 0; b < 10; ++b) {
                const fs::path folder = root / "walk" / ("a" + std::to_string(a)) / ("b" + std::to_string(b));
                fs::create_directories(folder);
                for (int f = 0; f < 100; ++f) {
                    std::FILE* out =
                        std::fopen((folder / ("f" + std::to_string(f) + (f % 2 ? ".epub" : ".jpg"))).c_str(), "w");
                    // The files stay empty. One that could not be created is passed over here and
                    // shows up as a wrong count in WalkBooks or FindSort.
                    if (out) std::fclose(out);
                }
            }
        }
    }
};
// main calls this before running the benchmarks, so no timing includes the build.
Trees& trees() {
    static Trees t;
    return t;
}

// Keeps the preferences inside the temporary tree. "no-mounts" is a folder that Trees does not
// create, and the card is left empty.
books::Options options() {
    books::Options o;
    o.prefs =
        orvell_records::prefs::Store{.mounts = trees().root / "no-mounts", .dir = trees().root / "prefs", .card = {}};
    return o;
}

// The page's members into the stand-in's properties.
void publish(const books::LibraryView& v) {
    QVariantList rows;
    for (const auto& r : v.library_rows) {
        rows.push_back(QVariantMap{{"title", QString::fromStdString(r.title)},
                                   {"subtitle", QString::fromStdString(r.subtitle)},
                                   {"count", QString::fromStdString(r.count)},
                                   {"detail", QString::fromStdString(r.detail)},
                                   {"boxWidth", r.cover_box_width},
                                   {"boxHeight", r.cover_box_height}});
    }
    (void)g_host->set_property("rows", rows);
    (void)g_host->set_property("sortLabel", QString::fromStdString(v.library_sort_label));
    (void)g_host->set_property("filterLabel", QString::fromStdString(v.library_filter_label));
    (void)g_host->set_property("page", v.library_page);
    (void)g_host->set_property("pageCount", v.library_page_count);
}

void render(benchmark::State& state) {
    // FrameAlone renders an unchanged page again and again, so the window is marked stale first.
    // Properties just set by publish() are processed before the render.
    g_host->invalidate();
    g_host->process();
    auto damage = g_host->render();
    if (!damage) state.SkipWithError(damage.error().text().c_str());
    benchmark::DoNotOptimize(damage);
}

void WalkBooks(benchmark::State& state) {
    const fs::path walk = trees().root / "walk";
    for (auto _ : state) {
        auto w = books::walk_books(walk);
        // Guards against timing a walk that failed or found only part of the tree; the result is
        // tested before its books are counted.
        if (!w || w->books.size() != 5000) state.SkipWithError("the walk failed");
        benchmark::DoNotOptimize(w);
    }
    // Counts all files visited, not just the 5,000 books found, to match FindSort's item count.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(WalkBooks)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

void FindSort(benchmark::State& state) {
    // The quotes keep a path with spaces as one argument. The shell, both processes and the
    // reading of their output are all timed.
    const std::string command = "find '" + (trees().root / "walk").string() + "' -type f | sort";
    for (auto _ : state) {
        std::FILE* p = ::popen(command.c_str(), "r");
        char buf[65536];
        std::size_t lines = 0;
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) lines += std::count(buf, buf + n, '\n');
        ::pclose(p);
        if (lines != 10000) state.SkipWithError("find did not list the tree");
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(FindSort)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

void WireToFrameCold(benchmark::State& state) {
    for (auto _ : state) {
        // Without this removal, later repetitions would find the records of the one before and no
        // longer be cold.
        state.PauseTiming();
        // The last start's scan records.
        fs::remove(trees().root / "cache" / velmar_launcher::library::Index::kFileName);
        state.ResumeTiming();
        // Declared before b so that it outlives it; wire fills this view, and publish() then reads
        // it.
        books::LibraryView library;
        auto b = books::Books::wire({library}, trees().root, options());
        if (b->books.size() != kBooks) state.SkipWithError("the library is not whole");
        publish(library);
        render(state);
    }
}
// One iteration per repetition makes each sample a single cold start, with five samples for the
// median.
BENCHMARK(WireToFrameCold)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(1)->UseRealTime();

void RescanToFrameWarm(benchmark::State& state) {
    books::LibraryView library;
    // The first wiring is left untimed, so the loop measures only the poll, the publish and the
    // frame.
    auto b = books::Books::wire({library}, trees().root, options());
    for (auto _ : state) {
        b->poll({library});
        // A nonzero count means metadata was read from a book, so the pass was not warm and is
        // reported as an error rather than a time.
        if (b->scan_cache.reads() != 0) state.SkipWithError("a book was read again");
        publish(library);
        render(state);
    }
}
BENCHMARK(RescanToFrameWarm)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

void FrameAlone(benchmark::State& state) {
    books::LibraryView library;
    auto b = books::Books::wire({library}, trees().root, options());
    publish(library);
    for (auto _ : state) render(state);
}
BENCHMARK(FrameAlone)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

// The console table, then each timing against its peer (medians of the
// repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Repetitions also produce aggregate runs such as the mean and median; counting those
            // as samples would skew the result. Failed runs are left out as well.
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                // Keyed by the bare function name, since the full run name carries suffixes such
                // as the repeat count, and Finalize looks up plain names. The time is per
                // iteration in the benchmark's unit, which is milliseconds throughout here.
                times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::map<std::string, double> median;
        for (auto& [name, t] : times_) {
            std::sort(t.begin(), t.end());
            // Five samples take the middle one: 3, 4, 5, 8, 9 gives 5. If a failed run leaves
            // four, the two middle values are averaged. A list is never empty, because its entry
            // is created by the first push.
            median[name] = t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
        }
        const auto ratio = [&](const char* a, const char* b) {
            // A benchmark that was filtered out or failed has no median, and its ratio is skipped.
            // The check must come before operator[], which would insert a zero and then divide by
            // it.
            if (!median.count(a) || !median.count(b)) return;
            std::printf("median %s / %s: %.3f ms / %.3f ms = %.2fx\n", a, b, median[a], median[b],
                        median[a] / median[b]);
        };
        ratio("WalkBooks", "FindSort");
        ratio("WireToFrameCold", "FrameAlone");
        // Here 1.00x would mean that the rescan and publish add nothing to the cost of the frame;
        // 3.00x, that they cost two frames more.
        ratio("RescanToFrameWarm", "FrameAlone");
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // Takes the benchmark library's own flags out of argv before anything else runs.
    benchmark::Initialize(&argc, argv);
    tk::HostOptions host_options;
    host_options.width = kWidth;
    host_options.height = kHeight;
    host_options.log_tag = "velmar_launcher_library_page_bench";
    auto host = tk::Host::create(host_options);
    if (!host) {
        std::fprintf(stderr, "library_page_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    // A borrowed pointer: host keeps ownership and lives until main returns, after the last
    // benchmark.
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "library_page_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    // The page is loaded once, so the benchmarks change only its properties and no timing includes
    // parsing it.
    if (auto ok = g_host->load_text(kPage); !ok) {
        std::fprintf(stderr, "library_page_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    trees();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
