// The testbeds' replay through testdata/devices/run, as the programs meet
// it: a walk of taps a second apart for 36 seconds, past second 32 (whose
// records umockdev's own replay delivers one byte short, after which every
// record is read out of step), read by a descriptor opened at the start and
// by a second one opened later. Each must read whole records, as written,
// stamped on the monotonic clock with the file's spacing (as a device's
// kernel stamps them when the finger does it).
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;

// One record: its stamp in microseconds, and "type code value".
struct Record {
    std::int64_t us = 0;
    std::string what;
};

// "sec usec type code value" as the probe prints it.
Record record_of(const std::string& line) {
    std::istringstream fields(line);
    std::int64_t sec = 0, usec = 0;
    fields >> sec >> usec;
    std::string rest;
    std::getline(fields, rest);
    return {sec * 1'000'000 + usec, rest.substr(rest.find_first_not_of(' '))};
}

// Each record's "type code value", and its stamp less the first's.
std::vector<std::string> whats(const std::vector<Record>& records) {
    std::vector<std::string> out;
    for (const Record& r : records) out.push_back(r.what);
    return out;
}
std::vector<std::int64_t> spacing(const std::vector<Record>& records) {
    std::vector<std::int64_t> out;
    for (const Record& r : records) out.push_back(r.us - records.front().us);
    return out;
}

// "sec usec type code value" of each record of an evemu file.
std::vector<std::string> records_of(const fs::path& events) {
    std::vector<std::string> out;
    std::ifstream in(events);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("E: ")) continue;
        std::istringstream fields(line.substr(3));
        std::string stamp, type, code;
        long value = 0;
        fields >> stamp >> type >> code >> value;
        const auto dot = stamp.find('.');
        out.push_back(std::to_string(std::stol(stamp.substr(0, dot))) + " " +
                      std::to_string(std::stol(stamp.substr(dot + 1))) + " " +
                      std::to_string(std::stoul(type, nullptr, 16)) + " " +
                      std::to_string(std::stoul(code, nullptr, 16)) + " " + std::to_string(value));
    }
    return out;
}

TEST(TestbedReplay, ALongWalkOfTapsReachesEveryReaderWhole) {
    if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
    const char* fanout = std::getenv("ORVELL_TESTBED_FANOUT");
    if (!fanout || !*fanout) GTEST_SKIP() << "ORVELL_TESTBED_FANOUT is not set (ctest sets it)";
    orvell_testing::TempDir dir;
    const fs::path events = dir.path / "walk.events";
    std::string strokes;
    for (int i = 0; i < 36; ++i) strokes += " " + std::to_string(100 + 25 * i) + "," + std::to_string(1800 - 40 * i);
    const fs::path devices = fs::path(ORVELL_TESTDATA) / "devices";
    ASSERT_TRUE(orvell_testing::run("python3 " + orvell_testing::sh((devices / "generate.py").string()) +
                                    " --session-touches --gap 1 remarkable2 " + orvell_testing::sh(events.string()) +
                                    strokes));
    const auto expected = records_of(events);
    ASSERT_GT(expected.size(), 200u);
    ASSERT_NE(orvell_testing::slurp(events).find("\nE: 32."), std::string::npos) << "the walk does not reach second 32";

    // B opens once A has read the first ten taps.
    const std::size_t later = 10 * (expected.size() / 36);
    const auto said = orvell_testing::run(orvell_testing::sh((devices / "run").string()) +
                                          " remarkable2 --play touch=" + orvell_testing::sh(events.string()) + " -- " +
                                          orvell_testing::sh(FANOUT_PROBE) + " /dev/input/event2 " +
                                          std::to_string(expected.size()) + " " + std::to_string(later) + " 2>&1");
    ASSERT_TRUE(said);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::vector<Record> want, a, b;
    for (const std::string& r : expected) want.push_back(record_of(r));
    std::istringstream lines(*said);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("A "))
            a.push_back(record_of(line.substr(2)));
        else if (line.starts_with("B "))
            b.push_back(record_of(line.substr(2)));
    }
    EXPECT_EQ(whats(a), whats(want)) << *said;
    ASSERT_EQ(a.size(), want.size()) << *said;
    // On the monotonic clock, within the run just ended, a file's second
    // apart a second apart (to the microsecond the replayer rounds to).
    EXPECT_LE(a.back().us, static_cast<std::int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000);
    EXPECT_GT(a.front().us, (static_cast<std::int64_t>(now.tv_sec) - 600) * 1'000'000);
    const auto got = spacing(a), file = spacing(want);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], file[i], 2) << "record " << i;
    // B reads every record from its opening on, to the last, as A read them.
    ASSERT_FALSE(b.empty()) << *said;
    ASSERT_LE(b.size(), expected.size() - later);
    const std::vector<Record> tail(a.end() - static_cast<std::ptrdiff_t>(b.size()), a.end());
    EXPECT_EQ(whats(b), whats(tail));
    for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i].us, tail[i].us) << "record " << i;
}

}  // namespace
