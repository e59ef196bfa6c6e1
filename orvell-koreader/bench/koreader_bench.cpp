// One full 1404 x 1872 frame from KOReader to the glass: the built library
// (dlopened, as KOReader's ffi loads it) through orvell_ko_update and
// orvell_ko_wait to the test display owner, beside its two peers:
//
//   CopyFrame      a copy of the frame's bytes, the bound any path stands on;
//   ReaderPaint    the reader's own Framebuffer paint of the same frame
//                  through the same owner, with its wait.
//
// The benchmark builds a reMarkable 2 testbed around itself (so the
// library finds that profile) and serves the owner from a thread of its
// own; it prints the two ratios after the table, of the fastest and of the
// median runs. On a shared machine run it with --benchmark_repetitions=20
// and --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvell_koreader.h"
#include "orvell_platform/profile.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace display = velmar_ui::display;
namespace fb = velmar_ui::fb;

constexpr std::uint32_t W = 1404, H = 1872;

struct Library {
    __typeof__(orvell_ko_init)* init;
    __typeof__(orvell_ko_update)* update;
    __typeof__(orvell_ko_wait)* wait;
    __typeof__(orvell_ko_resume)* resume;
    __typeof__(orvell_ko_close)* close;
};

Library g_ko;
std::string g_socket;
std::vector<std::uint16_t> g_frame;

std::vector<std::uint16_t> frame() {
    std::vector<std::uint16_t> px(std::size_t{W} * H);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 7);
    return px;
}

void CopyFrame(benchmark::State& state) {
    std::vector<std::uint16_t> surface(g_frame.size());
    for (auto _ : state) {
        std::memcpy(surface.data(), g_frame.data(), g_frame.size() * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * W * H * 2);
}
BENCHMARK(CopyFrame)->Unit(benchmark::kMillisecond);

void BridgeUpdateAndWait(benchmark::State& state) {
    if (g_ko.resume() != 0) {
        state.SkipWithError("orvell_ko_resume failed");
        return;
    }
    for (auto _ : state) {
        const std::int32_t m = g_ko.update(g_frame.data(), W * H, 0, 0, 1, 1, 1);
        if (m < 0 || g_ko.wait(static_cast<std::uint32_t>(m)) != 0) {
            state.SkipWithError("the frame was not shown");
            break;
        }
    }
    // Gives the owner's claim back for the reader's connection.
    g_ko.close();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * W * H * 2);
}
BENCHMARK(BridgeUpdateAndWait)->Unit(benchmark::kMillisecond);

void ReaderPaint(benchmark::State& state) {
    auto opened = fb::Framebuffer::open_for(*orvell_platform::current(), "/dev/fb0");
    if (!opened) {
        state.SkipWithError(opened.error().message.c_str());
        return;
    }
    std::optional<fb::Framebuffer> panel(std::move(*opened));
    for (auto _ : state) {
        const auto m = panel->paint({fb::kWaveformAuto, 1, true},
                                    [&](fb::Paint& p) { p.frame(g_frame.data(), g_frame.size(), W); });
        if (!m || !panel->wait_for_update(*m)) {
            state.SkipWithError("the frame was not shown");
            break;
        }
    }
    panel.reset();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * W * H * 2);
}
BENCHMARK(ReaderPaint)->Unit(benchmark::kMillisecond);

// The console table, then the ratios of the fastest and of the median runs
// of each benchmark.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::map<std::string, double> fastest, median;
        for (auto& [name, t] : times_) {
            std::sort(t.begin(), t.end());
            fastest[name] = t.front();
            median[name] = t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
        }
        for (const auto& [what, t] : {std::pair{"fastest", &fastest}, std::pair{"median", &median}}) {
            auto ratio = [&](const char* a, const char* b) {
                if (!t->count(a) || !t->count(b)) return;
                std::printf("%s of %zu, %s / %s: %.3f ms / %.3f ms = %.2fx\n", what, times_[a].size(), a, b, t->at(a),
                            t->at(b), t->at(a) / t->at(b));
            };
            ratio("BridgeUpdateAndWait", "CopyFrame");
            ratio("BridgeUpdateAndWait", "ReaderPaint");
        }
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

void* need(void* lib, const char* name) {
    void* f = ::dlsym(lib, name);
    if (!f) {
        std::fprintf(stderr, "%s is not in the library\n", name);
        std::exit(1);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    benchmark::Initialize(&argc, argv);
    orvell_testbed::Testbed board("remarkable2");
    if (!board.ok() || !orvell_platform::current()) {
        std::fprintf(stderr, "no reMarkable 2 testbed around the benchmark: %s\n", board.error().c_str());
        return 1;
    }
    char scratch[] = "/tmp/orvell_koreader_bench-XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    g_socket = std::string(scratch) + "/display.sock";
    auto owner = display::TestOwner::start(g_socket);
    if (!owner) {
        std::fprintf(stderr, "the test owner did not start: %s\n", owner.error().message.c_str());
        return 1;
    }
    ::setenv("ORVELL_DISPLAY_SOCKET", g_socket.c_str(), 1);
    g_frame = frame();

    void* lib = ::dlopen(ORVELL_KO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    g_ko.init = reinterpret_cast<decltype(g_ko.init)>(need(lib, "orvell_ko_init"));
    g_ko.update = reinterpret_cast<decltype(g_ko.update)>(need(lib, "orvell_ko_update"));
    g_ko.wait = reinterpret_cast<decltype(g_ko.wait)>(need(lib, "orvell_ko_wait"));
    g_ko.resume = reinterpret_cast<decltype(g_ko.resume)>(need(lib, "orvell_ko_resume"));
    g_ko.close = reinterpret_cast<decltype(g_ko.close)>(need(lib, "orvell_ko_close"));
    if (g_ko.init() != 0) return 1;
    g_ko.close();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    owner->reset();
    ::unlink(g_socket.c_str());
    ::rmdir(scratch);
    return 0;
}
