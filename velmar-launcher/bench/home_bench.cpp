// Home in the session's window at the reMarkables' panel size (1404 x 1872,
// the 1264 x 1680 window scaled by 1404 / 1264):
//
//   WindowHomeFirstFrame      MainWindow::create, the scale, Home's view
//                             published (four covers on the shelf, three in
//                             its fan, both cards), show and the first
//                             whole frame;
//   HostHomeFirstFrame        its peer: the toolkit host loading the Home
//                             page alone with the same covers and cards
//                             given as plain properties, and the first
//                             whole frame;
//   WindowCarouselStep        one step of the carousel: the next view
//                             published (its three cards rewritten) and
//                             rendered to its redrawn region;
//   HostCarouselStep          its peer: the Home page alone, its three card
//                             properties written by name, rendered.
//
// The counter `region` is the redrawn area in panel pixels.
// Not a test: run build/velmar-launcher/velmar_launcher_home_bench.
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QQuickItem>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include "window/main_window.h"
#include "features/library/library.h"
#include "features/library/home/home.h"
#include "velmar_ui/toolkit/host.h"

VELMAR_UI_QML_MODULE(Velmar_Session);

namespace {

namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;
namespace home = velmar_launcher::features::library::home;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;
// About 1.1108, taken from the widths alone. The window's 1680 rows come to about 1866 at this
// scale, a little less than the panel's 1872.
constexpr double kScale = static_cast<double>(kWidth) / ui::kWindowWidth;

// Borrowed from the host that main owns; it is set before the benchmarks run and is good until
// main returns.
tk::Host* g_host = nullptr;
// The host draws straight into this buffer once main has attached it, so the vector must not be
// resized afterwards.
std::vector<std::uint16_t> g_frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);

// A cover as the cover queue leaves it, sized for its slot on the panel:
// bands and a block, different for each book.
velmar_launcher::recents::Picture cover(int book, double width, double height) {
    auto grey = std::make_shared<orvell_formats::face::Grey>();
    // Two layout units come off each side length before scaling, and the fraction is dropped: a
    // 256 x 339 slot gives a picture of 282 x 374 pixels.
    grey->width = static_cast<std::uint32_t>((width - 2) * kScale);
    grey->height = static_cast<std::uint32_t>((height - 2) * kScale);
    grey->pixels.resize(static_cast<std::size_t>(grey->width) * grey->height);
    for (std::uint32_t y = 0; y < grey->height; ++y) {
        for (std::uint32_t x = 0; x < grey->width; ++x) {
            // Adding the book number moves the pattern. Book 0 has its first dark band in rows 0
            // to 39, book 1 in rows 160 to 199, so a change of book changes pixels over the whole
            // cover.
            const bool block = (y / 40 + book) % 5 == 0 || (x / 30 + book) % 7 == 0;
            // The light part darkens downwards in eight steps, from 0xE0 to 0x70, as y * 8 /
            // height runs from 0 to 7. It stays lighter than the 0x20 of the blocks.
            grey->pixels[static_cast<std::size_t>(y) * grey->width + x] =
                static_cast<std::uint8_t>(block ? 0x20 : 0xE0 - 0x10 * (y * 8 / grey->height));
        }
    }
    return grey;
}

// The values shared by both sides of each comparison: the window gets them through home::write,
// the bare page through load_bare.
home::Record shelf_view() {
    home::Record v;
    for (int i = 0; i < 4; ++i) {
        const double width = i % 2 ? 228 : 256;
        v.home_shelf_rows.push_back(
            {cover(i, width, 339), std::to_string(10 * (i + 1)) + "% Read", "Book " + std::to_string(i), width, true});
    }
    v.home_book_rows.assign(v.home_shelf_rows.begin(), v.home_shelf_rows.begin() + 3);
    v.home_lists_caption = "12 BOOKS";
    v.home_books_empty_text = home::kEmptyHint;
    // The side cards: a card's key is its first text; the statistics card's
    // heading, line and detail its fourth, fifth and eighth.
    v.left_card_text_1 = "weather";
    v.right_card_text_1 = "stats";
    v.right_card_kind = 24;
    v.right_card_text_4 = "Book 0";
    v.right_card_text_8 = "3 h left in the book";
    v.right_card_text_5 = "120 PAGES · 3 H · 9 SITTINGS";
    v.left_card_lines = v.right_card_lines = std::vector<std::string>(7, "0");
    v.left_card_width = v.right_card_width = 46;
    return v;
}

// The carousel's cards from the left: the window's cards 2, 3 and 1.
constexpr std::size_t kFromLeft[3] = {1, 2, 0};

