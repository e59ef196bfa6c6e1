// The Get books, apps and manage-books pages at the reMarkables' panel size
// (1404 x 1872), each with a full page of rows (eight feed entries, five
// apps, eight entries on the card):
//
//   cold start   the page made in the window (current_page set from a key
//                no page has) and its first frame rendered, against the
//                toolkit host loading the same host component alone over a
//                model holding the same values and rendering its first
//                whole frame;
//   apps turn    the apps page's next five rows published into the window
//                and rendered, against the toolkit host swapping the same
//                rows into the page loaded alone and rendering.
//
// Prints each median and the ratio. Not a test: run
// build/velmar-launcher/velmar_launcher_books_pages_bench [runs].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QVariantMap>

#include "window/main_window.h"
#include "velmar_ui/toolkit/host.h"

namespace {

namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool render(tk::Host& host, const char* what) {
    host.process();
    if (auto damage = host.render(); !damage) {
        std::fprintf(stderr, "velmar_launcher_books_pages_bench: %s: %s\n", what, damage.error().text().c_str());
        return false;
    }
    return true;
}

std::vector<ui::AppEntryRecord> apps(int first) {
    std::vector<ui::AppEntryRecord> out;
    for (int i = first; i < first + 5; ++i)
        out.push_back({QStringLiteral("A tool for every day, number %1").arg(i), QStringLiteral("Tools"),
                       QStringLiteral("1.%1").arg(i), QStringLiteral("App %1").arg(i), i % 17});
    return out;
}

// Each page's values, set on the window's model (the same for both sides).
void fill_get_books(ui::WindowModel& m) {
    std::vector<ui::CatalogueRow> rows;
    for (int i = 0; i < 8; ++i) {
        ui::CatalogueRow r;
        r.title = QStringLiteral("The Adventures of Entry %1").arg(i);
        r.detail = QStringLiteral("Writer %1").arg(i);
        r.note = QStringLiteral("EPUB · 412 KB");
        rows.push_back(r);
    }
    m.set_get_books_rows(rows);
    m.set_get_books_title(QStringLiteral("Newest books"));
    m.set_get_books_note(QStringLiteral("8 of 40"));
    m.set_get_books_action_label(QStringLiteral("this catalogue"));
    m.set_get_books_page_count(5);
}
void fill_apps(ui::WindowModel& m) {
    m.set_app_rows(apps(0));
    m.set_apps_page_count(3);
    m.set_apps_sort_label(QStringLiteral("Name"));
}
void fill_manage(ui::WindowModel& m) {
    std::vector<ui::ManageRowData> rows;
    for (int i = 0; i < 8; ++i)
        rows.push_back({QStringLiteral("%1 KB").arg(300 + i), QStringLiteral("Book %1.epub").arg(i), true, false});
    m.set_manage_rows(rows);
    m.set_manage_card_present(true);
}

// My Apps' page takes its values as its slot binds them, not the window.
QVariantMap apps_inputs(ui::WindowModel& m) {
    QVariantMap in;
    in.insert(QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject*>(m.get_app_rows())));
    in.insert(QStringLiteral("page"), m.get_apps_page());
    in.insert(QStringLiteral("page_count"), m.get_apps_page_count());
    in.insert(QStringLiteral("sort_label"), m.get_apps_sort_label());
    in.insert(QStringLiteral("category_labels"), m.get_apps_category_choices());
    return in;
}

// Manage books' page takes its values as its slot binds them, not the window.
QVariantMap manage_inputs(ui::WindowModel& m) {
    QVariantMap in;
    in.insert(QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject*>(m.get_manage_rows())));
    in.insert(QStringLiteral("card_present"), m.get_manage_card_present());
    return in;
}

// Get books' page takes its values as its slot binds them, not the window.
QVariantMap get_books_inputs(ui::WindowModel& m) {
    QVariantMap in;
    in.insert(QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject*>(m.get_get_books_rows())));
    in.insert(QStringLiteral("title"), m.get_get_books_title());
    in.insert(QStringLiteral("count_text"), m.get_get_books_note());
    in.insert(QStringLiteral("search_label"), m.get_get_books_action_label());
    in.insert(QStringLiteral("page_count"), m.get_get_books_page_count());
    return in;
}

