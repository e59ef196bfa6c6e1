// boot-chooser's start to its question confirmed on the glass (the panel
// opened through the vendor bridge, the picture drawn, the full update's
// "DONE" read), against its peer: panel-bridge's own start to "READY 4",
// which the chooser waits for inside its time. Both on the reMarkable 2
// testbed, with the test build of panel-bridge; the ratio closes the output.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "bridge_run.h"
#include "chooser.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "velmar_ui/panel/display.h"
#include "orvell_formats/grey_picture.h"

namespace {

using namespace boot_chooser::chooser;
using namespace std::chrono_literals;

void BM_ChooserToQuestion(benchmark::State& state) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!tb.ok()) return state.SkipWithError(tb.error().c_str());
    orvell_testing::TempDir dir;
    const auto picture = dir.file("chooser.pgm", orvell_formats::face::Grey::paper(1404, 1872).pgm());
    // A node that answers no evdev query: the run ends right after the
    // question is confirmed, instead of waiting for a tap.
    const auto node = dir.path / "event9";
    ::mkfifo(node.c_str(), 0600);
    orvell_testing::ScopedEnv bridge("ORVELL_VENDOR_BRIDGE", PANEL_BRIDGE_TEST);
    for (auto _ : state) {
        Report report;
        const auto start = Clock::now();
        run(start + 20s, Geometry::for_panel(1404, 1872, false, true), picture, node.string(), std::nullopt, report);
        if (!report.frame_time) return state.SkipWithError("the question never reached the glass");
        state.SetIterationTime(std::chrono::duration<double>(*report.frame_time - start).count());
    }
}
BENCHMARK(BM_ChooserToQuestion)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_BridgeToReady(benchmark::State& state) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!tb.ok()) return state.SkipWithError(tb.error().c_str());
    orvell_testing::TempDir dir;
    auto surface = velmar_ui::display::Surface::create(1404, 1872, std::nullopt);
    for (auto _ : state) {
        const auto start = Clock::now();
        bridge_test::BridgeProcess b("", PANEL_BRIDGE_TEST, {bridge_test::surface_path(surface->fd())}, {},
                                     dir.path / "err");
        if (b.line(30s) != "READY 4") return state.SkipWithError("the bridge did not start");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        b.send("QUIT\n");
        b.wait();
    }
}
BENCHMARK(BM_BridgeToReady)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (!r.error_occurred) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto get = [&](const char* prefix) {
        for (const auto& [name, v] : reporter.ms)
            if (name.rfind(prefix, 0) == 0) return v;
        return 0.0;
    };
    const double chooser = get("BM_ChooserToQuestion"), bridge = get("BM_BridgeToReady");
    if (chooser > 0 && bridge > 0)
        std::printf(
            "boot-chooser to its question on the glass %.1f ms: %.2f x panel-bridge's start to READY 4 (%.1f ms)\n",
            chooser, chooser / bridge, bridge);
    benchmark::Shutdown();
    return 0;
}
