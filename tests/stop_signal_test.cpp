// Every program answers SIGTERM at any moment of its life: the reader, the
// session, every app, the daemons. Each is started on its testbed as the
// device starts it (through the child runner, with the environment the
// session gives a child), and gets SIGTERM at a moment drawn between its
// start and 3 s after it. Every time it ends within 5 s, and what it keeps
// is whole: no temporary of an unfinished write left beside a file, no file
// emptied, nothing set aside as unreadable, and its next start (the next run
// of the same world) says nothing of a file it could not read.
//
// The moments come from one seed, printed first; ORVELL_STOP_SEED=N replays
// them, ORVELL_STOP_RUNS=N sets the starts of each shard (each program has
// five shards, ten starts each: fifty in all, and ctest runs the shards
// side by side); ORVELL_STOP_VERBOSE=1 prints what each start said.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_platform_linux/child.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
namespace child = orvell_platform_linux::child;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kShards = 5;
constexpr auto kLatest = 3000ms;  // the latest moment of the signal after the start
constexpr auto kGrace = 5s;       // how long the program has to end after it

// The device's grace, or under an emulator four times it: qemu's user mode
// runs the devices' build many times slower than a device does, and more
// so on a busy machine. A program that does not answer the signal outlives
// either.
std::chrono::seconds grace() {
    static const auto g = orvell_testing::emulator() ? 4 * kGrace : kGrace;
    return g;
}

const fs::path kTestdata = ORVELL_TESTDATA;

// What one program finds at its start; kept for all the starts of a shard,
// so each start reads what the last one left.
struct World {
    fs::path dir;
    std::vector<std::string> argv;
    std::vector<std::string> env;  // "NAME=value" over this process's environment
    bool owner = true;             // draws on a test display owner of its own
    std::mt19937_64* random = nullptr;

    void set(const std::string& name, const fs::path& value) { env.push_back(name + "=" + value.string()); }
    void set(const std::string& name, const std::string& value) { env.push_back(name + "=" + value); }
};

// A program and how its world is made; `start` may vary each start (a
// look-up card open at the first frame, a book read before).
struct Program {
    std::string name;
    std::string path;
    std::string device;
    std::function<void(World&)> make;
    std::function<void(World&)> start = {};
    // A reason to skip on this machine, or empty.
    std::function<std::string()> missing = [] { return std::string(); };
};

