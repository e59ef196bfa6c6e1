// The one-way channel a worker thread reports through: any number of
// messages, taken by the event loop without waiting, and a way to tell that
// the worker went away without saying anything more.
//
//     auto [tx, rx] = channel<Message>();
//     std::thread([tx = std::move(tx)]() mutable { tx.send(...); }).detach();
//     ... on the loop: if (auto m = rx.try_receive()) ...; else if (rx.closed()) ...
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velmar_launcher::machinery {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::deque<T> queue;
    bool sender_gone = false;
};
}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& o) noexcept {
        if (this != &o) {
            close();
            state_ = std::move(o.state_);
        }
        return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    // A sender that goes closes the channel: the receiver sees it as closed
    // once it has taken what was sent.
    ~Sender() { close(); }

    void send(T message) {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(message));
    }

private:
    void close() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
        state_.reset();
    }
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    // The oldest message not taken yet, without waiting.
    std::optional<T> try_receive() {
        if (!state_) return std::nullopt;
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty()) return std::nullopt;
        T m = std::move(state_->queue.front());
        state_->queue.pop_front();
        return m;
    }
    // The sender went and nothing is left to take.
    bool closed() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->sender_gone && state_->queue.empty();
    }

private:
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace velmar_launcher::machinery
