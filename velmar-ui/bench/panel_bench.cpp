// Full-panel blits at 1404 x 1872, with rotation and dithering, measured
// against a plain memcpy of the same frame (the floor any blit stands on),
// and the grey-level passes the reader runs on every page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "velmar_ui/fb.h"
#include "velmar_ui/grey.h"

namespace {

using velmar_ui::fb::Framebuffer;
using velmar_ui::fb::Layout;
using velmar_ui::fb::Rotation;
using velmar_ui::twotone::Quantise;

constexpr std::uint32_t W = 1404, H = 1872;

std::vector<std::uint16_t> frame() {
    std::vector<std::uint16_t> px(std::size_t{W} * H);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 7);
    return px;
}

void BM_Memcpy(benchmark::State& state) {
    const auto src = frame();
    std::vector<std::uint16_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * W * H * 2);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// Args: rotation, bits per pixel, quantise.
void BM_Blit(benchmark::State& state) {
    const Rotation r = Rotation::quarters(static_cast<unsigned>(state.range(0)));
    const auto bpp = static_cast<std::uint32_t>(state.range(1));
    const auto q = static_cast<Quantise>(state.range(2));
    const auto src = frame();
    Framebuffer fb = Framebuffer::over_memory(Layout{W, H, bpp, W * (bpp / 8), r});
    const auto logical = r.logical_size(W, H);
    for (auto _ : state) {
        fb.blit_from(src.data(), src.size(), logical.x, 0, 0, 0, 0, logical.x, logical.y, q, false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * W * H * 2);
    state.SetLabel(std::string(r.name()) + " " + std::to_string(bpp) + " bpp " +
                   std::string(velmar_ui::twotone::name(q)));
}
BENCHMARK(BM_Blit)
    ->Args({0, 16, 0})  // unrotated: plain row copies
    ->Args({1, 16, 0})  // quarter turn, 64 x 64 tiles
    ->Args({3, 16, 0})
    ->Args({1, 16, 2})  // quarter turn with ordered dithering: the general copy
    ->Args({1, 16, 1})
    ->Args({2, 16, 2})
    ->Args({1, 8, 2})   // an 8-bit panel, turned and dithered
    ->Args({1, 32, 0})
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

}  // namespace

BENCHMARK_MAIN();