void executable(const fs::path& path, const std::string& body) {
    orvell_testing::put(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

// The session's install root and the variables it gives a child
// (ChildApp::prepare, run_child): the app's data, assets and ask file under
// the root, the panel, open and ready files in its run folder.
void as_the_session_starts(World& w, const std::string& id) {
    const fs::path root = w.dir / "root";
    for (const char* d : {"books", "run", "data", "cache"}) fs::create_directories(root / d);
    fs::create_directories(root / "data/apps" / id);
    fs::create_directories(root / "app-assets" / id);
    fs::create_directories(w.dir / "prefs");
    w.argv = {};
    w.set("VELMAR_DATA_DIR", root / "data/apps" / id);
    w.set("ORVELL_REMARKABLE_ROOT", root);
    w.set("VELMAR_APP_DIR", root / "app-assets" / id);
    w.set("VELMAR_ASK_FILE", root / "run/app-ask");
    w.set("VELMAR_OPEN_FROM", std::string("home"));
    w.set("VELMAR_APP_BACK_LABEL", std::string("My Apps"));
    w.set("VELMAR_PANEL_FILE", root / "run/panel");
    w.set("VELMAR_OPEN_FILE", root / "run/open");
    w.set("VELMAR_APP_READY_FILE", root / "run/ready");
    w.set("VELMAR_PREFS_DIR", w.dir / "prefs");
    w.set("VELMAR_ORIENTATION_FILE", w.dir / "orientation");
}

void copy_book(const fs::path& to) {
    fs::create_directories(to.parent_path());
    if (!fs::exists(to)) fs::copy_file(kTestdata / "books/small.epub", to);
}

// The reader's own places, as the session's environment gives them.
void reader_places(World& w, const fs::path& root) {
    for (const char* d : {"fonts", "card", "notes"}) fs::create_directories(w.dir / d);
    std::error_code ec;
    fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", w.dir / "fonts/NotoSerif-Regular.ttf",
                       ec);
    w.set("VELMAR_READER_FONTS", w.dir / "fonts");
    w.set("VELMAR_READER_DATA", std::string(CRENGINE_DATA_DIR));
    w.set("VELMAR_READER_CARD_FONTS", w.dir / "card");
    w.set("VELMAR_READER_STATE_DIR", root / "cache");
    w.set("VELMAR_DATA_DIR", root / "data");
    w.set("VELMAR_NOTES_DIR", w.dir / "notes");
}

Program app(const std::string& id, const std::string& path, std::function<void(World&)> extra = {}) {
    return {id, path, "remarkable2", [id, extra](World& w) {
                as_the_session_starts(w, id);
                if (extra) extra(w);
            }};
}

std::vector<Program> programs() {
    std::vector<Program> all;
    all.push_back({"reader", VELMAR_READER_PROGRAM, "remarkable2",
                   [](World& w) {
                       // A book as the session opens one (book_launch, run_child).
                       const fs::path root = w.dir / "root";
                       for (const char* d : {"run", "data", "cache"}) fs::create_directories(root / d);
                       copy_book(root / "books/small.epub");
                       reader_places(w, root);
                       w.set("ORVELL_SLATE_SESSION", std::string("1"));
                       w.set("VELMAR_OPEN", root / "books/small.epub");
                       w.set("VELMAR_OPEN_FROM", std::string("home"));
                       w.set("VELMAR_APP_BACK_LABEL", std::string("Home"));
                       w.set("VELMAR_PANEL_FILE", root / "run/panel");
                       w.set("VELMAR_OPEN_FILE", root / "run/open");
                       w.set("VELMAR_APP_READY_FILE", root / "run/ready");
                       w.set("VELMAR_ORIENTATION_FILE", w.dir / "orientation");
                   },
                   [](World& w) {
                       // Half the starts open with a look-up card on the first
                       // frame, and half with the rotation locked (the loop's
                       // longest waits).
                       std::erase_if(w.env,
                                     [](const std::string& e) { return e.starts_with("VELMAR_READER_LOOK_UP="); });
                       if ((*w.random)() % 2) w.set("VELMAR_READER_LOOK_UP", std::string("lighthouse"));
                       orvell_testing::put(w.dir / "root/data/reader.conf",
                                           (*w.random)() % 2 ? "rotate=portrait\n" : "rotate=auto\n");
                   }});
    all.push_back({"session", SLATE_SESSION_PROGRAM, "remarkable2", [](World& w) {
                       const fs::path root = w.dir / "root";
                       for (const char* d : {"books", "run"}) fs::create_directories(root / d);
                       copy_book(root / "books/small.epub");
                       // A device already set up: the session starts on Home.
                       orvell_testing::put(w.dir / "prefs/home.conf", "setup-done=on\n");
                       // Nothing it starts may reach this machine's own services.
                       for (const char* tool : {"nmcli", "systemctl", "systemd-run"})
                           executable(w.dir / "standins" / tool, "exit 1");
                       const char* path = std::getenv("PATH");
                       w.set("PATH", (w.dir / "standins").string() + ":" + (path ? path : "/usr/bin:/bin"));
                       w.set("ORVELL_REMARKABLE_ROOT", root);
                       w.set("ORVELL_VENDOR_BRIDGE", kTestdata / "panel-bridge/fake-panel-bridge");
                       w.set("VELMAR_PREFS_DIR", w.dir / "prefs");
                       w.set("ORVELL_SESSION_SETTLE_SECONDS", std::string("1"));
                       reader_places(w, root);
                       // Its children as the install lays them out: the reader
                       // that makes the covers, the boot capture of the touch node.
                       fs::create_directories(root / "bin");
                       std::error_code ec;
                       fs::create_symlink(VELMAR_READER_PROGRAM, root / "bin/velmar-reader", ec);
                       fs::create_symlink(TOUCH_TRACE_PROGRAM, root / "bin/touch-trace", ec);
                       w.owner = false;  // it is the panel's owner
                   }});
    all.push_back(app("velmar-2048", VELMAR_2048_PROGRAM));
    all.push_back(app("velmar-blocks", VELMAR_BLOCKS_PROGRAM));
    all.push_back(app("velmar-calculator", VELMAR_CALCULATOR_PROGRAM));
    {
        Program chess = app("velmar-chess", VELMAR_CHESS_PROGRAM, [](World& w) {
            std::error_code ec;
            fs::create_symlink("/usr/games/gnuchess", w.dir / "root/app-assets/velmar-chess/gnuchess", ec);
        });
        chess.missing = [] { return fs::exists("/usr/games/gnuchess") ? "" : "Debian's gnuchess is needed"; };
        all.push_back(chess);
    }
    all.push_back(app("velmar-files", VELMAR_FILES_PROGRAM, [](World& w) {
        const fs::path root = w.dir / "root";
        copy_book(root / "books/small.epub");
        fs::create_directories(root / "app-manifests");
        w.set("VELMAR_FILES_ROOT", root / "books");
        w.set("VELMAR_FILES_APPS", root / "app-manifests");
        w.set("VELMAR_FILES_READER_DATA", root / "data");
    }));
    all.push_back(app("velmar-fiveletters", VELMAR_FIVELETTERS_PROGRAM, [](World& w) {
        const fs::path words = w.dir / "root/app-assets/velmar-fiveletters/words.txt";
        if (!fs::exists(words)) fs::copy_file(fs::path(VELMAR_FIVELETTERS_APP_DIR) / "words.txt", words);
    }));
    all.push_back(app("velmar-minesweeper", VELMAR_MINESWEEPER_PROGRAM));
    all.push_back(app("velmar-notes", VELMAR_NOTES_PROGRAM, [](World& w) {
        orvell_testing::put(w.dir / "root/data/apps/velmar-notes/First.md", "# First\n\nA note.\n");
    }));
    all.push_back(app("velmar-pomodoro", VELMAR_POMODORO_PROGRAM));
    all.push_back(app("velmar-solitaire", VELMAR_SOLITAIRE_PROGRAM));
    all.push_back(app("velmar-stats", VELMAR_STATS_PROGRAM, [](World& w) {
        const fs::path root = w.dir / "root";
        w.set("VELMAR_STATS_READER_DATA", root / "data");
        w.set("VELMAR_STATS_READER_CACHE", root / "cache");
    }));
    all.push_back(app("velmar-sudoku", VELMAR_SUDOKU_PROGRAM));
    all.push_back(app("velmar-dozuvurez", VELMAR_DOZUVUREZ_PROGRAM,
                      [](World& w) { w.set("VELMAR_POWER_INHIBIT_FILE", w.dir / "root/run/power-inhibit"); }));
    all.push_back({"velmar-ravidura", VELMAR_RAVIDURA_PROGRAM, "remarkable2", [](World& w) {
                       // As its wrapper starts it, on loopback: no calibre answers,
                       // so it looks, waits and looks again.
                       w.argv = {"--books",     (w.dir / "books").string(),
                                 "--index",     (w.dir / "index.tab").string(),
                                 "--data",      (w.dir / "data").string(),
                                 "--state",     (w.dir / "run/calibre.txt").string(),
                                 "--drive",     (w.dir / "drive.json").string(),
                                 "--name",      (w.dir / "name").string(),
                                 "--bind",      "127.0.0.1",
                                 "--discovery", "1",
                                 "--retry",     "1"};
                       fs::create_directories(w.dir / "run");
                       w.owner = false;
                   }});
    all.push_back({"velmar-powerd", VELMAR_POWERD_PROGRAM, "kobo-libra2", [](World& w) {
                       // The Kobo's power key, its battery and charger from the
                       // testbed; pm a stand-in that only notes it was asked.
                       executable(w.dir / "pm", "echo \"$*\" >> \"$0.calls\"");
                       orvell_testing::put(w.dir / "power.conf", "transparent_idle=no\n");
                       const fs::path d = w.dir;
                       w.argv = {"-i", "/dev/input/event1",
                                 "-c", (d / "power.conf").string(),
                                 "-l", (d / "power.log").string(),
                                 "-m", (d / "pm").string(),
                                 "-I", (d / "hook").string(),
                                 "-U", (d / "card").string(),
                                 "-k", (d / "lock").string(),
                                 "-G", (d / "gauge.state").string(),
                                 "-w", "",
                                 "-L", "",
                                 "-p", (d / "powerd.pid").string()};
                       w.owner = false;
                   }});
    return all;
}

// A regular file's size by path, for the files of a world (not the links
// to the built programs an install root holds).
std::map<fs::path, std::uintmax_t> files_of(const fs::path& dir) {
    std::map<fs::path, std::uintmax_t> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (fs::is_regular_file(it->symlink_status(e)) && !e) out[it->path()] = it->file_size(e);
    }
    return out;
}

