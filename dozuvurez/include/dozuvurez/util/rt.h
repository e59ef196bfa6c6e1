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
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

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

namespace detail {

// A wake-up channel (util/rt_wake.h, inside the library).
struct WakeChannel;

// The waiting half of a condition: under the owner's lock a waiter takes the
// current ticket; notify_all (also under that lock) wakes every ticket handed
// out so far. Taking the ticket under the same lock as the state it guards is
// what makes a wake-up impossible to miss.
class Notifier {
public:
    std::shared_ptr<WakeChannel> ticket(const Executor& ex);
    void notify_all();

private:
    std::shared_ptr<WakeChannel> current_;
};

// What a waiter waits for: called under the lock, true once the wait is over
// (it may take what it waited for there, under the same lock).
struct Condition {
    bool (*holds)(void*);
    void* self;
};
Task<void> wait_until(std::mutex& mu, Notifier& notifier, Condition done);

// The one wake loop of every wait here: checks `done` under `mu` and, until
// it holds, sleeps on a ticket of `notifier` taken under the same lock. A
// cancelled wait throws. `done` must outlive the wait.
template <class F>
Task<void> wait_until(std::mutex& mu, Notifier& notifier, F& done) {
    return wait_until(mu, notifier,
                      Condition{[](void* f) { return static_cast<bool>((*static_cast<F*>(f))()); }, &done});
}

}  // namespace detail

// Throws when cancelled.
Task<void> sleep(std::chrono::steady_clock::duration d);

// Never ends by itself (throws when cancelled); a branch of `||` that has
// nothing to wait for.
Task<void> forever();

// ---------------------------------------------------------------------------
// Cancellation token: a shared flag with a wake-up. Clones share the flag.

class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool is_cancelled() const;
    // Returns once the token has been cancelled.
    Task<void> cancelled() const;

private:
    struct State;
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
        auto gone = [&] { return s_->receiver_gone; };
        co_await detail::wait_until(s_->mu, s_->to_sender, gone);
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
        std::optional<T> v;
        auto over = [&] {
            if (s_->value) {
                v = std::move(s_->value);
                s_->value.reset();
                return true;
            }
            return s_->sender_gone;
        };
        co_await detail::wait_until(s_->mu, s_->to_receiver, over);
        co_return v;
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
        bool sent = false;
        auto over = [&] {
            if (s_->receiver_gone) return true;
            if (s_->queue.size() >= s_->capacity) return false;
            s_->queue.push_back(std::move(value));
            s_->to_receiver.notify_all();
            sent = true;
            return true;
        };
        co_await detail::wait_until(s_->mu, s_->to_senders, over);
        co_return sent;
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
        std::optional<T> v;
        auto over = [&] {
            if (s_->queue.empty()) return s_->senders == 0;
            v.emplace(std::move(s_->queue.front()));
            s_->queue.pop_front();
            s_->to_senders.notify_all();
            return true;
        };
        co_await detail::wait_until(s_->mu, s_->to_receiver, over);
        co_return v;
    }
    // Returns once a value waits or nothing more will come; takes nothing,
    // so racing it with `||` against other waits never loses a value.
    Task<void> readable() {
        if (!s_) co_return;
        auto over = [&] { return !s_->queue.empty() || s_->senders == 0; };
        co_await detail::wait_until(s_->mu, s_->to_receiver, over);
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

    Task<Guard> lock();
    std::optional<Guard> try_lock();

private:
    void release();
    std::mutex mu_;
    bool locked_ = false;
    detail::Notifier notifier_;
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
struct TaskState;
}  // namespace detail

// The handle of a spawned task. Dropping it detaches the task.
class JoinHandle {
public:
    JoinHandle() = default;
    explicit JoinHandle(std::shared_ptr<detail::TaskState> s) : s_(std::move(s)) {}

    bool is_finished() const;
    // Returns once the task has ended, however it ended.
    Task<void> join() const;
    // Cancels whatever the task waits on; the task ends at its next wait.
    void abort() const;
    explicit operator bool() const { return s_ != nullptr; }

private:
    std::shared_ptr<detail::TaskState> s_;
};

// Runs the task on a strand of its own over ex. Whatever the task throws
// (a cancelled wait, a fault) ends it and goes no further.
JoinHandle spawn(const Executor& ex, Task<void> task);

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

    static Token token(const std::shared_ptr<TaskTracker>& t);
    void close();
    std::size_t count() const;
    // Returns once the tracker is closed and no token is left.
    Task<void> wait();

private:
    void release();
    mutable std::mutex mu_;
    std::size_t count_ = 0;
    bool closed_ = false;
    detail::Notifier notifier_;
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
