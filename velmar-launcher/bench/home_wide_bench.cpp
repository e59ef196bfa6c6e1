// Home in its wide carousel (five covers, two cards) on the reMarkable 2's
// panel (1404 x 1872, the 1264 x 1680 window scaled by 1404 / 1264), each
// figure beside its peer:
//
//   cold start    the session window made, Home's view published, shown and
//                 its first whole frame drawn onto the glass of the test
//                 display owner (the update sent and acknowledged), against
//                 Qt Quick alone: the same compiled HomePage made with the
//                 same values in a plain window and grabbed into an RGB16
//                 image;
//   carousel step a recorded tap on the inner right cover (its raw points,
//                 as the touch panel gives them) through the session's
//                 touch dispatch, the window's carousel_swiped answered by
//                 publishing the next view, and the changed region handed to
//                 the panel and acknowledged, against the toolkit alone:
//                 HomePage loaded by itself, the changed values written by
//                 name and rendered.
//
// Medians of the runs, in milliseconds, and the ratios. The window is the
// panel's client on a reMarkable 2 testbed (the program restarts itself
// under umockdev's preload).
// Not a test: run build/velmar-launcher/velmar_launcher_home_wide_bench.
#include <stdlib.h>
#include <unistd.h>

#include "orvell_platform_linux/input.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QJSValue>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include "dispatch.h"
#include "orvell_testbed/testbed.h"
#include "window/main_window.h"
#include "features/library/library.h"
#include "features/library/home/home.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/app_platform.h"
#include "velmar_ui/toolkit/host.h"

VELMAR_UI_QML_MODULE(Velmar_Session);

namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;
namespace home = velmar_launcher::features::library::home;
namespace ss = velmar_launcher::slate_session;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;
constexpr double kScale = static_cast<double>(kWidth) / ui::kWindowWidth;
constexpr int kRuns = 41;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A cover as the cover queue leaves it, sized for its place on the panel:
// bands and blocks, different for each book.
velmar_launcher::recents::Picture cover(int book, double width, double height) {
    auto grey = std::make_shared<orvell_formats::face::Grey>();
    grey->width = static_cast<std::uint32_t>((width - 2) * kScale);
    grey->height = static_cast<std::uint32_t>((height - 2) * kScale);
    grey->pixels.resize(static_cast<std::size_t>(grey->width) * grey->height);
    for (std::uint32_t y = 0; y < grey->height; ++y) {
        for (std::uint32_t x = 0; x < grey->width; ++x) {
            const bool block = (y / 40 + book) % 5 == 0 || (x / 30 + book) % 7 == 0;
            grey->pixels[static_cast<std::size_t>(y) * grey->width + x] =
                static_cast<std::uint8_t>(block ? 0x20 : 0xE0 - 0x10 * (y * 8 / grey->height));
        }
    }
    return grey;
}

// Home around book `centre` of eight: the five covers and both cards.
home::Record wide_view(int centre) {
    home::Record v;
    const double widths[5] = {264, 324, 392, 324, 264};
    const double xs[5] = {142, 274, 436, 666, 858};
    const double heights[5] = {350, 428, 518, 428, 350};
    // From the far left: the window's wide cards 5, 2, 3, 1 and 4, and the
    // inner three the carousel's 2, 3 and 1 (the same books).
    const std::size_t wide_card[5] = {4, 1, 2, 0, 3};
    float* const wide_x[5] = {&v.wide_card_5_x, &v.wide_card_2_x, &v.wide_card_3_x, &v.wide_card_1_x, &v.wide_card_4_x};
    float* const wide_width[5] = {&v.wide_card_5_width, &v.wide_card_2_width, &v.wide_card_3_width,
                                  &v.wide_card_1_width, &v.wide_card_4_width};
    float* const card_x[3] = {&v.carousel_card_2_x, &v.carousel_card_3_x, &v.carousel_card_1_x};
    float* const card_width[3] = {&v.carousel_card_2_width, &v.carousel_card_3_width, &v.carousel_card_1_width};
    for (int k = 0; k < 5; ++k) {
        const int book = (centre + k - 2 + 8) % 8;
        const home::HomeCover c{cover(book, widths[k], heights[k]), std::to_string(5 * book) + "% Read",
                                "Book number " + std::to_string(book), widths[k], true};
        v.wide_cards[wide_card[k]] = c;
        *wide_x[k] = static_cast<float>(xs[k]);
        *wide_width[k] = static_cast<float>(widths[k]);
        if (k >= 1 && k <= 3) {
            v.carousel_cards[wide_card[k]] = c;
            *card_x[k - 1] = static_cast<float>(xs[k]);
            *card_width[k - 1] = static_cast<float>(widths[k]);
        }
    }
    v.carousel_card_1_shown = v.carousel_card_2_shown = v.carousel_card_3_shown = true;
    v.wide_card_1_shown = v.wide_card_2_shown = true;
    v.home_books_empty_text = home::kEmptyHint;
    // The side cards: a card's key is its first text; the statistics card's
    // heading, line and detail its fourth, fifth and eighth.
    v.left_card_text_1 = "weather";
    v.right_card_text_1 = "stats";
    v.right_card_kind = 24;
    v.right_card_text_4 = "Book number " + std::to_string(centre);
    v.right_card_text_8 = "3 h left in the book";
    v.right_card_text_5 = "120 PAGES · 3 H · 9 SITTINGS";
    v.left_card_lines = v.right_card_lines = std::vector<std::string>(7, "0");
    v.left_card_width = v.right_card_width = 46;
    return v;
}

