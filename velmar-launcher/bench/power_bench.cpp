// The power page at the reMarkables' panel size (1404 x 1872, the 1264 x
// 1680 window scaled by 1404 / 1264):
//
//   MainWindowPowerOpen     a tap on the settings index's "Power and sleep"
//                           entry to the power page's first frame rendered
//                           (the page made by its slot, bound to the window
//                           and drawn); going back to the index untimed;
//   HostPowerAlone          its peer: the toolkit host making `PowerPage`
//                           alone (a bare root's Loader, the same texts and
//                           choices) and rendering it;
//   MainWindowChoiceOpen    a tap on the sleep timer's row to its choice
//                           list drawn over the page (a small partial
//                           update); closing it untimed;
//   HostChoiceAlone         its peer: `OptionChip` alone with the same
//                           entries over a white page, made and drawn.
//
// Each reports the changed area in panel pixels per iteration (changed_px).
// Not a test: run build/velmar-launcher/velmar_launcher_power_bench.
#include <cstdio>
#include <optional>
#include <vector>

#include <QStringList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include "window/main_window.h"
#include "velmar_ui/toolkit/host.h"

namespace {

namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;

// Scaling follows the width alone: 1404 / 1264 is about 1.11, which takes the window's 1680 rows
// to about 1866, just inside these 1872.
constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

// Borrowed from the host that main owns. It is set before the benchmarks run and shared by all of
// them, so each one has to leave the host usable for the next.
tk::Host* g_host = nullptr;
// The pixels the host draws into. At file scope they outlive the host made in main, which keeps
// using them after attach_frame.
std::vector<std::uint16_t> g_frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);

// The order matters: index 3 is "30 minutes", and the peers' QML repeats the same six texts with
// the same index. Change them together, or the two sides of a comparison draw different things.
const QStringList kChoices{QStringLiteral("5 minutes"),  QStringLiteral("10 minutes"), QStringLiteral("15 minutes"),
                           QStringLiteral("30 minutes"), QStringLiteral("1 hour"),     QStringLiteral("Never")};

// Runs pending events first, so that what a tap or a property change set off is in the frame, then
// sums the areas of the changed rectangles. One rectangle over the whole panel gives 1404 * 1872 =
// 2,628,288. A failed render marks the benchmark as skipped and counts 0; the caller carries on to
// the end of its iteration.
long render_or_fail(benchmark::State& state) {
    g_host->process();
    auto damage = g_host->render();
    if (!damage) {
        state.SkipWithError(damage.error().text().c_str());
        return 0;
    }
    long area = 0;
    for (const auto& r : damage->rects) area += static_cast<long>(r.width) * r.height;
    return area;
}

void tap(QPointF at) {
    g_host->touch(tk::TouchPhase::Down, at);
    g_host->touch(tk::TouchPhase::Up, at);
}

// Gives none once the error is recorded, so callers just return. The first whole frame is rendered
// here, which keeps it out of the timing and out of changed_px.
std::optional<ui::MainWindow> make_window(benchmark::State& state) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return std::nullopt;
    }
    window->set_scale(static_cast<double>(kWidth) / ui::kWindowWidth);
    (void)window->show();
    // These two flags decide which entries the settings index shows, and so where
    // MainWindowPowerOpen has to tap.
    window->set_has_bluetooth(false);
    window->set_has_frontlight(false);
    window->set_sleep_after_choices(kChoices);
    // Index and text are set separately and have to agree: entry 3 is "30 minutes".
    window->set_sleep_after_index(3);
    window->set_sleep_after_text(QStringLiteral("30 minutes"));
    window->set_battery_percent(87);
    g_host->invalidate();
    render_or_fail(state);
    return std::move(*window);
}

// Draws the bare white root with its Loader still inactive, so the timed loop pays for the
// component and not for the first whole frame.
bool load_peer(benchmark::State& state, const char* qml) {
    if (auto ok = g_host->load_text(qml, {}); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return false;
    }
    (void)g_host->set_scale(static_cast<double>(kWidth) / ui::kWindowWidth);
    g_host->invalidate();
    render_or_fail(state);
    return true;
}

