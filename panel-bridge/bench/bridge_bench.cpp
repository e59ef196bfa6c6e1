// One full-surface frame through panel-bridge ("FULL n" sent to "DONE n"
// read, the bridge on the Paper Pure testbed with the stand-in plug-in),
// against its two peers: Qt's software render of the same image alone (the
// bridge's own provider and scene, in this process, into a QImage) and a
// plain copy of the 5,256,576-byte surface. The ratios close the output.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickRenderTarget>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bridge.h"
#include "bridge_run.h"
#include "orvell_testing/files.h"
#include "surface.h"
#include "velmar_ui/panel/display.h"

namespace {

using namespace std::chrono_literals;

void paint(velmar_ui::display::Surface& s, unsigned seed) {
    // Colours every seventh pixel from its index and the seed, cut to 16 bits: with seed 1, pixel
    // 0 is 1 and pixel 7 is 218. A new seed changes each of these pixels, so one frame cannot pass
    // for the next.
    auto* px = s.pixels();
    for (std::size_t i = 0; i < std::size_t{1404} * 1872; i += 7) px[i] = static_cast<std::uint16_t>(i * 31 + seed);
}

void BM_BridgeFullFrame(benchmark::State& state) {
    if (!bridge_test::have_umockdev()) return state.SkipWithError("umockdev is not installed");
    orvell_testing::TempDir dir;
    // The bridge reaches this surface through its descriptor, so it is declared before the process
    // and destroyed after it.
    auto surface = velmar_ui::display::Surface::create(1404, 1872, std::nullopt);
    bridge_test::BridgeProcess b("paper-pure", PANEL_BRIDGE_TEST_PROGRAM, {bridge_test::surface_path(surface->fd())},
                                 {}, dir.path / "err");
    // Starting up may take up to 30 seconds and stays outside the measured loop.
    if (b.line(30s) != "READY 4") return state.SkipWithError("the bridge did not start");
    std::uint32_t marker = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The marker is both the seed of the picture and the number of the frame; painting is not
        // timed.
        paint(*surface, ++marker);
        const std::string n = std::to_string(marker);
        state.ResumeTiming();
        b.send("FULL " + n + "\n");
        // The replies must come in this order and carry this frame's number. The time ends once
        // DONE is read.
        if (b.line() != "OK " + n || b.line() != "DONE " + n) return state.SkipWithError("no DONE");
    }
    b.send("QUIT\n");
    b.wait();
}
BENCHMARK(BM_BridgeFullFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_SoftwareRenderAlone(benchmark::State& state) {
    auto surface = velmar_ui::display::Surface::create(1404, 1872, std::nullopt);
    QQuickRenderControl control;
    QQuickWindow window(&control);
    window.resize(1404, 1872);
    QQmlEngine engine;
    // The engine takes ownership of the provider, so it is not deleted here.
    auto* provider = new panel_bridge::SurfaceProvider(surface->data());
    engine.addImageProvider("surface", provider);
    QQmlComponent component(&engine);
    component.setData(panel_bridge::kSceneQml, QUrl(panel_bridge::kSceneUrl));
    // The cast gives null if the scene fails to load or its root is not an item.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) return state.SkipWithError("the scene would not load");
    root->setParentItem(window.contentItem());
    QImage target(1404, 1872, QImage::Format_RGB32);
    window.setRenderTarget(QQuickRenderTarget::fromPaintDevice(&target));
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        paint(*surface, static_cast<unsigned>(serial));
        state.ResumeTiming();
        root->setProperty("serial", ++serial);
        // Qt needs this order: items are polished before the scene is synchronised, and
        // synchronised before it is rendered, inside one frame.
        control.polishItems();
        control.beginFrame();
        control.sync();
        control.render();
        control.endFrame();
        benchmark::DoNotOptimize(target.constBits());
    }
    // The peer must have drawn the image, not an empty scene.
    const QImage shown = target.convertToFormat(QImage::Format_RGB16);
    for (int y = 0; y < 1872; ++y)
        if (std::memcmp(shown.constScanLine(y), surface->data() + std::size_t(y) * 2808, 2808) != 0)
            return state.SkipWithError("the render is not the surface");
    root.reset();
}
BENCHMARK(BM_SoftwareRenderAlone)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_SurfaceCopy(benchmark::State& state) {
    std::vector<std::uint8_t> from(panel_bridge::kSurfaceBytes, 0x5a), to(panel_bridge::kSurfaceBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Makes the copied bytes count as used, so the copy is not optimised away.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SurfaceCopy)->Unit(benchmark::kMillisecond);

// Keeps each run's mean time beside printing it.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Times come in the unit a benchmark was registered with; the three here use milliseconds,
        // which the ratios rely on. A run that failed gets no entry.
        for (const auto& r : runs)
            if (!r.error_occurred) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    // Qt reads these settings when the application object is made, so they must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto get = [&](const char* prefix) {
        for (const auto& [name, v] : reporter.ms)
            if (name.rfind(prefix, 0) == 0) return v;
        return 0.0;
    };
    const double frame = get("BM_BridgeFullFrame"), render = get("BM_SoftwareRenderAlone"),
                 copy = get("BM_SurfaceCopy");
    // The closing line needs all three times, which also rules out dividing by zero. A 20 ms frame
    // against a 10 ms render would print 2.00 x.
    if (frame > 0 && render > 0 && copy > 0)
        std::printf(
            "full frame through panel-bridge %.2f ms: %.2f x Qt's software render alone (%.2f ms), %.1f x a "
            "surface copy (%.3f ms)\n",
            frame, frame / render, render, frame / copy, copy);
    benchmark::Shutdown();
    return 0;
}