// What is not whole among the world's files after an end.
std::vector<std::string> not_whole(const std::map<fs::path, std::uintmax_t>& before,
                                   const std::map<fs::path, std::uintmax_t>& after) {
    std::vector<std::string> faults;
    for (const auto& [path, size] : after) {
        const std::string name = path.filename().string();
        // The whole-file writer's temporaries ("NAME.~{pid}-{n}.tmp") and
        // the saved files' (".new"): a write that never reached its rename.
        if ((name.find(".~") != std::string::npos && name.ends_with(".tmp")) || name.ends_with(".new"))
            faults.push_back(path.string() + " is a write left unfinished");
        if (name == "save.invalid" && !before.contains(path))
            faults.push_back(path.string() + ": a saved file would not load and was set aside");
        if (const auto was = before.find(path); was != before.end() && was->second > 0 && size == 0)
            faults.push_back(path.string() + " was emptied");
    }
    return faults;
}

// What a program says when a file it kept will not read back.
bool says_unreadable(const std::string& log) {
    for (const char* words : {"that did not load is kept as", "is set aside", "was set aside", "is unreadable"})
        if (log.find(words) != std::string::npos) return true;
    return false;
}

// Where each of the process's threads is, for a program that did not end:
// its state, what it waits in, and the signals it blocks and has pending.
std::string threads_of(pid_t pid) {
    std::ostringstream out;
    out << orvell_testing::proc_file(pid, "status").value_or("(gone)\n");
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string tid = it->path().filename().string();
        const std::string task = "task/" + tid + "/";
        std::string blocked, pending;
        std::istringstream status(orvell_testing::proc_file(pid, task + "status").value_or(""));
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("SigBlk:")) blocked = line.substr(7);
            if (line.starts_with("SigPnd:")) pending = line.substr(7);
        }
        std::string comm = orvell_testing::proc_file(pid, task + "comm").value_or("?");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        out << "  thread " << tid << " (" << comm << ") waits in "
            << orvell_testing::proc_file(pid, task + "wchan").value_or("?") << ", blocks" << blocked << ", pending"
            << pending << "\n";
    }
    if (orvell_testing::have("gdb"))
        out << orvell_testing::run("gdb -p " + std::to_string(pid) +
                                   " -batch -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)'")
                   .value_or("");
    return out.str();
}

