// The daemon itself, started as the device starts a program: through the
// child runner (its own process group, every signal at its default), with
// the paths the wrapper would give it in a scratch folder, and its log (its
// standard error) read as it comes.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace velmar_ravidura::testing {

namespace child = orvell_platform_linux::child;

struct Program {
    orvell_testing::TempDir dir;
    std::optional<child::Child> running;
    std::optional<child::Outcome> outcome;

    std::filesystem::path state() const { return dir / "run/calibre.txt"; }

    // `before` goes ahead of the program (the namespace words of netns.h),
    // `extra` after the paths.
    void start(std::vector<std::string> extra, std::vector<std::string> before = {}) {
        child::Command plan;
        plan.argv = std::move(before);
        for (std::string a :
             {std::string(VELMAR_RAVIDURA_PROGRAM), std::string("--books"), (dir / "books").string(),
              std::string("--index"), (dir / "index.tab").string(), std::string("--data"), (dir / "data").string(),
              std::string("--state"), state().string(), std::string("--drive"), (dir / "drive.json").string(),
              std::string("--name"), (dir / "name").string(), std::string("--bind"), std::string("127.0.0.1")})
            plan.argv.push_back(a);
        plan.argv.insert(plan.argv.end(), extra.begin(), extra.end());
        plan.out = child::Stream::Null;
        plan.err = child::Stream::Capture;
        plan.output_limit = 16 << 20;
        // A guard only: every test ends the daemon long before.
        plan.time_limit = std::chrono::minutes(4);
        auto started = child::start(plan);
        ASSERT_TRUE(started) << started.error().message;
        running.emplace(std::move(*started));
    }

    // The log so far, as written.
    std::string log() const {
        if (outcome) return outcome->err;
        return running ? running->error_output() : std::string();
    }
    std::vector<std::string> lines() const { return orvell_testing::stamped(log()); }
    // The end of the log, for a failure's message.
    std::string tail() const {
        const std::string all = log();
        return all.size() <= 4000 ? all : "..." + all.substr(all.size() - 4000);
    }

    // Waits for the log, not for a time: until a whole line for which
    // `wanted` holds has been written (true), or the daemon ended or the
    // guard passed (false).
    bool wait_for_line(const std::function<bool(const std::string&)>& wanted,
                       std::chrono::seconds guard = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        std::size_t looked = 0;
        for (;;) {
            const std::string text = log();
            for (std::size_t end; (end = text.find('\n', looked)) != std::string::npos; looked = end + 1) {
                const auto line = orvell_testing::unstamped(text.substr(looked, end - looked));
                if (!line.empty() && wanted(line.front())) return true;
            }
            if (outcome || !running) return false;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            std::vector<pollfd> fds;
            for (const auto& w : running->descriptors()) fds.push_back({w.fd, w.events, 0});
            (void)::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
            if (auto done = running->pump()) outcome = std::move(*done);
        }
    }
    bool wait_for_text(const std::string& text, std::chrono::seconds guard = std::chrono::seconds(120)) {
        return wait_for_line([&](const std::string& l) { return l.find(text) != std::string::npos; }, guard);
    }

    // Waits for the state file, not for a time: until it holds `sentence`
    // and a line end (true), or the guard passed (false). The daemon logs a
    // sentence before it puts it in the file.
    bool wait_for_state(const std::string& sentence, std::chrono::seconds guard = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + guard;
        std::filesystem::create_directories(state().parent_path());
        orvell_platform::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        ::inotify_add_watch(watch.get(), state().parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        for (;;) {
            if (orvell_testing::slurp(state()) == sentence + "\n") return true;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{watch.get(), POLLIN, 0};
            (void)::poll(&p, 1, static_cast<int>(left.count()));
            char drop[4096];
            while (::read(watch.get(), drop, sizeof drop) > 0) {
            }
        }
    }

    // Waits for the daemon's end; its exit status (-1: killed or never ran).
    int wait() {
        if (!outcome && running) outcome = running->wait();
        return outcome ? outcome->status : -1;
    }

    // SIGTERM, as the wrapper stops it; its exit status.
    int stop() {
        if (!outcome && running) running->signal_group(SIGTERM);
        return wait();
    }
};

}  // namespace velmar_ravidura::testing
