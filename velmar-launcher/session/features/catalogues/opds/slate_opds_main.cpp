// slate-opds: the catalogue helper the session runs once per request.
//
//   slate-opds fetch ADDRESS OUTPUT
//   slate-opds download ADDRESS OUTPUT EXPECTED-SIZE|-
//
// A thin wrapper around curl: it checks the address again (http or https
// with a host, nothing that curl could take as an option or a local file),
// keeps curl to http and https through redirects too, ignores any curlrc,
// writes the answer through a temporary beside OUTPUT, counting its bytes
// as they arrive (curl hands them over a pipe): an answer larger than the
// cap (32 MiB for a page, 2 GiB for a book and at most twice its announced
// size and 1 MiB more), or one that would leave the
// file system with less than 16 MiB free, is stopped there and refused,
// whatever the server announced or however it sent it. During a
// download prints, at most once a second, "progress", the bytes so far and
// the expected size (or "-") on standard output. Exit status 0 means OUTPUT
// holds the answer; otherwise standard error says why (curl's own line, or
// ours).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <optional>
#include <vector>

#include "orvell_platform/fd.h"
#include "orvell_platform_linux/broken_pipe.h"
#include "orvell_platform_linux/child.h"
#include "orvell_platform/number.h"
#include "features/catalogues/opds/helper.h"

namespace {

constexpr const char* kCurl = "/usr/bin/curl";

int refuse(const std::string& why) {
    std::fprintf(stderr, "velmar-opds: %s\n", why.c_str());
    return 2;
}

int usage() { return refuse("use: slate-opds fetch ADDRESS OUTPUT, or slate-opds download ADDRESS OUTPUT SIZE"); }

constexpr std::uint64_t kPageCap = 33554432;        // 32 MiB
constexpr std::uint64_t kBookCap = 2147483648;      // 2 GiB
constexpr std::uint64_t kKeepFree = 16777216;       // left free for the library and settings
constexpr std::uint64_t kFreeCheckEvery = 1048576;  // bytes between two looks at the free space

// Bytes the file system holding fd still has for ordinary users.
std::optional<std::uint64_t> free_bytes(int fd) {
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void progress(std::uint64_t done, const std::string& total) {
    std::printf("progress\t%llu\t%s\n", static_cast<unsigned long long>(done), total.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_platform_linux::broken_pipe::ignore();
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
    orvell_platform::UniqueFd file(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) return refuse("cannot write " + part.string() + ": " + std::strerror(errno));
    const auto give_up = [&](const std::string& why, int code = 2) {
        std::filesystem::remove(part, ec);
        refuse(why);
        return code;
    };
    // curl writes the answer into a pipe; this side counts and stores it.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return give_up(std::string("cannot make a pipe: ") + std::strerror(errno));
    orvell_platform::UniqueFd from_curl(ends[0]), to_file(ends[1]);
    ::fcntl(from_curl.get(), F_SETFL, O_NONBLOCK);
    // A book whose size the catalogue announced may come a little larger
    // (servers write their metadata into it on the way), never far larger.
    std::uint64_t cap = download ? kBookCap : kPageCap;
    if (download && total != "-") {
        const std::uint64_t announced = *orvell_platform::number::parse_unsigned<std::uint64_t>(total);
        if (announced < kBookCap) cap = std::min(cap, announced * 2 + 1048576);
    }

    std::vector<std::string> curl = {kCurl,
                                     "-q",  // no curlrc: nothing outside this line changes what is fetched
                                     "--proto", "=http,https", "--proto-redir", "=http,https", "--fail", "--silent",
                                     "--show-error", "--location", "--max-redirs", "8", "--connect-timeout", "20",
                                     "--max-time", download ? "1800" : "90",
                                     // Refuses early what is announced too large; the count below
                                     // holds for every other answer.
                                     "--max-filesize", std::to_string(cap), "--write-out", "%{http_code}", "--output",
                                     "/dev/fd/" + std::to_string(to_file.get()), "--url", address};
    namespace child = orvell_platform_linux::child;
    child::Command plan;
    plan.argv = curl;
    plan.out = child::Stream::Capture;  // the status code curl writes out
    plan.err = child::Stream::Inherit;  // curl's own error line reaches the session
    plan.output_limit = 64;
    plan.keep_fds = {to_file.get()};
    auto started = child::start(plan);
    if (!started) return give_up(started.error().text());
    to_file.reset();

    // At most one progress line a second: the session keeps 256 KiB of a
    // helper's output, and an hour-long download must stay well inside it.
    std::uint64_t shown = UINT64_MAX, done = 0, next_free_check = 0;
    auto next_line = std::chrono::steady_clock::now();
    std::optional<child::Outcome> outcome;
    std::optional<std::string> stopped;  // why the answer was cut off
    std::vector<char> buffer(65536);
    bool pipe_open = true;
    while (!outcome || pipe_open) {
        std::vector<pollfd> fds;
        if (!outcome)
            for (const auto& w : started->descriptors()) fds.push_back({w.fd, w.events, 0});
        if (pipe_open) fds.push_back({from_curl.get(), POLLIN, 0});
        ::poll(fds.data(), fds.size(), 250);
        while (pipe_open) {
            ssize_t n = ::read(from_curl.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            if (n <= 0) {
                pipe_open = false;
                break;
            }
            if (!stopped) {
                done += static_cast<std::uint64_t>(n);
                if (done > cap) {
                    stopped = download ? "the book is larger than " + std::to_string(cap) + " bytes"
                                       : "the answer is larger than " + std::to_string(cap) +
                                             " bytes, more than a catalogue page may be";
                } else if (done >= next_free_check) {
                    next_free_check = done + kFreeCheckEvery;
                    auto left = free_bytes(file.get());
                    if (left && *left < kKeepFree + static_cast<std::uint64_t>(n))
                        stopped = "there is not enough free space on the device for this download";
                }
                if (!stopped && !write_all(file.get(), buffer.data(), static_cast<std::size_t>(n)))
                    stopped = std::string("cannot write ") + part.string() + ": " + std::strerror(errno);
                if (stopped && !outcome) started->signal_group(SIGKILL);
            }
            if (n < static_cast<ssize_t>(buffer.size())) break;
        }
        if (!outcome) outcome = started->pump();
        if (download && !stopped && std::chrono::steady_clock::now() >= next_line && done != shown) {
            progress(done, total);
            shown = done;
            next_line = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        }
    }
    if (stopped) return give_up(*stopped);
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
    // No flush here: a book is flushed once, where the session places it.
    if (::close(file.release()) != 0)
        return give_up(std::string("cannot write ") + part.string() + ": " + std::strerror(errno));
    if (download) progress(done, total);
    std::filesystem::rename(part, output, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        return refuse("cannot put " + output.string() + " in place: " + ec.message());
    }
    return 0;
}
