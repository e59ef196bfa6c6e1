// The reading mode's two latencies, through the real reading mode on a
// reMarkable 2 testbed with the test display owner as its panel, each beside
// the engine's own share of it in the same run:
//
// - TurnPath: a tap's touch events routed by the loop to the window, the
//   queued action taken, the page turned, published, rendered and the
//   changed region handed to the panel (the owner has it when the time is
//   taken); EngineRender: the engine's move and page render alone on the
//   same two pages. TurnBesideEngine: the two in alternate blocks, the
//   ratio the median of the blocks'.
// - ColdStart: the velmar-reader program started (no document cache) until
//   its first frame reaches the owner; the counters are the engine's open at
//   the first page (first_page_ms) and its open with the whole book laid out
//   (engine_ms), as the same run logged them.
//
// The book is the benchmarks' 2 MB EPUB (pandoc), or the small test book
// without pandoc; with READING_BENCH_MARKS set, marked (add_marks). Prints
// the ratios at the end. Not run by ctest.
//
// Started on a device testbed with a framebuffer of its own (the Kobo Libra
// 2, the reMarkable 1: testdata/devices/run kobo-libra2 -- this program),
// the turns are that device's: the reader draws into the testbed's mapped
// framebuffer and its EPDC calls are recorded in this process and answered
// at once, as the device's kernel queues an update and returns (the
// testbed's own answer writes a picture of the glass). The cold start needs
// the reMarkable 2 testbed and is skipped there.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvell_testbed/testbed.h"
#include "dict/dictionary.h"
#include "orvell_platform/files.h"
#include "reading/lookup_flow.h"
#include "reading/loop.h"
#include "reading/reading.h"
#include "reading/turns.h"
#include "sample_book.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "orvell_platform_linux/heap.h"
#include "orvell_platform_linux/mxcfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell_platform_linux::input::Event;
using velmar_reader::app::Reading;

fs::path g_dir, g_book;
std::unique_ptr<orvell_testbed::Testbed> g_testbed;
std::unique_ptr<velmar_ui::display::TestOwner> g_owner;
std::unique_ptr<Reading> g_reading;
// On a device testbed with its own framebuffer: its EPDC calls, and the
// update's request on this device.
std::unique_ptr<orvell_platform_linux::mxcfb::IoctlRecorder> g_epdc;
unsigned long g_send_update = 0;
// Raw touch points of a tap in the page's right and left thirds.
std::pair<std::int32_t, std::int32_t> g_forward{1200, 900}, g_back{200, 900};
// The last timed run of each benchmark, milliseconds per iteration, for
// the ratios printed at the end.
double g_turn_ms = 0, g_render_ms = 0, g_cold_ms = 0, g_first_page_ms = 0, g_engine_ms = 0;
// The blocks' medians of BM_TurnBesideEngine, and its lowest and highest
// block ratio.
double g_paired_turn_ms = 0, g_paired_engine_ms = 0, g_paired_ratio = 0, g_paired_low = 0, g_paired_high = 0;

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Two-byte words, `bytes` of them with their spaces.
std::string two_byte_words(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() + 3 <= bytes; ++i) {
        text += static_cast<char>('a' + i % 26);
        text += static_cast<char>('a' + (i / 26) % 26);
        text += ' ';
    }
    return text;
}

// The card's three entries, by the word that finds each.
const char* const kCardWords[] = {"short", "page", "long"};