// The carousel around book `centre` of eight.
home::Record carousel_view(int centre) {
    // Starting from the shelf's view keeps the lists and side cards the same from step to step,
    // apart from the carousel's own fields.
    home::Record v = shelf_view();
    const double heights[3] = {560, 680, 560};
    for (int k = 0; k < 3; ++k) {
        // The added 8 keeps the left side of the remainder from going negative: centre 0 gives
        // book 7 on the left. Centre 3 gives books 2, 3 and 4 from the left, centre 4 gives 3, 4
        // and 5.
        const int book = (centre + k - 1 + 8) % 8;
        const double width = k == 1 ? 514 : 422;
        v.carousel_cards[kFromLeft[k]] = {cover(book, width, heights[k]), std::to_string(5 * book) + "% Read",
                                          "Book number " + std::to_string(book), width, true};
    }
    v.carousel_card_1_shown = v.carousel_card_2_shown = v.carousel_card_3_shown = true;
    v.carousel_card_1_width = v.carousel_card_2_width = 422;
    v.carousel_card_3_width = 514;
    // The middle card is centred first because the other two are placed from it. The left one
    // starts 211, half its width of 422, before the middle card. The right one starts 211 before
    // the middle card's right edge, so each side card is half overlapped.
    v.carousel_card_3_x = static_cast<float>((home::kLayoutWidth - 514) / 2);
    v.carousel_card_2_x = v.carousel_card_3_x - 211;
    v.carousel_card_1_x = v.carousel_card_3_x + 514 - 211;
    return v;
}

// Lets the host process what is pending, then renders. On an error the benchmark is marked as
// skipped and `out` is left as it was, so callers pass in a fresh Damage for each step.
void render_or_fail(benchmark::State& state, velmar_ui::frame::Damage* out = nullptr) {
    g_host->process();
    auto damage = g_host->render();
    if (!damage) {
        state.SkipWithError(damage.error().text().c_str());
        return;
    }
    if (out) *out = *damage;
    benchmark::DoNotOptimize(damage);
}

// Scale and view are set before show, so the first frame already has its final content. The
// invalidate makes that frame a whole one, although the host's buffer still holds what an earlier
// run drew. Returns nothing if the window could not be made.
std::optional<ui::MainWindow> make_window(benchmark::State& state, const home::Record& view) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return std::nullopt;
    }
    window->set_scale(kScale);
    home::write(*window, view);
    (void)window->show();
    g_host->invalidate();
    render_or_fail(state);
    return std::move(*window);
}

// The Home page alone, with the same values as plain properties.
QImage image(const velmar_launcher::recents::Picture& p) {
    // The line length is given because QImage otherwise expects lines padded to four bytes: a 282
    // pixel wide cover would be read with 284 bytes a line and come out slanted. This constructor
    // only refers to the pixels, so copy() gives the image its own and it no longer depends on the
    // picture.
    return QImage(p->pixels.data(), static_cast<int>(p->width), static_cast<int>(p->height),
                  static_cast<qsizetype>(p->width), QImage::Format_Grayscale8)
        .copy();
}
// The keys are the names the page's card properties are read by; title and progress become the
// first and second line.
QVariantMap record(const velmar_launcher::recents::HomeCover& c) {
    return {{"cover", image(c.picture)},
            {"has_cover", c.has_picture},
            {"line_one", QString::fromStdString(c.title)},
            {"line_two", QString::fromStdString(c.progress)},
            {"cover_width", c.width}};
}

// The page is given plain pointers to these two lists, so a Bare has to outlive the loaded page:
// unload the host before it goes out of scope.
struct Bare {
    std::unique_ptr<tk::RowListOf<ui::BookRow>> shelf = std::make_unique<tk::RowListOf<ui::BookRow>>();
    std::unique_ptr<tk::RowListOf<ui::BookRow>> fan = std::make_unique<tk::RowListOf<ui::BookRow>>();
};

// Turns the view into the page's own rows and properties, loads the page and renders its first
// whole frame. The conversion of the covers happens in here, so it is part of the time when the
// caller is being timed. Returns false once the benchmark has been marked as skipped.
bool load_bare(benchmark::State& state, Bare& bare, const home::Record& v, bool carousel) {
    std::vector<ui::BookRow> shelf, fan;
    for (const auto& c : v.home_shelf_rows) {
        ui::BookRow r;
        r.cover = image(c.picture);
        r.has_cover = true;
        r.subtitle = QString::fromStdString(c.progress);
        r.cover_width = static_cast<float>(c.width);
        shelf.push_back(r);
    }
    fan.assign(shelf.begin(), shelf.begin() + 3);
    bare.shelf->assign(shelf);
    bare.fan->assign(fan);
    // The casts make the variants hold plain QObject pointers and not pointers to the row list
    // type.
    QVariantMap initial{
        {"carousel", carousel},
        {"shelf_books", QVariant::fromValue(static_cast<QObject*>(bare.shelf.get()))},
        {"stack_books", QVariant::fromValue(static_cast<QObject*>(bare.fan.get()))},
        {"shelf_subtitle", QString::fromStdString(v.home_lists_caption)},
        {"shelf_empty_text", QString::fromStdString(v.home_books_empty_text)},
        {"left_card", QVariantMap{{"mode", 0}, {"action", "weather"}}},
        {"right_card", QVariantMap{{"mode", 24},
                                   {"title", "Book 0"},
                                   {"detail", "3 h left in the book"},
                                   {"note", "120 PAGES · 3 H · 9 SITTINGS"},
                                   {"action", "stats"}}},
    };
    // Without the carousel the card properties are left at the page's defaults. With it, kFromLeft
    // picks the cards in screen order: previous from index 1, centre from index 2, next from index
    // 0.
    if (carousel) {
        initial["slot1_shown"] = initial["slot2_shown"] = initial["slot3_shown"] = true;
        initial["prev_card"] = record(v.carousel_cards[kFromLeft[0]]);
        initial["centre_card"] = record(v.carousel_cards[kFromLeft[1]]);
        initial["next_card"] = record(v.carousel_cards[kFromLeft[2]]);
    }
    if (auto ok = g_host->load("Velmar.Session", "HomePage", initial); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return false;
    }
    (void)g_host->set_scale(kScale);
    // The page is drawn over whatever the last benchmark left in the shared buffer, so the whole
    // frame is asked for.
    g_host->invalidate();
    render_or_fail(state);
    return true;
}

