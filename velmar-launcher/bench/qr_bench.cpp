// The sharing page's QR code is drawn on the UI thread each time the page
// is shown while sharing runs: our encoder (all eight masks scored) against
// libqrencode at the same version, level and mode.
#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <string>

#include "features/sharing/qr.h"

namespace {

std::string address(std::size_t n) {
    std::string s = "http://192.168.178.120:8080/books/";
    while (s.size() < n) s += 'a';
    return s.substr(0, n);
}

void ours_encode(benchmark::State& state) {
    std::string text = address(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto q = velmar_launcher::qr::QrCode::encode(text);
        benchmark::DoNotOptimize(q);
    }
}

void qrencode_encode(benchmark::State& state) {
    std::string text = address(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        QRcode* q = QRcode_encodeData(static_cast<int>(text.size()),
                                      reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M);
        benchmark::DoNotOptimize(q);
        QRcode_free(q);
    }
}

void ours_picture(benchmark::State& state) {
    std::string text = address(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto img = velmar_launcher::qr::qr_image(text);
        benchmark::DoNotOptimize(img);
    }
}

}  // namespace

BENCHMARK(ours_encode)->Arg(14)->Arg(40)->Arg(62);
BENCHMARK(qrencode_encode)->Arg(14)->Arg(40)->Arg(62);
BENCHMARK(ours_picture)->Arg(62);
BENCHMARK_MAIN();
