// The setup's first page and a time-zone page turn on a reMarkable 2
// testbed, drawn to the test display owner as the session draws to its
// panel (1404 x 1872, the window scaled by 1404 / 1264):
//
//   WindowWelcomeFirstFrame  MainWindow made, "welcome" set with the setup's
//                            footer (step 0), shown, and its first whole
//                            frame on the owner's glass;
//   QuickWelcomeFirstFrame   its peer: Qt Quick loading WelcomeStep alone
//                            and its first whole frame on the same glass;
//   WindowZonePageTurn       the zone list's next page published into the
//                            window (nine rows, the page index), rendered,
//                            its changed region on the glass;
//   QuickZonePageTurn        its peer: TimeZonePage alone, the same rows
//                            given to its own list.
//
// The counter `region` is the changed area in panel pixels.
// Not a test: run build/velmar-launcher/velmar_launcher_setup_bench.
// The platform's input headers name a member `slots`: before Qt's.
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QQuickItem>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include "glass_world.h"
#include "orvell_testbed/testbed.h"
#include "window/main_window.h"
#include "window/rows.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/host.h"
#include "velmar_ui/toolkit/row_list.h"

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;
using namespace std::chrono_literals;

velmar_launcher::bench::GlassWorld g_world;
std::unique_ptr<velmar_ui::display::TestOwner>& g_owner = g_world.owner;
std::unique_ptr<tk::AppPlatform>& g_platform = g_world.platform;

bool make_world() { return g_world.make("setup"); }

bool draw(benchmark::State& state, bool full, double* region = nullptr) { return g_world.draw(state, full, region); }

// Nine zones of an area's page `page`, the chosen one on the first page.
std::vector<ui::ZoneRow> zone_page(int page) {
    std::vector<ui::ZoneRow> rows;
    for (int i = 0; i < 9; ++i)
        rows.push_back(
            {QStringLiteral("Zone %1").arg(page * 9 + i), QStringLiteral("+0%1:00").arg(i), page == 0 && i == 3});
    return rows;
}

std::optional<ui::MainWindow> make_window(benchmark::State& state, const char* page) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return std::nullopt;
    }
    window->set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
    window->set_has_bluetooth(false);
    window->set_has_frontlight(false);
    if (std::string_view(page) == "welcome") {
        window->set_setup_step(0);
        window->set_setup_skip_label(QStringLiteral("Skip setup"));
        window->set_setup_next_label(QStringLiteral("Set up"));
    } else {
        window->set_time_zone_rows(zone_page(0));
        window->set_time_zone_page_count(4);
        window->set_time_zone_label(QStringLiteral("Europe"));
    }
    window->set_current_page(QString::fromUtf8(page));
    (void)window->show();
    if (!draw(state, true)) return std::nullopt;
    return std::move(*window);
}

bool load_page(benchmark::State& state, const char* type, const QVariantMap& initial = {}) {
    tk::Host& host = g_platform->host();
    if (auto ok = host.load("Velmar.Session", type, initial); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return false;
    }
    (void)host.set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
    host.invalidate();
    return draw(state, true);
}

void WindowWelcomeFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto window = make_window(state, "welcome");
        state.PauseTiming();
        window.reset();
        g_platform->host().process();
        state.ResumeTiming();
    }
}

void QuickWelcomeFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        if (!load_page(state, "WelcomeStep")) break;
        state.PauseTiming();
        g_platform->host().unload();
        g_platform->host().process();
        state.ResumeTiming();
    }
}

void WindowZonePageTurn(benchmark::State& state) {
    auto window = make_window(state, "time-zone");
    if (!window) return;
    double region = 0;
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % 4;
        {
            auto batch = window->batch();
            window->set_time_zone_rows(zone_page(page));
            window->set_time_zone_page(page);
        }
        if (!draw(state, false, &region)) break;
    }
    state.counters["region"] = benchmark::Counter(region, benchmark::Counter::kAvgIterations);
    window.reset();
    g_platform->host().process();
}

void QuickZonePageTurn(benchmark::State& state) {
    tk::RowListOf<ui::ZoneRow> rows;
    rows.assign(zone_page(0));
    if (!load_page(state, "TimeZonePage",
                   {{"rows", QVariant::fromValue(static_cast<QObject*>(&rows))}, {"page_count", 4}}))
        return;
    QQuickItem* page_item = g_platform->host().root();
    double region = 0;
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % 4;
        rows.assign(zone_page(page));
        page_item->setProperty("page", page);
        if (!draw(state, false, &region)) break;
    }
    state.counters["region"] = benchmark::Counter(region, benchmark::Counter::kAvgIterations);
    g_platform->host().unload();
    g_platform->host().process();
}

}  // namespace

BENCHMARK(WindowWelcomeFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickWelcomeFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowZonePageTurn)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickZonePageTurn)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    benchmark::Initialize(&argc, argv);
    if (!make_world()) {
        std::fprintf(stderr, "the setup benchmark's world could not be made (umockdev, the display owner)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world.tear_down();
    return 0;
}
