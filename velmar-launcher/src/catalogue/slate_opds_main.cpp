// slate-opds: the catalogue helper the session runs once per request.
//
//   slate-opds fetch ADDRESS OUTPUT
//   slate-opds download ADDRESS OUTPUT EXPECTED-SIZE|-
//
// A thin wrapper around curl: it checks the address again (http or https
// with a host, nothing that curl could take as an option or a local file),
// keeps curl to http and https through redirects too, ignores any curlrc,
// writes the answer through a temporary beside OUTPUT, and during a
// download prints, at most once a second, "progress", the bytes so far and
// the expected size (or "-") on standard output. Exit status 0 means OUTPUT
// holds the answer; otherwise standard error says why (curl's own line, or
// ours).
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <optional>
#include <vector>

#include "orvell_platform_linux/child.h"
#include "orvell_platform/number.h"
#include "velmar_launcher/opds/helper.h"

namespace {

constexpr const char* kCurl = "/usr/bin/curl";

int refuse(const std::string& why) {
    std::fprintf(stderr, "velmar-opds: %s\n", why.c_str());
    return 2;
}

int usage() {
    return refuse("use: slate-opds fetch ADDRESS OUTPUT, or slate-opds download ADDRESS OUTPUT SIZE");
}

void progress(std::uint64_t done, const std::string& total) {
    std::printf("progress\t%llu\t%s\n", static_cast<unsigned long long>(done), total.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    bool download = args[0] == "download";
    if (!(args[0] == "fetch" && args.size() == 3) && !(download && args.size() == 4)) return usage();
    const std::string& address = args[1];
    std::filesystem::path output = args[2];
    if (auto refused = velmar_launcher::opds::check_fetch_address(address)) return refuse(*refused);
    std::string total = "-";
    if (download && args[3] != "-") {
        if (!orvell_platform::number::parse_unsigned<std::uint64_t>(args[3]))
            return refuse("the expected size " + args[3] + " is not a number of bytes");
        total = args[3];
    }
    if (output.empty() || output.filename().empty()) return refuse("no output file to write");
    std::filesystem::path part = output;
    part += ".part";
    std::error_code ec;
    std::filesystem::remove(part, ec);

    std::vector<std::string> curl = {kCurl,
                                     "-q",  // no curlrc: nothing outside this line changes what is fetched
                                     "--proto", "=http,https", "--proto-redir", "=http,https",
                                     "--fail", "--silent", "--show-error", "--location", "--max-redirs", "8",
                                     "--connect-timeout", "20",
                                     "--max-time", download ? "1800" : "90",
                                     "--max-filesize", download ? "2147483648" : "33554432",
                                     "--write-out", "%{http_code}",
                                     "--output", part.string(),
                                     "--url", address};
    namespace child = orvell_platform_linux::child;
    child::Command plan;
    plan.argv = curl;
    plan.out = child::Stream::Capture;  // the status code curl writes out
    plan.err = child::Stream::Inherit;  // curl's own error line reaches the session
    plan.output_limit = 64;
    auto started = child::start(plan);
    if (!started) return refuse(started.error().text());

    // At most one progress line a second: the session keeps 256 KiB of a
    // helper's output, and an hour-long download must stay well inside it.
    std::uint64_t shown = UINT64_MAX;
    auto next_line = std::chrono::steady_clock::now();
    std::optional<child::Outcome> outcome;
    while (!(outcome = started->pump())) {
        std::vector<pollfd> fds;
        for (const auto& w : started->descriptors()) fds.push_back({w.fd, w.events, 0});
        ::poll(fds.data(), fds.size(), 250);
        if (download && std::chrono::steady_clock::now() >= next_line) {
            struct stat st {};
            std::uint64_t done = ::stat(part.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
            if (done != shown) {
                progress(done, total);
                shown = done;
                next_line = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            }
        }
    }
    int status = outcome->status;
    const std::string& code = outcome->out;
    if (status != 0) {
        std::filesystem::remove(part, ec);
        if (status == 22) {
            refuse("the server answered " + code + ", so there is nothing to read there");
            return 22;
        }
        if (status < 0) return refuse("curl was stopped");
        return status;
    }
    if (!std::filesystem::exists(part, ec)) {
        // An empty answer: curl makes no file for it.
        int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    if (download) {
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) progress(static_cast<std::uint64_t>(st.st_size), total);
    }
    std::filesystem::rename(part, output, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        return refuse("cannot put " + output.string() + " in place: " + ec.message());
    }
    return 0;
}
