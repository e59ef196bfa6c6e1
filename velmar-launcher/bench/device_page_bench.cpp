// The device information page at the reMarkables' panel size (1404 x 1872,
// the 1264 x 1680 window scaled by 1404 / 1264):
//
//   MainWindowDeviceOpen   a tap on the settings index's "Device
//                          information" entry, the books storage queried
//                          and published by the device module (statvfs of
//                          the working folder), to the page's first frame
//                          rendered; going back to the index untimed;
//   HostDeviceAlone        its peer: the toolkit host making
//                          `DeviceInfoPage` alone (a bare root's Loader,
//                          the same texts) and rendering it.
//
// Each reports the changed area in panel pixels per iteration (changed_px).
// Not a test: run build/velmar-launcher/velmar_launcher_device_page_bench.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "features/device/device.h"
#include "window/main_window.h"
#include "velmar_ui/toolkit/host.h"

namespace {

namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

tk::Host* g_host = nullptr;
std::vector<std::uint16_t> g_frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);

long render_or_fail(benchmark::State& state) {
    g_host->process();
    auto damage = g_host->render();
    if (!damage) {
        state.SkipWithError(damage.error().text().c_str());
        return 0;
    }
    long area = 0;
    for (const auto& r : damage->rects) area += static_cast<long>(r.width) * r.height;
    return area;
}

void tap(QPointF at) {
    g_host->touch(tk::TouchPhase::Down, at);
    g_host->touch(tk::TouchPhase::Up, at);
}

void MainWindowDeviceOpen(benchmark::State& state) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return;
    }
    window->set_scale(static_cast<double>(kWidth) / ui::kWindowWidth);
    (void)window->show();
    window->set_has_bluetooth(false);
    window->set_has_frontlight(false);
    window->set_device_model(QStringLiteral("reMarkable 2"));
    window->set_device_serial(QStringLiteral("RM110•••••••••"));
    window->set_runtime_version(QStringLiteral("2.4.0"));
    window->set_linux_version(QStringLiteral("5.4.70"));
    window->set_current_page(QStringLiteral("settings"));
    g_host->invalidate();
    render_or_fail(state);
    const std::filesystem::path books = std::filesystem::current_path();
    long changed = 0;
    for (auto _ : state) {
        // The ninth entry without Bluetooth, cloud and front light.
        tap(QPointF(632, 290 + 8 * 104 + 52));
        {
            // The page's storage rows as the loop's slow step writes them.
            const velmar_launcher::features::device::View untouched;
            velmar_launcher::features::device::View view;
            velmar_launcher::features::device::look_at_storage(view, books, 123456789);
            view.apply(*window, &untouched);
        }
        changed += render_or_fail(state);
        state.PauseTiming();
        if (window->get_current_page() != QStringLiteral("device"))
            state.SkipWithError("the tap did not open the page");
        window->set_current_page(QStringLiteral("settings"));
        render_or_fail(state);
        state.ResumeTiming();
    }
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(MainWindowDeviceOpen)->Unit(benchmark::kMicrosecond);

void HostDeviceAlone(benchmark::State& state) {
    const char* qml = R"(
import QtQuick
import Velmar.Session
Rectangle {
    id: root
    property bool open: false
    width: 1264; height: 1680; color: "white"
    Loader {
        active: root.open
        sourceComponent: DeviceInfoPage {
            device_model: "reMarkable 2"
            device_serial: "RM110•••••••••"
            runtime_version: "2.4.0"
            linux_version: "5.4.70"
            network_address: "Not connected"
            books_size: "123 MB"
            storage_used: "3.2 GB"
            storage_available: "4.1 GB"
            storage_used_fraction: 0.44
        }
    }
}
)";
    if (auto ok = g_host->load_text(qml, {}); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return;
    }
    (void)g_host->set_scale(static_cast<double>(kWidth) / ui::kWindowWidth);
    g_host->invalidate();
    render_or_fail(state);
    long changed = 0;
    for (auto _ : state) {
        (void)g_host->set_property("open", true);
        changed += render_or_fail(state);
        state.PauseTiming();
        (void)g_host->set_property("open", false);
        render_or_fail(state);
        state.ResumeTiming();
    }
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
    g_host->unload();
}
BENCHMARK(HostDeviceAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_launcher_device_page_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_launcher_device_page_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_launcher_device_page_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
