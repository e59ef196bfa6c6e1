// The session's glue between its modules and the main window, and the
// download stages' clean-up:
//
//   LibraryPagedHandler   library_paged raised on the window over 2,000
//                         books: the handler's frame, the module's paging and
//                         the page published into the window's rows;
//   LibraryPagedAlone     its peer: the library module's paging and show by
//                         themselves, nothing published (the glue's share is
//                         the difference);
//   SearchEditedHandler   search_query_edited raised on the window over the
//                         same library: the query run and the results
//                         published;
//   SearchEditedAlone     its peer: the launcher library's search query and
//                         show alone;
//   AppsReload            the apps list built again (what the session does
//                         after an install) over 200 installed app records,
//                         the system's own apps and the sort;
//   AppsRecordsAlone      its peer: the same 200 records read and their
//                         manifests parsed, nothing else;
//   AppsPagedHandler      apps_paged raised on the window over those apps:
//                         the list's page and the rows written by the
//                         feature's view;
//   AppsShowAlone         its peer: the list's page alone, nothing
//                         written (nothing is drawn in either: the
//                         toolkit's share is the library page's benchmark's);
//   CleanStages           clean_stages over a Books folder of 10,000 entries
//                         (ten of them live stages, which stay);
//   FindStages            its peer: `find -maxdepth 1 -name '.opds-*' -type d`
//                         over the same folder (one process).
//
// Not a test: run build/velmar-launcher/session/modules/velmar_launcher_session_glue_bench.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tests/library_fixtures.h"
#include "callbacks_fixture.h"
#include "features/apps/apps.h"
#include "fixtures.h"
#include "orvell_packages/manifest.h"
#include "orvell_platform/files.h"
#include "features/catalogues/catalogues.h"
#include "orvell_testing/files.h"
#include "window/window_model.h"

