// The library page on a reMarkable 2 testbed, drawn to the test display
// owner as the session draws to its panel (1404 x 1872, the window scaled
// by 1404 / 1264), with covers cut from real pictures of the test data:
//
//   WindowListFirstFrame    MainWindow made, five book rows with covers
//                           published, "library" set, shown, and its first
//                           whole frame on the owner's glass;
//   QuickListFirstFrame     its peer: Qt Quick loading the same compiled
//                           LibraryPage alone with the same rows as plain
//                           inputs, and its first whole frame on the glass;
//   WindowCoversFirstFrame, QuickCoversFirstFrame
//                           the same for the covers view of eight;
//   WindowPageTurn          a tap on the pager's down chevron through the
//                           window's touch input, the handler publishing
//                           the next five rows, and the changed region on
//                           the glass;
//   QuickPageTurn           its peer: the page alone given the same rows
//                           and page, and the same change on the glass.
//
// The counter `region` is the changed area in panel pixels.
// Not a test: run build/velmar-launcher/velmar_launcher_library_screen_bench.
// The platform's input headers name a member `slots`: before Qt's.
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QStringList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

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
using Books = tk::RowListOf<ui::BookRow>;

fs::path g_dir;
std::unique_ptr<orvell_testbed::Testbed> g_testbed;
std::unique_ptr<velmar_ui::display::TestOwner> g_owner;
std::unique_ptr<tk::AppPlatform> g_platform;
std::vector<QImage> g_pictures;

bool make_world() {
    char tmpl[] = "/tmp/velmar-library-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    const fs::path data = fs::path(ORVELL_TESTDATA) / "books";
    for (const char* name : {"picture.jpg", "picture.png", "picture-orient6.jpg", "picture.gif"}) {
        QImage image(QString::fromStdString((data / name).string()));
        if (!image.isNull()) g_pictures.push_back(image.convertToFormat(QImage::Format_Grayscale8));
    }
    if (g_pictures.empty()) return false;
    g_testbed = std::make_unique<orvell_testbed::Testbed>("remarkable2");
    if (!orvell_testbed::preload_active() || !g_testbed->ok()) return false;
    auto owner = velmar_ui::display::TestOwner::start(g_dir / "display.sock");
    if (!owner) return false;
    g_owner = std::move(*owner);
    ::setenv("ORVELL_DISPLAY_SOCKET", g_owner->socket_path().c_str(), 1);
    auto platform = tk::AppPlatform::open({.log_tag = "library-bench"});
    if (!platform) return false;
    g_platform = std::move(*platform);
    return true;
}

// Rows [first, first + n) of a library: each with a cover cut from a real
// picture to the book's proportions (184 to 286 wide at 336 high).
std::vector<ui::BookRow> rows(int first, int n) {
    std::vector<ui::BookRow> out;
    for (int i = first; i < first + n; ++i) {
        ui::BookRow r;
        r.title = QStringLiteral("Volume %1 of the long shelf").arg(i);
        r.subtitle = QStringLiteral("Writer %1").arg(i % 7);
        r.count = i % 3 == 0 ? QStringLiteral("Unread") : QStringLiteral("%1% Read").arg(i * 7 % 100);
        r.detail = QStringLiteral("EPUB · %1 KB").arg(120 + i * 13);
        r.cover_width = static_cast<float>(184 + (i * 34) % 103);
        r.cover = g_pictures[static_cast<std::size_t>(i) % g_pictures.size()].scaled(
            static_cast<int>(r.cover_width), 336, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        r.has_cover = true;
        r.has_menu = true;
        out.push_back(std::move(r));
    }
    return out;
}

const QStringList kChoices = {QStringLiteral("Books"), QStringLiteral("Authors"), QStringLiteral("Series"),
                              QStringLiteral("Collections")};

bool draw(benchmark::State& state, bool full, double* region = nullptr) {
    const std::size_t before = g_owner->updates().size();
    auto drawn = g_platform->draw(full);
    if (!drawn) {
        state.SkipWithError(drawn.error().text().c_str());
        return false;
    }
    if (!*drawn) return true;
    if (!g_owner->wait_for_updates(before + 1, 5s)) {
        state.SkipWithError("the owner never showed the frame");
        return false;
    }
    if (region) {
        const auto& r = g_owner->updates().back().region;
        *region += static_cast<double>(r.width) * r.height;
    }
    return true;
}

std::optional<ui::MainWindow> make_window(benchmark::State& state, bool covers) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return std::nullopt;
    }
    window->set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
    {
        auto batch = window->batch();
        window->set_library_rows(rows(0, covers ? 8 : 5));
        window->set_library_page_count(4);
        window->set_library_at_top(true);
        window->set_library_shows_covers(covers);
        window->set_library_filter_label(QStringLiteral("All"));
        window->set_library_sort_label(QStringLiteral("Recent"));
        window->set_library_group_choices(kChoices);
        window->set_current_page(QStringLiteral("library"));
    }
    (void)window->show();
    if (!draw(state, true)) return std::nullopt;
    return std::move(*window);
}

