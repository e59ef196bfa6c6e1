// What a search for a word the book lacks makes a person wait for, through
// the reading mode in this process on a reMarkable 2 testbed with the test
// display owner as its panel, on the long books made at build time (Debian's
// policy manual repeated 16 times, and 50 MB of its paragraphs as a plain
// text), each opened afresh:
//
//   key    a page key to its update on the owner, to a page not shown
//          before (while the book is counted, within the part laid out, so
//          back and forth). Idle: nothing else runs (the book counted, its
//          contents read, no search). During the
//          search: the key comes as a turn of the loop begins, the worst
//          moment, so it waits for that turn (a slice of the search, and a
//          step of the count while the book is counted) and then for its
//          own page; each turn is timed and the key after it, and
//          while the book is counted the turns a slice took are told
//          from those a step of the count (or the contents) took.
//   stop   SIGTERM during the search to the loop's answer, the leave done:
//          likewise the turn it waits for and the turn that leaves.
//   block  the engine's whole search for the word in one call, what a key
//          and a stop waited for when the search was one block.
//
// The search is begun at the first frame, while the book is counted, and
// again on the counted book, behind the page (the sheet put away), so that
// the keys turn pages. Prints the medians and the worst beside the idle
// key. Not a test: run build/velmar-reader/velmar_reader_search_bench
// [BOOK...] (it restarts itself under umockdev's preload), pinned to one core
// for the device's figures (taskset -c N).
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "orvell_platform_linux/heap.h"
#include "orvell_platform_linux/signal_mask.h"
#include "orvell_testbed/testbed.h"
#include "reading/loop.h"
#include "reading/reading.h"
#include "reading/search_flow.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell_platform_linux::input::Event;
using velmar_reader::app::Reading;

constexpr const char* kLacking = "zqxjkvw";
// Keys to the glass with nothing else running.
constexpr int kIdleKeys = 30;

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const {
        if (values.empty()) return 0;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// The reader's variables, named once before any thread of the testbed or
// an owner runs (a variable added beside them may move the environment
// under them); each world then only gives them its values.
const char* const kNames[] = {"VELMAR_READER_FONTS",     "VELMAR_READER_DATA",     "VELMAR_READER_CARD_FONTS",
                              "VELMAR_READER_STATE_DIR", "VELMAR_DATA_DIR",        "VELMAR_NOTES_DIR",
                              "VELMAR_ORIENTATION_FILE", "VELMAR_READER_NO_CACHE", "VELMAR_OPEN",
                              "ORVELL_DISPLAY_SOCKET"};
void name_the_variables() {
    for (const char* name : kNames) ::setenv(name, "", 1);
    for (const char* gone : {"VELMAR_START_PARKED", "VELMAR_APP_READY_FILE", "VELMAR_PANEL_FILE",
                             "ORVELL_IDLE_WORK_LOCK", "ORVELL_SLATE_SESSION", "VELMAR_OPEN_TO"})
        ::unsetenv(gone);
}

// One reader in this process over a fresh copy of the book, its own folders
// and its own display owner.
struct World {
    fs::path dir;
    std::unique_ptr<velmar_ui::display::TestOwner> owner;
    std::unique_ptr<Reading> r;
    bool forward = true;

    World(const fs::path& root, const fs::path& book, const std::string& name) : dir(root / name) {
        fs::create_directories(dir / "fonts");
        fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", dir / "fonts/NotoSerif-Regular.ttf");
        fs::create_directories(dir / "card");
        const fs::path copy = dir / book.filename();
        fs::copy_file(book, copy);
        const std::pair<const char*, std::string> values[] = {{"VELMAR_READER_FONTS", dir / "fonts"},
                                                              {"VELMAR_READER_DATA", CRENGINE_DATA_DIR},
                                                              {"VELMAR_READER_CARD_FONTS", dir / "card"},
                                                              {"VELMAR_READER_STATE_DIR", dir / "state"},
                                                              {"VELMAR_DATA_DIR", dir / "readerdata"},
                                                              {"VELMAR_NOTES_DIR", dir / "notes"},
                                                              {"VELMAR_ORIENTATION_FILE", dir / "orientation"},
                                                              {"VELMAR_READER_NO_CACHE", "1"},
                                                              {"VELMAR_OPEN", copy},
                                                              {"ORVELL_DISPLAY_SOCKET", dir / "display.sock"}};
        for (const auto& [name, value] : values) ::setenv(name, value.c_str(), 1);
        auto started = velmar_ui::display::TestOwner::start(dir / "display.sock");
        if (!started) return;
        owner = std::move(*started);
        r = std::make_unique<Reading>();
        if (velmar_reader::app::start_reading(*r)) {
            r.reset();
            return;
        }
        // Touches are dropped for 800 ms after the first frame; keys count.
        r->inhibit.until.reset();
    }
    bool ok() const { return r != nullptr; }
    bool busy() const { return r->counting || r->learning || r->view->searching; }

    // A turn of the loop with no input, timed; false when it ended the
    // reader.
    bool turn(double& ms) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool on = !velmar_reader::app::one_turn(*r, false).has_value();
        ms = ms_since(t0);
        return on;
    }
    // A page key to its update on the owner: forward, to a page not shown
    // before, but while the book is counted, forward and back within the
    // part laid out (a turn past it waits for the count).
    bool key(double& ms) {
        if (const auto shown = r->book->doc->laid_out(); shown && !shown->whole) {
            if (shown->page >= shown->pages) forward = false;
            if (shown->page <= 1) forward = true;
        } else {
            forward = true;
        }
        const std::size_t before = owner->update_count();
        const auto t0 = std::chrono::steady_clock::now();
        (void)velmar_reader::app::handle_event(*r, forward ? Event::page_forward(false) : Event::page_back(false));
        const bool shown = owner->wait_for_updates(before + 1, 10s);
        ms = ms_since(t0);
        return shown;
    }
    // The search for the word the book lacks, behind the page.
    void search() {
        r->view->sheet = 0;
        r->view->search_query = kLacking;
        (void)velmar_reader::app::start_search(*r->view);
    }
};

