// Frame generation time per phase frame, against the panel's tick.
//
// The generator must write each phase frame of an update well inside the
// 11,761 us the panel takes to scan one, or frames go neutral. These
// benchmarks time the generator's inner step on a full panel (the worst
// case), alone and split over the runtime's two threads, the surface
// conversion the front end does before each submission, and whole updates
// through the runtime on a simulated panel, reading the generator's own log.
//
// Run: build/swtcon/swtcon_bench  (counters: us_per_phase, tick_share)
#include <benchmark/benchmark.h>

#include <random>
#include <thread>
#include <vector>

#include "fake_scanout.h"
#include "runtime_support.h"
#include "swtcon/runtime.h"
#include "swtcon/swtcon.h"

namespace {

using namespace swtcon;
namespace st = swtcon::testing;
constexpr double kTickUs = 11761.0;

struct FullPanel {
    std::vector<std::uint8_t> shown = std::vector<std::uint8_t>(std::size_t(kPanelRows) * kPanelCols);
    Update update;
    std::vector<std::uint32_t> frames = std::vector<std::uint32_t>(8 * kFrameWords);
    std::uint32_t* targets[8];
    Line tmpl = row_template();
    std::shared_ptr<const Lut> table = st::full_table(2);

    FullPanel() {
        std::mt19937 rng(1);
        for (auto& b : shown) b = static_cast<std::uint8_t>((rng() % 16) * 17);
        update = st::make_update(
            0, kPanelRows - 1, 0, kPanelCols - 1, [](unsigned r, unsigned c) { return (r * 7 + c * 3) % 16; }, table);
        for (int k = 0; k < 8; ++k) targets[k] = frames.data() + std::size_t(k) * kFrameWords;
    }
};

void report(benchmark::State& state, double phases) {
    state.counters["us_per_phase"] =
        benchmark::Counter(phases * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["tick_share"] =
        benchmark::Counter(phases * 1e-6 * kTickUs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One chunk of eight phases over all 1404 rows, written by `threads`
// threads each taking its share of the rows, as the generator splits it.
void BM_FullPanelChunk(benchmark::State& state) {
    static FullPanel p;
    const auto threads = static_cast<std::uint32_t>(state.range(0));
    const auto* group = p.table->group(0).data();
    for (auto _ : state) {
        const std::uint32_t part = kPanelRows / threads;
        std::vector<std::thread> workers;
        for (std::uint32_t w = 1; w < threads; ++w) {
            const std::uint32_t first = w * part;
            const std::uint32_t last = w + 1 == threads ? kPanelRows - 1 : first + part - 1;
            workers.emplace_back([&, first, last] {
                write_phase_rows(p.update, p.shown.data(), p.tmpl, 4, first, last, p.targets, group, 0, 8);
            });
        }
        write_phase_rows(p.update, p.shown.data(), p.tmpl, 4, 0, part - 1, p.targets, group, 0, 8);
        for (auto& w : workers) w.join();
        benchmark::ClobberMemory();
    }
    report(state, 8.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FullPanelChunk)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// RGB565 surface to the 4-bit image of a full-panel update.
void BM_SurfaceToImage(benchmark::State& state) {
    std::vector<std::uint8_t> surface(kSurfaceBytes);
    std::mt19937 rng(2);
    for (auto& b : surface) b = static_cast<std::uint8_t>(rng());
    for (auto _ : state) {
        Update u = image_update(surface, {0, 0, kSurfaceWidth - 1, kSurfaceHeight - 1});
        benchmark::DoNotOptimize(u.image.data());
    }
}
BENCHMARK(BM_SurfaceToImage)->Unit(benchmark::kMillisecond);

// Whole full-panel Gc16 updates through the runtime on a panel scanning at
// the real tick: the generator's own log gives its time per phase, and any
// frame it was late for is counted.
void BM_RuntimeFullUpdate(benchmark::State& state) {
    auto out = std::make_shared<st::FakeScanout>(11761, 4, st::Timing::WallClock);
    RuntimeConfig cfg;
    cfg.realtime = true;  // taken when this machine grants it, logged otherwise
    auto rt = Runtime::start(out, cfg);
    if (!rt) {
        state.SkipWithError(rt.error().text().c_str());
        return;
    }
    std::uint64_t micros = 0, phases = 0;
    std::uint32_t worst = 0;
    unsigned level = 0;
    for (auto _ : state) {
        rt->clear_gen_log();
        level = (level + 5) % 16;
        rt->submit(st::make_update(
            0, kPanelRows - 1, 0, kPanelCols - 1, [level](unsigned r, unsigned c) { return (r + c + level) % 16; },
            st::full_table(2)));
        if (!rt->wait_drained(std::chrono::seconds(10))) {
            state.SkipWithError("the runtime did not drain");
            return;
        }
        for (const auto& g : rt->gen_log()) {
            micros += g.micros;
            phases += g.phases;
            worst = std::max(worst, g.micros / std::max(1u, g.phases));
        }
    }
    const double per_phase = phases ? static_cast<double>(micros) / static_cast<double>(phases) : 0;
    state.counters["us_per_phase"] = per_phase;
    state.counters["tick_share"] = per_phase / kTickUs;
    state.counters["worst_us_per_phase"] = worst;
    state.counters["missed_frames"] = rt->missed_frames();
}
BENCHMARK(BM_RuntimeFullUpdate)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