bool load_page(benchmark::State& state, Books& list, bool covers) {
    tk::Host& host = g_platform->host();
    list.assign(rows(0, covers ? 8 : 5));
    const QVariantMap initial{{"at_top", true},
                              {"rows", QVariant::fromValue(static_cast<QObject*>(&list))},
                              {"page_count", 4},
                              {"shows_covers", covers},
                              {"filter_label", QStringLiteral("All")},
                              {"sort_label", QStringLiteral("Recent")},
                              {"sort_button_x", 300},
                              {"group_choices", kChoices}};
    if (auto ok = host.load("Velmar.Session", "LibraryPage", initial); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return false;
    }
    (void)host.set_scale(static_cast<double>(g_platform->width()) / ui::kWindowWidth);
    host.invalidate();
    return draw(state, true);
}

void unload() {
    g_platform->host().unload();
    g_platform->host().process();
}

void window_first_frame(benchmark::State& state, bool covers) {
    for (auto _ : state) {
        auto window = make_window(state, covers);
        state.PauseTiming();
        window.reset();
        g_platform->host().process();
        state.ResumeTiming();
    }
}

void quick_first_frame(benchmark::State& state, bool covers) {
    Books list;
    for (auto _ : state) {
        if (!load_page(state, list, covers)) break;
        state.PauseTiming();
        unload();
        state.ResumeTiming();
    }
}

void WindowListFirstFrame(benchmark::State& state) { window_first_frame(state, false); }
void QuickListFirstFrame(benchmark::State& state) { quick_first_frame(state, false); }
void WindowCoversFirstFrame(benchmark::State& state) { window_first_frame(state, true); }
void QuickCoversFirstFrame(benchmark::State& state) { quick_first_frame(state, true); }

// The pages' rows made once: a turn costs the window and the page, not the
// pictures' scaling.
std::vector<std::vector<ui::BookRow>> pages() {
    std::vector<std::vector<ui::BookRow>> out;
    for (int p = 0; p < 4; ++p) out.push_back(rows(5 * p, 5));
    return out;
}

void WindowPageTurn(benchmark::State& state) {
    auto window = make_window(state, false);
    if (!window) return;
    const auto all = pages();
    int page = 0;
    window->on_library_paged([&](int next) {
        page = next % 4;
        auto batch = window->batch();
        window->set_library_rows(all[static_cast<std::size_t>(page)]);
        window->set_library_page(page);
    });
    tk::Host& host = g_platform->host();
    // The down chevron of the book list's pager, in window points.
    const QPointF down(1193, 1472 + 27);
    double region = 0;
    for (auto _ : state) {
        host.touch(tk::TouchPhase::Down, down);
        host.touch(tk::TouchPhase::Up, down);
        if (!draw(state, false, &region)) break;
        if (page == 3) {
            state.PauseTiming();
            window->set_library_page(0);
            window->set_library_rows(all[0]);
            page = 0;
            (void)draw(state, false);
            state.ResumeTiming();
        }
    }
    state.counters["region"] = benchmark::Counter(region, benchmark::Counter::kAvgIterations);
    window.reset();
    g_platform->host().process();
}

void QuickPageTurn(benchmark::State& state) {
    Books list;
    if (!load_page(state, list, false)) return;
    tk::Host& host = g_platform->host();
    const auto all = pages();
    int page = 0;
    double region = 0;
    for (auto _ : state) {
        page = (page + 1) % 4;
        list.assign(all[static_cast<std::size_t>(page)]);
        (void)host.set_property("page", page);
        if (!draw(state, false, &region)) break;
    }
    state.counters["region"] = benchmark::Counter(region, benchmark::Counter::kAvgIterations);
    unload();
}

}  // namespace

BENCHMARK(WindowListFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickListFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowCoversFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickCoversFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(WindowPageTurn)->Unit(benchmark::kMillisecond);
BENCHMARK(QuickPageTurn)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    benchmark::Initialize(&argc, argv);
    if (!make_world()) {
        std::fprintf(stderr,
                     "the library benchmark's world could not be made (pictures, umockdev, the display owner)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_platform.reset();
    g_owner.reset();
    ::unsetenv("ORVELL_DISPLAY_SOCKET");
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
