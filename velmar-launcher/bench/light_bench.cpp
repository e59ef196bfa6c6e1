// The cloud folder, front-light, natural-light and PIN lock pages on a
// reMarkable 2 testbed, drawn to the test display owner as the session
// draws to its panel (1404 x 1872, the window scaled by 1404 / 1264):
//
//   WindowFirstFrame/N   MainWindow made, the page's state and key set,
//                        shown, and its first whole frame on the owner's
//                        glass (N: 0 cloud, 1 front light on with warmth,
//                        2 natural light, 3 PIN lock);
//   QuickFirstFrame/N    its peer: Qt Quick loading the same compiled page
//                        alone with the same inputs as plain properties,
//                        and its first whole frame on the same glass;
//   WindowSliderStep     on the front-light page in the window, one step of
//                        a finger held on the brightness slider (a move of
//                        91 window pixels, a tenth of the track), rendered
//                        and its changed region on the glass;
//   QuickSliderStep      its peer: the page alone, the same move.
//
// The counter `region` is the changed area in panel pixels.
// Not a test: run build/velmar-launcher/velmar_launcher_light_bench.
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

bool make_world() { return g_world.make("light"); }

bool draw(benchmark::State& state, bool full, double* region = nullptr) { return g_world.draw(state, full, region); }

const char* const kKeys[] = {"cloud", "frontlight", "natural", "lock"};
const char* const kTypes[] = {"CloudFolderPage", "FrontlightPage", "NaturalLightPage", "PinLockPage"};

QVariantMap inputs(int page) {
    switch (page) {
        case 0:
            return {{"account", QStringLiteral("books \u00B7 Local folder")},
                    {"folder", QStringLiteral("Account root")},
                    {"hint", QStringLiteral("Copy rclone.conf into the Books folder, then Import accounts.")},
                    {"status", QStringLiteral("Cloud books are up to date.")}};
        case 1:
            return {{"light_on", true}, {"has_warmth", true}, {"brightness", 0.5}, {"warmth", 0.3}};
        case 2:
            return {};
        default:
            return {{"title", QStringLiteral("Enter your PIN")},
                    {"digit_count", 2},
                    {"recovery_hint", QStringLiteral("Forgot it? Put a file named unlock in the preferences folder.")}};
    }
}

std::optional<ui::MainWindow> make_window(benchmark::State& state, int page) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return std::nullopt;
    }
    window->set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
    auto* model = window->model();
    for (const auto& [name, value] : inputs(page).asKeyValueRange()) {
        // The page's names, as the window's rows (and their aliases) name them.
        const QString row = page == 0 ? QStringLiteral("cloud_") + name
                            : page == 1
                                ? (name == QStringLiteral("light_on")     ? QStringLiteral("frontlight_on")
                                   : name == QStringLiteral("has_warmth") ? QStringLiteral("frontlight_has_warmth")
                                                                          : QStringLiteral("frontlight_") + name)
                                : QStringLiteral("pin_") + name;
        model->setProperty(row.toUtf8().constData(), value);
    }
    window->set_current_page(QString::fromUtf8(kKeys[page]));
    (void)window->show();
    if (!draw(state, true)) return std::nullopt;
    return std::move(*window);
}

bool load_page(benchmark::State& state, int page) {
    tk::Host& host = g_platform->host();
    if (auto ok = host.load("Velmar.Session", kTypes[page], inputs(page)); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return false;
    }
    (void)host.set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
    host.invalidate();
    return draw(state, true);
}

void WindowFirstFrame(benchmark::State& state) {
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto window = make_window(state, page);
        state.PauseTiming();
        window.reset();
        g_platform->host().process();
        state.ResumeTiming();
    }
}

void QuickFirstFrame(benchmark::State& state) {
    const int page = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!load_page(state, page)) break;
        state.PauseTiming();
        g_platform->host().unload();
        g_platform->host().process();
        state.ResumeTiming();
    }
}

// A finger held on the brightness slider's track (window y 731), moved a
// tenth of the track back and forth, one move per iteration.
void slider_steps(benchmark::State& state) {
    tk::Host& host = g_platform->host();
    const double y = 731;
    double x = 500;
    host.touch(tk::TouchPhase::Down, QPointF(x, y));
    (void)draw(state, false);
    double region = 0;
    for (auto _ : state) {
        x = x == 500 ? 591 : 500;
        host.touch(tk::TouchPhase::Move, QPointF(x, y));
        if (!draw(state, false, &region)) break;
    }
    host.touch(tk::TouchPhase::Up, QPointF(x, y));
    (void)draw(state, false);
    state.counters["region"] = benchmark::Counter(region, benchmark::Counter::kAvgIterations);
}

void WindowSliderStep(benchmark::State& state) {
    auto window = make_window(state, 1);
    if (!window) return;
    slider_steps(state);
    window.reset();
    g_platform->host().process();
}

void QuickSliderStep(benchmark::State& state) {
    if (!load_page(state, 1)) return;
    slider_steps(state);
    g_platform->host().unload();
    g_platform->host().process();
}

}  // namespace

BENCHMARK(WindowFirstFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickFirstFrame)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowSliderStep)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickSliderStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    benchmark::Initialize(&argc, argv);
    if (!make_world()) {
        std::fprintf(stderr, "the light pages' benchmark's world could not be made (umockdev, the display owner)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world.tear_down();
    return 0;
}
