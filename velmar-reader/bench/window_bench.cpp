// Timings of the reader's window at the Kobo Libra 2's panel size
// (1264 x 1680), beside the toolkit host's own benchmark:
//
//   ConstructAndFirstFrame  build the window (model, globals, root, the
//                           children of the defaults), render the first
//                           whole frame, drop the window;
//   PageTurnPublish         one page turn as the reader does it: a new page
//                           picture and one publish that writes every
//                           property (most of them unchanged, the progress
//                           texts and bars changed, every list new), then
//                           render and find the changed region;
//   PageTurnPictureOnly     the same turn without the publish, to show what
//                           the publish itself costs;
//   OnePropertyToRedraw     one text (the footer's page number) written,
//                           then render and find the changed region: the
//                           window's model from its tables against Qt
//                           Quick's own (velmar_ui_window_bench).
//
// Not a test: run build/velmar-reader/velmar_reader_window_bench.
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "host_bench.h"
#include "velmar_ui/toolkit/host.h"
#include "window/reader_window.h"

namespace {

namespace tk = velmar_ui::toolkit;
using namespace velmar_reader::readerui;

using reader_bench::g_host;
using reader_bench::kHeight;
using reader_bench::kWidth;
using reader_bench::page_picture;
using reader_bench::render_or_fail;

void ConstructAndFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto window = ReaderWindow::create();
        if (!window) {
            state.SkipWithError(window.error().text().c_str());
            break;
        }
        g_host->invalidate();
        render_or_fail(state);
    }
}
BENCHMARK(ConstructAndFirstFrame)->Unit(benchmark::kMillisecond);

// Writes every property as a publish does: the values it had, except the
// ones a page turn changes; lists are always new.
void publish(const ReaderWindow& w, int page) {
    auto batch = w.batch();
#define VELMAR_SAME(name) w.set_##name(w.get_##name());
#define VELMAR_TEXT(name, def, ...) VELMAR_SAME(name)
#define VELMAR_LENGTH(name, def, ...) VELMAR_SAME(name)
#define VELMAR_INT(name, def, ...) VELMAR_SAME(name)
#define VELMAR_FLOAT(name, def, ...) VELMAR_SAME(name)
#define VELMAR_BOOL(name, def, ...) VELMAR_SAME(name)
#define VELMAR_IMAGE(name)
#define VELMAR_TEXTS(name) w.set_##name(QStringList(w.get_##name()));
#define VELMAR_ROWS(Record, name) w.set_##name(std::vector<Record>(w.get_##name()));
#include "window/properties.def"
#undef VELMAR_TEXT
#undef VELMAR_LENGTH
#undef VELMAR_INT
#undef VELMAR_FLOAT
#undef VELMAR_BOOL
#undef VELMAR_IMAGE
#undef VELMAR_TEXTS
#undef VELMAR_ROWS
#undef VELMAR_SAME
    w.set_footer_text(QString::number(page + 1));
    w.set_progress_text(QStringLiteral("Page %1 of 320 \u00b7 %2%").arg(page + 1).arg((page + 1) * 100 / 320));
    w.set_progress_fill(static_cast<float>(page % 320) * kWidth / 320.0f);
    w.set_thumb_x(152.0f + static_cast<float>(page % 320) * 3.0f);
    w.set_slider_fill(static_cast<float>(page % 320) * 3.0f);
    w.set_toc_rows(
        {ListRow{QStringLiteral("Chapter One"), 0, page < 10}, ListRow{QStringLiteral("Two"), 0, page >= 10}});
}

void PageTurnPublish(benchmark::State& state) {
    auto window = ReaderWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return;
    }
    const std::vector<QImage> pages = {page_picture(0), page_picture(1)};
    window->set_header_text(QStringLiteral("A Tale of Two Cities"));
    g_host->invalidate();
    render_or_fail(state);
    int page = 0;
    for (auto _ : state) {
        ++page;
        window->set_page_image(pages[static_cast<std::size_t>(page % 2)]);
        publish(*window, page);
        render_or_fail(state);
    }
}
BENCHMARK(PageTurnPublish)->Unit(benchmark::kMillisecond);

void PageTurnPictureOnly(benchmark::State& state) {
    auto window = ReaderWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return;
    }
    const std::vector<QImage> pages = {page_picture(0), page_picture(1)};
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

void OnePropertyToRedraw(benchmark::State& state) {
    auto window = ReaderWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return;
    }
    g_host->invalidate();
    render_or_fail(state);
    int page = 0;
    for (auto _ : state) {
        window->set_footer_text(QString::number(++page % 2 ? 12 : 13));
        render_or_fail(state);
    }
}
BENCHMARK(OnePropertyToRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return reader_bench::run(argc, argv, "velmar_reader_window_bench"); }
