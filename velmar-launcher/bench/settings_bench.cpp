// The settings index on a reMarkable 2 testbed, drawn to the test display
// owner as the session draws to its panel (1404 x 1872, the window scaled
// by 1404 / 1264), with eleven entries (the cloud folder's shown, no
// Bluetooth, no front light, as on the running session):
//
//   WindowIndexFirstFrame   MainWindow made, its flags and "settings" set,
//                           shown, and its first whole frame on the owner's
//                           glass;
//   QuickIndexFirstFrame    its peer: Qt Quick loading the same compiled
//                           page alone, its inputs given as plain
//                           properties, and its first whole frame on the
//                           same glass;
//   WindowIndexDarkSwitch   the window's dark mode switched, rendered and
//                           its changed region on the glass;
//   QuickIndexDarkSwitch    its peer: the page alone, the same switch and
//                           the same change on the glass.
//
// The counter `region` is the changed area in panel pixels.
// Not a test: run build/velmar-launcher/velmar_launcher_settings_bench.
// The platform's input headers name a member `slots`: before Qt's.
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <QVariantMap>

#include <benchmark/benchmark.h>

#include "glass_world.h"
#include "orvell_testbed/testbed.h"
#include "window/main_window.h"
#include "window/theme.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/host.h"
#include "velmar_ui/toolkit/look.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;
using namespace std::chrono_literals;

velmar_launcher::bench::GlassWorld g_world;
std::unique_ptr<velmar_ui::display::TestOwner>& g_owner = g_world.owner;
std::unique_ptr<tk::AppPlatform>& g_platform = g_world.platform;

bool make_world() { return g_world.make("settings"); }

bool draw(benchmark::State& state, bool full, double* region = nullptr) { return g_world.draw(state, full, region); }

std::optional<ui::MainWindow> make_window(benchmark::State& state) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return std::nullopt;
    }
    window->set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
    window->set_has_bluetooth(false);
    window->set_has_frontlight(false);
    window->set_has_cloud(true);
    window->set_current_page(QStringLiteral("settings"));
    (void)window->show();
    if (!draw(state, true)) return std::nullopt;
    return std::move(*window);
}

bool load_page(benchmark::State& state) {
    tk::Host& host = g_platform->host();
    const QVariantMap initial{{"show_bluetooth", false}, {"show_cloud", true}, {"show_frontlight", false}};
    if (auto ok = host.load("Velmar.Session", "SettingsPage", initial); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return false;
    }
    (void)host.set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
    host.invalidate();
    return draw(state, true);
}

void WindowIndexFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto window = make_window(state);
        state.PauseTiming();
        window.reset();
        g_platform->host().process();
        state.ResumeTiming();
    }
}

void QuickIndexFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        if (!load_page(state)) break;
        state.PauseTiming();
        g_platform->host().unload();
        g_platform->host().process();
        state.ResumeTiming();
    }
}

void WindowIndexDarkSwitch(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    auto& theme = ui::Theme::get(*window);
    double region = 0;
    for (auto _ : state) {
        theme.set_dark_mode(!theme.get_dark_mode());
        if (!draw(state, false, &region)) break;
    }
    theme.set_dark_mode(false);
    state.counters["region"] = benchmark::Counter(region, benchmark::Counter::kAvgIterations);
    window.reset();
    g_platform->host().process();
}

void QuickIndexDarkSwitch(benchmark::State& state) {
    if (!load_page(state)) return;
    auto* look = tk::Look::shared();
    double region = 0;
    for (auto _ : state) {
        look->set_dark_mode(!look->dark_mode());
        if (!draw(state, false, &region)) break;
    }
    look->set_dark_mode(false);
    state.counters["region"] = benchmark::Counter(region, benchmark::Counter::kAvgIterations);
    g_platform->host().unload();
    g_platform->host().process();
}

}  // namespace

BENCHMARK(WindowIndexFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickIndexFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowIndexDarkSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickIndexDarkSwitch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    benchmark::Initialize(&argc, argv);
    if (!make_world()) {
        std::fprintf(stderr, "the settings benchmark's world could not be made (umockdev, the display owner)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world.tear_down();
    return 0;
}
