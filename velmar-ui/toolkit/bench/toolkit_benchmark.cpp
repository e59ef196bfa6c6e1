// Timings of the toolkit host at the reMarkable's panel size (1404 x 1872):
//
//   FullFrameRender   every pixel of the test screen changes (ink and paper
//                     swap) and is repainted, then compared with the last
//                     frame to find the changed region;
//   OnePropertyUpdate one text of the footer changes and is repainted;
//   FrameCopy         a plain copy of a frame of that size: the floor any
//                     rendering is measured against.
//
// Not a test: run build/velmar-ui/toolkit/velmar_ui_toolkit_bench. (Named so that
// bench/CMakeLists.txt, which builds every *_bench.cpp against velmar_ui
// alone, leaves it to toolkit.cmake.)
#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "velmar_ui/toolkit/host.h"

VELMAR_UI_QML_MODULE(Velmar_Ui_Demo);

namespace {

namespace tk = velmar_ui::toolkit;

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

void FullFrameRender(benchmark::State& state) {
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        (void)g_host->set_property("dark_mode", dark);
        render_or_fail(state);
    }
}
BENCHMARK(FullFrameRender)->Unit(benchmark::kMillisecond);

void OnePropertyUpdate(benchmark::State& state) {
    int counter = 0;
    for (auto _ : state) {
        (void)g_host->set_property("counter", ++counter);
        render_or_fail(state);
    }
}
BENCHMARK(OnePropertyUpdate)->Unit(benchmark::kMillisecond);

void FrameCopy(benchmark::State& state) {
    std::vector<std::uint16_t> copy(g_frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), g_frame.data(), g_frame.size() * sizeof(std::uint16_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FrameCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_ui_toolkit_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_ui_toolkit_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_ui_toolkit_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    if (auto ok = g_host->load("Velmar.Ui.Demo", "TestScreen"); !ok) {
        std::fprintf(stderr, "velmar_ui_toolkit_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    (void)g_host->render();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
