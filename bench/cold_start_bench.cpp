// The cold start of the reader, the session and every app, each beside its
// floor, in one run on a reMarkable 2 testbed:
//
//   app     the program started on a fresh test display owner, from the
//           fork to the owner's first update (the first whole frame sent,
//           blitted and acknowledged);
//   floor   the toolkit's floor for the same program: the toolkit host
//           loading the program's window (its root QML with its initial
//           properties) and drawing its first frame into a frame of its
//           own, with no engine and no services (velmar_reader_floor,
//           velmar_session_floor, the apps' benchmarks with --alone), from
//           the fork to its word.
//
// The two run in turn, RUNS times for each program, so that both meet the
// same load. Medians in milliseconds and the ratio app / floor, against the
// 1.15 a program may take over its floor. Beside them each one's peak
// resident memory (VmHWM): the program's once it is at rest after its first
// frame (no CPU used for a second), the floor's at its end, and their ratio
// against the 1.3 a program may take over its floor.
// Not a test: run build/bench/velmar_cold_start_bench [RUNS] [NAME...]
// (it restarts itself under umockdev's preload). With VELMAR_COLD_START_TOOL
// set to a command line ("valgrind --tool=callgrind ..."), each program and
// each floor runs under it, for counts that do not move with the machine's
// load (the times are then the tool's).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/cold_start.h"

namespace {

namespace fs = std::filesystem;
namespace bench = velmar_ui::e2e::bench;
using velmar_ui::e2e::Env;

constexpr double kBound = 1.15;
constexpr double kPeakBound = 1.3;

struct Program {
    const char* name;
    const char* program;
    const char* floor;
};

const Program kPrograms[] = {COLD_START_PROGRAMS};

void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// What each program finds at its start: a data folder of its own (written
// by its first start, so the later ones resume), and what it needs beside.
Env world_of(const std::string& name, const fs::path& dir) {
    const fs::path data = dir / name / "data";
    fs::create_directories(data);
    Env env{{"VELMAR_DATA_DIR", data.string()}, {"VELMAR_AUTO_ROTATE", "0"}};
    if (name == "reader" || name.starts_with("session")) {
        const fs::path root = dir / "root";
        if (!fs::exists(root / "books/small.epub")) {
            fs::create_directories(root / "books");
            fs::create_directories(root / "run");
            fs::copy_file(fs::path(ORVELL_TESTDATA) / "books/small.epub", root / "books/small.epub");
            // A device already set up: the session starts on Home.
            put(dir / "prefs/home.conf", "setup-done=on\n");
            for (const char* d : {"fonts", "card", "state"}) fs::create_directories(dir / d);
            fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
                               dir / "fonts/NotoSerif-Regular.ttf");
        }
        // "session-N": the same session over a library of N books (the test
        // books in turn, each under a name of its own), all of them on
        // Home's carousel and in My Library, with their covers to make.
        fs::path library_root = root;
        if (name.starts_with("session-")) {
            const int books = std::atoi(name.c_str() + 8);
            library_root = dir / ("root-" + std::to_string(books));
            if (!fs::exists(library_root / "books")) {
                fs::create_directories(library_root / "books");
                fs::create_directories(library_root / "run");
                const char* kinds[] = {"small.epub", "sample-calibre.epub", "sample-pandoc.epub"};
#ifdef VELMAR_READER_PROGRAM
                // The covers are made by the reader, as the session finds it.
                fs::create_directories(library_root / "bin");
                fs::create_symlink(VELMAR_READER_PROGRAM, library_root / "bin/velmar-reader");
#endif
                for (int i = 0; i < books; ++i) {
                    char book[32];
                    std::snprintf(book, sizeof book, "book-%04d.epub", i + 1);
                    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / kinds[i % 3], library_root / "books" / book);
                }
            }
        }
        env.insert(env.end(), {{"ORVELL_REMARKABLE_ROOT", library_root.string()},
                               {"VELMAR_PREFS_DIR", (dir / "prefs").string()},
                               {"VELMAR_READER_DATA", CRENGINE_DATA_DIR},
                               {"VELMAR_READER_FONTS", (dir / "fonts").string()},
                               // Laid out afresh each time, as on a first opening.
                               {"VELMAR_READER_NO_CACHE", "1"},
                               {"VELMAR_READER_CARD_FONTS", (dir / "card").string()},
                               {"VELMAR_READER_STATE_DIR", (dir / "state").string()},
                               {"VELMAR_ORIENTATION_FILE", (dir / "orientation").string()}});
        if (name == "reader") env.emplace_back("VELMAR_OPEN", (root / "books/small.epub").string());
    } else if (name == "chess") {
        const fs::path app = dir / name / "app";
        if (!fs::exists(app / "gnuchess")) {
            fs::create_directories(app);
            fs::create_symlink("/usr/games/gnuchess", app / "gnuchess");
        }
        env.emplace_back("VELMAR_APP_DIR", app.string());
    } else if (name == "stats") {
        fs::create_directories(dir / name / "reader");
        fs::create_directories(dir / name / "thumbs");
        env.insert(env.end(), {{"VELMAR_STATS_READER_DATA", (dir / name / "reader").string()},
                               {"VELMAR_STATS_READER_CACHE", (dir / name / "thumbs").string()}});
#ifdef VELMAR_FIVELETTERS_APP_DIR
    } else if (name == "fiveletters") {
        env.emplace_back("VELMAR_APP_DIR", VELMAR_FIVELETTERS_APP_DIR);
#endif
    }
    return env;
}