void MainWindowPowerOpen(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    // The tap needs the index on screen, so it is drawn before timing starts.
    window->set_current_page(QStringLiteral("settings"));
    render_or_fail(state);
    long changed = 0;
    for (auto _ : state) {
        // The seventh entry without Bluetooth, cloud and front light.
        tap(QPointF(632, 290 + 6 * 104 + 52));
        changed += render_or_fail(state);
        state.PauseTiming();
        // Without this check a tap that missed would pass as a very fast page opening.
        if (window->get_current_page() != QStringLiteral("power")) state.SkipWithError("the tap did not open the page");
        window->set_current_page(QStringLiteral("settings"));
        // Rendering the way back here takes up its changed area, which would otherwise be counted
        // in the next iteration.
        render_or_fail(state);
        state.ResumeTiming();
    }
    // The total is divided by the iterations, so the counter is a mean for one opening.
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(MainWindowPowerOpen)->Unit(benchmark::kMicrosecond);

// Turning `open` on makes the Loader create the page, and turning it off destroys it, so each
// iteration pays for a new page. The values repeat those of make_window.
void HostPowerAlone(benchmark::State& state) {
    const char* qml = R"(
import QtQuick
import Velmar.Session
Rectangle {
    id: root
    property bool open: false
    width: 1264; height: 1680; color: "white"
    Loader {
        active: root.open
        sourceComponent: PowerPage {
            battery_percent: 87
            sleep_after_text: "30 minutes"
            sleep_after_index: 3
            sleep_after_choices: ["5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour", "Never"]
        }
    }
}
)";
    if (!load_peer(state, qml)) return;
    long changed = 0;
    for (auto _ : state) {
        (void)g_host->set_property("open", true);
        changed += render_or_fail(state);
        state.PauseTiming();
        (void)g_host->set_property("open", false);
        render_or_fail(state);
        state.ResumeTiming();
    }
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
    // The host is shared and the library may call a benchmark several times, so the scene is taken
    // down before the next load.
    g_host->unload();
}
BENCHMARK(HostPowerAlone)->Unit(benchmark::kMicrosecond);

void MainWindowChoiceOpen(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    window->set_current_page(QStringLiteral("power"));
    render_or_fail(state);
    long changed = 0;
    for (auto _ : state) {
        tap(QPointF(300, 750));
        changed += render_or_fail(state);
        state.PauseTiming();
        // The open list's name is read from the window's model; a missed tap leaves it different
        // and ends the run with an error.
        if (window->model()->get_power_open_choice() != QStringLiteral("sleep"))
            state.SkipWithError("the tap did not open the list");
        // The list has to be closed again, or the next tap would meet an open list.
        window->set_power_open_choice(QString());
        render_or_fail(state);
        state.ResumeTiming();
    }
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(MainWindowChoiceOpen)->Unit(benchmark::kMicrosecond);

// The same Loader switch as in HostPowerAlone, with the list as the only thing on the root, so its
// cost shows without the page beneath it.
void HostChoiceAlone(benchmark::State& state) {
    const char* qml = R"(
import QtQuick
import Velmar.Session
Rectangle {
    id: root
    property bool open: false
    width: 1264; height: 1680; color: "white"
    Loader {
        active: root.open
        sourceComponent: OptionChip {
            list_x: 810; list_y: 762
            entries: ["5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour", "Never"]
            current: 3
        }
    }
}
)";
    if (!load_peer(state, qml)) return;
    long changed = 0;
    for (auto _ : state) {
        (void)g_host->set_property("open", true);
        changed += render_or_fail(state);
        state.PauseTiming();
        (void)g_host->set_property("open", false);
        render_or_fail(state);
        state.ResumeTiming();
    }
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
    g_host->unload();
}
BENCHMARK(HostChoiceAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags, such as a filter, out of the arguments.
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_launcher_power_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_launcher_power_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    // The frame has to be attached before the first benchmark renders.
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_launcher_power_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
