// Timings of typing on the reader's on-screen keyboard at the Kobo Libra 2's
// panel size (1264 x 1680), beside the window's own benchmark. The search
// sheet is open under a keyboard of 44 keys in five rows; each iteration is
// one tap on a letter key through the host's touch events, the handler of
// `key_tapped` publishing as the reader does (the query one letter longer,
// the whole key list handed over again, Shift released after a capital),
// then rendering and finding the changed region:
//
//   KeyTapToChangedRegion   the keyboard's rows updated in place: only the
//                           keys whose rows changed are repainted;
//   KeyTapRebuildingGrid    the same tap with the key list emptied and
//                           refilled, so every key cell is made again (what
//                           a publish that rebuilt the grid would cost).
//
// Counters: the changed region's pixel count per tap.
// Not a test: run build/velmar-reader/velmar_reader_keyboard_bench.
#include <cstdio>
#include <vector>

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

// Four rows of letters and a row of wide keys below the band's top at 1112.
std::vector<KeyCap> layout(bool shifted) {
    const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl'", "zxcvbnm,.?"};
    std::vector<KeyCap> keys;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 10; ++c) {
            KeyCap k;
            QChar ch = QChar::fromLatin1(rows[r][c]);
            k.label = shifted ? QString(ch.toUpper()) : QString(ch);
            k.cap_x = 12.0f + 124.0f * c;
            k.cap_y = 1130.0f + 108.0f * r;
            k.cap_width = 124;
            k.cap_height = 108;
            k.hit_x = k.cap_x;
            k.hit_y = k.cap_y;
            k.hit_width = k.cap_width;
            k.hit_height = k.cap_height;
            keys.push_back(k);
        }
    }
    const struct {
        const char* label;
        int code;
        float x, width;
    } bottom[] = {{"", 1, 12, 186}, {"123", 0, 198, 186}, {"space", 0, 384, 496}, {"", 2, 880, 186}};
    for (const auto& b : bottom) {
        KeyCap k;
        k.label = QString::fromLatin1(b.label);
        k.kind = b.code;
        k.cap_x = k.hit_x = b.x;
        k.cap_y = k.hit_y = 1562;
        k.cap_width = k.hit_width = b.width;
        k.cap_height = k.hit_height = 108;
        k.on = b.code == 1 && shifted;
        keys.push_back(k);
    }
    return keys;
}

void type_keys(benchmark::State& state, bool rebuild) {
    auto made = ReaderWindow::create();
    if (!made) {
        state.SkipWithError(made.error().text().c_str());
        return;
    }
    ReaderWindow window = std::move(*made);
    bool shifted = true;
    QString query;
    window.on_key_tapped([&](int index) {
        const auto keys = window.get_keys();
        if (index < 0 || static_cast<std::size_t>(index) >= keys.size()) return;
        query += keys[static_cast<std::size_t>(index)].label;
        if (query.size() > 40) query.clear();
        shifted = query.isEmpty();  // a capital only at the start
        auto batch = window.batch();
        window.set_search_text(query);
        if (rebuild) window.set_keys({});
        window.set_keys(layout(shifted));
    });
    {
        auto batch = window.batch();
        window.set_sheet(QStringLiteral("search"));
        window.set_show_scroll_bar(false);
        window.set_search_book(QStringLiteral("Moby-Dick; or, The Whale"));
        window.set_show_keyboard(true);
        window.set_keys(layout(shifted));
    }
    g_host->invalidate();
    long changed = 0;
    render_or_fail(state, &changed);
    changed = 0;
    int n = 0;
    for (auto _ : state) {
        // Letters of the second and third rows in turn.
        const int key = 10 + (n++ % 20);
        const double x = 12.0 + 124.0 * (key % 10) + 60.0;
        const double y = 1130.0 + 108.0 * (key / 10) + 50.0;
        g_host->touch(tk::TouchPhase::Down, {x, y});
        g_host->touch(tk::TouchPhase::Up, {x, y});
        render_or_fail(state, &changed);
    }
    state.counters["changed_pixels"] =
        benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
}

void KeyTapToChangedRegion(benchmark::State& state) { type_keys(state, false); }
BENCHMARK(KeyTapToChangedRegion)->Unit(benchmark::kMillisecond);

void KeyTapRebuildingGrid(benchmark::State& state) { type_keys(state, true); }
BENCHMARK(KeyTapRebuildingGrid)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return reader_bench::run(argc, argv, "velmar_reader_keyboard_bench"); }