// The children this process was given as their subreaper (a program's
// helpers that outlived it), ended and reaped.
void end_orphans(pid_t keep) {
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::istringstream kids(
            orvell_testing::proc_file(::getpid(), "task/" + it->path().filename().string() + "/children").value_or(""));
        for (pid_t p; kids >> p;) {
            if (p == keep) continue;
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
    }
}

// The child's end within the limit, its output drained meanwhile.
std::optional<child::Outcome> end_within(child::Child& c, Clock::time_point until) {
    for (;;) {
        if (auto done = c.pump()) return done;
        const auto now = Clock::now();
        if (now >= until) return std::nullopt;
        std::vector<pollfd> fds;
        for (const auto& d : c.descriptors()) fds.push_back({d.fd, d.events, 0});
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
        // The child's end closes its streams; the cap bounds how late an end
        // that closes none (a helper holding them) is seen.
        (void)::poll(fds.data(), fds.size(), std::min(left, 10));
    }
}

std::uint64_t seed() {
    static const std::uint64_t s = []() -> std::uint64_t {
        if (const char* given = std::getenv("ORVELL_STOP_SEED"); given && *given) return std::stoull(given);
        std::random_device device;
        return static_cast<std::uint64_t>(device()) << 32 | device();
    }();
    return s;
}

