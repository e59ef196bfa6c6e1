/*
 * Captures what is written to standard error and takes its lines apart. StderrTap points the
 * process's descriptor at a temporary file, which text() reads afresh at each call;
 * wait_past_the_inhibit polls such a text, or one from any other source, for a line that names an
 * instant, then sleeps until it.
 */
#include "orvell_testing/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvell_testing {

namespace {

std::vector<std::string> cut_stamps(const std::string& all, bool required) {
    // Cuts "[  12.345] ready" to "ready"; the space after the bracket is part of the stamp.
    static const std::regex stamp(R"(^\[ *[0-9]+\.[0-9]{3}\] )");
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t nl = all.find('\n', at);
        std::string line = all.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        // A last line without a newline still counts, and a final newline adds no empty entry:
        // "a\nb\n" gives two lines.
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

bool wait_past_the_inhibit(const std::function<std::string()>& log, std::size_t from, std::chrono::seconds guard) {
    static const std::regex said(
        R"(velmar-input: touches are dropped until ([0-9]+)\.([0-9]{9}) on the monotonic clock)");
    const auto until = std::chrono::steady_clock::now() + guard;
    for (;;) {
        const std::string all = log();
        // A log no longer than from counts as having no line yet, where substr would throw for an
        // offset past the end.
        const std::string text = from < all.size() ? all.substr(from) : std::string();
        std::optional<std::chrono::steady_clock::time_point> end;
        // Each match overwrites end, so the last one stands. The fraction's nine digits are read
        // as nanoseconds: "12.000000500" is 12 s and 500 ns.
        for (auto it = std::sregex_iterator(text.begin(), text.end(), said); it != std::sregex_iterator(); ++it)
            end = std::chrono::steady_clock::time_point(std::chrono::seconds(std::stoll((*it)[1].str())) +
                                                        std::chrono::nanoseconds(std::stoll((*it)[2].str())));
        if (end) {
            // The guard limits only the wait for the line, not this sleep.
            std::this_thread::sleep_until(*end);
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> unstamped(const std::string& text) { return cut_stamps(text, false); }

std::vector<std::string> stamped(const std::string& text) { return cut_stamps(text, true); }

std::string captured(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

StderrTap::StderrTap() {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/orvell-stderr-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("no file for standard error in " + name);
    path_ = name;
    // Lines said from several threads at once go one after another.
    ::fcntl(fd, F_SETFL, O_APPEND);
    // Text still buffered in stderr belongs to the old target, so it is flushed before the
    // descriptor is switched.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StderrTap::~StderrTap() {
    std::fflush(stderr);
    if (saved_ >= 0) {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    // Copied only once standard error is back in place; before that the writes would land in the
    // tap's own file.
    const std::string all = text();
    std::size_t at = 0;
    while (at < all.size()) {
        // write may take only part of the text, so the loop goes on from what was taken and gives
        // up on an error.
        const ssize_t n = ::write(STDERR_FILENO, all.data() + at, all.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    ::unlink(path_.c_str());
}

std::string StderrTap::text() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool wait_past_the_inhibit(const StderrTap& said, std::size_t from, std::chrono::seconds guard) {
    return wait_past_the_inhibit([&] { return said.text(); }, from, guard);
}

// The search resumes one character after each match, so "aa" is found twice in "aaa". An empty
// needle matches at every position, the end included.
int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace orvell_testing
