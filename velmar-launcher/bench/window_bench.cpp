// The session's main window at the reMarkables' panel size (1404 x 1872,
// the 1264 x 1680 window scaled by 1404 / 1264):
//
//   MainWindowColdStart       MainWindow::create, the scale, show and the
//                             first whole frame;
//   HostLoadColdStart         its peer: the toolkit host loading the same
//                             compiled root over a bare model, and the first
//                             whole frame;
//   MainWindowBattery /       one property to its redraw: battery_percent
//   HostByNameBattery         through the handle's setter, against the same
//                             property written by name on the model;
//   MainWindowHandover /      current_page from "home" to "handover" and
//   HostByNameHandover        back (Home and the bars dropped, the cover
//                             built, and the other way), setter against name.
//
// Not a test: run build/velmar-launcher/velmar_launcher_window_bench.
#include <cstdio>
#include <optional>
#include <vector>

#include <QVariantMap>

#include <benchmark/benchmark.h>

#include "window/main_window.h"
#include "velmar_ui/toolkit/host.h"

namespace {

namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

tk::Host* g_host = nullptr;
std::vector<std::uint16_t> g_frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);

void render_or_fail(benchmark::State& state) {
    g_host->process();
    auto damage = g_host->render();
    if (!damage) state.SkipWithError(damage.error().text().c_str());
    benchmark::DoNotOptimize(damage);
}

std::optional<ui::MainWindow> make_window(benchmark::State& state) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return std::nullopt;
    }
    window->set_scale(static_cast<double>(kWidth) / ui::kWindowWidth);
    (void)window->show();
    g_host->invalidate();
    render_or_fail(state);
    return std::move(*window);
}

// The same root over a bare model, as any program without the handle
// would load it.
bool load_bare(benchmark::State& state, ui::WindowModel& model) {
    QVariantMap initial{{QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(&model))}};
    if (auto ok = g_host->load("Velmar.Session", "InnerMainWindow", initial); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return false;
    }
    (void)g_host->set_scale(static_cast<double>(kWidth) / ui::kWindowWidth);
    g_host->invalidate();
    render_or_fail(state);
    return true;
}

void MainWindowColdStart(benchmark::State& state) {
    for (auto _ : state) {
        auto window = make_window(state);
        state.PauseTiming();
        window.reset();
        g_host->process();
        state.ResumeTiming();
    }
}
BENCHMARK(MainWindowColdStart)->Unit(benchmark::kMillisecond);

void HostLoadColdStart(benchmark::State& state) {
    for (auto _ : state) {
        ui::WindowModel model;
        if (!load_bare(state, model)) return;
        state.PauseTiming();
        g_host->unload();
        g_host->process();
        state.ResumeTiming();
    }
}
BENCHMARK(HostLoadColdStart)->Unit(benchmark::kMillisecond);

void MainWindowBattery(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    int n = 0;
    for (auto _ : state) {
        window->set_battery_percent((++n % 2) ? 41 : 42);
        render_or_fail(state);
    }
}
BENCHMARK(MainWindowBattery)->Unit(benchmark::kMicrosecond);

void HostByNameBattery(benchmark::State& state) {
    ui::WindowModel model;
    if (!load_bare(state, model)) return;
    int n = 0;
    for (auto _ : state) {
        model.setProperty("battery_percent", (++n % 2) ? 41 : 42);
        render_or_fail(state);
    }
    g_host->unload();
}
BENCHMARK(HostByNameBattery)->Unit(benchmark::kMicrosecond);

void MainWindowHandover(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    window->set_handover_text(QStringLiteral("Opening The Adventures of Sherlock Holmes"));
    int n = 0;
    for (auto _ : state) {
        window->set_current_page((++n % 2) ? QStringLiteral("handover") : QStringLiteral("home"));
        render_or_fail(state);
    }
}
BENCHMARK(MainWindowHandover)->Unit(benchmark::kMicrosecond);

void HostByNameHandover(benchmark::State& state) {
    ui::WindowModel model;
    if (!load_bare(state, model)) return;
    model.setProperty("handover_text", QStringLiteral("Opening The Adventures of Sherlock Holmes"));
    int n = 0;
    for (auto _ : state) {
        // The page key is not writable from QML; the root's page function,
        // called by name as QML calls it, is how the window moves it.
        QMetaObject::invokeMethod(&model, "fn_show_page",
                                  Q_ARG(QString, (++n % 2) ? QStringLiteral("handover") : QStringLiteral("home")));
        render_or_fail(state);
    }
    g_host->unload();
}
BENCHMARK(HostByNameHandover)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_launcher_window_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_launcher_window_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_launcher_window_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
