// The window's overlays at the reMarkables' panel size (1404 x 1872, the
// 1264 x 1680 window scaled by 1404 / 1264):
//
//   MainWindowKeyTap        a tap on the on-screen keyboard's key (the
//                           place entry open, velmar-ui's layout in
//                           `keyboard_rows`) to the field redrawn and the
//                           changed region found: the touch, the window's
//                           keyboard_key_tapped, the layout's press, the key
//                           event into the field, the render; "a" and
//                           backspace in turn;
//   HostKeyAlone            its peer: the toolkit host rendering the same
//                           field alone (the same face and size), the same
//                           key events sent straight to it;
//   MainWindowDetailsOpen   the book details opened with a cover
//                           (`details_title` written, the sheet built and
//                           drawn) and closed again, closing untimed;
//   HostDetailsAlone        its peer: the same sheet with the same cover,
//                           built by a bare root's Loader and drawn.
//
// Each reports the changed area in panel pixels per iteration (changed_px).
// Not a test: run build/velmar-launcher/velmar_launcher_overlays_bench.
#include <cstdio>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include "window/main_window.h"
#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/toolkit/host.h"
#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/keys.h"

namespace {

namespace tk = velmar_ui::toolkit;
namespace kb = velmar_ui::keyboard;
namespace ui = velmar_launcher::ui;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

tk::Host* g_host = nullptr;
std::vector<std::uint16_t> g_frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);

// Renders what changed; the changed area in panel pixels.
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

std::optional<ui::MainWindow> make_window(benchmark::State& state) {
    auto window = ui::MainWindow::create();
    if (!window) {
        state.SkipWithError(window.error().text().c_str());
        return std::nullopt;
    }
    window->set_scale(static_cast<double>(kWidth) / ui::kWindowWidth);
    (void)window->show();
    g_host->invalidate();
    render_or_fail(state);
    return std::move(*window);
}

bool load_peer(benchmark::State& state, const char* qml, const QVariantMap& initial = {}) {
    if (auto ok = g_host->load_text(qml, initial); !ok) {
        state.SkipWithError(ok.error().text().c_str());
        return false;
    }
    (void)g_host->set_scale(static_cast<double>(kWidth) / ui::kWindowWidth);
    g_host->invalidate();
    render_or_fail(state);
    return true;
}

QPointF middle(const kb::Box& b) { return QPointF(b.x + b.width / 2.0, b.y + b.height / 2.0); }

void MainWindowKeyTap(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    kb::Keyboard keyboard = kb::Keyboard::make("Search");
    auto publish = [&] {
        std::vector<tk::KeyCap> rows;
        for (const auto& cap : keyboard.caps()) rows.push_back(tk::key_cap_of(cap, false));
        window->set_keyboard_rows(rows);
    };
    publish();
    // The session's handler: the key on the layout, its text into the window.
    window->on_keyboard_key_tapped([&](int key) {
        if (key < 0) return;
        const auto typed = keyboard.press(static_cast<std::size_t>(key));
        if (typed.relayout) publish();
        kb::type_into(*g_host, typed);
    });
    window->set_place_entry_text(QStringLiteral("Ber"));
    window->set_place_entry_open(true);
    render_or_fail(state);
    QPointF letter, backspace;
    for (const auto& cap : keyboard.caps()) {
        if (cap.text == "n") letter = middle(cap.touch);
        if (cap.kind == kb::Kind::Backspace) backspace = middle(cap.touch);
    }
    long changed = 0;
    int n = 0;
    for (auto _ : state) {
        const QPointF at = (++n % 2) ? letter : backspace;
        g_host->touch(tk::TouchPhase::Down, at);
        g_host->touch(tk::TouchPhase::Up, at);
        changed += render_or_fail(state);
    }
    // The field holds what is typed.
    const QQuickItem* field = window->root()->findChild<QQuickItem*>(QStringLiteral("EntryField"));
    const QString typed = field ? field->property("text").toString() : QString();
    if (typed != QStringLiteral("Ber") && typed != QStringLiteral("Bern")) {
        state.SkipWithError("the keys did not reach the field");
    }
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(MainWindowKeyTap)->Unit(benchmark::kMicrosecond);

void HostKeyAlone(benchmark::State& state) {
    // The entry's field as the sheet places it (the session's text field,
    // its frame and caret), focused, nothing else.
    const char* qml = R"(
import QtQuick
import Velmar.Session
Rectangle {
    width: 1264; height: 1680; color: "white"
    TextField {
        x: 232; y: 440; width: 800; height: 96
        text: "Ber"
        focus_on_open: true
        open_cursor: 3
    }
}
)";
    if (!load_peer(state, qml)) return;
    long changed = 0;
    int n = 0;
    for (auto _ : state) {
        if (++n % 2) {
            g_host->key(Qt::Key_N, true, Qt::NoModifier, QStringLiteral("n"));
            g_host->key(Qt::Key_N, false, Qt::NoModifier, QStringLiteral("n"));
        } else {
            g_host->key(Qt::Key_Backspace, true);
            g_host->key(Qt::Key_Backspace, false);
        }
        changed += render_or_fail(state);
    }
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
    g_host->unload();
}
BENCHMARK(HostKeyAlone)->Unit(benchmark::kMicrosecond);

// A cover as the library hands one over: a 600 x 900 picture.
QImage cover() {
    QImage image(600, 900, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < 900; y += 30) p.fillRect(0, y, 600, 30, QColor::fromHsv((y / 30) * 12 % 360, 80, 220));
    p.setPen(Qt::black);
    p.drawText(QRect(0, 300, 600, 300), Qt::AlignCenter, QStringLiteral("Emma"));
    return image;
}

void MainWindowDetailsOpen(benchmark::State& state) {
    auto window = make_window(state);
    if (!window) return;
    window->set_details_author(QStringLiteral("Jane Austen"));
    window->set_details_cover(cover());
    window->set_details_has_cover(true);
    window->set_details_synopsis(QStringLiteral("Emma Woodhouse, handsome, clever, and rich..."));
    long changed = 0;
    for (auto _ : state) {
        window->set_details_title(QStringLiteral("Emma"));
        changed += render_or_fail(state);
        state.PauseTiming();
        window->set_details_title({});
        render_or_fail(state);
        state.ResumeTiming();
    }
    state.counters["changed_px"] = benchmark::Counter(static_cast<double>(changed), benchmark::Counter::kAvgIterations);
}
BENCHMARK(MainWindowDetailsOpen)->Unit(benchmark::kMicrosecond);

void HostDetailsAlone(benchmark::State& state) {
    const char* qml = R"(
import QtQuick
import Velmar.Session
Rectangle {
    id: root
    property bool open: false
    property var picture
    width: 1264; height: 1680; color: "white"
    Loader {
        active: root.open
        sourceComponent: BookDetailsSheet {
            title: "Emma"
            subtitle: "Jane Austen"
            cover: root.picture
            has_cover: true
            synopsis: "Emma Woodhouse, handsome, clever, and rich..."
        }
    }
}
)";
    if (!load_peer(state, qml, {{QStringLiteral("picture"), QVariant::fromValue(cover())}})) return;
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
BENCHMARK(HostDetailsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar_launcher_overlays_bench";
    auto host = tk::Host::create(options);
    if (!host) {
        std::fprintf(stderr, "velmar_launcher_overlays_bench: %s\n", host.error().text().c_str());
        return 1;
    }
    g_host = host->get();
    if (auto ok = g_host->attach_frame({g_frame.data(), kWidth, kHeight, kWidth}); !ok) {
        std::fprintf(stderr, "velmar_launcher_overlays_bench: %s\n", ok.error().text().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