// A StarDict dictionary (plain body, one sense an entry) of a one-line
// entry, one that fills the card's page and one of the most bytes an entry
// may have.
void make_card_dictionary(const fs::path& dir) {
    fs::create_directories(dir);
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"long", two_byte_words(velmar_reader::dict::kMaxEntryBytes)},
        {"page", two_byte_words(900)},
        {"short", "a small round fruit with red or green skin and firm white flesh"}};
    std::string idx, body;
    for (const auto& [word, text] : entries) {
        idx += word;
        idx += '\0';
        for (std::size_t v : {body.size(), text.size()})
            for (int i = 3; i >= 0; --i) idx += static_cast<char>((v >> (8 * i)) & 0xff);
        body += text;
    }
    (void)orvell_platform::files::write_whole(dir / "d.idx", idx);
    (void)orvell_platform::files::write_whole(dir / "d.dict", body);
    (void)orvell_platform::files::write_whole(dir / "d.ifo", "StarDict's dict ifo file\nversion=2.4.2\nbookname=Bench\n"
                                                             "wordcount=3\nidxfilesize=" +
                                                                 std::to_string(idx.size()) +
                                                                 "\nsametypesequence=m\n");
}

// With READING_BENCH_MARKS set, the two pages turned between carry a
// bookmark each and the second a highlighted word, as a book a reader has
// marked: every turn shows a bookmark's corner, and every other turn a
// highlight's boxes.
bool add_marks(Reading& r) {
    using orvell_records::notes::Annotation;
    using orvell_records::notes::Kind;
    auto& doc = *r.book->doc;
    auto& notes = r.view->annotations;
    for (std::uint32_t page : {10u, 11u}) {
        if (!doc.go_to_page(page)) return false;
        const auto at = doc.position();
        if (!at) return false;
        Annotation a;
        a.kind = Kind::Bookmark;
        a.start = a.end = at->as_str();
        a.page = page;
        notes.push_back(a);
    }
    if (!r.surface->render_timed(doc)) return false;
    for (std::uint32_t y = r.height / 3; y < r.height * 2 / 3; y += 8) {
        const auto w = doc.word_at(r.width / 2, y);
        if (!w || !*w) continue;
        Annotation a;
        a.kind = Kind::Highlight;
        a.start = (*w)->start.as_str();
        a.end = (*w)->end.as_str();
        a.passage = (*w)->text;
        a.page = 11;
        notes.push_back(a);
        std::printf("marks: bookmarks on pages 10 and 11, \"%s\" highlighted on page 11\n", a.passage.c_str());
        return true;
    }
    return false;
}

