// slate-session over a calibre library of 20,000 authors on the card (its
// Author/Title layout: 40,001 folders, one book in each title's folder) on
// a reMarkable 2 testbed, beside the same program over eight books (its
// floor):
//
//   memory  the session's peak resident memory (VmHWM) once its first frame
//           (Home, every book counted) is on the test owner, against the
//           bound of 100 MB the big-library benchmarks keep and against the
//           floor;
//   start   from the fork to the owner's first update (the walk, every
//           book's metadata read, Home drawn);
//
// and, in this process over the same card:
//
//   walk    the Books folder walk, against `find -type f | sort`;
//   watch   the watcher built over every folder (an inotify watch each,
//           the walk), against the walk alone;
//   look    one look at every folder as a watcher past the system's
//           watches makes it (an lstat each), against `find -type d`.
//
// Not a test: run build/velmar-launcher/session/slate_session_big_card_bench [AUTHORS]
// (it restarts itself under umockdev's preload).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/bookwatch.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"
#include "velmar_ui/testing/peak_run.h"

namespace {

namespace fs = std::filesystem;
namespace books = velmar_launcher::modules::books;
namespace bookwatch = velmar_launcher::modules::bookwatch;
using Clock = std::chrono::steady_clock;
namespace bench = velmar_ui::e2e::bench;
using bench::fail;
using bench::median;
using bench::ms;
using velmar_ui::e2e::Env;

constexpr double kMemoryBoundMb = 100;
constexpr int kRuns = 5;

void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A session root whose Books folder holds `authors` authors of one book
// each (the test books in turn, hard-linked), as calibre lays a library out.
void make_card(const fs::path& root, int authors) {
    const char* kinds[] = {"small.epub", "sample-calibre.epub", "sample-pandoc.epub"};
    fs::create_directories(root / "run");
    for (int i = 0; i < authors; ++i) {
        char author[48], title[64], file[96];
        std::snprintf(author, sizeof author, "Author %05d", i);
        std::snprintf(title, sizeof title, "A Title of Theirs (%d)", i + 1);
        std::snprintf(file, sizeof file, "A Title of Theirs - Author %05d.epub", i);
        const fs::path folder = root / "books" / author / title;
        fs::create_directories(folder);
        fs::create_hard_link(fs::path(ORVELL_TESTDATA) / "books" / kinds[i % 3], folder / file);
    }
}

Env session_env(const fs::path& dir, const fs::path& root) {
    return {{"ORVELL_REMARKABLE_ROOT", root.string()},
            {"VELMAR_PREFS_DIR", (dir / "prefs").string()},
            {"VELMAR_READER_DATA", CRENGINE_DATA_DIR},
            {"VELMAR_ORIENTATION_FILE", (dir / "orientation").string()}};
}

template <class F>
double timed(F&& f) {
    const auto t0 = Clock::now();
    f();
    return ms(Clock::now() - t0);
}

double command_ms(const std::string& command) {
    return timed([&] {
        if (std::system((command + " > /dev/null").c_str()) != 0) fail(command + " failed");
    });
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    orvell_testbed::Testbed tb("remarkable2");
    if (!tb.ok()) fail(tb.error());
    const int authors = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    char name[] = "/tmp/velmar-big-card-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(name);
    // Nothing the session starts may reach this machine's own services.
    for (const char* tool : {"nmcli", "systemctl", "systemd-run"}) {
        put(dir / "standins" / tool, "#!/bin/sh\nexit 1\n");
        fs::permissions(dir / "standins" / tool, fs::perms::owner_all);
    }
    ::setenv("PATH", ((dir / "standins").string() + ":" + std::getenv("PATH")).c_str(), 1);
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    put(dir / "prefs/home.conf", "setup-done=on\n");
    const fs::path big = dir / "big", small = dir / "small";
    make_card(big, authors);
    make_card(small, 8);

    std::vector<double> big_mb, small_mb, big_ms, small_ms;
    for (int i = 0; i < kRuns; ++i) {
        for (const auto& [root, mb, start] :
             {std::tuple{big, &big_mb, &big_ms}, std::tuple{small, &small_mb, &small_ms}}) {
            const auto run = bench::peak_run(
                dir / ("run-" + std::to_string(i) + "-" + root.filename().string()), {SLATE_SESSION_PROGRAM}, session_env(dir, root),
                [] { return true; }, 0, std::chrono::seconds(300));
            mb->push_back(run.first_mb);
            start->push_back(run.start_ms);
        }
    }
    std::printf("slate-session over %d authors of one book each (%d folders), median of %d runs:\n", authors,
                2 * authors + 1, kRuns);
    std::printf("  peak memory at the first frame %.1f MB (bound %.0f MB), over eight books %.1f MB (%.2fx)%s\n",
                median(big_mb), kMemoryBoundMb, median(small_mb), median(big_mb) / median(small_mb),
                median(big_mb) <= kMemoryBoundMb ? "" : "  OVER");
    std::printf("  cold start to Home %.0f ms, over eight books %.0f ms\n", median(big_ms), median(small_ms));

    const fs::path shelf = big / "books";
    std::vector<double> walk, find, watch, look, find_dirs;
    std::size_t listed = 0, folders = 0, watched = 0;
    for (int i = 0; i < kRuns; ++i) {
        walk.push_back(timed([&] {
            auto w = books::walk_books(shelf);
            if (!w) fail(w.error().text());
            listed = w->books.size();
            folders = w->folders.size();
        }));
        find.push_back(command_ms("find '" + shelf.string() + "' -type f | sort"));
        watch.push_back(timed([&] {
            auto w = bookwatch::BookWatch::watch(shelf);
            if (!w) fail(w.error().text());
            watched = w->watched() + w->looked_at();
        }));
        auto w = books::walk_books(shelf);
        look.push_back(timed([&] {
            struct stat st {};
            for (const auto& f : w->folders)
                if (::lstat(f.c_str(), &st) != 0) fail("a folder went");
        }));
        find_dirs.push_back(command_ms("find '" + shelf.string() + "' -type d"));
    }
    std::printf("in this process over the same card (%zu books, %zu folders, %zu of them watched or looked at):\n",
                listed, folders, watched);
    std::printf("  walk %.1f ms, find -type f | sort %.1f ms (%.2fx)\n", median(walk), median(find),
                median(walk) / median(find));
    std::printf("  watch built %.1f ms, the walk alone %.1f ms (%.2fx)\n", median(watch), median(walk),
                median(watch) / median(walk));
    std::printf("  one look at every folder %.1f ms, find -type d %.1f ms (%.2fx)\n", median(look), median(find_dirs),
                median(look) / median(find_dirs));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
