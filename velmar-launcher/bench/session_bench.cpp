// slate-session's two latencies, each beside its peer in the same run:
//
// - ColdStart: slate-session started on the reMarkable 2 testbed until its
//   first frame reaches the test display owner (the session as the owner's
//   client), against velmar-reader started the same way on the same owner
//   until its first frame (the small test book). Then SIGTERM, as the
//   service stops it, to its end (each program's own exit: its way out,
//   its saves, its children and its teardown), against 500 ms.
// - StopWithLibrary: the same stop over a library of 2,000 books whose
//   covers are being made, beside the stop over one book.
// - KeyDuringLibrary: over the same 2,000 books, from the first frame on,
//   a record written on the touch node again as soon as the session has
//   read the last one, for a while (SLATE_SESSION_BENCH_PROBE_S seconds, 20
//   by default): the longest wait from a write to its read is what a key
//   waits for in the scan's parts, the covers' parts and the cover queue's
//   work, with the covers to make and then with them made; beside it the
//   same over one book, the session idle. SIGTERM at the end of each, and
//   at a quarter of a second after the first frame, in the middle of
//   Home's covers, to the session's end.
// - Tap: one tap on a window's touch area from its raw touch records (the
//   input layer's decoding, the session's dispatch through the ranges, the
//   mirroring and the scale) until the window's callback ran, and on until
//   the changed region was handed to the panel by the plain render path;
//   against the toolkit host's own delivery of the same press and release at
//   the window point, and its render of the changed region sent as the apps
//   send it.
//
// The ratios are printed at the end. Not run by ctest.
#include "orvell_platform_linux/input.h"

#include <benchmark/benchmark.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "lines.h"
#include "orvell_testbed/testbed.h"
#include "render.h"
#include "session_state.h"
#include "startup.h"
#include "dispatch.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace fs = std::filesystem;
namespace ss = velmar_launcher::slate_session;
namespace fb = velmar_ui::fb;
namespace input = orvell_platform_linux::input;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

fs::path g_dir;
std::unique_ptr<orvell_testbed::Testbed> g_testbed;
double g_cold_session = 0, g_cold_reader = 0;
double g_stop_session = 0, g_stop_session_worst = 0, g_stop_reader = 0;
double g_stop_library = 0, g_stop_library_worst = 0, g_stop_one_book = 0;
double g_key_midway = 0, g_key_made = 0, g_key_library = 0, g_key_library_median = 0, g_key_idle = 0, g_key_stop = 0;
int g_key_probes = 0;
double g_tap_session = 0, g_tap_host = 0, g_frame_session = 0, g_frame_host = 0;

bool make_world() {
    char tmpl[] = "/tmp/slate-session-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    for (const char* d : {"root/books", "root/run", "prefs", "fonts", "card", "state", "standins"})
        fs::create_directories(g_dir / d);
    fs::copy_file(fs::path(ORVELL_TESTDATA) / "books/small.epub", g_dir / "root/books/small.epub");
    // A device already set up: the session starts on Home.
    if (FILE* f = std::fopen((g_dir / "prefs/home.conf").c_str(), "w")) {
        std::fputs("setup-done=on\n", f);
        std::fclose(f);
    }
    fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", g_dir / "fonts/NotoSerif-Regular.ttf");
    // Nothing the session starts may reach this machine's own services.
    for (const char* name : {"nmcli", "systemctl", "systemd-run"}) {
        const fs::path p = g_dir / "standins" / name;
        if (FILE* f = std::fopen(p.c_str(), "w")) {
            std::fputs("#!/bin/sh\nexit 1\n", f);
            std::fclose(f);
        }
        fs::permissions(p, fs::perms::owner_all);
    }
    const std::string path = (g_dir / "standins").string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("ORVELL_REMARKABLE_ROOT", (g_dir / "root").c_str(), 1);
    ::setenv("VELMAR_PREFS_DIR", (g_dir / "prefs").c_str(), 1);
    ::setenv("VELMAR_READER_FONTS", (g_dir / "fonts").c_str(), 1);
    ::setenv("VELMAR_READER_DATA", CRENGINE_DATA_DIR, 1);
    ::setenv("VELMAR_READER_CARD_FONTS", (g_dir / "card").c_str(), 1);
    ::setenv("VELMAR_READER_STATE_DIR", (g_dir / "state").c_str(), 1);
    ::setenv("VELMAR_DATA_DIR", (g_dir / "state").c_str(), 1);
    ::setenv("VELMAR_READER_NO_CACHE", "1", 1);
    ::setenv("VELMAR_ORIENTATION_FILE", (g_dir / "orientation").c_str(), 1);
    g_testbed = std::make_unique<orvell_testbed::Testbed>("remarkable2");
    return orvell_testbed::preload_active() && g_testbed->ok();
}