bool make_world() {
    char tmpl[] = "/tmp/velmar-reader-reading-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    if (auto epub = crengine_bench::make_sample_epub(g_dir))
        g_book = *epub;
    else
        g_book = fs::path(ORVELL_TESTDATA) / "books" / "small.epub";
    fs::create_directories(g_dir / "fonts");
    fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", g_dir / "fonts/NotoSerif-Regular.ttf");
    fs::create_directories(g_dir / "card");
    ::setenv("VELMAR_READER_FONTS", (g_dir / "fonts").c_str(), 1);
    ::setenv("VELMAR_READER_DATA", CRENGINE_DATA_DIR, 1);
    ::setenv("VELMAR_READER_CARD_FONTS", (g_dir / "card").c_str(), 1);
    ::setenv("VELMAR_READER_STATE_DIR", (g_dir / "state").c_str(), 1);
    ::setenv("VELMAR_DATA_DIR", (g_dir / "readerdata").c_str(), 1);
    ::setenv("VELMAR_NOTES_DIR", (g_dir / "notes").c_str(), 1);
    ::setenv("VELMAR_ORIENTATION_FILE", (g_dir / "orientation").c_str(), 1);
    ::setenv("VELMAR_READER_NO_CACHE", "1", 1);
    ::setenv("VELMAR_OPEN", g_book.c_str(), 1);
    make_card_dictionary(g_dir / "dict");
    fs::create_directories(g_dir / "card-dicts");
    ::setenv("VELMAR_READER_DICT", (g_dir / "dict").c_str(), 1);
    ::setenv("VELMAR_READER_DICTS", (g_dir / "card-dicts").c_str(), 1);
    for (const char* name : {"VELMAR_START_PARKED", "VELMAR_APP_READY_FILE", "VELMAR_PANEL_FILE",
                             "ORVELL_IDLE_WORK_LOCK", "ORVELL_SLATE_SESSION", "VELMAR_OPEN_TO"})
        ::unsetenv(name);
    // A device testbed made by testdata/devices/run shows its model already.
    std::error_code ec;
    if (fs::exists("/proc/device-tree/model", ec)) {
        auto profile = orvell_platform::require_supported();
        if (!profile || !orvell_platform::has_epdc((*profile)->panel_kind)) {
            std::fprintf(stderr,
                         "this device testbed has no framebuffer of its own: run on the Kobo Libra 2's or "
                         "the reMarkable 1's, or with no testbed for the reMarkable 2's\n");
            return false;
        }
        g_send_update = (*profile)->panel_kind == orvell_platform::PanelKind::KoboEpdc
                            ? orvell_platform_linux::mxcfb::MXCFB_SEND_UPDATE_KOBO
                            : orvell_platform_linux::mxcfb::MXCFB_SEND_UPDATE_RM1;
        g_epdc = std::make_unique<orvell_platform_linux::mxcfb::IoctlRecorder>();
        ::unsetenv("ORVELL_DISPLAY_SOCKET");
    } else {
        g_testbed = std::make_unique<orvell_testbed::Testbed>("remarkable2");
        if (!orvell_testbed::preload_active() || !g_testbed->ok()) return false;
        auto owner = velmar_ui::display::TestOwner::start(g_dir / "display.sock");
        if (!owner) return false;
        g_owner = std::move(*owner);
        ::setenv("ORVELL_DISPLAY_SOCKET", g_owner->socket_path().c_str(), 1);
    }
    g_reading = std::make_unique<Reading>();
    if (velmar_reader::app::start_reading(*g_reading)) return false;
    // The rest of the book counted and its contents read, as the loop's
    // first turns do it after the first frame: the turns are timed on a
    // book that is whole.
    while (g_reading->counting)
        if (velmar_reader::app::count_more(*g_reading)) return false;
    while (g_reading->learning)
        if (velmar_reader::app::learn_more(*g_reading, velmar_reader::book::kCountStepMs)) return false;
    if (g_epdc) {
        // The raw points nearest the page's thirds at its middle height,
        // whichever way this device's touch axes run.
        Reading& r = *g_reading;
        const auto nearest = [&](std::uint32_t want_x, std::uint32_t want_y) {
            const auto& in = *r.input;
            std::pair<std::int32_t, std::int32_t> best{in.x_min, in.y_min};
            std::int64_t best_d = INT64_MAX;
            for (int i = 0; i <= 64; ++i)
                for (int j = 0; j <= 64; ++j) {
                    const std::int32_t x =
                        in.x_min + static_cast<std::int32_t>((std::int64_t{in.x_max} - in.x_min) * i / 64);
                    const std::int32_t y =
                        in.y_min + static_cast<std::int32_t>((std::int64_t{in.y_max} - in.y_min) * j / 64);
                    const auto [px, py] = velmar_reader::app::logical_point(r, x, y);
                    const std::int64_t dx = std::int64_t{px} - want_x, dy = std::int64_t{py} - want_y;
                    if (dx * dx + dy * dy < best_d) {
                        best_d = dx * dx + dy * dy;
                        best = {x, y};
                    }
                }
            return best;
        };
        g_forward = nearest(r.width * 5 / 6, r.height / 2);
        g_back = nearest(r.width / 6, r.height / 2);
    }
    // Touches are dropped for 800 ms after the first frame.
    g_reading->inhibit.until.reset();
    if (g_reading->book->pages < 12) return false;
    return !std::getenv("READING_BENCH_MARKS") || add_marks(*g_reading);
}

// The panel updates sent so far.
std::size_t updates_now() { return g_epdc ? g_epdc->count(g_send_update) : g_owner->update_count(); }

// Whether at least n updates were sent (the EPDC's calls come back at once,
// so they are counted by the time the turn returns).
bool updated(std::size_t n) { return g_epdc ? updates_now() >= n : g_owner->wait_for_updates(n, 5s); }

