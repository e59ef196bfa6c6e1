// The small asynchronous run time the library is written against, over
// Boost.Asio's C++20 coroutines: tasks with join handles, bounded channels,
// one-shot channels, an asynchronous mutex, a cancellation token and a task
// tracker.
//
// Threads: every object here may be used from any thread of the run time.
// Each spawned task runs on a strand of its own, so the branches of one
// task's `||` never run at the same time, while separate tasks may run on
// separate threads.
//
// Every wait here can be cancelled: racing it with `||` (Asio's awaitable
// operators) ends it cleanly when the other branch wins. A coroutine whose
// wait was cancelled throws at its next co_await, which ends it.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace dozuvurez::rt {

namespace asio = boost::asio;
using Executor = asio::any_io_executor;
template <class T = void>
using Task = asio::awaitable<T>;
using asio::experimental::awaitable_operators::operator||;

inline constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// One wake-up for whoever waits on it: a channel that is never sent on and
// closed exactly once. Waiting on a closed one returns at once.
using WakeChannel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

// The waiting half of a condition: under the owner's lock a waiter takes the
// current ticket; notify_all (also under that lock) wakes every ticket handed
// out so far. Taking the ticket under the same lock as the state it guards is
// what makes a wake-up impossible to miss.
class Notifier {
public:
    std::shared_ptr<WakeChannel> ticket(const Executor& ex) {
        if (!current_) current_ = std::make_shared<WakeChannel>(ex, 0);
        return current_;
    }
    void notify_all() {
        if (current_) {
            current_->close();
            current_.reset();
        }
    }

private:
    std::shared_ptr<WakeChannel> current_;
};

// Waits until the ticket's notifier fires. A cancelled wait throws, so the
// cancelled coroutine ends there instead of going on as if woken.
inline Task<void> wait_ticket(std::shared_ptr<WakeChannel> ticket) {
    auto [ec] = co_await ticket->async_receive(use_tuple);
    if (ec && ec != asio::experimental::error::channel_closed) throw boost::system::system_error(ec);
}

// Throws when cancelled.
inline Task<void> sleep(std::chrono::steady_clock::duration d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(asio::use_awaitable);
}

// Never ends by itself (throws when cancelled); a branch of `||` that has
// nothing to wait for.
inline Task<void> forever() {
    auto ex = co_await asio::this_coro::executor;
    auto ch = std::make_shared<WakeChannel>(ex, 0);
    co_await wait_ticket(ch);
}

// ---------------------------------------------------------------------------
// Cancellation token: a shared flag with a wake-up. Clones share the flag.

class CancellationToken {
public:
    CancellationToken() : s_(std::make_shared<State>()) {}

    void cancel() const {
        std::lock_guard lock(s_->mu);
        if (s_->cancelled) return;
        s_->cancelled = true;
        s_->notifier.notify_all();
    }
    bool is_cancelled() const {
        std::lock_guard lock(s_->mu);
        return s_->cancelled;
    }
    // Returns once the token has been cancelled.
    Task<void> cancelled() const {
        auto ex = co_await asio::this_coro::executor;
        std::shared_ptr<WakeChannel> t;
        {
            std::lock_guard lock(s_->mu);
            if (s_->cancelled) co_return;
            t = s_->notifier.ticket(ex);
        }
        co_await wait_ticket(std::move(t));
    }

private:
    struct State {
        std::mutex mu;
        bool cancelled = false;
        Notifier notifier;
    };
    std::shared_ptr<State> s_;
};

// ---------------------------------------------------------------------------
// One-shot channel: one value from one sender to one receiver. Dropping the
// sender without sending closes it (the receiver gets nothing); dropping the
// receiver makes send fail, and a sender can wait for that.

namespace detail {
template <class T>
struct OneshotState {
    std::mutex mu;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
    Notifier to_receiver;
    Notifier to_sender;
};
}  // namespace detail

