// Reading and writing an offer of 1,000 files, against nlohmann's plain
// parse and dump of the same bytes: what the strict reader and the ordered
// writer cost over a JSON library that checks nothing about the record.
//
// The peers run on the same bytes: our reader against nlohmann::json::parse
// (a DOM, no record checks), our writer against dump() of that DOM.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "dozuvurez/model/dto.h"

using namespace dozuvurez::model;

namespace {

const std::string& offer_json() {
    static const std::string json = [] {
        PrepareUploadRequestDtoV2 o;
        o.info = {"Kobo Libra 2",
                  "2.1",
                  std::string("Libra 2"),
                  DeviceType::Mobile,
                  "993687D91D6DD386B4893C3192466E430684245CF7B2D43C797AB15BABB3FE67",
                  53317,
                  Protocol::Https,
                  false};
        for (int i = 0; i < 1000; ++i) {
            std::string id = "a3f1c2d4-5b6e-4f70-8a9b-" + std::to_string(100000000000 + i);
            o.files[id] = {id,
                           "Chapter " + std::to_string(i) + " – Ébauche \"draft\".epub",
                           static_cast<std::uint64_t>(1000 + i * 4096),
                           "application/epub+zip",
                           std::string(64, 'a'),
                           std::nullopt,
                           FileMetadata{"2024-05-01T10:20:30.5+02:00", "2024-05-02T00:00:00Z"}};
        }
        return to_json(o);
    }();
    return json;
}

void BM_OurRead(benchmark::State& state) {
    const std::string& j = offer_json();
    for (auto _ : state) {
        auto r = PrepareUploadRequestDtoV2::deserialize(j);
        if (!r || r->files.size() != 1000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * j.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
    const std::string& j = offer_json();
    for (auto _ : state) {
        auto v = nlohmann::json::parse(j);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * j.size()));
}

void BM_OurWrite(benchmark::State& state) {
    auto offer = *PrepareUploadRequestDtoV2::deserialize(offer_json());
    for (auto _ : state) {
        std::string out;
        offer.serialize(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * offer_json().size()));
}

void BM_NlohmannDump(benchmark::State& state) {
    auto v = nlohmann::json::parse(offer_json());
    for (auto _ : state) {
        std::string out = v.dump();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * offer_json().size()));
}

}  // namespace

BENCHMARK(BM_OurRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OurWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