// A tap on the glass in raw touch units (on the reMarkable 2 its y axis is
// mirrored): the right third turns forward, the left third back.
void tap(Reading& r, bool forward) {
    const auto [x, y] = forward ? g_forward : g_back;
    (void)velmar_reader::app::handle_event(r, Event::touch_down(x, y));
    (void)velmar_reader::app::handle_event(r, Event::touch_up(x, y));
    (void)velmar_reader::app::one_turn(r, false);
}

// Puts the reader on page 10 with the window showing it.
void show_page_ten(Reading& r) {
    (void)r.book->doc->go_to_page(10);
    (void)r.surface->render_timed(*r.book->doc);
    const std::size_t shown = updates_now();
    velmar_reader::app::show_page(r, true);
    (void)updated(shown + 1);
}

// A turn by a tap, forward and back in turn; whether it reached the panel.
bool tap_turn(Reading& r, bool& forward) {
    const std::size_t before = updates_now();
    tap(r, forward);
    forward = !forward;
    return updated(before + 1);
}

// The engine's move to the other of pages 10 and 11, and its render.
bool engine_turn(crengine::document::Document& doc, std::vector<unsigned char>& bytes, std::uint32_t width,
                 std::uint32_t& page) {
    page = page == 10 ? 11 : 10;
    return doc.go_to_page(page) && doc.render_page(bytes, width);
}

void BM_TurnPath(benchmark::State& state) {
    Reading& r = *g_reading;
    show_page_ten(r);
    bool forward = true;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!tap_turn(r, forward)) {
            state.SkipWithError("the turn reached no panel update");
            return;
        }
    }
    g_turn_ms = ms_since(t0) / static_cast<double>(state.iterations());
}

void BM_EngineRender(benchmark::State& state) {
    auto& doc = *g_reading->book->doc;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(g_reading->width) * g_reading->height);
    std::uint32_t page = 10;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!engine_turn(doc, bytes, g_reading->width, page)) {
            state.SkipWithError("the engine would not render");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    g_render_ms = ms_since(t0) / static_cast<double>(state.iterations());
}

// The two above in turns, for the ratio: a block of turns and a block of
// the engine's moves and renders of the same two pages, twenty times, each
// block's mean taken, and the median of the blocks' ratios, so that a spell
// of a busy or slowed machine falls on both sides of a ratio or on one pair
// of blocks, not on one side of the whole run.
void BM_TurnBesideEngine(benchmark::State& state) {
    Reading& r = *g_reading;
    auto& doc = *r.book->doc;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(r.width) * r.height);
    constexpr int kBlocks = 20, kEach = 20;
    std::vector<double> turns, engines, ratios;
    for (auto _ : state) {
        for (int block = 0; block < kBlocks; ++block) {
            show_page_ten(r);
            bool forward = true;
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kEach; ++i) {
                if (!tap_turn(r, forward)) {
                    state.SkipWithError("the turn reached no panel update");
                    return;
                }
            }
            const double turn = ms_since(t0) / kEach;
            // The engine's block starts with the caches as warm as its own
            // benchmark's: one render before the clock, as the turns' block
            // follows a page shown.
            std::uint32_t page = 11;
            if (!engine_turn(doc, bytes, r.width, page)) {
                state.SkipWithError("the engine would not render");
                return;
            }
            t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kEach; ++i) {
                if (!engine_turn(doc, bytes, r.width, page)) {
                    state.SkipWithError("the engine would not render");
                    return;
                }
                benchmark::DoNotOptimize(bytes.data());
            }
            const double engine = ms_since(t0) / kEach;
            turns.push_back(turn);
            engines.push_back(engine);
            ratios.push_back(turn / engine);
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    g_paired_turn_ms = state.counters["turn_ms"] = median(turns);
    g_paired_engine_ms = state.counters["engine_ms"] = median(engines);
    g_paired_ratio = state.counters["ratio"] = median(ratios);
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        g_paired_low = ratios.front();
        g_paired_high = ratios.back();
    }
}

