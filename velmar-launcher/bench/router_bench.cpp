// A walk over every page key of the session window at the reMarkables'
// panel size (1404 x 1872): for each key, the page's cold start in the
// window (current_page set from a key no page has, the page made and the
// frame rendered) against the toolkit host loading that page's component
// alone over a bare model and rendering its first whole frame. Prints each
// key's medians and their ratio, then the median and the worst ratio.
//
// Not a test: run build/velmar-launcher/velmar_launcher_router_bench [runs].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// Each page key with the component its slot makes (the one loaded alone),
// and whether that component takes the window.
struct Page {
    const char* key;
    const char* component;
    bool takes_window;
};
const Page kPages[] = {
    {"home", "HomeHost", true},
    {"apps", "AppsPage", false},
    {"library", "LibraryPage", false},
    {"get-books", "GetBooksPage", false},
    {"manage", "ManageBooksPage", false},
    {"device-notice", "DeviceNoticePage", false},
    {"settings", "SettingsPage", false},
    {"cloud", "CloudFolderPage", false},
    {"frontlight", "FrontlightPage", false},
    {"natural", "NaturalLightPage", false},
    {"lock", "PinLockPage", false},
    {"welcome", "WelcomeStep", false},
    {"setup-layout", "HomeLayoutStep", false},
    {"add-books", "AddBooksStep", false},
    {"wifi", "WifiPage", false},
    {"wifi-join", "WifiNetworksPage", false},
    {"wifi-edit", "WifiEditPage", false},
    {"wifi-login", "WifiLoginPage", false},
    {"time", "DateTimePage", false},
    {"time-zone", "TimeZonePage", false},
    {"time-set", "SetTimePage", false},
    {"search", "SearchPage", false},
    {"update", "UpdatePage", false},
    {"addapps", "AddAppsPage", false},
    {"bluetooth", "BluetoothPage", false},
    {"power", "PowerPage", false},
    {"sleep-appearance", "SleepAppearancePage", false},
    {"appearance", "AppearancePage", false},
    {"device", "DeviceInfoPage", false},
    {"return", "ReturnPage", false},
    {"accounts", "AccountsPage", false},
    {"transfer", "TransferPage", false},
    {"developer", "DeveloperAccessPage", false},
    {"usb", "ConnectComputerPage", false},
    {"sync", "ProgressSyncPage", false},
    {"share", "WifiSharePage", true},
    {"usb-share", "UsbSharePage", true},
    {"about", "AboutPage", false},
    {"language", "LanguagePage", false},
    {"weather", "WeatherPage", false},
    {"weather-setup", "WeatherSetupPage", false},
    {"terminal", "TerminalPage", false},
    {"sleep", "SleepBlank", true},
    {"handover", "HandoverScreen", true},
};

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
        std::fprintf(stderr, "velmar_launcher_router_bench: %s: %s\n", what, damage.error().text().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_launcher_router_bench";
    auto made = tk::Host::create(options);
    if (!made) {
        std::fprintf(stderr, "velmar_launcher_router_bench: %s\n", made.error().text().c_str());
        return 1;
    }
    tk::Host& host = **made;
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);
    if (auto ok = host.attach_frame({frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_launcher_router_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    const double scale = static_cast<double>(kWidth) / ui::kWindowWidth;

    // The pages alone first, each over a model of its own.
    std::vector<double> alone_ms;
    for (const Page& page : kPages) {
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            ui::WindowModel model;
            QVariantMap initial;
            if (page.takes_window)
                initial.insert(QStringLiteral("win"), QVariant::fromValue(static_cast<QObject*>(&model)));
            const auto start = Clock::now();
            if (auto ok = host.load("Velmar.Session", page.component, initial); !ok) {
                std::fprintf(stderr, "velmar_launcher_router_bench: %s: %s\n", page.component,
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

    // Then the same pages in the window, each from a key no page has (the
    // chrome stays, so only the page is made).
    auto window = ui::MainWindow::create();
    if (!window) {
        std::fprintf(stderr, "velmar_launcher_router_bench: %s\n", window.error().text().c_str());
        return 1;
    }
    window->set_scale(scale);
    (void)window->show();
    host.invalidate();
    if (!render(host, "the window")) return 1;
    std::vector<double> ratios;
    std::printf("%-18s %12s %12s %8s\n", "page", "window (ms)", "alone (ms)", "ratio");
    for (std::size_t p = 0; p < std::size(kPages); ++p) {
        const Page& page = kPages[p];
        std::vector<double> times;
        for (int i = 0; i < runs; ++i) {
            window->set_current_page(QStringLiteral("none"));
            if (!render(host, "no page")) return 1;
            const auto start = Clock::now();
            window->set_current_page(QString::fromUtf8(page.key));
            if (!render(host, page.key)) return 1;
            times.push_back(ms_since(start));
        }
        const double in_window = median(times);
        ratios.push_back(in_window / alone_ms[p]);
        std::printf("%-18s %12.2f %12.2f %8.2f\n", page.key, in_window, alone_ms[p], ratios.back());
    }
    const auto worst = std::max_element(ratios.begin(), ratios.end());
    std::printf("median ratio %.2f, worst %.2f (%s), %d runs a page\n", median(ratios), *worst,
                kPages[worst - ratios.begin()].key, runs);
    return 0;
}
