// The faces are composed on the way to sleep and power-off, so their cost
// is the delay before the panel shows them. Measured here: resampling an
// engine-sized cover render to the full-screen box, dithering it, the whole
// composition of each face, and setting a title in the serif.
#include <benchmark/benchmark.h>

#include "velmar_ui/services/cover_render.h"
#include "velmar_ui/services/face.h"
#include "velmar_ui/services/serif.h"

namespace {

namespace face = velmar_ui::face;

orvell_formats::face::Grey gradient(std::uint32_t w, std::uint32_t h) {
    orvell_formats::face::Grey g;
    g.width = w;
    g.height = h;
    g.pixels.resize(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) g.pixels[std::size_t(y) * w + x] = std::uint8_t((x * 7 + y * 3) & 0xFF);
    return g;
}

void BM_ResampleCover(benchmark::State& state) {
    const orvell_formats::face::Grey cover = gradient(1008, 1520);
    for (auto _ : state) benchmark::DoNotOptimize(orvell_formats::face::resample(cover, 1104, 1520 * 1104 / 1008));
}
BENCHMARK(BM_ResampleCover)->Unit(benchmark::kMillisecond);

void BM_DitherBox(benchmark::State& state) {
    const orvell_formats::face::Grey cover = gradient(1104, 1520);
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmar_ui::cover_render::render(cover.pixels, 1104, 1520, 1104, 1520));
    }
}
BENCHMARK(BM_DitherBox)->Unit(benchmark::kMillisecond);

void BM_Compose(benchmark::State& state) {
    face::Scene scene;
    scene.facts = {"/b.epub", "The Left Hand of Darkness", "Ursula K. Le Guin", 37, "d"};
    scene.covers_full_screen = state.range(0) == 1;
    if (state.range(1) == 1) scene.cover = gradient(1008, 1520);
    for (auto _ : state) benchmark::DoNotOptimize(face::compose(scene));
}
BENCHMARK(BM_Compose)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"full", "cover"})->Unit(benchmark::kMillisecond);

void BM_SerifWrapAndDraw(benchmark::State& state) {
    orvell_formats::face::Grey canvas = orvell_formats::face::Grey::paper(face::canvas_width, face::canvas_height);
    const std::string title = "A Title Long Enough To Wrap Over Two Or Three Lines Of The Framed Face";
    for (auto _ : state) {
        auto lines = velmar_ui::serif::wrap(velmar_ui::serif::TITLE, title, 812);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            velmar_ui::serif::draw(canvas.pixels, canvas.width, canvas.height, velmar_ui::serif::TITLE, lines[i], 226,
                                   400 + 74 * static_cast<std::int32_t>(i));
        }
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(BM_SerifWrapAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
