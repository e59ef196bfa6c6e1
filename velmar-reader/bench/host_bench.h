// What the reader window's benchmarks share: one toolkit host over a white
// 1264 x 1680 frame, made before the benchmarks run, a page picture that
// differs by number (so a turn changes pixels), and one render step.
#pragma once

#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "velmar_ui/toolkit/host.h"

namespace reader_bench {

namespace tk = velmar_ui::toolkit;

inline constexpr int kWidth = 1264;
inline constexpr int kHeight = 1680;

inline tk::Host* g_host = nullptr;

inline std::vector<std::uint16_t>& frame() {
    static std::vector<std::uint16_t> f(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);
    return f;
}

// A page of grey text lines, different for each number.
inline QImage page_picture(int number) {
    QImage page(kWidth, kHeight, QImage::Format_RGB16);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int line = 0; line < 40; ++line) {
        const int width = 900 + ((line * 37 + number * 11) % 200);
        p.fillRect(160, 120 + line * 36, width, 18, QColor(40, 40, 40));
    }
    return page;
}

// Lets the host process and renders; a failed render fails the benchmark.
// The pixels of the changed region are added to changed when given.
inline void render_or_fail(benchmark::State& state, long* changed = nullptr) {
    g_host->process();
    auto damage = g_host->render();
    if (!damage) {
        state.SkipWithError(damage.error().text().c_str());
        return;
    }
    if (changed) {
        for (const auto& r : damage->rects) *changed += static_cast<long>(r.width) * r.height;
    }
    benchmark::DoNotOptimize(damage);
}

// Makes the host with the frame attached, then runs the benchmarks; tag
// names the program in its log lines.
inline int run(int argc, char** argv, const char* tag) {
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = tag;
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "%s: %s\n", tag, host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    if (auto ok = g_host->attach_frame({frame().data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "%s: %s\n", tag, ok.error().text().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace reader_bench