// A program started on the owner with the environment given, its output
// and its errors into the log and the log's ".err".
pid_t start_child(const char* program, velmar_ui::display::TestOwner& owner,
                  const std::vector<std::pair<const char*, std::string>>& env, const fs::path& log) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("ORVELL_DISPLAY_SOCKET", owner.socket_path().c_str(), 1);
        for (const auto& [k, v] : env) ::setenv(k, v.c_str(), 1);
        std::FILE* o = std::freopen(log.c_str(), "w", stdout);
        std::FILE* e = std::freopen((log.string() + ".err").c_str(), "w", stderr);
        (void)o, (void)e;
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// One cold start on a fresh owner: seconds to the first update and from
// SIGTERM to the program's end, or none.
struct Run {
    double start = 0, stop = 0;
};
std::optional<Run> cold_start(const char* program, const std::vector<std::pair<const char*, std::string>>& env,
                                 int run) {
    auto owner = velmar_ui::display::TestOwner::start(g_dir / ("cold-" + std::to_string(run) + ".sock"));
    if (!owner) return std::nullopt;
    const fs::path log = g_dir / ("cold-" + std::to_string(run) + ".log");
    const auto start = Clock::now();
    const pid_t child = start_child(program, **owner, env, log);
    const bool drawn = (*owner)->wait_for_updates(1, 60s);
    Run r;
    r.start = std::chrono::duration<double>(Clock::now() - start).count();
    const auto asked = Clock::now();
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    r.stop = std::chrono::duration<double>(Clock::now() - asked).count();
    if (!drawn || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The session and the reader started in turn, so that both meet the same
// load.
void BM_ColdStart(benchmark::State& state) {
    int run = 0;
    std::vector<double> session, reader, session_stop, reader_stop;
    for (auto _ : state) {
        const auto s = cold_start(SLATE_SESSION_PROGRAM, {}, run++);
        const auto r =
            cold_start(VELMAR_READER_PROGRAM, {{"VELMAR_OPEN", (g_dir / "root/books/small.epub").string()}}, run++);
        if (!s || !r) {
            state.SkipWithError("no first frame, or no clean end");
            return;
        }
        session.push_back(s->start);
        reader.push_back(r->start);
        session_stop.push_back(s->stop);
        reader_stop.push_back(r->stop);
        state.SetIterationTime(s->start);
    }
    g_cold_session = median(session);
    g_cold_reader = median(reader);
    state.counters["session_ms"] = g_cold_session * 1e3;
    state.counters["reader_ms"] = g_cold_reader * 1e3;
    // SIGTERM at the first frame to the program's end, against 500 ms.
    g_stop_session = median(session_stop);
    g_stop_session_worst = *std::max_element(session_stop.begin(), session_stop.end());
    g_stop_reader = median(reader_stop);
    state.counters["session_stop_ms"] = g_stop_session * 1e3;
    state.counters["session_stop_worst_ms"] = g_stop_session_worst * 1e3;
    state.counters["reader_stop_ms"] = g_stop_reader * 1e3;
}

// The books of the StopWith cases' library, made once.
fs::path library_root() {
    const fs::path root = g_dir / "root-2000";
    if (!fs::exists(root / "books")) {
        fs::create_directories(root / "books");
        fs::create_directories(root / "run");
        fs::create_directories(root / "bin");
        fs::create_symlink(VELMAR_READER_PROGRAM, root / "bin/velmar-reader");
        const char* kinds[] = {"small.epub", "sample-calibre.epub", "sample-pandoc.epub"};
        for (int i = 0; i < 2000; ++i) {
            char book[32];
            std::snprintf(book, sizeof book, "book-%04d.epub", i + 1);
            fs::copy_file(fs::path(ORVELL_TESTDATA) / "books" / kinds[i % 3], root / "books" / book);
        }
    }
    return root;
}

// The stop over a library of 2,000 books whose covers the reader makes, as
// the session finds it (the three test books in turn): SIGTERM at the first
// frame, the scan and the covers under way, to the session's end; beside
// it the stop of the session over one book.
void BM_StopWithLibrary(benchmark::State& state) {
    const fs::path root = library_root();
    int run = 100;
    std::vector<double> big, small;
    for (auto _ : state) {
        const auto b = cold_start(SLATE_SESSION_PROGRAM, {{"ORVELL_REMARKABLE_ROOT", root.string()}}, run++);
        const auto o = cold_start(SLATE_SESSION_PROGRAM, {}, run++);
        if (!b || !o) {
            state.SkipWithError("no first frame, or no clean end");
            return;
        }
        big.push_back(b->stop);
        small.push_back(o->stop);
        state.SetIterationTime(b->stop);
    }
    g_stop_library = median(big);
    g_stop_library_worst = *std::max_element(big.begin(), big.end());
    g_stop_one_book = median(small);
    state.counters["library_stop_ms"] = g_stop_library * 1e3;
    state.counters["library_stop_worst_ms"] = g_stop_library_worst * 1e3;
    state.counters["one_book_stop_ms"] = g_stop_one_book * 1e3;
}

// The waits of one start, in seconds: each probe's from its write to the
// session's read, with its time after the first frame; and the stop.
struct Probed {
    std::vector<std::pair<double, double>> waits;  // (since the first frame, wait)
    double stop = 0;
};
std::optional<Probed> probed_start(const std::vector<std::pair<const char*, std::string>>& env, int run,
                                   std::chrono::duration<double> window) {
    // A report alone: the touch decoder takes it and changes nothing.
    const fs::path probe = g_dir / "probe.events";
    if (!fs::exists(probe)) {
        if (FILE* f = std::fopen(probe.c_str(), "w")) {
            std::fputs("# EVEMU 1.3\nE: 0.000000 0000 0000 0\n", f);
            std::fclose(f);
        }
    }
    auto owner = velmar_ui::display::TestOwner::start(g_dir / ("probe-" + std::to_string(run) + ".sock"));
    if (!owner) return std::nullopt;
    const fs::path log = g_dir / ("probe-" + std::to_string(run) + ".log");
    const pid_t child = start_child(SLATE_SESSION_PROGRAM, **owner, env, log);
    const bool drawn = (*owner)->wait_for_updates(1, 120s);
    Probed p;
    bool read = drawn;
    const auto frame = Clock::now();
    while (read && Clock::now() - frame < window) {
        const auto sent = Clock::now();
        read = g_testbed->send("touch", probe.string()) && g_testbed->wait_read("touch", 30s);
        const auto now = Clock::now();
        p.waits.emplace_back(std::chrono::duration<double>(sent - frame).count(),
                             std::chrono::duration<double>(now - sent).count());
    }
    const auto asked = Clock::now();
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    p.stop = std::chrono::duration<double>(Clock::now() - asked).count();
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return p;
}

// The longest waits over the library, each printed with its time after the
// first frame (the parts come in order: the scan's, the library page's
// covers, the carousel's, the cards, the cover queue's), beside the
// session's over one book.
void BM_KeyDuringLibrary(benchmark::State& state) {
    const fs::path root = library_root();
    double seconds = 20;
    if (const char* v = std::getenv("SLATE_SESSION_BENCH_PROBE_S")) seconds = std::max(1.0, std::atof(v));
    int run = 200;
    std::vector<double> longest, medians, made, idle, stops, midway;
    int probes = 0;
    for (auto _ : state) {
        // Home drawn from the records an earlier start kept, as on every
        // start but the first; the covers the cover queue made are made
        // again.
        if (!fs::exists(root / "cache/home-start") &&
            !cold_start(SLATE_SESSION_PROGRAM, {{"ORVELL_REMARKABLE_ROOT", root.string()}}, run++)) {
            state.SkipWithError("no first frame, or no clean end");
            return;
        }
        std::error_code ec;
        fs::remove_all(root / "cache/home-art", ec);
        const auto b = probed_start({{"ORVELL_REMARKABLE_ROOT", root.string()}}, run++,
                                    std::chrono::duration<double>(seconds));
        // The next start finds them made: Home's and the library page's
        // covers fitted from them.
        const auto k = probed_start({{"ORVELL_REMARKABLE_ROOT", root.string()}}, run++,
                                    std::chrono::duration<double>(std::min(seconds, 10.0)));
        // And one stopped a quarter of a second after its first frame, in
        // the middle of Home's covers.
        const auto m = probed_start({{"ORVELL_REMARKABLE_ROOT", root.string()}}, run++,
                                    std::chrono::duration<double>(0.25));
        const auto o = probed_start({}, run++, std::chrono::duration<double>(std::min(seconds, 5.0)));
        if (!b || !k || !m || !o || b->waits.empty() || k->waits.empty() || o->waits.empty()) {
            state.SkipWithError("no first frame, a probe not read, or no clean end");
            return;
        }
        std::vector<double> w;
        for (const auto& [at, wait] : b->waits) {
            w.push_back(wait);
            if (wait > 0.05)
                std::printf("  over 2,000 books, covers to make: %.0f ms wait at %.2f s after the first frame\n",
                            wait * 1e3, at);
        }
        double made_worst = 0;
        for (const auto& [at, wait] : k->waits) {
            made_worst = std::max(made_worst, wait);
            if (wait > 0.05)
                std::printf("  over 2,000 books, covers made: %.0f ms wait at %.2f s after the first frame\n",
                            wait * 1e3, at);
        }
        made.push_back(made_worst);
        probes += static_cast<int>(w.size() + k->waits.size());
        longest.push_back(*std::max_element(w.begin(), w.end()));
        medians.push_back(median(w));
        double idle_worst = 0;
        for (const auto& [at, wait] : o->waits) idle_worst = std::max(idle_worst, wait);
        idle.push_back(idle_worst);
        stops.push_back(std::max(b->stop, k->stop));
        midway.push_back(m->stop);
        state.SetIterationTime(longest.back());
    }
    g_key_library = *std::max_element(longest.begin(), longest.end());
    g_key_library_median = median(medians);
    g_key_idle = *std::max_element(idle.begin(), idle.end());
    g_key_made = *std::max_element(made.begin(), made.end());
    g_key_stop = *std::max_element(stops.begin(), stops.end());
    g_key_midway = *std::max_element(midway.begin(), midway.end());
    g_key_probes = probes;
    state.counters["library_key_worst_ms"] = g_key_library * 1e3;
    state.counters["library_key_median_ms"] = g_key_library_median * 1e3;
    state.counters["covers_made_key_worst_ms"] = g_key_made * 1e3;
    state.counters["idle_key_worst_ms"] = g_key_idle * 1e3;
    state.counters["library_stop_worst_ms"] = g_key_stop * 1e3;
    state.counters["midway_stop_ms"] = g_key_midway * 1e3;
}

// ---- the tap, in this process -------------------------------------------

const orvell_platform::DeviceProfile* remarkable2() {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == orvell_platform::RemarkableGeneration::Remarkable2) return e.profile;
    return nullptr;
}

// A session's window with two touch areas over it, side by side, whose taps
// each turn a box over: the session's taps land on the left one, the
// host's on the right one, so each area sees the same rhythm of taps.
struct TapWorld {
    ss::Session s;
    int clicks[2] = {0, 0};

    bool make() {
        ss::set_line_writer([](ss::Stream, std::string_view) {});
        s.profile = remarkable2();
        s.panel.emplace(fb::SessionPanel{fb::Framebuffer::over_memory({1404, 1872, 16, 2808}), nullptr, nullptr});
        s.pixels.assign(1404u * 1872u, 0xFFFF);
        s.take_panel_size(1404, 1872);
        auto platform = ss::SessionPlatform::install(s.pixels, 1404, 1872, Clock::now());
        if (!platform) return false;
        s.platform = std::move(*platform);
        auto w = velmar_launcher::ui::MainWindow::create();
        if (!w) return false;
        s.window.emplace(std::move(*w));
        s.win().set_scale(s.scale);
        ss::first_facts(s);
        if (!s.win().show()) return false;
        auto in = input::Input::detached(input::InputKind::PowerKey, s.profile);
        input::Device touch;
        touch.path = "/dev/input/event2";
        touch.touchscreen = true;
        touch.touch.set_protocol_b();
        in.add_device(std::move(touch));
        in.x_min = 0, in.x_max = 1403, in.y_min = 0, in.y_max = 1871;
        s.input.emplace(std::move(in));
        s.mirror_y = true;
        auto& host = s.platform->host();
        QQmlComponent c(host.engine());
        c.setData(
            "import QtQuick\nimport Velmar.Ui\nItem { anchors.fill: parent; z: 100000\n"
            "  Rectangle { id: box0; x: 200; y: 700; width: 240; height: 120; color: 'white' }\n"
            "  Rectangle { id: box1; x: 832; y: 700; width: 240; height: 120; color: 'white' }\n"
            "  TouchArea { objectName: 'area0'; x: 0; width: 632; height: parent.height\n"
            "    onClicked: box0.color = box0.color == '#ffffff' ? 'black' : 'white' }\n"
            "  TouchArea { objectName: 'area1'; x: 632; width: 632; height: parent.height\n"
            "    onClicked: box1.color = box1.color == '#ffffff' ? 'black' : 'white' } }",
            QUrl());
        auto* item = qobject_cast<QQuickItem*>(c.create());
        if (!item) return false;
        item->setParentItem(s.win().root());
        host.process();
        for (int i = 0; i < 2; ++i) {
            auto* area = item->findChild<QQuickItem*>(QStringLiteral("area%1").arg(i));
            if (!area) return false;
            (void)host.on(area, "clicked", [this, i](const QVariantList&) { ++clicks[i]; });
        }
        (void)ss::render_plain({host, s.framebuffer(), s.pixels, s.width}, s.loop.render, true);
        return true;
    }
};

TapWorld* g_tap = nullptr;

// The raw records of a tap at the reMarkable 2's raw point (x, y).
std::vector<input::RawRecord> tap_records(std::int32_t x, std::int32_t y) {
    return {{EV_ABS, ABS_MT_SLOT, 0},       {EV_ABS, ABS_MT_TRACKING_ID, 7}, {EV_ABS, ABS_MT_POSITION_X, x},
            {EV_ABS, ABS_MT_POSITION_Y, y}, {EV_SYN, SYN_REPORT, 0},         {EV_ABS, ABS_MT_TRACKING_ID, -1},
            {EV_SYN, SYN_REPORT, 0}};
}

struct TapTimes {
    double to_callback = 0;
    double to_panel = 0;
};

// The session's way: raw records decoded, dispatched, Qt's events run; then
// the plain render path.
std::optional<TapTimes> session_tap(TapWorld& w, const std::vector<input::RawRecord>& records) {
    const int before = w.clicks[0];
    const auto start = Clock::now();
    std::vector<input::Event> events;
    for (const auto& r : records) w.s.input->feed(0, r, Clock::now(), events);
    ss::dispatch(w.s, events);
    w.s.platform->host().process();
    const auto called = Clock::now();
    auto drawn =
        ss::render_plain({w.s.platform->host(), w.s.framebuffer(), w.s.pixels, w.s.width}, w.s.loop.render, false);
    const auto sent = Clock::now();
    if (w.clicks[0] != before + 1 || !drawn || !*drawn) return std::nullopt;
    return TapTimes{std::chrono::duration<double>(called - start).count(),
                    std::chrono::duration<double>(sent - start).count()};
}

// The toolkit host's own: the press and release at the window point; then
// its render, the changed bands sent as the apps send them.
std::optional<TapTimes> host_tap(TapWorld& w, QPointF point) {
    auto& host = w.s.platform->host();
    const int before = w.clicks[1];
    const auto start = Clock::now();
    host.touch(velmar_ui::toolkit::TouchPhase::Down, point);
    host.touch(velmar_ui::toolkit::TouchPhase::Up, point);
    host.process();
    const auto called = Clock::now();
    auto damage = host.render();
    if (!damage || damage->empty()) return std::nullopt;
    const auto marker = w.s.framebuffer().paint({fb::kWaveformAuto, 0, true}, [&](fb::Paint& p) {
        for (const auto& r : damage->rects)
            p.rect_quantised(w.s.pixels.data(), w.s.pixels.size(), w.s.width, static_cast<std::uint32_t>(r.x),
                             static_cast<std::uint32_t>(r.y), static_cast<std::uint32_t>(r.width),
                             static_cast<std::uint32_t>(r.height), velmar_ui::twotone::Quantise::Off);
    });
    if (marker) (void)w.s.framebuffer().wait_for_update(*marker);
    const auto sent = Clock::now();
    if (w.clicks[1] != before + 1) return std::nullopt;
    return TapTimes{std::chrono::duration<double>(called - start).count(),
                    std::chrono::duration<double>(sent - start).count()};
}

// The two ways in turn, each tap on the same box, so that both meet the
// same load; the medians are compared.
void BM_Tap(benchmark::State& state) {
    auto& w = *g_tap;
    // The window point (300, 740) on the glass: x times the scale, y run
    // against the panel; the host's tap is at (932, 740).
    const auto records = tap_records(333, 1871 - 822);
    std::vector<double> session_call, session_panel, host_call, host_panel;
    for (auto _ : state) {
        const auto s = session_tap(w, records);
        const auto h = host_tap(w, QPointF(932, 740));
        if (!s || !h) {
            state.SkipWithError("the tap did not reach the window or the panel");
            return;
        }
        session_call.push_back(s->to_callback);
        session_panel.push_back(s->to_panel);
        host_call.push_back(h->to_callback);
        host_panel.push_back(h->to_panel);
        state.SetIterationTime(s->to_callback);
    }
    g_tap_session = median(session_call);
    g_tap_host = median(host_call);
    g_frame_session = median(session_panel);
    g_frame_host = median(host_panel);
    state.counters["session_us"] = g_tap_session * 1e6;
    state.counters["host_us"] = g_tap_host * 1e6;
    state.counters["session_panel_us"] = g_frame_session * 1e6;
    state.counters["host_panel_us"] = g_frame_host * 1e6;
}

}  // namespace

