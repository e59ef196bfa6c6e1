// New and Level make a puzzle on the UI thread, inside the pass that
// answers the tap, so one generate at any level must fit in the 250 ms a
// tap is answered in. Each level runs over a spread of seeds (the work
// differs a lot from seed to seed); the counters give the mean and the
// slowest single puzzle against that budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "game/game.h"
#include "velmar_ui/services/sudokugen.h"

namespace {

constexpr double budget_ms = 250.0;

void BM_Generate(benchmark::State& state) {
    const auto level = static_cast<velmar_ui::sudokugen::Level::Kind>(state.range(0));
    std::uint64_t seed = 1;
    double slowest = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto p = velmar_ui::sudokugen::generate(level, seed++);
        benchmark::DoNotOptimize(p);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        slowest = std::max(slowest, ms);
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["budget_ms"] = budget_ms;
    state.counters["slowest_of_budget"] = slowest / budget_ms;
    state.SetLabel(std::string(velmar_ui::sudokugen::Level(level).name()));
}
BENCHMARK(BM_Generate)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(200);

// The New key as the loop runs it: the game's own handle, which generates.
void BM_NewPuzzleTap(benchmark::State& state) {
    using namespace velmar_sudoku::sudokugame;
    Game g = Game::from_puzzle(velmar_ui::sudokugen::generate(Level::Fiendish, 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.handle(Input::of_control(Control::NewPuzzle)));
    }
}
BENCHMARK(BM_NewPuzzleTap)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
