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
//                         publishing adds;
//   DictCardShort,        a look-up's card brought up: wrapped with the
//   DictCardPage,         window's measure, published and rendered, for a
//   DictCardLong          one-line entry, one that fills the card's page
//                         and one of the reader's most (4 MiB) of two-byte
//                         words. The long one is to take no more than twice
//                         the short one's time.
//
// Not a test: run build/velmar-reader/velmar_reader_publish_bench.
#include <cstdio>
#include <vector>

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "../tests/window/full_view.h"
#include "host_bench.h"
#include "velmar_ui/toolkit/host.h"
#include "view/publish.h"
#include "window/reader_window.h"

namespace {

namespace tk = velmar_ui::toolkit;
using velmar_reader::readerui::ReaderWindow;

using reader_bench::g_host;
using reader_bench::kHeight;
using reader_bench::kWidth;
using reader_bench::page_picture;
using reader_bench::render_or_fail;

// A full view as it stands while reading: bands on, the sheets' lists and
// the face list filled, nothing open over the page.
velmar_reader::view::View reading_view() {
    auto v = velmar_reader::readerui::testing::full_view(kWidth, kHeight);
    v.header = 0;
    v.footer = 1;
    return v;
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

// One dictionary's answer: its headword and a sense of `text`.
velmar_reader::view::Lookup card_of(std::string text) {
    velmar_reader::view::Lookup card;
    card.entries.push_back({"Bench", "ab", {{"ab", 0, true}, {std::move(text), 1, false}}});
    return card;
}

void dict_card(benchmark::State& state, const std::string& text) {
    auto window = make_window(state);
    if (!window) return;
    auto v = reading_view();
    velmar_reader::view::publish(*window, v);
    g_host->invalidate();
    render_or_fail(state);
    const auto measure = velmar_reader::view::window_measure(*window);
    for (auto _ : state) {
        state.PauseTiming();
        v.dict_card = card_of(text);
        state.ResumeTiming();
        velmar_reader::view::prepare_dictionary(measure, v);
        velmar_reader::view::publish(*window, v);
        render_or_fail(state);
        state.PauseTiming();
        v.dict_card.reset();
        velmar_reader::view::publish(*window, v);
        render_or_fail(state);
        state.ResumeTiming();
    }
}

void DictCardShort(benchmark::State& state) {
    dict_card(state, "a small round fruit with red or green skin and firm white flesh");
}
BENCHMARK(DictCardShort)->Unit(benchmark::kMillisecond);

// Two-byte words, `bytes` of them with their spaces.
std::string two_byte_words(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() + 3 <= bytes; ++i) {
        text += static_cast<char>('a' + i % 26);
        text += static_cast<char>('a' + (i / 26) % 26);
        text += ' ';
    }
    return text;
}

// As many words as fill the card's first page.
void DictCardPage(benchmark::State& state) { dict_card(state, two_byte_words(900)); }
BENCHMARK(DictCardPage)->Unit(benchmark::kMillisecond);

void DictCardLong(benchmark::State& state) { dict_card(state, two_byte_words(4u << 20)); }
BENCHMARK(DictCardLong)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) { return reader_bench::run(argc, argv, "velmar_reader_publish_bench"); }