template <class T>
class OneshotSender {
public:
    OneshotSender() = default;
    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> s) : s_(std::move(s)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& o) noexcept {
        if (this != &o) {
            close();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ~OneshotSender() { close(); }

    // Hands the value over; false (and the value is dropped) when the
    // receiver is gone or this sender was used already.
    bool send(T value) {
        if (!s_) return false;
        auto s = std::move(s_);
        std::lock_guard lock(s->mu);
        s->sender_gone = true;
        bool ok = !s->receiver_gone;
        if (ok) s->value.emplace(std::move(value));
        s->to_receiver.notify_all();
        return ok;
    }
    bool is_closed() const {
        if (!s_) return true;
        std::lock_guard lock(s_->mu);
        return s_->receiver_gone;
    }
    // Returns once the receiver has gone away.
    Task<void> closed() const {
        if (!s_) co_return;
        auto ex = co_await asio::this_coro::executor;
        std::shared_ptr<WakeChannel> t;
        {
            std::lock_guard lock(s_->mu);
            if (s_->receiver_gone) co_return;
            t = s_->to_sender.ticket(ex);
        }
        co_await wait_ticket(std::move(t));
    }
    explicit operator bool() const { return s_ != nullptr; }

private:
    void close() {
        if (!s_) return;
        // The state may go with this holder: the lock must end first.
        auto s = std::move(s_);
        std::lock_guard lock(s->mu);
        s->sender_gone = true;
        s->to_receiver.notify_all();
    }
    std::shared_ptr<detail::OneshotState<T>> s_;
};

template <class T>
class OneshotReceiver {
public:
    OneshotReceiver() = default;
    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> s) : s_(std::move(s)) {}
    OneshotReceiver(OneshotReceiver&&) noexcept = default;
    OneshotReceiver& operator=(OneshotReceiver&& o) noexcept {
        if (this != &o) {
            close();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ~OneshotReceiver() { close(); }

    // The value, or nothing when the sender went away without sending.
    Task<std::optional<T>> recv() {
        if (!s_) co_return std::nullopt;
        auto ex = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<WakeChannel> t;
            {
                std::lock_guard lock(s_->mu);
                if (s_->value) {
                    std::optional<T> v = std::move(s_->value);
                    s_->value.reset();
                    co_return v;
                }
                if (s_->sender_gone) co_return std::nullopt;
                t = s_->to_receiver.ticket(ex);
            }
            co_await wait_ticket(std::move(t));
        }
    }
    // The value if it is there now.
    std::optional<T> try_recv() {
        if (!s_) return std::nullopt;
        std::lock_guard lock(s_->mu);
        std::optional<T> v = std::move(s_->value);
        s_->value.reset();
        return v;
    }
    // Whether waiting is over: a value arrived or the sender is gone.
    bool is_terminated() const {
        if (!s_) return true;
        std::lock_guard lock(s_->mu);
        return s_->value.has_value() || s_->sender_gone;
    }
    explicit operator bool() const { return s_ != nullptr; }

private:
    void close() {
        if (!s_) return;
        auto s = std::move(s_);
        std::lock_guard lock(s->mu);
        s->receiver_gone = true;
        s->to_sender.notify_all();
    }
    std::shared_ptr<detail::OneshotState<T>> s_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
    auto s = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(s), OneshotReceiver<T>(s)};
}

// ---------------------------------------------------------------------------
// Bounded channel with many senders and one receiver. The receiver sees the
// end once every sender is gone and the queue is drained; senders see the
// channel closed once the receiver is gone.

enum class TrySend { Sent, Full, Closed };

namespace detail {
template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
    std::mutex mu;
    std::deque<T> queue;
    std::size_t capacity;
    std::size_t senders = 0;
    bool receiver_gone = false;
    Notifier to_receiver;
    Notifier to_senders;
};
}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) { attach(); }
    Sender(const Sender& o) : s_(o.s_) { attach(); }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { detach(); }

    // Waits for room; false when the receiver is gone (the value is dropped).
    Task<bool> send(T value) const {
        if (!s_) co_return false;
        auto ex = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<WakeChannel> t;
            {
                std::lock_guard lock(s_->mu);
                if (s_->receiver_gone) co_return false;
                if (s_->queue.size() < s_->capacity) {
                    s_->queue.push_back(std::move(value));
                    s_->to_receiver.notify_all();
                    co_return true;
                }
                t = s_->to_senders.ticket(ex);
            }
            co_await wait_ticket(std::move(t));
        }
    }
    // Never waits.
    TrySend try_send(T value) const {
        if (!s_) return TrySend::Closed;
        std::lock_guard lock(s_->mu);
        if (s_->receiver_gone) return TrySend::Closed;
        if (s_->queue.size() >= s_->capacity) return TrySend::Full;
        s_->queue.push_back(std::move(value));
        s_->to_receiver.notify_all();
        return TrySend::Sent;
    }
    bool is_closed() const {
        if (!s_) return true;
        std::lock_guard lock(s_->mu);
        return s_->receiver_gone;
    }
    explicit operator bool() const { return s_ != nullptr; }