BENCHMARK(BM_ColdStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_StopWithLibrary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_KeyDuringLibrary)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Tap)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(300);

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    benchmark::Initialize(&argc, argv);
    if (!make_world()) {
        std::fprintf(stderr, "the session benchmark's world could not be made (umockdev, fonts)\n");
        return 1;
    }
    TapWorld tap;
    if (!tap.make()) {
        std::fprintf(stderr, "the session's window could not be made\n");
        return 1;
    }
    g_tap = &tap;
    benchmark::RunSpecifiedBenchmarks();
    if (g_cold_reader > 0 && g_cold_session > 0)
        std::printf("cold start to the first frame (medians): session %.0f ms, reader %.0f ms, ratio %.2f\n",
                    g_cold_session * 1e3, g_cold_reader * 1e3, g_cold_session / g_cold_reader);
    if (g_stop_session > 0)
        std::printf("SIGTERM at the first frame to the end (medians): session %.0f ms (worst %.0f), reader %.0f ms; "
                    "goal 500 ms\n",
                    g_stop_session * 1e3, g_stop_session_worst * 1e3, g_stop_reader * 1e3);
    if (g_stop_library > 0)
        std::printf("SIGTERM at the first frame over 2,000 books with covers to make (medians): %.0f ms (worst %.0f), "
                    "over one book %.0f ms; goal 500 ms\n",
                    g_stop_library * 1e3, g_stop_library_worst * 1e3, g_stop_one_book * 1e3);
    if (g_key_library > 0)
        std::printf("a record on the touch node to its read after the first frame over 2,000 books with covers to make "
                    "(%d probes): worst %.0f ms, median %.1f ms; with the covers made: worst %.0f ms; the session "
                    "over one book, idle: worst %.0f ms; goal 150 ms; SIGTERM then to the end %.0f ms, in the middle "
                    "of Home's covers %.0f ms; goal 500 ms\n",
                    g_key_probes, g_key_library * 1e3, g_key_library_median * 1e3, g_key_made * 1e3, g_key_idle * 1e3,
                    g_key_stop * 1e3, g_key_midway * 1e3);
    if (g_tap_host > 0 && g_tap_session > 0)
        std::printf("tap to the window callback (medians): session %.0f us, toolkit host %.0f us, ratio %.2f\n",
                    g_tap_session * 1e6, g_tap_host * 1e6, g_tap_session / g_tap_host);
    if (g_frame_host > 0 && g_frame_session > 0)
        std::printf("tap to the panel update (medians): session %.0f us, toolkit host %.0f us, ratio %.2f\n",
                    g_frame_session * 1e6, g_frame_host * 1e6, g_frame_session / g_frame_host);
    // The library's 2,000 books go with the run; the logs stay for a look.
    std::error_code ec;
    fs::remove_all(g_dir / "root-2000", ec);
    benchmark::Shutdown();
    return 0;
}