// The Home page's own inputs as the window's host set them.
QVariantMap page_values(QQuickItem* page) {
    QVariantMap out;
    const QMetaObject* meta = page->metaObject();
    for (int i = QQuickItem::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        const QString name = QString::fromLatin1(p.name());
        if (!p.isWritable() || name == QLatin1String("win") || name == QLatin1String("color")) continue;
        // Values the page's own JavaScript made belong to its engine: plain
        // copies for another.
        QVariant v = p.read(page);
        if (v.metaType() == QMetaType::fromType<QJSValue>()) v = v.value<QJSValue>().toVariant();
        // The window's lists (the shelf's, the menu's) go with the window;
        // the wide carousel reads none of them.
        if (v.metaType().flags() & QMetaType::PointerToQObject) continue;
        out.insert(name, v);
    }
    return out;
}

QQuickItem* home_page(const ui::MainWindow& w) { return w.root()->findChild<QQuickItem*>(QStringLiteral("HomePage")); }

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "velmar_launcher_home_wide_bench: %s\n", why.c_str());
    std::exit(1);
}

struct Figures {
    double ours_cold = 0, qt_cold = 0, ours_step = 0, toolkit_step = 0;
    double ours_region = 0, toolkit_region = 0;
};

}  // namespace

int main(int, char** argv) {
    orvell_testbed::ensure_preload(argv);
    orvell_testbed::Testbed bed("remarkable2");
    if (!orvell_testbed::preload_active() || !bed.ok()) fail("a reMarkable 2 testbed is needed: " + bed.error());
    char tmpl[] = "/tmp/home-wide-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) fail("no scratch folder");
    const fs::path dir = tmpl;
    auto owner = velmar_ui::display::TestOwner::start(dir / "display.sock");
    if (!owner) fail(owner.error().text());
    ::setenv("ORVELL_DISPLAY_SOCKET", (*owner)->socket_path().c_str(), 1);
    auto platform = tk::AppPlatform::open({.log_tag = "velmar_launcher_home_wide_bench"});
    if (!platform) fail(platform.error().text());
    tk::Host& host = (*platform)->host();
    const home::Record views[2] = {wide_view(3), wide_view(4)};
    Figures f;
    std::size_t updates = (*owner)->updates().size();
    const auto acknowledged = [&] {
        if (!(*owner)->wait_for_updates(++updates, 5s)) fail("the owner saw no update");
    };

    // ---- cold start on the test owner ----
    std::vector<double> cold;
    QVariantMap values[2];
    for (int run = 0; run < kRuns; ++run) {
        const auto t0 = Clock::now();
        auto made = ui::MainWindow::create();
        if (!made) fail(made.error().text());
        std::optional<ui::MainWindow> window(std::move(*made));
        window->set_scale(kScale);
        window->set_home_carousel(true);
        window->set_home_wide_carousel(true);
        home::write(*window, views[0]);
        (void)window->show();
        host.process();
        auto drawn = (*platform)->draw(true);
        if (!drawn || !*drawn) fail("the first frame was not drawn");
        acknowledged();
        cold.push_back(ms(Clock::now() - t0));
        if (run == 0) {
            values[0] = page_values(home_page(*window));
            home::write(*window, views[1]);
            host.process();
            values[1] = page_values(home_page(*window));
        }
        window.reset();
        host.process();
    }
    f.ours_cold = median(cold);

    // ---- its peer: Qt Quick alone, the same compiled page into RGB16 ----
    {
        QQmlEngine engine;
        // Where the program's compiled modules are.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickWindow plain;
        plain.resize(kWidth, kHeight);
        plain.setColor(Qt::white);
        std::vector<double> qt;
        for (int run = 0; run < kRuns; ++run) {
            const auto t0 = Clock::now();
            QQmlComponent component(&engine);
            component.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Velmar/Session/HomePage.qml")));
            if (!component.isReady()) fail("HomePage would not load: " + component.errorString().toStdString());
            QObject* made = component.createWithInitialProperties(values[0]);
            auto* page = qobject_cast<QQuickItem*>(made);
            if (!page) fail("HomePage would not be made: " + component.errorString().toStdString());
            page->setParentItem(plain.contentItem());
            page->setTransformOrigin(QQuickItem::TopLeft);
            page->setScale(kScale);
            const QImage frame = plain.grabWindow().convertToFormat(QImage::Format_RGB16);
            if (frame.width() != kWidth) fail("the plain window grabbed " + std::to_string(frame.width()) + " wide");
            qt.push_back(ms(Clock::now() - t0));
            delete page;
        }
        f.qt_cold = median(qt);
    }

    // ---- one carousel step from a recorded tap ----
    {
        auto made = ui::MainWindow::create();
        if (!made) fail(made.error().text());
        std::optional<ui::MainWindow> window(std::move(*made));
        window->set_scale(kScale);
        window->set_home_carousel(true);
        window->set_home_wide_carousel(true);
        home::write(*window, views[0]);
        (void)window->show();
        host.process();
        if (!(*platform)->draw(true)) fail("the first frame was not drawn");
        acknowledged();
        int shown = 0;
        window->on_carousel_swiped([&](int) {
            shown = 1 - shown;
            home::write(*window, views[shown]);
        });
        // The reMarkable 2's axes and mirroring, through the session's own
        // dispatch.
        const ss::TouchRanges ranges{0, 1403, 0, 1871, false, true};
        const auto& panel = (*platform)->shell().panel();
        std::optional<ss::PressOrigin> origin;
        // On the inner right cover, as the glass reports it.
        const std::int32_t raw_x = static_cast<std::int32_t>(950 * kScale);
        const std::int32_t raw_y = 1871 - static_cast<std::int32_t>(719 * kScale);
        const auto idle = [] { return ss::SwipeConditions{true, false}; };
        std::vector<double> step;
        double region = 0;
        for (int run = 0; run < kRuns; ++run) {
            const int before = shown;
            const auto t0 = Clock::now();
            namespace in = orvell_platform_linux::input;
            ss::hand_touch(host, in::Event::touch_down(raw_x, raw_y), ranges, panel, kScale, "home", origin, idle);
            ss::hand_touch(host, in::Event::touch_up(raw_x, raw_y), ranges, panel, kScale, "home", origin, idle);
            host.process();
            auto drawn = (*platform)->draw(false);
            if (!drawn || !*drawn || shown == before) fail("the tap turned nothing");
            acknowledged();
            step.push_back(ms(Clock::now() - t0));
            const auto& d = (*owner)->updates().back();
            region += static_cast<double>(d.region.width) * d.region.height;
        }
        f.ours_step = median(step);
        f.ours_region = region / kRuns;
        window.reset();
        host.process();
    }

    // ---- its peer: the toolkit rendering the page alone ----
    {
        if (auto ok = host.load("Velmar.Session", "HomePage", values[0]); !ok) fail(ok.error().text());
        (void)host.set_scale(kScale);
        host.invalidate();
        (void)host.render();
        QVariantMap changed[2];
        for (int k = 0; k < 2; ++k) {
            for (auto it = values[k].begin(); it != values[k].end(); ++it) {
                if (values[1 - k].value(it.key()) != it.value()) changed[k].insert(it.key(), it.value());
            }
        }
        QObject* page = host.root();
        std::vector<double> step;
        double region = 0;
        for (int run = 0; run < kRuns; ++run) {
            const QVariantMap& next = changed[(run + 1) % 2];
            const auto t0 = Clock::now();
            for (auto it = next.begin(); it != next.end(); ++it)
                page->setProperty(it.key().toUtf8().constData(), it.value());
            host.process();
            auto damage = host.render();
            if (!damage || damage->empty()) fail("the page alone changed nothing");
            step.push_back(ms(Clock::now() - t0));
            region += static_cast<double>(damage->bounds.width) * damage->bounds.height;
        }
        f.toolkit_step = median(step);
        f.toolkit_region = region / kRuns;
        host.unload();
    }

    std::printf("Home, wide carousel, five covers and two cards, on a 1404 x 1872 panel (medians of %d runs)\n", kRuns);
    std::printf("  cold start to the first frame on the test owner  %8.2f ms\n", f.ours_cold);
    std::printf("  Qt Quick alone, the same page into RGB16          %8.2f ms   ratio %.2f\n", f.qt_cold,
                f.ours_cold / f.qt_cold);
    std::printf("  carousel step: recorded tap to the panel's ack   %8.2f ms   region %.0f px\n", f.ours_step,
                f.ours_region);
    std::printf("  the toolkit rendering the same change alone       %8.2f ms   region %.0f px   ratio %.2f\n",
                f.toolkit_step, f.toolkit_region, f.ours_step / f.toolkit_step);
    platform->reset();
    owner->reset();
    fs::remove_all(dir);
    return 0;
}
