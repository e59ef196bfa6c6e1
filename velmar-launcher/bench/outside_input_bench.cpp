// The readers of outside input at the sizes people (and hostile files)
// bring, each bounded by its file's cap: a catalogue page nested 70,000
// levels deep and a 32 MiB page of entries; an rclone.conf of 1 MB with
// 90,000 keys, and one of 120,000 empty sections; a collections.tab of
// 0.9 MB; a weather answer of 256 KiB of empty lists; a power.conf of 1 MiB
// read by the page and by the daemon. Each must take milliseconds, not the
// seconds a reader that searches again at every step takes.
//
//     build/velmar-launcher/velmar_launcher_outside_input_bench
#include <benchmark/benchmark.h>

#include <string>

#include "powerd.h"
#include "features/cloud/cloud_folder.h"
#include "velmar_launcher/collections.h"
#include "features/catalogues/opds/feed.h"
#include "velmar_launcher/power.h"
#include "velmar_ui/services/weather.h"

namespace {

// Nests each entry inside the one before it rather than beside it, closing them all at the end. A
// level costs 15 bytes, so 70,000 levels make 1,050,032 bytes with the wrapper: the depth is
// extreme while the size stays near 1 MB.
std::string deep_feed(int levels) {
    std::string s = "<feed><title>Deep</title>";
    for (int i = 0; i < levels; ++i) s += "<entry>";
    for (int i = 0; i < levels; ++i) s += "</entry>";
    return s + "</feed>";
}

// The result stays below `bytes`: the last entry starts before bytes - 600, and an entry is under
// 250 bytes at the sizes used here. `bytes` must be at least 600, as the subtraction is unsigned
// and would wrap to a huge bound.
std::string large_feed(std::size_t bytes) {
    std::string s = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Large</title>";
    for (int i = 0; s.size() < bytes - 600; ++i)
        s += "<entry><title>Book " + std::to_string(i) +
             "</title><author><name>Writer</name></author>"
             "<summary>A summary of a few words.</summary><link rel=\"http://opds-spec.org/acquisition\" "
             "type=\"application/epub+zip\" href=\"/books/" +
             std::to_string(i) + ".epub\" length=\"123456\"/></entry>";
    return s + "</feed>";
}

void FeedNestedDeep(benchmark::State& state) {
    const std::string text = deep_feed(static_cast<int>(state.range(0)));
    // The text is built before the loop, so only parsing is timed; DoNotOptimize keeps the unused
    // result from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(velmar_launcher::opds::parse_feed(text, "https://h/"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// Two sizes show how the cost grows: 4.4 times the levels should take about 4.4 times as long,
// where a quadratic reader would take about 19 times.
BENCHMARK(FeedNestedDeep)->Arg(16000)->Arg(70000)->Unit(benchmark::kMillisecond);

void FeedOfManyEntries(benchmark::State& state) {
    const std::string text = large_feed(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(velmar_launcher::opds::parse_feed(text, "https://h/"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FeedOfManyEntries)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

void RcloneConfManyKeys(benchmark::State& state) {
    std::string text = "[shelf]\ntype = s3\n";
    // Every key is distinct and in one section, so a reader that scanned the earlier keys for each
    // new one would make about 4 billion comparisons.
    for (int i = 0; i < 90000; ++i) text += "k" + std::to_string(i) + " = v\n";
    for (auto _ : state) benchmark::DoNotOptimize(velmar_launcher::cloud::parse_conf(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(RcloneConfManyKeys)->Unit(benchmark::kMillisecond);

void RcloneConfManySections(benchmark::State& state) {
    std::string text;
    // The names differ and no section has a key, so the cost is that of opening and storing
    // sections.
    for (int i = 0; i < 120000; ++i) text += "[s" + std::to_string(i) + "]\n";
    for (auto _ : state) benchmark::DoNotOptimize(velmar_launcher::cloud::parse_conf(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(RcloneConfManySections)->Unit(benchmark::kMillisecond);

void CollectionsFile(benchmark::State& state) {
    std::string text;
    // The size is checked only between collections, so the last one is always complete. At about
    // 16 KB each, the loop stops after 56, with some 914,000 bytes and the same 200 paths in each.
    for (int c = 0; text.size() < 900000; ++c) {
        text += "[Collection " + std::to_string(c) + "]\ncreated=1700000000\n";
        for (int b = 0; b < 200; ++b)
            text += "/home/root/orvell-dev/books/Some Author/A Fairly Long Book Title, Volume " + std::to_string(b) +
                    ".epub\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(velmar_launcher::collections::parse(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(CollectionsFile)->Unit(benchmark::kMillisecond);

void WeatherOfEmptyLists(benchmark::State& state) {
    std::string lists;
    while (lists.size() < (256u << 10) - 200) lists += lists.empty() ? "[]" : ",[]";
    // The wrapper adds 136 bytes to the lists, within the 200 held back above, so the answer ends
    // just under 256 KiB and is still well-formed JSON.
    const std::string text = R"({"current":{"weather_code":3,"temperature_2m":12},"daily":{"time":[)" + lists +
                             R"(],"weather_code":[],"temperature_2m_max":[],"temperature_2m_min":[]}})";
    for (auto _ : state) benchmark::DoNotOptimize(velmar_ui::weather::parse_forecast(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(WeatherOfEmptyLists)->Unit(benchmark::kMillisecond);

void PowerConfBothReaders(benchmark::State& state) {
    std::string text;
    while (text.size() < (1u << 20)) text += "idle_minutes = 15\r\n# a comment\r\npower_off_minutes = never\r\n";
    // Each iteration runs both readers over the same text, so the reported time is their sum.
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmar_launcher::power::PowerSettings::parse(text));
        power_config c;
        // The struct starts uninitialised and is new in each iteration, so the defaults must be
        // set before parsing into it.
        config_defaults(&c);
        benchmark::DoNotOptimize(parse_config(&c, text.data(), text.size(), nullptr, nullptr, nullptr));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(PowerConfBothReaders)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