private:
    void attach() {
        if (!s_) return;
        std::lock_guard lock(s_->mu);
        ++s_->senders;
    }
    void detach() {
        if (!s_) return;
        auto s = std::move(s_);
        std::lock_guard lock(s->mu);
        if (--s->senders == 0) s->to_receiver.notify_all();
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ~Receiver() { close(); }

    // The next value, or nothing once every sender is gone and the queue is
    // empty.
    Task<std::optional<T>> recv() {
        if (!s_) co_return std::nullopt;
        auto ex = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<WakeChannel> t;
            {
                std::lock_guard lock(s_->mu);
                if (!s_->queue.empty()) {
                    T v = std::move(s_->queue.front());
                    s_->queue.pop_front();
                    s_->to_senders.notify_all();
                    co_return std::optional<T>(std::move(v));
                }
                if (s_->senders == 0) co_return std::nullopt;
                t = s_->to_receiver.ticket(ex);
            }
            co_await wait_ticket(std::move(t));
        }
    }
    // Returns once a value waits or nothing more will come; takes nothing,
    // so racing it with `||` against other waits never loses a value.
    Task<void> readable() {
        if (!s_) co_return;
        auto ex = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<WakeChannel> t;
            {
                std::lock_guard lock(s_->mu);
                if (!s_->queue.empty() || s_->senders == 0) co_return;
                t = s_->to_receiver.ticket(ex);
            }
            co_await wait_ticket(std::move(t));
        }
    }
    std::optional<T> try_recv() {
        if (!s_) return std::nullopt;
        std::lock_guard lock(s_->mu);
        if (s_->queue.empty()) return std::nullopt;
        T v = std::move(s_->queue.front());
        s_->queue.pop_front();
        s_->to_senders.notify_all();
        return std::optional<T>(std::move(v));
    }
    std::size_t size() const {
        if (!s_) return 0;
        std::lock_guard lock(s_->mu);
        return s_->queue.size();
    }
    // Whether nothing more will come: every sender gone and the queue empty.
    bool finished() const {
        if (!s_) return true;
        std::lock_guard lock(s_->mu);
        return s_->senders == 0 && s_->queue.empty();
    }
    explicit operator bool() const { return s_ != nullptr; }

private:
    void close() {
        if (!s_) return;
        auto s = std::move(s_);
        std::deque<T> dropped;
        std::lock_guard lock(s->mu);
        s->receiver_gone = true;
        dropped.swap(s->queue);
        s->to_senders.notify_all();
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
    auto s = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(s), Receiver<T>(s)};
}

// ---------------------------------------------------------------------------
// Asynchronous mutex: a waiter yields to other tasks. Not fair; held only
// for short steps.

class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* m) : m_(m) {}
        Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
        Guard& operator=(Guard&& o) noexcept {
            if (this != &o) {
                unlock();
                m_ = std::exchange(o.m_, nullptr);
            }
            return *this;
        }
        ~Guard() { unlock(); }
        void unlock() {
            if (m_ != nullptr) std::exchange(m_, nullptr)->release();
        }

    private:
        AsyncMutex* m_ = nullptr;
    };

    Task<Guard> lock() {
        auto ex = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<WakeChannel> t;
            {
                std::lock_guard lock(mu_);
                if (!locked_) {
                    locked_ = true;
                    co_return Guard(this);
                }
                t = notifier_.ticket(ex);
            }
            co_await wait_ticket(std::move(t));
        }
    }
    std::optional<Guard> try_lock() {
        std::lock_guard lock(mu_);
        if (locked_) return std::nullopt;
        locked_ = true;
        return Guard(this);
    }

private:
    void release() {
        std::lock_guard lock(mu_);
        locked_ = false;
        notifier_.notify_all();
    }
    std::mutex mu_;
    bool locked_ = false;
    Notifier notifier_;
};

// A value behind an asynchronous mutex.
template <class T>
class AsyncLocked {
public:
    template <class... A>
    explicit AsyncLocked(A&&... a) : value_(std::forward<A>(a)...) {}
    class Ref {
    public:
        Ref(AsyncMutex::Guard g, T* v) : g_(std::move(g)), v_(v) {}
        T& operator*() const { return *v_; }
        T* operator->() const { return v_; }

