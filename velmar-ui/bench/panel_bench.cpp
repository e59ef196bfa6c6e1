// Full-panel blits at 1404 x 1872, with rotation and dithering, measured
// against a plain memcpy of the same frame (the floor any blit stands on),
// the grey-level passes the reader runs on every page, and the toolkit's
// changed region over a page turn's chrome rows against memcmp of them.
//
// The last argument says where the frame starts. Warm (0): the source and
// the panel memory stay in the last-level cache from one iteration to the
// next, as they do for memcpy's peer run. Cold (1): before every iteration
// (untimed) 64 MiB are written, twice the last-level cache, so both the
// blit and its memcpy peer read the same bytes from memory, as a device
// does with a frame far larger than its caches.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "velmar_ui/panel/fb.h"
#include "velmar_ui/panel/frame.h"
#include "velmar_ui/panel/grey.h"

namespace {

using velmar_ui::fb::Framebuffer;
using velmar_ui::fb::Layout;
using velmar_ui::fb::Rotation;
using velmar_ui::twotone::Quantise;

constexpr std::uint32_t W = 1404, H = 1872;

// Pushes the frame and the panel memory out of every cache level.
void evict() {
    static std::vector<std::uint8_t> sweep(std::size_t{64} << 20);
    for (std::size_t i = 0; i < sweep.size(); i += 64) sweep[i] = static_cast<std::uint8_t>(sweep[i] + 1);
    benchmark::ClobberMemory();
}

// Runs the untimed eviction when the benchmark is the cold one.
void prepare(benchmark::State& state, bool cold) {
    if (!cold) return;
    state.PauseTiming();
    evict();
    state.ResumeTiming();
}

std::vector<std::uint16_t> frame() {
    std::vector<std::uint16_t> px(std::size_t{W} * H);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 7);
    return px;
}

// Arg: cold.
void BM_Memcpy(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    const auto src = frame();
    std::vector<std::uint16_t> dst(src.size());
    for (auto _ : state) {
        prepare(state, cold);
        std::memcpy(dst.data(), src.data(), src.size() * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * W * H * 2);
    state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Args: rotation, bits per pixel, quantise, cold.
void BM_Blit(benchmark::State& state) {
    const Rotation r = Rotation::quarters(static_cast<unsigned>(state.range(0)));
    const auto bpp = static_cast<std::uint32_t>(state.range(1));
    const auto q = static_cast<Quantise>(state.range(2));
    const bool cold = state.range(3) != 0;
    const auto src = frame();
    Framebuffer fb = Framebuffer::over_memory(Layout{W, H, bpp, W * (bpp / 8), r});
    const auto logical = r.logical_size(W, H);
    for (auto _ : state) {
        prepare(state, cold);
        fb.blit_from(src.data(), src.size(), logical.x, 0, 0, 0, 0, logical.x, logical.y, q, false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * W * H * 2);
    state.SetLabel(std::string(r.name()) + " " + std::to_string(bpp) + " bpp " +
                   std::string(velmar_ui::twotone::name(q)) + (cold ? " cold" : " warm"));
}
BENCHMARK(BM_Blit)
    ->ArgsProduct({{0}, {16}, {0}, {0, 1}})     // unrotated: plain row copies
    ->ArgsProduct({{1, 3}, {16}, {0}, {0, 1}})  // quarter turns, straight to the panel
    ->ArgsProduct({{1}, {16}, {1, 2}, {0, 1}})  // quarter turn, quantised in the same pass
    ->ArgsProduct({{1}, {8}, {0, 2}, {0, 1}})   // an 8-bit panel, turned (grey, dithered)
    ->ArgsProduct({{1}, {32}, {0}, {0, 1}})
    ->Args({2, 16, 2, 0})  // half turn, dithered: the general copy
    ->Unit(benchmark::kMillisecond);

// The quarter turns with the build's baseline vectors only (128-bit, as on
// the devices' NEON), where the machine would have wider ones.
void BM_BlitBaseline(benchmark::State& state) {
    velmar_ui::fb::allow_wide_vectors(false);
    BM_Blit(state);
    velmar_ui::fb::allow_wide_vectors(true);
}
BENCHMARK(BM_BlitBaseline)
    ->ArgsProduct({{1}, {16}, {0, 2}, {0, 1}})
    ->ArgsProduct({{1}, {8}, {2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_GreyPage(benchmark::State& state) {
    std::vector<std::uint8_t> page(std::size_t{W} * H);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<velmar_ui::fb::Rect> photo{{100, 200, 800, 600}};
    for (auto _ : state) {
        auto p = page;
        velmar_ui::grey::dither_photo(p.data(), p.size(), W, photo[0]);
        velmar_ui::grey::quantise_body_outside(p.data(), p.size(), W, photo);
        benchmark::DoNotOptimize(p.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * W * H);
}
BENCHMARK(BM_GreyPage)->Unit(benchmark::kMillisecond);

// The header's and the footer's rows of a reading page (221 and 215 of
// them) after a turn: in 40 rows of each a page figure changed, a run of
// 160 pixels in the row's middle, as when "10" becomes "11". Arg 0: the
// changed region, found and copied into the previous frame; arg 1: its
// peer, memcmp of the same rows.
void BM_ChromeChanged(benchmark::State& state) {
    constexpr int kRows = 436, kChanged = 40;
    const auto page = frame();
    std::vector<std::uint16_t> before(page.begin(), page.begin() + std::size_t{W} * kRows), after = before;
    for (int band : {20, 221 + 100})
        for (int y = band; y < band + kChanged; ++y)
            for (int x = 620; x < 780; ++x) after[std::size_t(y) * W + x] ^= 0x0841;
    const bool peer = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto prev = before;
        state.ResumeTiming();
        if (peer) {
            int differ = 0;
            for (int y = 0; y < kRows; ++y)
                differ += std::memcmp(prev.data() + std::size_t(y) * W, after.data() + std::size_t(y) * W, W * 2) != 0;
            benchmark::DoNotOptimize(differ);
        } else {
            auto d = velmar_ui::frame::changed_region(prev.data(), after.data(), W, kRows, W, true);
            benchmark::DoNotOptimize(d.bounds);
        }
        benchmark::DoNotOptimize(prev.data());
    }
}
BENCHMARK(BM_ChromeChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