// The milliseconds of the first logged line holding `marker` ("... in N
// ms"), or -1.
double logged_ms(const fs::path& log, std::string_view line_has, std::string_view marker) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(marker);
        if (line.find(line_has) == std::string::npos || at == std::string::npos) continue;
        return std::atof(line.c_str() + at + marker.size());
    }
    return -1;
}

void BM_ColdStart(benchmark::State& state) {
    if (g_epdc) {
        state.SkipWithError("the cold start is measured on the reMarkable 2 testbed");
        return;
    }
    // A panel of its own: the in-process reader holds the other one.
    auto owner = velmar_ui::display::TestOwner::start(g_dir / "cold.sock");
    if (!owner) {
        state.SkipWithError("no display owner");
        return;
    }
    double engine_ms = 0, first_page_ms = 0, cold_ms = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const std::size_t before = (*owner)->updates().size();
        const fs::path log = g_dir / ("cold-" + std::to_string(runs) + ".log");
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
            std::FILE* f = std::freopen(log.c_str(), "w", stderr);
            (void)f;
            ::execl(VELMAR_READER_PROGRAM, VELMAR_READER_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const bool drawn = (*owner)->wait_for_updates(before + 1, 60s);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(took);
        // The count after the first frame ends in a second update.
        (void)(*owner)->wait_for_updates(before + 2, 60s);
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!drawn) {
            state.SkipWithError("no first frame");
            break;
        }
        // The engine's whole layout, logged once the reader has counted it
        // after the first frame; wait for it.
        engine_ms += logged_ms(log, "laid out to ", " pages in ");
        first_page_ms += logged_ms(log, "is open at its page in", " page in ");
        cold_ms += took * 1000;
        ++runs;
    }
    if (runs) {
        state.counters["engine_ms"] = g_engine_ms = engine_ms / static_cast<double>(runs);
        state.counters["first_page_ms"] = g_first_page_ms = first_page_ms / static_cast<double>(runs);
        g_cold_ms = cold_ms / static_cast<double>(runs);
    }
}

// The look-up of `word` to its card on the glass, as the loop takes a long
// press's look-up: the card opened, the page marked to be shown, shown;
// whether the panel got it; look_up_ms, when given, gets the look-up's
// share.
bool card_to_glass(Reading& r, const char* word, double* look_up_ms = nullptr) {
    const std::size_t before = updates_now();
    const auto t0 = std::chrono::steady_clock::now();
    velmar_reader::app::look_up(*r.view, r.shelf, word);
    if (look_up_ms) *look_up_ms += ms_since(t0);
    r.dirty = true;
    velmar_reader::app::show_page(r);
    return updated(before + 1) && r.view->dict_card.has_value();
}

// The timed look-ups of BM_CardToGlass, not inlined so that callgrind can
// count them alone: --toggle-collect='*counted_card_to_glass*'.
[[gnu::noinline]] bool counted_card_to_glass(Reading& r, const char* word, double* look_up_ms) {
    return card_to_glass(r, word, look_up_ms);
}

// The card closed again and the page shown without it (not timed).
bool card_closed(Reading& r) {
    const std::size_t before = updates_now();
    r.view->dict_card.reset();
    velmar_reader::app::show_page(r);
    return updated(before + 1);
}

double g_card_ms[3] = {0, 0, 0};
double g_card_page_ratio = 0, g_card_long_ratio = 0, g_card_long_low = 0, g_card_long_high = 0;

void BM_CardToGlass(benchmark::State& state) {
    Reading& r = *g_reading;
    const auto which = static_cast<std::size_t>(state.range(0));
    const char* word = kCardWords[which];
    state.SetLabel(word);
    show_page_ten(r);
    // The first look-up reads the dictionary's index; that is not the
    // entry's cost.
    if (!card_to_glass(r, word) || !card_closed(r)) {
        state.SkipWithError("the card reached no panel update");
        return;
    }
    double total = 0, looking = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool shown = counted_card_to_glass(r, word, &looking);
        const double took = ms_since(t0);
        state.SetIterationTime(took / 1000);
        total += took;
        if (!shown || !card_closed(r)) {
            state.SkipWithError("the card reached no panel update");
            return;
        }
    }
    g_card_ms[which] = total / static_cast<double>(state.iterations());
    state.counters["look_up_ms"] = looking / static_cast<double>(state.iterations());
}

