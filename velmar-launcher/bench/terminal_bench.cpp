// The terminal page at the reMarkables' panel size (1404 x 1872, the 1264 x
// 1680 window scaled by 1404 / 1264), a shell on its pseudo-terminal:
//
//   WindowTerminalKey   one key press and release handed to the window with
//                       the terminal page shown, through the page's focus
//                       holder and the window's callback to the shell, until
//                       the shell's echo is drawn into the panel picture as
//                       the session draws the grid (the page rendered too);
//                       the character is rubbed out again untimed;
//   GridPaint           what of that is the grid's paint: the session's
//                       whole-screen draw of the same shell, alone;
//   HostTerminalAlone   its peer: the toolkit host with `TerminalPage` alone
//                       (no window, no shell), the same press and release
//                       delivered and the page rendered.
//
// The ratio is printed at the end. Not a test: run
// build/velmar-launcher/velmar_launcher_terminal_bench.
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <QVariantMap>

#include <benchmark/benchmark.h>

#include "window/main_window.h"
#include "features/terminal/terminal.h"
#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/toolkit/host.h"

namespace {

namespace tk = velmar_ui::toolkit;
namespace ui = velmar_launcher::ui;
namespace ss = velmar_launcher::features::terminal;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

tk::Host* g_host = nullptr;
std::vector<std::uint16_t> g_frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);
double g_window_ns = 0, g_host_ns = 0;

bool render(benchmark::State& state) {
    g_host->process();
    if (auto damage = g_host->render(); !damage) {
        state.SkipWithError(damage.error().text().c_str());
        return false;
    }
    return true;
}

void press(int key, const QString& text) {
    g_host->key(key, true, Qt::NoModifier, text);
    g_host->key(key, false, Qt::NoModifier, text);
}

// Reads the shell until its screen is drawn anew (two seconds at most).
bool drawn(ss::Terminal& t, ss::TerminalView& view) {
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < until) {
        t.poll(view);
        if (t.draw(std::span<std::uint16_t>(g_frame), kWidth)) return true;
        std::this_thread::yield();
    }
    return false;
}

void WindowTerminalKey(benchmark::State& state) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return;
    }
    const double scale = static_cast<double>(kWidth) / ui::kWindowWidth;
    window->set_scale(scale);
    (void)window->show();
    ss::Terminal t(kWidth, static_cast<float>(scale), "/tmp");
    ss::TerminalView view;
    const auto& grid = t.fit();
    window->set_terminal_x(static_cast<float>(grid.margin / scale));
    window->set_terminal_y(static_cast<float>(grid.top / scale));
    window->set_terminal_width(static_cast<float>(grid.cols * velmar_ui::termdraw::kCellWidth / scale));
    window->set_terminal_height(static_cast<float>(grid.rows * velmar_ui::termdraw::kCellHeight / scale));
    window->on_terminal_typed([&t](const QString& text, bool ctrl) { t.send_text(text.toStdString(), ctrl); });
    window->set_current_page(QStringLiteral("terminal"));
    t.start_command(view, "/bin/sh", {"TERM=xterm", "HOME=/tmp", "PATH=/usr/bin:/bin", "PS1=$ "});
    if (!t.has_shell()) {
        state.SkipWithError("no shell");
        return;
    }
    g_host->invalidate();
    if (!render(state) || !drawn(t, view)) return;
    for (auto _ : state) {
        press(Qt::Key_A, QStringLiteral("a"));
        if (!render(state)) return;
        if (!drawn(t, view)) {
            state.SkipWithError("the key never reached the grid");
            return;
        }
        state.PauseTiming();
        press(Qt::Key_Backspace, QString());
        render(state);
        drawn(t, view);
        state.ResumeTiming();
    }
    t.close(view);
}
BENCHMARK(WindowTerminalKey)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What of the first is the grid's own paint: the whole screen drawn again
// with no key and no window.
void GridPaint(benchmark::State& state) {
    ss::Terminal t(kWidth, static_cast<float>(static_cast<double>(kWidth) / ui::kWindowWidth), "/tmp");
    ss::TerminalView view;
    t.start_command(view, "/bin/sh", {"TERM=xterm", "HOME=/tmp", "PATH=/usr/bin:/bin", "PS1=$ "});
    if (!t.has_shell() || !drawn(t, view)) {
        state.SkipWithError("no shell");
        return;
    }
    for (auto _ : state) {
        t.invalidate();
        t.draw(std::span<std::uint16_t>(g_frame), kWidth);
    }
    t.close(view);
}
BENCHMARK(GridPaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

void HostTerminalAlone(benchmark::State& state) {
    const char* qml = R"(
import QtQuick
import Velmar.Session
TerminalPage {
    terminal_x: 20; terminal_y: 280; terminal_width: 1224; terminal_height: 756
    property int typed: 0
    onTerminal_typed: typed += 1
}
)";
    if (auto ok = g_host->load_text(qml, {}); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return;
    }
    (void)g_host->set_scale(static_cast<double>(kWidth) / ui::kWindowWidth);
    g_host->invalidate();
    if (!render(state)) return;
    for (auto _ : state) {
        press(Qt::Key_A, QStringLiteral("a"));
        if (!render(state)) return;
    }
    g_host->unload();
}
BENCHMARK(HostTerminalAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Ratio : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // One figure per benchmark: the run itself, or the median of repetitions.
            if (!r.aggregate_name.empty() && r.aggregate_name != "median") continue;
            const double ns = r.GetAdjustedRealTime();
            if (r.benchmark_name().starts_with("WindowTerminalKey")) g_window_ns = ns;
            if (r.benchmark_name().starts_with("HostTerminalAlone")) g_host_ns = ns;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_launcher_terminal_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_launcher_terminal_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_launcher_terminal_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    Ratio reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_window_ns > 0 && g_host_ns > 0)
        std::printf("key to grid in the window / key and render of the page alone: %.2f\n", g_window_ns / g_host_ns);
    return 0;
}
