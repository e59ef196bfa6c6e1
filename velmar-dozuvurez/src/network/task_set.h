// The network task's set of transfer tasks: each ends with its result, or
// with none when it was stopped from outside (aborted, or dropped with the
// run time), and the set hands the endings over one at a time.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "dozuvurez/util/rt.h"
#include "network/receive.h"

namespace velmar_dozuvurez::network {

class TaskSet {
public:
    // Endings wait here; a transfer never has more tasks than an offer has
    // files, so a report never finds it full.
    static constexpr std::size_t kCapacity = 4096;

    TaskSet() {
        auto [tx, rx] = dozuvurez::rt::channel<std::optional<TaskResult>>(kCapacity);
        tx_ = std::move(tx);
        rx_ = std::move(rx);
    }

    void spawn(const dozuvurez::rt::Executor& ex, dozuvurez::rt::Task<TaskResult> task) {
        ++members_;
        std::erase_if(handles_, [](const dozuvurez::rt::JoinHandle& h) { return h.is_finished(); });
        handles_.push_back(dozuvurez::rt::spawn(ex, run(tx_, std::move(task))));
    }

    // Tasks running or ended but not yet taken.
    bool empty() const { return members_ == 0; }
    std::size_t size() const { return members_; }

    // Returns once an ending waits (never while the set is empty).
    dozuvurez::rt::Task<void> readable() {
        if (empty()) co_await dozuvurez::rt::forever();
        co_await rx_.readable();
    }

    // The next ending: its result, or none for a task that ended without.
    std::optional<std::optional<TaskResult>> try_next() {
        auto r = rx_.try_recv();
        if (r) --members_;
        return r;
    }

    void abort_all() {
        for (auto& h : handles_) h.abort();
    }

    // Takes (and drops) endings until the set is empty.
    dozuvurez::rt::Task<void> drain() {
        while (!empty()) {
            co_await rx_.readable();
            while (try_next()) {
            }
        }
    }

private:
    static dozuvurez::rt::Task<void> run(dozuvurez::rt::Sender<std::optional<TaskResult>> tx,
                                         dozuvurez::rt::Task<TaskResult> task) {
        // Reports on every way out: a task aborted at one of its waits throws
        // there, and this frame's unwinding tells the set.
        struct Report {
            dozuvurez::rt::Sender<std::optional<TaskResult>> tx;
            std::optional<TaskResult> result;
            ~Report() { (void)tx.try_send(std::move(result)); }
        } report{std::move(tx), std::nullopt};
        report.result = co_await std::move(task);
    }

    dozuvurez::rt::Sender<std::optional<TaskResult>> tx_;
    dozuvurez::rt::Receiver<std::optional<TaskResult>> rx_;
    std::atomic<std::size_t> members_{0};
    std::vector<dozuvurez::rt::JoinHandle> handles_;
};

}  // namespace velmar_dozuvurez::network
