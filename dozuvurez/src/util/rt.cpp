#include "dozuvurez/util/rt.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/system_error.hpp>

#include <condition_variable>
#include <mutex>
#include <random>

#include "util/rt_wake.h"

namespace dozuvurez::rt {

namespace detail {

std::shared_ptr<WakeChannel> Notifier::ticket(const Executor& ex) {
    if (!current_) current_ = std::make_shared<WakeChannel>(ex, 0);
    return current_;
}

void Notifier::notify_all() {
    if (current_) {
        current_->close();
        current_.reset();
    }
}

Task<void> wait_ticket(std::shared_ptr<WakeChannel> ticket) {
    auto [ec] = co_await ticket->async_receive(use_tuple);
    if (ec && ec != asio::experimental::error::channel_closed) throw boost::system::system_error(ec);
}

Task<void> wait_until(std::mutex& mu, Notifier& notifier, Condition done) {
    auto ex = co_await asio::this_coro::executor;
    for (;;) {
        std::shared_ptr<WakeChannel> t;
        {
            std::lock_guard lock(mu);
            if (done.holds(done.self)) co_return;
            t = notifier.ticket(ex);
        }
        co_await wait_ticket(std::move(t));
    }
}

struct TaskState {
    std::mutex mu;
    bool done = false;
    Notifier notifier;
    asio::cancellation_signal signal;
    Executor strand;
};

}  // namespace detail

Task<void> sleep(std::chrono::steady_clock::duration d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(asio::use_awaitable);
}

Task<void> forever() {
    auto ex = co_await asio::this_coro::executor;
    auto ch = std::make_shared<detail::WakeChannel>(ex, 0);
    co_await detail::wait_ticket(ch);
}

// Cancellation token.

struct CancellationToken::State {
    std::mutex mu;
    bool cancelled = false;
    detail::Notifier notifier;
};

CancellationToken::CancellationToken() : s_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    std::lock_guard lock(s_->mu);
    if (s_->cancelled) return;
    s_->cancelled = true;
    s_->notifier.notify_all();
}

bool CancellationToken::is_cancelled() const {
    std::lock_guard lock(s_->mu);
    return s_->cancelled;
}

Task<void> CancellationToken::cancelled() const {
    auto s = s_;
    auto over = [&] { return s->cancelled; };
    co_await detail::wait_until(s->mu, s->notifier, over);
}

// Asynchronous mutex.

Task<AsyncMutex::Guard> AsyncMutex::lock() {
    auto taken = [&] {
        if (locked_) return false;
        locked_ = true;
        return true;
    };
    co_await detail::wait_until(mu_, notifier_, taken);
    co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
    std::lock_guard lock(mu_);
    if (locked_) return std::nullopt;
    locked_ = true;
    return Guard(this);
}

void AsyncMutex::release() {
    std::lock_guard lock(mu_);
    locked_ = false;
    notifier_.notify_all();
}

// Tasks.

bool JoinHandle::is_finished() const {
    if (!s_) return true;
    std::lock_guard lock(s_->mu);
    return s_->done;
}

Task<void> JoinHandle::join() const {
    if (!s_) co_return;
    auto s = s_;
    auto over = [&] { return s->done; };
    co_await detail::wait_until(s->mu, s->notifier, over);
}

void JoinHandle::abort() const {
    if (!s_) return;
    auto s = s_;
    asio::post(s->strand, [s] {
        std::lock_guard lock(s->mu);
        if (!s->done) s->signal.emit(asio::cancellation_type::terminal);
    });
}

JoinHandle spawn(const Executor& ex, Task<void> task) {
    auto s = std::make_shared<detail::TaskState>();
    s->strand = asio::make_strand(ex);
    asio::co_spawn(s->strand, std::move(task), asio::bind_cancellation_slot(s->signal.slot(), [s](std::exception_ptr) {
                       std::lock_guard lock(s->mu);
                       s->done = true;
                       s->notifier.notify_all();
                   }));
    return JoinHandle(s);
}

TaskTracker::Token TaskTracker::token(const std::shared_ptr<TaskTracker>& t) {
    std::lock_guard lock(t->mu_);
    ++t->count_;
    return Token(t);
}

void TaskTracker::close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    notifier_.notify_all();
}

std::size_t TaskTracker::count() const {
    std::lock_guard lock(mu_);
    return count_;
}

Task<void> TaskTracker::wait() {
    auto over = [&] { return closed_ && count_ == 0; };
    co_await detail::wait_until(mu_, notifier_, over);
}

void TaskTracker::release() {
    std::lock_guard lock(mu_);
    --count_;
    if (count_ == 0) notifier_.notify_all();
}

bool random_bit() {
    thread_local std::minstd_rand gen{std::random_device{}()};
    return (gen() & 1u) != 0;
}

}  // namespace dozuvurez::rt

#include "dozuvurez/util/blocking.h"

namespace dozuvurez::rt {

asio::thread_pool& blocking_pool() {
    // Lives for the whole process: tasks still reading at exit must not find
    // it gone.
    static auto* pool = new asio::thread_pool(2);
    return *pool;
}

namespace {

struct JobsOut {
    std::mutex mu;
    std::condition_variable back;
    std::size_t out = 0;
};

JobsOut& jobs_out() {
    static auto* jobs = new JobsOut;
    return *jobs;
}

}  // namespace

namespace detail {

void job_out() noexcept {
    std::lock_guard lock(jobs_out().mu);
    ++jobs_out().out;
}

void job_back() noexcept {
    auto& jobs = jobs_out();
    std::lock_guard lock(jobs.mu);
    if (--jobs.out == 0) jobs.back.notify_all();
}

}  // namespace detail

bool blocking_let_go(std::chrono::steady_clock::duration guard) {
    auto& jobs = jobs_out();
    std::unique_lock lock(jobs.mu);
    return jobs.back.wait_for(lock, guard, [&] { return jobs.out == 0; });
}

}  // namespace dozuvurez::rt
