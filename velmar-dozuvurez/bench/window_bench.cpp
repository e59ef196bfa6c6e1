// The DozuvUrez window at the reMarkable 2's panel size (1404 x 1872), a
// transfer running:
//
//   ProgressChange  one status change (the progress and its detail) written
//                   through render_view and the view's apply, then rendered:
//                   only the changed rows of the kept frame are drawn;
//   FullFrame       the same window rendered whole (what a full update
//                   costs), its peer.
//
// Not a test: run build/velmar-dozuvurez/velmar_dozuvurez_window_bench.
// The network service's headers come before Qt's (its keyword macros).
#include "app/logic.h"
#include "dozuvurez_window/window.h"

#include <cstdio>

#include <benchmark/benchmark.h>

namespace {

namespace tk = velmar_ui::toolkit;
using namespace velmar_dozuvurez;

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

UiState transferring() {
    UiState s;
    s.status.transferring = 1;
    s.status.title = "Receiving files";
    s.status.detail = "Moby Dick.epub";
    return s;
}

void ProgressChange(benchmark::State& state) {
    auto window = ui::DozuvUrezWindow::create(*g_host);
    if (!window) return state.SkipWithError(window.error().text().c_str());
    window->set_panel_width(kWidth);
    window->set_panel_height(kHeight);
    UiState s = transferring();
    render_view(s, kHeight).apply(*window);
    g_host->invalidate();
    render_or_fail(state);
    std::uint32_t n = 0;
    for (auto _ : state) {
        s.status.progress = ++n % 100;
        s.status.detail = "Moby Dick.epub \u00b7 " + std::to_string(s.status.progress) + "%";
        render_view(s, kHeight).apply(*window);
        render_or_fail(state);
    }
}
BENCHMARK(ProgressChange)->Unit(benchmark::kMillisecond);

void FullFrame(benchmark::State& state) {
    auto window = ui::DozuvUrezWindow::create(*g_host);
    if (!window) return state.SkipWithError(window.error().text().c_str());
    window->set_panel_width(kWidth);
    window->set_panel_height(kHeight);
    UiState s = transferring();
    render_view(s, kHeight).apply(*window);
    render_or_fail(state);
    for (auto _ : state) {
        g_host->invalidate();
        render_or_fail(state);
    }
}
BENCHMARK(FullFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_dozuvurez_window_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_dozuvurez_window_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_dozuvurez_window_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