// Blocks of the page and the long look-ups each between the short one's,
// so that a busy spell falls on both sides of a ratio.
void BM_CardBesideShort(benchmark::State& state) {
    Reading& r = *g_reading;
    show_page_ten(r);
    constexpr int kBlocks = 15, kEach = 5;
    const auto block = [&](const char* word, double& ms) {
        double total = 0;
        for (int i = 0; i < kEach; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            const bool shown = card_to_glass(r, word);
            total += ms_since(t0);
            if (!shown || !card_closed(r)) return false;
        }
        ms = total / kEach;
        return true;
    };
    std::vector<double> page_ratios, long_ratios;
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            double s0 = 0, page = 0, s1 = 0, lng = 0, s2 = 0;
            if (!block("short", s0) || !block("page", page) || !block("short", s1) || !block("long", lng) ||
                !block("short", s2)) {
                state.SkipWithError("the card reached no panel update");
                return;
            }
            page_ratios.push_back(page / ((s0 + s1) / 2));
            long_ratios.push_back(lng / ((s1 + s2) / 2));
        }
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    g_card_page_ratio = state.counters["page_ratio"] = median(page_ratios);
    g_card_long_ratio = state.counters["long_ratio"] = median(long_ratios);
    std::sort(long_ratios.begin(), long_ratios.end());
    if (!long_ratios.empty()) {
        g_card_long_low = long_ratios.front();
        g_card_long_high = long_ratios.back();
    }
}

}  // namespace

BENCHMARK(BM_TurnPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnBesideEngine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CardToGlass)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CardBesideShort)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    // The reader's own allocation policy, as its program sets it.
    orvell_platform_linux::heap::return_big_blocks();
    benchmark::Initialize(&argc, argv);
    if (!make_world()) {
        std::fprintf(stderr, "the reading benchmark's world could not be made (umockdev, fonts, the book)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto ratio = [](const char* what, double ms, const char* peer, double peer_ms) {
        if (ms > 0 && peer_ms > 0)
            std::printf("%-34s %8.2f ms  vs %-40s %8.2f ms  ratio %.2f\n", what, ms, peer, peer_ms, ms / peer_ms);
    };
    ratio("turn path (tap to panel update)", g_turn_ms, "engine's move and page render", g_render_ms);
    if (g_paired_ratio > 0)
        std::printf("%-34s %8.2f ms  vs %-40s %8.2f ms  ratio %.2f (blocks %.2f to %.2f)\n",
                    "turn path, blocks beside the engine", g_paired_turn_ms, "engine's move and page render",
                    g_paired_engine_ms, g_paired_ratio, g_paired_low, g_paired_high);
    ratio("cold start to first frame", g_cold_ms, "engine's open at the first page", g_first_page_ms);
    ratio("cold start to first frame", g_cold_ms, "engine's open, whole book laid out", g_engine_ms);
    ratio("card of a page-long entry to glass", g_card_ms[1], "card of a one-line entry to glass", g_card_ms[0]);
    ratio("card of a 4 MiB entry to glass", g_card_ms[2], "card of a one-line entry to glass", g_card_ms[0]);
    if (g_card_long_ratio > 0)
        std::printf("card to glass, blocks beside the one-line entry: page-long %.2f, 4 MiB %.2f (blocks %.2f to "
                    "%.2f; at most 2)\n",
                    g_card_page_ratio, g_card_long_ratio, g_card_long_low, g_card_long_high);
    g_reading.reset();
    g_epdc.reset();
    g_owner.reset();
    g_testbed.reset();
    // The world (the sample book, the reader's folders) goes with the run.
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