struct Page {
    const char* key;
    const char* component;
    std::function<void(ui::WindowModel&)> fill;
    std::function<QVariantMap(ui::WindowModel&)> inputs;  // none: the window
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_launcher_books_pages_bench";
    auto made = tk::Host::create(options);
    if (!made) {
        std::fprintf(stderr, "velmar_launcher_books_pages_bench: %s\n", made.error().text().c_str());
        return 1;
    }
    tk::Host& host = **made;
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);
    if (auto ok = host.attach_frame({frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_launcher_books_pages_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    const double scale = static_cast<double>(kWidth) / ui::kWindowWidth;
    const Page pages[] = {{"get-books", "GetBooksPage", fill_get_books, get_books_inputs},
                          {"apps", "AppsPage", fill_apps, apps_inputs},
                          {"manage", "ManageBooksPage", fill_manage, manage_inputs}};

    std::vector<double> alone_ms;
    for (const Page& page : pages) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            ui::WindowModel model;
            page.fill(model);
            QVariantMap initial;
            if (page.inputs)
                initial = page.inputs(model);
            else
                initial.insert(QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(&model)));
            const auto start = Clock::now();
            if (auto ok = host.load("Velmar.Session", page.component, initial); !ok) {
                std::fprintf(stderr, "velmar_launcher_books_pages_bench: %s: %s\n", page.component,
                             ok.error().text().c_str());
                return 1;
            }
            (void)host.set_scale(scale);
            host.invalidate();
            if (!render(host, page.component)) return 1;
            times.push_back(ms_since(start));
            host.unload();
            host.process();
        }
        alone_ms.push_back(median(times));
    }
    // The apps page turn alone: the next rows swapped into the loaded page.
    double alone_turn = 0;
    {
        ui::WindowModel model;
        fill_apps(model);
        const QVariantMap initial = apps_inputs(model);
        if (auto ok = host.load("Velmar.Session", "AppsPage", initial); !ok) return 1;
        (void)host.set_scale(scale);
        host.invalidate();
        if (!render(host, "AppsPage")) return 1;
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            model.set_app_rows(apps(i % 2 ? 0 : 5));
            if (!render(host, "a turn alone")) return 1;
            times.push_back(ms_since(start));
        }
        alone_turn = median(times);
        host.unload();
        host.process();
    }

    auto window = ui::MainWindow::create();
    if (!window) {
        std::fprintf(stderr, "velmar_launcher_books_pages_bench: %s\n", window.error().text().c_str());
        return 1;
    }
    window->set_scale(scale);
    (void)window->show();
    host.invalidate();
    if (!render(host, "the window")) return 1;
    for (const Page& page : pages) page.fill(*window->model());
    std::printf("%-18s %12s %12s %8s\n", "page", "window (ms)", "alone (ms)", "ratio");
    for (std::size_t p = 0; p < std::size(pages); ++p) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            window->set_current_page(QStringLiteral("none"));
            if (!render(host, "no page")) return 1;
            const auto start = Clock::now();
            window->set_current_page(QString::fromUtf8(pages[p].key));
            if (!render(host, pages[p].key)) return 1;
            times.push_back(ms_since(start));
        }
        const double in_window = median(times);
        std::printf("%-18s %12.2f %12.2f %8.2f\n", pages[p].key, in_window, alone_ms[p], in_window / alone_ms[p]);
    }
    std::vector<double> turns;
    window->set_current_page(QStringLiteral("apps"));
    if (!render(host, "apps")) return 1;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        window->model()->set_app_rows(apps(i % 2 ? 0 : 5));
        window->model()->set_apps_page(i % 2 ? 0 : 1);
        if (!render(host, "a turn")) return 1;
        turns.push_back(ms_since(start));
    }
    const double turn = median(turns);
    std::printf("%-18s %12.2f %12.2f %8.2f\n", "apps turn", turn, alone_turn, turn / alone_turn);
    std::printf("%d runs each\n", runs);
    return 0;
}
