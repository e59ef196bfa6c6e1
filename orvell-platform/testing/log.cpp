#include "orvell_testing/log.h"

#include <regex>

namespace orvell_testing {

namespace {

std::vector<std::string> cut_stamps(const std::string& all, bool required) {
    static const std::regex stamp(R"(^\[ *[0-9]+\.[0-9]{3}\] )");
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t nl = all.find('\n', at);
        std::string line = all.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? all.size() : nl + 1;
        std::smatch m;
        const bool found = std::regex_search(line, m, stamp);
        if (required) {
            EXPECT_TRUE(found) << "no time stamp: " << line;
        }
        out.push_back(found ? m.suffix().str() : line);
    }
    return out;
}

}  // namespace

std::vector<std::string> unstamped(const std::string& text) { return cut_stamps(text, false); }

std::vector<std::string> stamped(const std::string& text) { return cut_stamps(text, true); }

std::string captured(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace orvell_testing
