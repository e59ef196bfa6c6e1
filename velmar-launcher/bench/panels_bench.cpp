// The Wi-Fi quick panel on a reMarkable 2 testbed, drawn to the test
// display owner as the session draws to its panel (1404 x 1872, the window
// scaled by 1404 / 1264):
//
//   WindowWifiPanelOpen   on Home in the window, a tap on the status bar's
//                         Wi-Fi button to the panel's first frame on the
//                         owner's glass (the panel made by its slot, bound
//                         to the window and drawn over the page: a partial
//                         update); closing it untimed;
//   QuickWifiPanelAlone   its peer: the toolkit host loading the compiled
//                         `WifiPanel` alone with the same inputs as plain
//                         properties, and its first whole frame on the same
//                         glass.
//
// Both with the radio on, nothing listed and a status line, so the card,
// its switch row, the message and the link are the same. The counter
// `region` is the changed area in panel pixels.
// Not a test: run build/velmar-launcher/velmar_launcher_panels_bench.
// The platform's input headers name a member `slots`: before Qt's.
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <QPointF>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include "glass_world.h"
#include "orvell_testbed/testbed.h"
#include "window/main_window.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/host.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;
using namespace std::chrono_literals;

velmar_launcher::bench::GlassWorld g_world;
std::unique_ptr<velmar_ui::display::TestOwner>& g_owner = g_world.owner;
std::unique_ptr<tk::AppPlatform>& g_platform = g_world.platform;

bool make_world() { return g_world.make("panels"); }

bool draw(benchmark::State& state, bool full, double* region = nullptr) { return g_world.draw(state, full, region); }

const QString kStatus = QStringLiteral("Looking for networks...");

void WindowWifiPanelOpen(benchmark::State& state) {
    auto made = ui::MainWindow::create();
    if (!made) {
        state.SkipWithError(made.error().text().c_str());
        return;
    }
    std::optional<ui::MainWindow> window(std::move(*made));
    window->set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
    window->set_current_page(QStringLiteral("home"));
    window->set_wifi_enabled(true);
    window->set_wifi_status(kStatus);
    (void)window->show();
    if (!draw(state, true)) return;
    tk::Host& host = g_platform->host();
    const QPointF wifi(829 + 48, 80);
    double region = 0;
    for (auto _ : state) {
        host.touch(tk::TouchPhase::Down, wifi);
        host.touch(tk::TouchPhase::Up, wifi);
        if (!draw(state, false, &region)) break;
        state.PauseTiming();
        if (window->get_open_panel() != QStringLiteral("wifi")) {
            state.SkipWithError("the tap did not open the panel");
            break;
        }
        window->set_open_panel(QString());
        (void)draw(state, false);
        state.ResumeTiming();
    }
    state.counters["region"] = benchmark::Counter(region, benchmark::Counter::kAvgIterations);
    window.reset();
    host.process();
}

void QuickWifiPanelAlone(benchmark::State& state) {
    tk::Host& host = g_platform->host();
    const QVariantMap inputs{{"wifi_on", true}, {"wifi_status", kStatus}};
    double region = 0;
    for (auto _ : state) {
        if (auto ok = host.load("Velmar.Session", "WifiPanel", inputs); !ok) {
            state.SkipWithError(ok.error().text().c_str());
            break;
        }
        (void)host.set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
        host.invalidate();
        if (!draw(state, true, &region)) break;
        state.PauseTiming();
        host.unload();
        host.process();
        state.ResumeTiming();
    }
    state.counters["region"] = benchmark::Counter(region, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(WindowWifiPanelOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickWifiPanelAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    benchmark::Initialize(&argc, argv);
    if (!make_world()) {
        std::fprintf(stderr, "the quick panels' benchmark's world could not be made (umockdev, the display owner)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world.tear_down();
    return 0;
}