// Turns and keys in turn while `going` holds (at most `most` of them): the
// key's wait is the turn before it and its own. How many there were, or -1
// when the reader stopped or a key reached no update.
// Beside the book's count the search and the count's steps take the turns
// in turn: the turns a slice took and those a step took (or the contents'
// reading), apart, so that a key's worst is told by what held it.
struct Kinds {
    Figures slices, steps;
};
template <class Going>
int keys_while(World& w, const Going& going, Figures& key_waits, Figures& turns, int most = 1 << 30,
               Kinds* kinds = nullptr) {
    int n = 0;
    for (; n < most && going(); ++n) {
        double turn = 0, key = 0;
        if (!w.turn(turn)) return -1;
        if (kinds) (w.r->search_took_the_turn ? kinds->slices : kinds->steps).add(turn);
        if (!w.key(key)) return -1;
        turns.add(turn);
        key_waits.add(turn + key);
    }
    return n;
}

void report(const char* what, const Figures& waits, const Figures& turns, const Figures& idle) {
    std::printf(
        "  %-34s key %5.1f ms median, %5.1f worst (the turn waited for %5.1f median, %5.1f worst) over %zu; "
        "worst %.1f x the idle key's worst\n",
        what, waits.median(), waits.worst(), turns.median(), turns.worst(), waits.values.size(),
        idle.worst() > 0 ? waits.worst() / idle.worst() : 0.0);
}

