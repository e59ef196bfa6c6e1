// The test driver as a process (commands through a FIFO on its standard
// input, every status change read back as JSON) and curl as a sender with
// its own certificate: what the two-device tests and the transfer benchmark
// share.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace velmar_dozuvurez::test {

using namespace std::chrono_literals;
using dozuvurez::test::Child;
namespace fs = std::filesystem;

inline constexpr const char* kHere = "10.77.0.1";
inline constexpr const char* kPeer = "10.77.0.2";

inline std::string digest(const std::string& path) {
    auto out = orvell_testing::run("sha256sum " + orvell_testing::sh(path));
    return out ? out->substr(0, 64) : "";
}

inline std::string pattern(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed + i / 977) & 0xff);
    return s;
}

// One driver process: commands through a FIFO on its standard input, each
// status change read back as JSON; its log lines (standard error) go to the
// test's, or to a file when one is named.
class Driver {
public:
    Driver(const fs::path& dir, Child::Where where, const std::string& ipv4, std::vector<std::string> extra = {},
           std::vector<std::string> wrapper = {}, const std::string& log_file = "")
        : books(dir / "books"), data(dir / "data") {
        fs::create_directories(books);
        auto fifo = dir / "stdin";
        ::mkfifo(fifo.c_str(), 0600);
        // Held open for reading and writing, so the driver never sees the
        // end of its input until this side is done.
        in_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        std::string cmd = "exec";
        for (const auto& w : wrapper) cmd += " " + orvell_testing::sh(w);
        cmd += " " + orvell_testing::sh(DRIVER_BIN) + " --books " + orvell_testing::sh(books.string()) + " --data " +
               orvell_testing::sh(data.string()) + " --ipv4 " + ipv4;
        for (const auto& e : extra) cmd += " " + orvell_testing::sh(e);
        cmd += " < " + orvell_testing::sh(fifo.string());
        if (!log_file.empty()) cmd += " 2> " + orvell_testing::sh(log_file);
        child_ = std::make_unique<Child>(std::vector<std::string>{"sh", "-c", cmd}, where);
    }
    ~Driver() {
        if (in_ >= 0) ::close(in_);
    }

    bool say(const std::string& line) {
        std::string l = line + "\n";
        return ::write(in_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }

    // The first status (from now on) that satisfies ok; null when none came
    // within the limit. The limit only ends a test whose status never
    // comes: on a busy machine a status can take many seconds.
    nlohmann::json until(const std::function<bool(const nlohmann::json&)>& ok,
                         std::chrono::milliseconds limit = orvell_testing::kGuard) {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return nullptr;
            auto l = child_->line(left);
            if (!l) return nullptr;
            auto j = nlohmann::json::parse(*l, nullptr, false);
            if (j.is_discarded()) continue;
            seen.push_back(j);
            if (ok(j)) return j;
        }
    }
    // The same, looking at the last status seen first.
    nlohmann::json now_or_until(const std::function<bool(const nlohmann::json&)>& ok,
                                std::chrono::milliseconds limit = orvell_testing::kGuard) {
        if (!seen.empty() && ok(seen.back())) return seen.back();
        return until(ok, limit);
    }
    nlohmann::json until_title(const std::string& title, std::chrono::milliseconds limit = orvell_testing::kGuard) {
        return until([&](const nlohmann::json& j) { return j.value("title", "") == title; }, limit);
    }
    // The statuses seen so far whose title is title.
    std::size_t count_title(const std::string& title) const {
        std::size_t n = 0;
        for (const auto& j : seen) n += j.value("title", "") == title;
        return n;
    }
    // Quits and waits for the driver's own end.
    int quit() {
        say("quit");
        auto s = until([](const nlohmann::json& j) { return j.contains("stopped"); });
        return s.is_null() ? -1 : child_->wait(orvell_testing::kGuard);
    }
    pid_t pid() const { return child_->pid(); }

    fs::path books, data;
    std::vector<nlohmann::json> seen;

private:
    int in_ = -1;
    std::unique_ptr<Child> child_;
};