// The command line a program runs under (VELMAR_COLD_START_TOOL, split at
// spaces), then the program itself.
std::vector<std::string> under_tool(std::vector<std::string> argv) {
    std::vector<std::string> out;
    if (const char* tool = std::getenv("VELMAR_COLD_START_TOOL")) {
        std::istringstream words(tool);
        for (std::string w; words >> w;) out.push_back(w);
    }
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    orvell_testbed::Testbed tb("remarkable2");
    if (!tb.ok()) bench::fail(tb.error());
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
    // Nothing the session starts may reach this machine's own services.
    char name[] = "/tmp/velmar-cold-start-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(name);
    for (const char* tool : {"nmcli", "systemctl", "systemd-run"}) {
        put(dir / "standins" / tool, "#!/bin/sh\nexit 1\n");
        fs::permissions(dir / "standins" / tool, fs::perms::owner_all);
    }
    ::setenv("PATH", ((dir / "standins").string() + ":" + std::getenv("PATH")).c_str(), 1);
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");

    std::printf(
        "cold start to the first frame beside the toolkit's floor, median of %d runs at 1404x1872,\n"
        "and the peak resident memory at rest after it beside the floor's:\n",
        runs);
    std::printf("  %-12s %10s %10s %8s %10s %10s %8s\n", "program", "app ms", "floor ms", "ratio", "app MB", "floor MB",
                "ratio");
    int over = 0, over_peak = 0;
    for (const Program& p : kPrograms) {
        if (!only.empty() && std::find(only.begin(), only.end(), p.name) == only.end()) continue;
        if (std::strcmp(p.name, "chess") == 0 && !fs::exists("/usr/games/gnuchess")) continue;
        const fs::path scratch = dir / p.name;
        fs::create_directories(scratch);
        const bench::ColdStart c =
            bench::cold_start(scratch, runs,
                              {.app = under_tool({p.program}),
                               .env = world_of(p.name, dir),
                               .floor = under_tool({p.floor, "--alone"}),
                               .peaks = true,
                               // GNU Chess ponders beside the app.
                               .rest_with_children = std::strcmp(p.name, "chess") != 0,
                               .rest_may_fail = std::getenv("VELMAR_COLD_START_TOOL") != nullptr});
        const bool within = c.ratio() <= kBound, peak_within = c.peak_ratio() <= kPeakBound;
        over += within ? 0 : 1;
        over_peak += peak_within ? 0 : 1;
        std::printf("  %-12s %10.1f %10.1f %8.2f%-5s %10.1f %10.1f %8.2f%s\n", p.name, c.app_ms(), c.floor_ms(),
                    c.ratio(), within ? "" : " over", c.app_peak_mb(), c.floor_peak_mb(), c.peak_ratio(),
                    peak_within ? "" : " over");
        std::fflush(stdout);
    }
    std::printf("  %d program(s) over %.2f x their floor's time, %d over %.2f x its peak memory\n", over, kBound,
                over_peak, kPeakBound);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