bool measure(const fs::path& root, const fs::path& book) {
    std::printf("%s (%.1f MB)\n", book.filename().c_str(), double(fs::file_size(book)) / double(1 << 20));
    const auto busy = [](World& w) { return [&w] { return w.busy(); }; };
    const auto searching = [](World& w) { return [&w] { return w.r->view->searching; }; };
    // Searched from the first frame, as the book is counted.
    Figures idle, count_waits, count_turns, counting_waits, counting_turns;
    {
        World w(root, book, book.stem().string() + "-counting");
        if (!w.ok()) return false;
        // Some keys during the count alone: the count's own wait.
        if (keys_while(w, busy(w), count_waits, count_turns, 20) < 0) return false;
        w.search();
        const auto began = std::chrono::steady_clock::now();
        Kinds kinds;
        const int turns = keys_while(w, searching(w), counting_waits, counting_turns, 1 << 30, &kinds);
        if (turns < 0) return false;
        std::printf("  searched as it is counted: %.0f ms over %d turns, the count %s\n", ms_since(began), turns,
                    w.r->counting ? "still going" : "done by then");
        std::printf("  of those turns, the search's slices %.1f ms median, %.1f worst over %zu; the count's steps "
                    "and the contents' parts %.1f median, %.1f worst over %zu\n",
                    kinds.slices.median(), kinds.slices.worst(), kinds.slices.values.size(), kinds.steps.median(),
                    kinds.steps.worst(), kinds.steps.values.size());
        // Counted, contents read: the idle key.
        Figures rest_waits, rest_turns;
        if (keys_while(w, busy(w), rest_waits, rest_turns) < 0) return false;
        for (int i = 0; i < kIdleKeys; ++i) {
            double key = 0;
            if (!w.key(key)) return false;
            idle.add(key);
        }
    }
    std::printf("  the idle key: %.1f ms median, %.1f worst over %zu\n", idle.median(), idle.worst(),
                idle.values.size());
    report("the count alone:", count_waits, count_turns, idle);
    report("a search while it is counted:", counting_waits, counting_turns, idle);
    // Searched once counted; then the stop during a search.
    World w(root, book, book.stem().string() + "-counted");
    if (!w.ok()) return false;
    Figures rest_waits, rest_turns, waits, turns;
    if (keys_while(w, busy(w), rest_waits, rest_turns) < 0) return false;
    // The block of before: the whole search in one call.
    auto t0 = std::chrono::steady_clock::now();
    const auto whole = w.r->book->doc->find(kLacking, std::nullopt, true);
    const double block = ms_since(t0);
    if (!whole || *whole) return false;
    w.search();
    t0 = std::chrono::steady_clock::now();
    const int searched = keys_while(w, searching(w), waits, turns);
    if (searched < 0) return false;
    std::printf("  searched once counted: %.0f ms over %d turns; the engine's whole search in one call %.0f ms\n",
                ms_since(t0), searched, block);
    report("a search of the counted book:", waits, turns, idle);
    w.search();
    double turn = 0, leave = 0;
    if (!w.turn(turn)) return false;
    // The testbed's preload may have left the signal blocked in this
    // thread, where the device would take it at once: it is let in first,
    // so that the turn after it is the one that answers it.
    orvell_platform_linux::signal_mask::open({SIGTERM});
    ::raise(SIGTERM);
    const bool left = !w.turn(leave);
    std::printf("  the stop during the search: %.1f ms (the turn it waits for %.1f, the leave %.1f)%s\n", turn + leave,
                turn, leave, left ? "" : "; the reader did not leave");
    return left;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    // The reader's own allocation policy, as its program sets it.
    orvell_platform_linux::heap::return_big_blocks();
    name_the_variables();
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active() || !tb.ok()) {
        std::fprintf(stderr, "the search benchmark needs umockdev's preload and the reMarkable 2 testbed\n");
        return 1;
    }
    std::vector<fs::path> books;
    for (int i = 1; i < argc; ++i) books.emplace_back(argv[i]);
    if (books.empty()) books = {LONG_BOOK, LONG_TEXT};
    char name[] = "/tmp/velmar-reader-search-bench-XXXXXX";
    const fs::path root = ::mkdtemp(name);
    int failed = 0;
    for (const fs::path& book : books) {
        if (!fs::exists(book)) {
            std::printf("%s: not made (debian-policy is needed)\n", book.c_str());
            continue;
        }
        if (!measure(root, book)) {
            std::printf("  the reader did not go through its search of %s\n", book.c_str());
            failed = 1;
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return failed;
}
