// velmar-test-screen: renders the toolkit's test screen through the host at
// the panel size of the reMarkable and writes it as a grey PNG, the way the
// panel shows it.
//
//     velmar-test-screen [output.png]     (default: test-screen.png)
//
// The screen is rendered, its button tapped through the host's input path,
// and rendered again, so the picture shows the state after one tap.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "orvell_platform/files.h"
#include "velmar_ui/panel/frame.h"
#include "velmar_ui/toolkit/host.h"

VELMAR_UI_QML_MODULE(Velmar_Ui_Demo);

namespace {

namespace tk = velmar_ui::toolkit;

constexpr int kWidth = 1404;
constexpr int kHeight = 1872;

int failed(const std::string& what) {
    std::fprintf(stderr, "velmar-test-screen: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path output = argc > 1 ? argv[1] : "test-screen.png";

    tk::HostOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.log_tag = "velmar-test-screen";
    auto created = tk::Host::create(options);
    if (!created) return failed(created.error().text());
    tk::Host& host = **created;

    std::vector<std::uint16_t> frame(static_cast<std::size_t>(kWidth) * kHeight, 0xFFFF);
    if (auto ok = host.attach_frame({frame.data(), kWidth, kHeight, kWidth}); !ok) return failed(ok.error().text());
    if (auto ok = host.load("Velmar.Ui.Demo", "TestScreen"); !ok) return failed(ok.error().text());

    int taps = 0;
    if (auto ok = host.on("button_clicked", [&](const QVariantList&) { ++taps; }); !ok) {
        return failed(ok.error().text());
    }

    const auto start = std::chrono::steady_clock::now();
    auto first = host.render();
    const auto first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!first) return failed(first.error().text());

    // One tap on the button; the screen counts it in its footer.
    host.touch(tk::TouchPhase::Down, QPointF(270, 1620));
    host.touch(tk::TouchPhase::Up, QPointF(270, 1620));
    host.process();
    if (auto ok = host.set_property("counter", taps); !ok) return failed(ok.error().text());
    auto second = host.render();
    if (!second) return failed(second.error().text());

    QImage grey(kWidth, kHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = grey.scanLine(y);
        const std::uint16_t* src = frame.data() + static_cast<std::size_t>(y) * kWidth;
        for (int x = 0; x < kWidth; ++x) row[x] = velmar_ui::frame::grey_of(src[x]);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!grey.save(&buffer, "PNG")) return failed("cannot encode the picture as PNG");
    if (auto ok = orvell_platform::files::write_whole(output, std::string_view(png.constData(), png.size())); !ok) {
        return failed("cannot write " + output.string() + ": " + ok.error().text());
    }

    std::error_code ec;
    const auto shown = std::filesystem::absolute(output, ec);
    std::printf(
        "velmar-test-screen: wrote %s (%d x %d; first frame %.1f ms; the tap changed %d x %d pixels at %d,%d)\n",
        (ec ? output : shown).c_str(), kWidth, kHeight, first_ms, second->bounds.width, second->bounds.height,
        second->bounds.x, second->bounds.y);
    return 0;
}