// The view, with its painted covers, is made once outside the loop. Taking the window down and
// processing what that leaves pending is not timed, so each iteration starts without a window.
void WindowHomeFirstFrame(benchmark::State& state) {
    const home::Record view = shelf_view();
    for (auto _ : state) {
        auto window = make_window(state, view);
        state.PauseTiming();
        window.reset();
        g_host->process();
        state.ResumeTiming();
    }
}
BENCHMARK(WindowHomeFirstFrame)->Unit(benchmark::kMillisecond);

void HostHomeFirstFrame(benchmark::State& state) {
    const home::Record view = shelf_view();
    for (auto _ : state) {
        Bare bare;
        if (!load_bare(state, bare, view, false)) return;
        state.PauseTiming();
        // The page goes while the lists in `bare` still exist; they are destroyed at the end of
        // the iteration.
        g_host->unload();
        g_host->process();
        state.ResumeTiming();
    }
}
BENCHMARK(HostHomeFirstFrame)->Unit(benchmark::kMillisecond);

// Two ready views take turns. Around books 3 and 4 every one of the three places shows a different
// book in each, so no step is a write of unchanged values.
void WindowCarouselStep(benchmark::State& state) {
    const home::Record views[2] = {carousel_view(3), carousel_view(4)};
    auto window = make_window(state, views[0]);
    if (!window) return;
    window->set_home_carousel(true);
    // Draws the switch to the carousel before the loop, or the first step would also pay for it
    // and add its area to the region.
    render_or_fail(state);
    int n = 0;
    double region = 0;
    for (auto _ : state) {
        // The increment comes first, so the first step writes views[1] while views[0] is on show.
        home::write(*window, views[++n % 2]);
        velmar_ui::frame::Damage damage;
        render_or_fail(state, &damage);
        // The area of the one rectangle around all changes, which can be larger than the changed
        // parts added up. The sum is divided by the iterations below, giving the mean area of a
        // step.
        region += static_cast<double>(damage.bounds.width) * damage.bounds.height;
    }
    state.counters["region"] = region / static_cast<double>(state.iterations());
}
BENCHMARK(WindowCarouselStep)->Unit(benchmark::kMicrosecond);

void HostCarouselStep(benchmark::State& state) {
    const home::Record views[2] = {carousel_view(3), carousel_view(4)};
    // Both sets of cards are converted before the loop, so a step times only the property writes
    // and the rendering, not the copying of cover pixels out of the view.
    QVariantMap cards[2][3];
    for (int k = 0; k < 2; ++k) {
        for (int c = 0; c < 3; ++c) cards[k][c] = record(views[k].carousel_cards[kFromLeft[c]]);
    }
    Bare bare;
    if (!load_bare(state, bare, views[0], true)) return;
    // The root belongs to the host and must not be used after unload.
    QObject* page = g_host->root();
    int n = 0;
    double region = 0;
    for (auto _ : state) {
        const auto& next = cards[++n % 2];
        // All three cards are written before the one render, so a step is drawn as a single
        // change, as it is for the window.
        page->setProperty("prev_card", next[0]);
        page->setProperty("centre_card", next[1]);
        page->setProperty("next_card", next[2]);
        velmar_ui::frame::Damage damage;
        render_or_fail(state, &damage);
        region += static_cast<double>(damage.bounds.width) * damage.bounds.height;
    }
    state.counters["region"] = region / static_cast<double>(state.iterations());
    // Has to come before the end of the function, where `bare` and the lists the page points to
    // are destroyed.
    g_host->unload();
}
BENCHMARK(HostCarouselStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Takes the benchmark library's own flags out of the arguments before the runs.
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_launcher_home_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_launcher_home_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    // The host stays owned by main, so it outlives the runs; the frame must be attached before
    // them, as every benchmark renders into it.
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_launcher_home_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
