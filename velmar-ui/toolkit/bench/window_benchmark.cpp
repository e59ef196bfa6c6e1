// One property of a window to its redraw, at the reMarkable's panel size
// (1404 x 1872), in a window of 250 properties every one of which a screen
// item binds:
//
//   GeneratedWindowOneProperty  the window made by velmar_ui_add_window
//                               from a 250-row table: the C++ setter of one
//                               length, then render and find the change;
//   QtQuickByNameOneProperty    the same screen over a root that declares
//                               the 250 properties itself, the same length
//                               written by name from C++ (what a program
//                               without the generator would do);
//   GeneratedWindowBatchOfTen   ten lengths in one batch, then render;
//   GeneratedWindowWriteOnly,   the write and its bindings alone, without
//   QtQuickByNameWriteOnly      the render.
//
// The reader's own window is timed beside its peer
// (velmar_reader_window_bench OnePropertyToRedraw).
//
// Not a test: run build/velmar-ui/toolkit/velmar_ui_window_bench.
#include <cstdio>
#include <string>
#include <vector>

#include <QVariantMap>

#include <benchmark/benchmark.h>

#include "bench_window/window_model.h"
#include "velmar_ui/toolkit/host.h"

namespace {

namespace tk = velmar_ui::toolkit;
using velmar_ui::toolkit::bench_window::WindowModel;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;
constexpr int kProps = 250;

tk::Host* g_host = nullptr;
std::vector<std::uint16_t> g_frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);

void render_or_fail(benchmark::State& state) {
    g_host->process();
    auto damage = g_host->render();
    if (!damage) state.SkipWithError(damage.error().text().c_str());
    benchmark::DoNotOptimize(damage);
}

// The screen: one bar per property, its width bound to the property, in a
// grid of 10 columns. `owner` is "win." (the generated window) or "root."
// (the root's own properties); `declare` the root's own declarations.
std::string screen(const std::string& owner, bool declare) {
    std::string qml = "import QtQuick\nRectangle {\n    id: root\n    color: \"white\"\n";
    if (declare) {
        for (int i = 0; i < kProps; ++i) qml += "    property real p" + std::to_string(i) + ": 40\n";
    } else {
        qml += "    required property QtObject win\n";
    }
    for (int i = 0; i < kProps; ++i) {
        const int x = 20 + (i % 10) * 138, y = 20 + (i / 10) * 70;
        qml += "    Rectangle { x: " + std::to_string(x) + "; y: " + std::to_string(y) +
               "; height: 40; color: \"black\"; width: " + owner + "p" + std::to_string(i) + " }\n";
    }
    return qml + "}\n";
}

void GeneratedWindowOneProperty(benchmark::State& state) {
    WindowModel model;
    QVariantMap initial{{QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(&model))}};
    if (auto ok = g_host->load_text(screen("win.", false), initial); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return;
    }
    g_host->invalidate();
    render_or_fail(state);
    int n = 0;
    for (auto _ : state) {
        model.set_p17((++n % 2) ? 100.0f : 40.0f);
        render_or_fail(state);
    }
    g_host->unload();
}
BENCHMARK(GeneratedWindowOneProperty)->Unit(benchmark::kMicrosecond);

void QtQuickByNameOneProperty(benchmark::State& state) {
    if (auto ok = g_host->load_text(screen("root.", true)); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return;
    }
    g_host->invalidate();
    render_or_fail(state);
    int n = 0;
    for (auto _ : state) {
        (void)g_host->set_property("p17", (++n % 2) ? 100.0 : 40.0);
        render_or_fail(state);
    }
    g_host->unload();
}
BENCHMARK(QtQuickByNameOneProperty)->Unit(benchmark::kMicrosecond);

void GeneratedWindowBatchOfTen(benchmark::State& state) {
    WindowModel model;
    QVariantMap initial{{QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(&model))}};
    if (auto ok = g_host->load_text(screen("win.", false), initial); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return;
    }
    g_host->invalidate();
    render_or_fail(state);
    int n = 0;
    for (auto _ : state) {
        const float w = (++n % 2) ? 100.0f : 40.0f;
        {
            model.begin_batch();
            model.set_p10(w), model.set_p21(w), model.set_p32(w), model.set_p43(w), model.set_p54(w);
            model.set_p65(w), model.set_p76(w), model.set_p87(w), model.set_p98(w), model.set_p109(w);
            model.end_batch();
        }
        render_or_fail(state);
    }
    g_host->unload();
}
BENCHMARK(GeneratedWindowBatchOfTen)->Unit(benchmark::kMicrosecond);

void GeneratedWindowWriteOnly(benchmark::State& state) {
    WindowModel model;
    QVariantMap initial{{QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(&model))}};
    if (auto ok = g_host->load_text(screen("win.", false), initial); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return;
    }
    int n = 0;
    for (auto _ : state) model.set_p17((++n % 2) ? 100.0f : 40.0f);
    g_host->unload();
}
BENCHMARK(GeneratedWindowWriteOnly)->Unit(benchmark::kMicrosecond);

void QtQuickByNameWriteOnly(benchmark::State& state) {
    if (auto ok = g_host->load_text(screen("root.", true)); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return;
    }
    int n = 0;
    for (auto _ : state) (void)g_host->set_property("p17", (++n % 2) ? 100.0 : 40.0);
    g_host->unload();
}
BENCHMARK(QtQuickByNameWriteOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_ui_window_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_ui_window_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_ui_window_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
