// Timings of publishing the reader's view model at the Kobo Libra 2's panel
// size (1264 x 1680), beside velmar_reader_window_bench:
//
//   PublishUnchanged      one publish of a full view that changed nothing
//                         (every property written, every list rebuilt);
//   PublishPageTurn       one publish after a page turn (the bands, the
//                         slider and the statistics change), no render;
//   PageTurnPublishRender a page turn as the reader does it: a new page
//                         picture, one publish, render and find the changed
//                         region;
//   PageTurnPictureOnly   the same turn without the publish, to show what
//                         publishing adds.
//
// Not a test: run build/velmar-reader/velmar_reader_publish_bench.
#include <cstdio>
#include <vector>

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "../tests/window/full_view.h"
#include "velmar_ui/toolkit/host.h"
#include "view/publish.h"
#include "window/reader_window.h"

namespace {

namespace tk = velmar_ui::toolkit;
using velmar_reader::readerui::ReaderWindow;

constexpr int kWidth = 1264;
constexpr int kHeight = 1680;

tk::Host* g_host = nullptr;
std::vector<std::uint16_t> g_frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);

QImage page_picture(int number) {
    QImage page(kWidth, kHeight, QImage::Format_RGB16);
    page.fill(Qt::white);
    QPainter p(&page);
    for (int line = 0; line < 40; ++line) {
        const int width = 900 + ((line * 37 + number * 11) % 200);
        p.fillRect(160, 120 + line * 36, width, 18, QColor(40, 40, 40));
    }
    return page;
}

// A full view as it stands while reading: bands on, the sheets' lists and
// the face list filled, nothing open over the page.
velmar_reader::view::View reading_view() {
    auto v = velmar_reader::readerui::testing::full_view(kWidth, kHeight);
    v.header = 0;
    v.footer = 1;
    return v;
}

void render_or_fail(benchmark::State& state) {
    g_host->process();
    auto damage = g_host->render();
    if (!damage) state.SkipWithError(damage.error().text().c_str());
    benchmark::DoNotOptimize(damage);
}

std::optional<ReaderWindow> make_window(benchmark::State& state) {
    auto window = ReaderWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return std::nullopt;
    }
    return std::move(*window);
}

void PublishUnchanged(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    const auto v = reading_view();
    velmar_reader::view::publish(*window, v);
    for (auto _ : state) velmar_reader::view::publish(*window, v);
}
BENCHMARK(PublishUnchanged)->Unit(benchmark::kMicrosecond);

void PublishPageTurn(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    auto v = reading_view();
    for (auto _ : state) {
        v.place.page = 1 + v.place.page % v.place.pages;
        velmar_reader::view::publish(*window, v);
    }
}
BENCHMARK(PublishPageTurn)->Unit(benchmark::kMicrosecond);

void PageTurnPublishRender(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    const std::vector<QImage> pages = {page_picture(0), page_picture(1)};
    auto v = reading_view();
    velmar_reader::view::publish(*window, v);
    g_host->invalidate();
    render_or_fail(state);
    for (auto _ : state) {
        v.place.page = 1 + v.place.page % v.place.pages;
        window->set_page_image(pages[v.place.page % 2]);
        velmar_reader::view::publish(*window, v);
        render_or_fail(state);
    }
}
BENCHMARK(PageTurnPublishRender)->Unit(benchmark::kMillisecond);

void PageTurnPictureOnly(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    const std::vector<QImage> pages = {page_picture(0), page_picture(1)};
    velmar_reader::view::publish(*window, reading_view());
    g_host->invalidate();
    render_or_fail(state);
    int page = 0;
    for (auto _ : state) {
        ++page;
        window->set_page_image(pages[static_cast<std::size_t>(page % 2)]);
        render_or_fail(state);
    }
}
BENCHMARK(PageTurnPictureOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_reader_publish_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_reader_publish_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_reader_publish_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
