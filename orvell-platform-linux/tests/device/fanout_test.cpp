// The testbeds' replay through testdata/devices/run, as the programs meet
// it: a walk of taps a second apart for 36 seconds, past second 32 (whose
// records umockdev's own replay delivers one byte short, after which every
// record is read out of step), read by a descriptor opened at the start and
// by a second one opened later. Each must read whole records, as written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;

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
                      std::to_string(std::stol(stamp.substr(dot + 1))) + " " + std::to_string(std::stoul(type, nullptr, 16)) +
                      " " + std::to_string(std::stoul(code, nullptr, 16)) + " " + std::to_string(value));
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
    const auto said = orvell_testing::run(orvell_testing::sh((devices / "run").string()) + " remarkable2 --play touch=" +
                                          orvell_testing::sh(events.string()) + " -- " + orvell_testing::sh(FANOUT_PROBE) +
                                          " /dev/input/event2 " + std::to_string(expected.size()) + " " +
                                          std::to_string(later) + " 2>&1");
    ASSERT_TRUE(said);
    std::vector<std::string> a, b;
    std::istringstream lines(*said);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("A ")) a.push_back(line.substr(2));
        else if (line.starts_with("B ")) b.push_back(line.substr(2));
    }
    EXPECT_EQ(a, expected) << *said;
    // B reads every record from its opening on, to the last.
    ASSERT_FALSE(b.empty()) << *said;
    ASSERT_LE(b.size(), expected.size() - later);
    EXPECT_EQ(b, std::vector<std::string>(expected.end() - static_cast<std::ptrdiff_t>(b.size()), expected.end()));
}

}  // namespace