int runs() {
    if (const char* given = std::getenv("ORVELL_STOP_RUNS"); given && *given) return std::max(1, std::atoi(given));
    return 10;
}

class StopSignal : public testing::TestWithParam<std::tuple<std::size_t, int>> {};

TEST_P(StopSignal, EndsWithItsFilesWhole) {
    const auto [index, shard] = GetParam();
    const Program program = programs()[index];
    if (const std::string why = program.missing(); !why.empty()) GTEST_SKIP() << why;
    if (const char* why = std::getenv("ORVELL_STOP_NO_PRIVATE_RUN"); why && program.name == "session")
        GTEST_SKIP() << "no /run of this test's own: " << why;
    orvell_testbed::Testbed tb(program.device);
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();

    std::mt19937_64 random(seed() ^ std::hash<std::string>{}(program.name) ^ (static_cast<std::uint64_t>(shard) << 56));
    std::printf("seed %llu (ORVELL_STOP_SEED=%llu replays it)\n", static_cast<unsigned long long>(seed()),
                static_cast<unsigned long long>(seed()));
    orvell_testing::TempDir dir;
    World w;
    w.dir = dir.path;
    w.random = &random;
    program.make(w);

    for (int run = 0; run < runs(); ++run) {
        const auto moment = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, kLatest.count())(random));
        SCOPED_TRACE(program.name + " start " + std::to_string(run) + ", SIGTERM " + std::to_string(moment.count()) +
                     " ms after it");
        if (program.start) program.start(w);
        std::unique_ptr<velmar_ui::display::TestOwner> owner;
        std::vector<std::string> changes = w.env;
        if (w.owner) {
            auto started = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
            ASSERT_TRUE(started) << started.error().text();
            owner = std::move(*started);
            changes.push_back("ORVELL_DISPLAY_SOCKET=" + owner->socket_path().string());
        }
#if defined(__SANITIZE_ADDRESS__)
        // The leak check at the end is the other tests' to make: here it
        // would only stand between the stop and the end.
        const char* asan = std::getenv("ASAN_OPTIONS");
        changes.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                          "detect_leaks=0");
#endif
        const auto before = files_of(w.dir);

        child::Command plan;
        plan.argv = {program.path};
        plan.argv.insert(plan.argv.end(), w.argv.begin(), w.argv.end());
        plan.env = child::environment_with(changes);
        plan.out = child::Stream::Capture;
        plan.err = child::Stream::Capture;
        const auto started_at = Clock::now();
        auto started = child::start(plan);
        ASSERT_TRUE(started) << started.error().text();
        child::Child c = std::move(*started);
        const pid_t pid = c.pid();

        // The moment is the test's input, not a wait for anything.
        if (auto early = end_within(c, started_at + moment)) {
            FAIL() << "it ended by itself before the signal (" << early->describe() << "):\n"
                   << early->out << early->err;
        }
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        const auto signalled = Clock::now();
        const auto end = end_within(c, signalled + grace());
        if (!end) {
            const std::string where = threads_of(pid);
            c.signal_group(SIGKILL);
            const child::Outcome killed = c.wait();
            end_orphans(-1);
            FAIL() << "still running " << grace().count() << " s after SIGTERM:\n"
                   << where << "what it said:\n"
                   << killed.out << killed.err;
        }
        end_orphans(-1);
        std::printf("start %d: SIGTERM %lld ms after it, %s %lld ms later\n", run,
                    static_cast<long long>(moment.count()), end->describe().c_str(),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled).count()));
        if (std::getenv("ORVELL_STOP_VERBOSE")) std::printf("%s%s", end->out.c_str(), end->err.c_str());
        const bool by_term = end->status == -1 && end->signal == SIGTERM;
        EXPECT_TRUE(end->status == 0 || by_term) << end->describe() << ":\n" << end->out << end->err;
        for (const std::string& fault : not_whole(before, files_of(w.dir))) ADD_FAILURE() << fault;
        EXPECT_FALSE(says_unreadable(end->out + end->err)) << end->out << end->err;
        if (HasFailure()) return;
    }
}