namespace {

namespace fs = std::filesystem;
namespace mod = velmar_launcher::modules;

constexpr int kBooks = 2000;
constexpr int kEntries = 10000;
constexpr int kLiveStages = 10;

// The session over 2,000 books made from three real ones, wired onto a real
// window, made once for the whole run.
callbacks_test::Session& session() {
    static std::unique_ptr<callbacks_test::Session> s = [] {
        auto made = std::make_unique<callbacks_test::Session>();
        const fs::path real = launcher_test::testdata() / "books";
        const fs::path epubs[] = {real / "sample-pandoc.epub", real / "sample-calibre.epub", real / "small.epub"};
        for (int i = 0; i < kBooks; ++i) {
            launcher_test::Meta m;
            m.title = "Book " + std::to_string((i * 7919) % kBooks);
            m.author = "Writer " + std::to_string(i % 97);
            orvell_testing::put(
                made->root() / "books" / ("shelf" + std::to_string(i / 100)) / ("b" + std::to_string(i) + ".epub"),
                launcher_test::epub_variant(epubs[i % 3], m));
        }
        made->books->poll({made->library});
        made->window().invoke_open_search();
        return made;
    }();
    return *s;
}

std::int32_t page_count(const callbacks_test::Session& s) {
    return std::max<std::int32_t>(1, s.window().model()->get_library_page_count());
}

void LibraryPagedHandler(benchmark::State& state) {
    auto& s = session();
    const std::int32_t pages = page_count(s);
    std::int32_t page = 0;
    for (auto _ : state) {
        s.window().invoke_library_paged(page);
        page = (page + 7) % pages;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(LibraryPagedHandler)->Unit(benchmark::kMicrosecond);

void LibraryPagedAlone(benchmark::State& state) {
    auto& s = session();
    const std::int32_t pages = page_count(s);
    std::int32_t page = 0;
    for (auto _ : state) {
        s.books->page = static_cast<std::size_t>(page);
        s.books->show({s.library});
        page = (page + 7) % pages;
    }
}
BENCHMARK(LibraryPagedAlone)->Unit(benchmark::kMicrosecond);

constexpr int kApps = 200;

// A device whose packages the records are made for.
const orvell_platform::DeviceProfile* app_device() {
    for (const auto& e : orvell_platform::profile_table())
        if (orvell_packages::package_platform(e.profile) == std::optional<std::string_view>("remarkable-1"))
            return e.profile;
    return nullptr;
}

// 200 installed apps as the package manager leaves them: the record and the
// program, in three categories.
void put_apps(const fs::path& root) {
    static const std::string program = "#!/bin/sh\n";
    const std::string digest = fixtures::sha256sum(program);
    const char* const categories[] = {"Games", "Reading", "Tools"};
    for (int i = 0; i < kApps; ++i) {
        const std::string id = "tool" + std::to_string(i);
        const std::string path = "apps/" + id + "/bin/app";
        std::string text =
            fixtures::manifest(id, 7, {}, "app", "  \"category\": \"" + std::string(categories[i % 3]) + "\",\n");
        text.insert(text.rfind('[') + 1, "\n    {\"path\": \"" + path +
                                             "\", \"size\": " + std::to_string(program.size()) + ", \"sha256\": \"" +
                                             digest + "\", \"mode\": 493}");
        orvell_testing::put(root / "packages/installed" / ("app-" + id + ".json"), text);
        orvell_testing::put(root / "apps" / id / "bin/app", program);
    }
}

const fs::path& apps_root() {
    static orvell_testing::TempDir dir;
    static const bool made = (put_apps(dir.path), true);
    (void)made;
    return dir.path;
}

void AppsReload(benchmark::State& state) {
    const fs::path& root = apps_root();
    velmar_launcher::library::AppsListView view;
    std::size_t apps = 0;
    for (auto _ : state) {
        auto list = velmar_launcher::features::apps::Applications::wire(view, root, app_device());
        apps = list->apps.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["apps"] = static_cast<double>(apps);
}
BENCHMARK(AppsReload)->Unit(benchmark::kMicrosecond);

void AppsRecordsAlone(benchmark::State& state) {
    const fs::path& root = apps_root();
    std::size_t parsed = 0;
    for (auto _ : state) {
        parsed = 0;
        for (const auto& entry : fs::directory_iterator(root / "packages/installed")) {
            auto text = orvell_platform::files::read_whole(entry.path(), orvell_packages::kManifestLimit);
            if (!text) continue;
            auto m = orvell_packages::parse_manifest_for(*text, app_device());
            if (m) ++parsed;
            benchmark::DoNotOptimize(m);
        }
    }
    state.counters["apps"] = static_cast<double>(parsed);
}
BENCHMARK(AppsRecordsAlone)->Unit(benchmark::kMicrosecond);

// The fixture's session with the 200 apps installed and My Apps' feature
// wired onto its window.
std::shared_ptr<velmar_launcher::features::apps::Feature>& paged_apps() {
    static std::shared_ptr<velmar_launcher::features::apps::Feature> apps = [] {
        auto& s = session();
        put_apps(s.root());
        return velmar_launcher::features::apps::Feature::wire(s.window(), s.root(), std::make_shared<std::int64_t>(-1),
                                                              app_device());
    }();
    return apps;
}

void AppsPagedHandler(benchmark::State& state) {
    auto& apps = paged_apps();
    auto& s = session();
    const std::int32_t pages = std::max<std::int32_t>(1, apps->view().apps_page_count);
    std::int32_t page = 0;
    for (auto _ : state) {
        s.window().invoke_apps_paged(page);
        page = (page + 7) % pages;
    }
    state.counters["pages"] = pages;
    state.counters["apps"] = static_cast<double>(apps->state().apps.size());
}
BENCHMARK(AppsPagedHandler)->Unit(benchmark::kMicrosecond);

void AppsShowAlone(benchmark::State& state) {
    auto& apps = paged_apps()->state();
    velmar_launcher::library::AppsListView list;
    apps.show(list);
    const std::int32_t pages = std::max<std::int32_t>(1, list.apps_page_count);
    std::int32_t page = 0;
    for (auto _ : state) {
        apps.page = page;
        apps.show(list);
        page = (page + 7) % pages;
    }
}
BENCHMARK(AppsShowAlone)->Unit(benchmark::kMicrosecond);

const char* const kQueries[] = {"Book 1", "Writer 4", "Book 19", "Writer"};

void SearchEditedHandler(benchmark::State& state) {
    auto& s = session();
    std::size_t n = 0;
    for (auto _ : state) {
        s.window().invoke_search_query_edited(QString::fromUtf8(kQueries[n++ % 4]));
    }
}
BENCHMARK(SearchEditedHandler)->Unit(benchmark::kMicrosecond);

void SearchEditedAlone(benchmark::State& state) {
    auto& s = session();
    std::size_t n = 0;
    velmar_launcher::search::SearchView view;
    for (auto _ : state) {
        s.search->search.set_query(kQueries[n++ % 4]);
        s.search->search.show(view);
    }
}
BENCHMARK(SearchEditedAlone)->Unit(benchmark::kMicrosecond);

// A Books folder of 10,000 entries: files, a few folders, and ten stages
// whose owners this process holds.
struct Folder {
    orvell_testing::TempDir dir;
    fs::path books = dir.path / "books";
    std::vector<velmar_launcher::features::catalogues::Stage> live;
    Folder() {
        fs::create_directories(books);
        for (int i = 0; i < kEntries - kLiveStages; ++i) {
            if (i % 100 == 0)
                fs::create_directories(books / ("folder" + std::to_string(i)));
            else if (std::FILE* f = std::fopen((books / ("book" + std::to_string(i) + ".epub")).c_str(), "w"))
                std::fclose(f);
        }
        for (int i = 0; i < kLiveStages; ++i)
            if (auto stage = velmar_launcher::features::catalogues::make_stage(books))
                live.push_back(std::move(*stage));
    }
};
Folder& folder() {
    static Folder f;
    return f;
}

void CleanStages(benchmark::State& state) {
    auto& f = folder();
    for (auto _ : state) {
        auto removed = velmar_launcher::features::catalogues::clean_stages(f.books);
        if (!removed || *removed != 0) state.SkipWithError("a live stage was removed, or the clean-up failed");
    }
}
BENCHMARK(CleanStages)->Unit(benchmark::kMicrosecond);

void FindStages(benchmark::State& state) {
    auto& f = folder();
    const std::string command = "find '" + f.books.string() + "' -maxdepth 1 -name '.opds-*' -type d > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
    }
}
BENCHMARK(FindStages)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