inline std::vector<std::string> fast() { return {"--tick-ms", "200"}; }

// The curl side of a sender in the peer namespace, with its own certificate.
class CurlSender {
public:
    explicit CurlSender(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir_);
        auto r = orvell_testing::run("cd " + orvell_testing::sh(dir_.string()) +
                                     " && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem"
                                     " -subj /CN=curl -days 2 2>/dev/null && echo ok");
        ok = r && r->find("ok") != std::string::npos;
    }
    std::vector<std::string> base() const {
        return {"curl",
                "-sS",
                "-k",
                "--max-time",
                "60",
                "--cert",
                (dir_ / "c.pem").string(),
                "--key",
                (dir_ / "k.pem").string(),
                "-w",
                "\n%{http_code}"};
    }
    // Starts a prepare-upload whose answer waits for the user.
    std::unique_ptr<Child> offer(const nlohmann::json& files) const {
        nlohmann::json body = {{"info",
                                {{"alias", "Curl"},
                                 {"version", "2.1"},
                                 {"deviceType", "desktop"},
                                 {"fingerprint", "curl"},
                                 {"port", 53317},
                                 {"protocol", "https"},
                                 {"download", false}}},
                               {"files", files}};
        auto argv = base();
        for (const char* a : {"-X", "POST"}) argv.push_back(a);
        argv.push_back(std::string("https://") + kHere + ":53317/api/dozuvurez/v2/prepare-upload");
        argv.push_back("--data-binary");
        argv.push_back(body.dump());
        return std::make_unique<Child>(argv, Child::Where::Peer);
    }
    // (body, status) of a finished curl. Its time limit only guards against
    // a device that never answers.
    static std::pair<std::string, int> answer(Child& c) {
        std::string out = c.read_for(62s);
        auto nl = out.rfind('\n');
        if (nl == std::string::npos) return {out, 0};
        return {out.substr(0, nl), std::atoi(out.c_str() + nl + 1)};
    }
    std::pair<std::string, int> upload(const std::string& session, const std::string& id, const std::string& token,
                                       const std::string& file) const {
        auto argv = base();
        for (const char* a : {"-X", "POST"}) argv.push_back(a);
        argv.push_back(std::string("https://") + kHere + ":53317/api/dozuvurez/v2/upload?sessionId=" + session +
                       "&fileId=" + id + "&token=" + token);
        argv.push_back("--data-binary");
        argv.push_back("@" + file);
        Child c(argv, Child::Where::Peer);
        return answer(c);
    }
    // The same, streaming a large file from the disk (--data-binary reads
    // it whole into memory first) with a longer limit.
    std::pair<std::string, int> upload_stream(const std::string& session, const std::string& id,
                                              const std::string& token, const std::string& file) const {
        auto argv = base();
        argv[4] = "600";  // --max-time
        for (const char* a : {"-X", "POST", "-H", "Expect:", "-T"}) argv.push_back(a);
        argv.push_back(file);
        argv.push_back(std::string("https://") + kHere + ":53317/api/dozuvurez/v2/upload?sessionId=" + session +
                       "&fileId=" + id + "&token=" + token);
        Child c(argv, Child::Where::Peer);
        std::string out = c.read_for(std::chrono::minutes(10));
        auto nl = out.rfind('\n');
        if (nl == std::string::npos) return {out, 0};
        return {out.substr(0, nl), std::atoi(out.c_str() + nl + 1)};
    }
    bool ok = false;

private:
    fs::path dir_;
};

inline nlohmann::json file_entry(const std::string& id, const std::string& name, std::uint64_t size,
                                 std::optional<std::string> sha = std::nullopt) {
    nlohmann::json f = {{"id", id}, {"fileName", name}, {"size", size}, {"fileType", "application/epub+zip"}};
    if (sha) f["sha256"] = *sha;
    return f;
}

inline bool title_is(const nlohmann::json& j, const char* t) { return j.value("title", "") == t; }

}  // namespace velmar_dozuvurez::test