std::string name_of(const testing::TestParamInfo<StopSignal::ParamType>& info) {
    std::string name = programs()[std::get<0>(info.param)].name + "_" + std::to_string(std::get<1>(info.param));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Programs, StopSignal,
                         testing::Combine(testing::Range<std::size_t>(0, programs().size()),
                                          testing::Range(0, kShards)),
                         name_of);

// A program killed at the rename of one of its saves (strace SIGKILLs it
// at its first, its second, ... rename, until a start has none left)
// leaves the save's temporary. Its next start, as the device starts it,
// removes it and says how many it removed where, and no temporary is left
// in its world after that start and its stop.
struct KilledSave {
    std::string program;  // one of programs()
    std::string tag;      // what its log lines start with
    // What it says once it is up (and has written what a start writes), or
    // "ready" for its ready file: a start under strace is stopped then.
    std::string up;
    // The same for the next start, stopped as soon as it shows its first
    // page: what its start swept is swept by then, before the saves that
    // come later would sweep their folders.
    std::string shown;
};

std::vector<KilledSave> killed_saves() {
    return {
        // The reader's start ends once its book is counted, after its
        // first frame and the touches' first moment: a stop before that
        // saves the place alone (or nothing), and would leave the saves of
        // the count's end and of the leave unkilled. The count's line comes
        // in every start (the face's comes only when the face changed).
        {"reader", "velmar-reader", "velmar-reader: the count went in ", "velmar-reader: first frame on the glass"},
        {"session", "slate-session", "session live: up past", "the first frame was on the glass"},
    };
}

// The whole-file writer's temporaries under dir ("NAME.~{pid}-{n}.new").
std::vector<fs::path> temporaries_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& [path, size] : files_of(dir))
        if (path.filename().string().find(".~") != std::string::npos) out.push_back(path);
    return out;
}

// The child of pid (strace) that runs program, or -1: strace starts
// children of its own first, to learn what the kernel lets it do.
pid_t child_running(pid_t pid, const std::string& program) {
    std::istringstream kids(orvell_testing::proc_file(pid, "task/" + std::to_string(pid) + "/children").value_or(""));
    for (pid_t p; kids >> p;) {
        std::error_code ec;
        if (fs::equivalent(orvell_testing::program_of(p), program, ec)) return p;
    }
    return -1;
}

class KilledMidSave : public testing::TestWithParam<std::size_t> {};