    private:
        AsyncMutex::Guard g_;
        T* v_;
    };
    Task<Ref> lock() {
        auto g = co_await mu_.lock();
        co_return Ref(std::move(g), &value_);
    }

private:
    AsyncMutex mu_;
    T value_;
};

// ---------------------------------------------------------------------------
// Tasks.

namespace detail {
struct TaskState {
    std::mutex mu;
    bool done = false;
    Notifier notifier;
    asio::cancellation_signal signal;
    Executor strand;
};
}  // namespace detail

// The handle of a spawned task. Dropping it detaches the task.
class JoinHandle {
public:
    JoinHandle() = default;
    explicit JoinHandle(std::shared_ptr<detail::TaskState> s) : s_(std::move(s)) {}

    bool is_finished() const {
        if (!s_) return true;
        std::lock_guard lock(s_->mu);
        return s_->done;
    }
    // Returns once the task has ended, however it ended.
    Task<void> join() const {
        if (!s_) co_return;
        auto ex = co_await asio::this_coro::executor;
        std::shared_ptr<WakeChannel> t;
        {
            std::lock_guard lock(s_->mu);
            if (s_->done) co_return;
            t = s_->notifier.ticket(ex);
        }
        co_await wait_ticket(std::move(t));
    }
    // Cancels whatever the task waits on; the task ends at its next wait.
    void abort() const {
        if (!s_) return;
        auto s = s_;
        asio::post(s->strand, [s] {
            std::lock_guard lock(s->mu);
            if (!s->done) s->signal.emit(asio::cancellation_type::terminal);
        });
    }
    explicit operator bool() const { return s_ != nullptr; }

private:
    std::shared_ptr<detail::TaskState> s_;
};

// Runs the task on a strand of its own over ex. Whatever the task throws
// (a cancelled wait, a fault) ends it and goes no further.
inline JoinHandle spawn(const Executor& ex, Task<void> task) {
    auto s = std::make_shared<detail::TaskState>();
    s->strand = asio::make_strand(ex);
    asio::co_spawn(s->strand, std::move(task),
                   asio::bind_cancellation_slot(s->signal.slot(), [s](std::exception_ptr) {
                       std::lock_guard lock(s->mu);
                       s->done = true;
                       s->notifier.notify_all();
                   }));
    return JoinHandle(s);
}

// Counts running tasks; whoever closes it can wait until the count is zero.
class TaskTracker {
public:
    class Token {
    public:
        Token() = default;
        explicit Token(std::shared_ptr<TaskTracker> t) : t_(std::move(t)) {}
        Token(Token&&) noexcept = default;
        Token& operator=(Token&&) = delete;
        ~Token() {
            if (t_) t_->release();
        }

    private:
        std::shared_ptr<TaskTracker> t_;
    };

    static Token token(const std::shared_ptr<TaskTracker>& t) {
        std::lock_guard lock(t->mu_);
        ++t->count_;
        return Token(t);
    }
    void close() {
        std::lock_guard lock(mu_);
        closed_ = true;
        notifier_.notify_all();
    }
    std::size_t count() const {
        std::lock_guard lock(mu_);
        return count_;
    }
    // Returns once the tracker is closed and no token is left.
    Task<void> wait() {
        auto ex = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<WakeChannel> t;
            {
                std::lock_guard lock(mu_);
                if (closed_ && count_ == 0) co_return;
                t = notifier_.ticket(ex);
            }
            co_await wait_ticket(std::move(t));
        }
    }

private:
    void release() {
        std::lock_guard lock(mu_);
        --count_;
        if (count_ == 0) notifier_.notify_all();
    }
    mutable std::mutex mu_;
    std::size_t count_ = 0;
    bool closed_ = false;
    Notifier notifier_;
};

// The stop signal of a service: the caller keeps the sender and sends on it
// (or drops it) to stop the service.
struct Stop {};
using StopSender = OneshotSender<Stop>;
using StopReceiver = OneshotReceiver<Stop>;
inline std::pair<StopSender, StopReceiver> stop_signal() { return oneshot<Stop>(); }

// One random bit from a generator seeded once per thread; for the waits that
// must not prefer either of two ready alternatives.
bool random_bit();

}  // namespace dozuvurez::rt
