/*
 * Reads back what a panel left in its folder: a text log of calls, the glass as raw bytes, and
 * numbered pictures. Each look at the calls reads and parses the log anew, so a test sees what has
 * been written up to then.
 */
#include "orvell_testing/testbed_panel.h"

#include <charconv>
#include <cstdio>
#include <sstream>
#include <thread>

#include "orvell_testing/files.h"

namespace orvell_testing {

std::string PanelCall::operator[](const std::string& key) const {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// The whole value must be a number: "12" gives 12, while "12px", a missing key, an empty value or
// one too large gives -1. A logged -1 looks the same.
long long PanelCall::number(const std::string& key) const {
    const std::string v = (*this)[key];
    long long n = -1;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    return ec == std::errc() && end == v.data() + v.size() && !v.empty() ? n : -1;
}

TestbedPanel::TestbedPanel(std::filesystem::path folder, int width, int height)
    : folder_(std::move(folder)), width_(width), height_(height) {}

std::vector<PanelCall> TestbedPanel::calls() const {
    std::vector<PanelCall> out;
    std::istringstream lines(slurp(folder_ / "panel.log"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        PanelCall c;
        words >> c.word;
        for (std::string kv; words >> kv;) {
            // Splits at the first "=", so "a=b=c" gives a the value "b=c". Words without one are
            // skipped, and a repeated key keeps its last value.
            const auto eq = kv.find('=');
            if (eq != std::string::npos) c.fields[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<PanelCall> TestbedPanel::calls(const std::string& word) const {
    std::vector<PanelCall> out;
    for (PanelCall& c : calls())
        if (c.word == word) out.push_back(std::move(c));
    return out;
}

bool TestbedPanel::wait_for_updates(std::size_t n, std::chrono::seconds guard) const {
    const auto end = std::chrono::steady_clock::now() + guard;
    // The count is checked before the clock, so updates already there succeed even with a guard of
    // zero.
    while (update_count() < n) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::uint8_t> TestbedPanel::grey() const {
    const std::string bytes = slurp(folder_ / "glass.grey");
    return {bytes.begin(), bytes.end()};
}

std::filesystem::path TestbedPanel::png(long long n) const {
    char name[64];
    // Pads to six digits, so 7 gives "update-000007.png"; longer numbers are not cut.
    std::snprintf(name, sizeof name, "update-%06lld.png", n);
    return folder_ / name;
}

}  // namespace orvell_testing