TEST_P(KilledMidSave, TheNextStartLeavesNoTemporary) {
    const KilledSave save = killed_saves()[GetParam()];
    Program program;
    for (const Program& p : programs())
        if (p.name == save.program) program = p;
    ASSERT_FALSE(program.path.empty());
    if (std::getenv("ORVELL_STOP_NO_PRIVATE_RUN") && program.name == "session")
        GTEST_SKIP() << "no /run of this test's own";
    if (!orvell_testing::have("strace") ||
        !orvell_testing::run("strace -qq -o /dev/null -e inject=rename:signal=KILL:when=1 true").has_value())
        GTEST_SKIP() << "strace cannot inject faults here";
    orvell_testbed::Testbed tb(program.device);
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();

    std::mt19937_64 random(seed());
    orvell_testing::TempDir dir;
    World w;
    w.dir = dir.path;
    w.random = &random;
    program.make(w);
    const fs::path ready = w.dir / "root/run/ready";

    // One start, under wrapper when given, stopped with SIGTERM once it is
    // up unless it ended before (strace killed it).
    pid_t traced = -1;  // the program under strace, once seen
    const auto one_start =
        [&](const std::vector<std::string>& wrapper, const std::string& up,
            const std::function<void(const std::string& said)>& when_up = {}) -> std::optional<child::Outcome> {
        traced = -1;
        if (program.start) program.start(w);
        std::error_code ec;
        fs::remove(ready, ec);
        std::unique_ptr<velmar_ui::display::TestOwner> owner;
        std::vector<std::string> changes = w.env;
        if (w.owner) {
            auto started = velmar_ui::display::TestOwner::start(w.dir / "display.sock");
            EXPECT_TRUE(started) << started.error().text();
            if (!started) return std::nullopt;
            owner = std::move(*started);
            changes.push_back("ORVELL_DISPLAY_SOCKET=" + owner->socket_path().string());
        }
        if (!wrapper.empty()) changes.push_back("ASAN_OPTIONS=" + orvell_testing::asan_options_under_tracer());
        child::Command plan;
        plan.argv = wrapper;
        plan.argv.push_back(program.path);
        plan.argv.insert(plan.argv.end(), w.argv.begin(), w.argv.end());
        plan.env = child::environment_with(changes);
        plan.out = child::Stream::Capture;
        plan.err = child::Stream::Capture;
        auto started = child::start(plan);
        EXPECT_TRUE(started) << started.error().text();
        if (!started) return std::nullopt;
        child::Child c = std::move(*started);
        // The guard only: a start on a busy machine, under strace, is slow.
        const auto guard = Clock::now() + 180s;
        const auto is_up = [&] {
            return up == "ready" ? fs::exists(ready) : (c.output() + c.error_output()).find(up) != std::string::npos;
        };
        std::optional<child::Outcome> end;
        while (!(end = c.pump()) && !is_up() && Clock::now() < guard) {
            if (!wrapper.empty() && traced <= 0) traced = child_running(c.pid(), program.path);
            std::vector<pollfd> fds;
            for (const auto& d : c.descriptors()) fds.push_back({d.fd, d.events, 0});
            (void)::poll(fds.data(), fds.size(), 10);
        }
        // A start that neither ended nor said it was up missed the moment
        // its stop is meant for: the kills after it would land elsewhere.
        if (!end && !is_up()) ADD_FAILURE() << "never said \"" << up << "\":\n" << c.output() << c.error_output();
        if (!end && when_up) {
            // What it said before it was up, all of it: the pipes drained.
            for (;;) {
                std::vector<pollfd> fds;
                for (const auto& d : c.descriptors()) fds.push_back({d.fd, d.events, 0});
                if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0 || (end = c.pump())) break;
            }
            if (!end) when_up(c.output() + c.error_output());
        }
        if (!end) {
            const pid_t target = wrapper.empty() ? c.pid() : traced;
            if (target > 0) ::kill(target, SIGTERM);
            end = end_within(c, Clock::now() + 60s);
            if (!end) {
                c.signal_group(SIGKILL);
                end = c.wait();
                ADD_FAILURE() << "still running 60 s after SIGTERM:\n" << end->out << end->err;
            }
        }
        end_orphans(-1);
        return end;
    };

    // Two passes: over the world as it was made (the first start writes
    // what later starts find and keep), then over the world those starts
    // left.
    int kills = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int when = 1; when <= 40; ++when) {
            SCOPED_TRACE(program.name + " killed at its rename " + std::to_string(when) + " of pass " +
                         std::to_string(pass));
            const std::vector<std::string> wrapper = {
                "strace", "-qq",
                "-o",     "/dev/null",
                "-e",     "trace=rename,renameat,renameat2",
                "-e",     "inject=rename,renameat,renameat2:signal=KILL:when=" + std::to_string(when)};
            const auto killed = one_start(wrapper, save.up);
            ASSERT_TRUE(killed);
            if (killed->signal != SIGKILL) {
                // This start made fewer renames: every one was killed once.
                EXPECT_TRUE(killed->status == 0 || killed->signal == SIGTERM) << killed->describe() << "\n"
                                                                              << killed->out << killed->err;
                break;
            }
            ++kills;
            // What it left itself, by folder; the children it had running
            // (a cover being made) die with it and may leave theirs, which
            // must be gone too, by whichever sweep.
            ASSERT_GT(traced, 0) << "its process number was never seen";
            const std::string own = ".~" + std::to_string(traced) + "-";
            std::map<fs::path, std::size_t> left;
            for (const fs::path& t : temporaries_in(w.dir)) {
                std::printf("pass %d, killed at rename %d, left %s\n", pass, when, t.lexically_relative(w.dir).c_str());
                if (t.filename().string().find(own) != std::string::npos) ++left[t.parent_path()];
            }
            ASSERT_FALSE(left.empty()) << "the kill left no temporary of its own (its process " << traced << ")";

            // How many its start said it removed in folder.
            const auto removed_in = [&](const std::string& said, const fs::path& folder) {
                const std::string head = save.tag + ": removed ";
                const std::string tail =
                    " temporary file(s) in " + folder.string() + " that a writer stopped before its rename left behind";
                std::size_t n = 0;
                std::istringstream lines(said);
                for (std::string line; std::getline(lines, line);) {
                    const auto at = line.find(head);
                    if (at == std::string::npos || !line.ends_with(tail)) continue;
                    const std::string count =
                        line.substr(at + head.size(), line.size() - tail.size() - at - head.size());
                    if (!count.empty() && count.find_first_not_of("0123456789") == std::string::npos)
                        n += std::stoul(count);
                }
                return n;
            };
            // By the time the next start shows its first page, what the kill
            // left is gone and said, each folder with its count (which takes
            // in any child's temporaries there as well): its start swept,
            // not the saves that come later.
            bool was_up = false;
            const auto next = one_start({}, save.shown, [&](const std::string& said) {
                was_up = true;
                for (const fs::path& t : temporaries_in(w.dir))
                    EXPECT_EQ(t.filename().string().find(own), std::string::npos) << t << " is left once it is up";
                for (const auto& [folder, n] : left)
                    EXPECT_GE(removed_in(said, folder), n)
                        << "no \"" << save.tag << ": removed " << n << " temporary file(s) in " << folder.string()
                        << " ...\" before it was up:\n"
                        << said;
            });
            ASSERT_TRUE(next);
            EXPECT_TRUE(was_up) << next->describe() << next->out << next->err;
            EXPECT_TRUE(next->status == 0 || next->signal == SIGTERM) << next->describe() << next->out << next->err;
            // And after its stop, nobody's is left.
            EXPECT_EQ(temporaries_in(w.dir), std::vector<fs::path>{});
            if (HasFailure()) return;
        }
    EXPECT_GT(kills, 0) << program.name << " renamed nothing in a start and its stop";
}

INSTANTIATE_TEST_SUITE_P(Programs, KilledMidSave, testing::Range<std::size_t>(0, killed_saves().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return killed_saves()[info.param].program;
                         });

bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool all = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return all;
}

// This process and every program it starts get a /run of their own (a user
// namespace too when this is not root), where the session keeps its
// sockets. Whether that was possible.
bool private_run() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        write_file("/proc/self/setgroups", "deny");
        write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before the preload's restart (the namespace is kept across it) and
    // before any thread: a namespace is unshared by a process of one thread.
    if (!orvell_testbed::preload_active() && !private_run())
        ::setenv("ORVELL_STOP_NO_PRIVATE_RUN", std::strerror(errno), 1);
    orvell_testbed::ensure_preload(argv);
    // Helpers a program leaves behind land here and are ended after each run.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
