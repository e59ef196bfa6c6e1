// ActionQueue: the first-in, first-out queue between the window's callback
// handlers, which append, and the event loop, which takes everything queued
// once per pass.
//
// One thread only: the queue, its share count and its in-use mark are plain
// data. The loop empties the queue before it lets the toolkit deliver input,
// so a handler never finds it in use; one that did would be a broken design,
// and the program stops rather than lose or reorder an action.
//
// Storage: none until the first append, then 4 entries, doubling whenever
// an append finds it full; taking the actions keeps the storage, so once it
// has grown the handlers allocate nothing but their texts.
#pragma once

#include <cstddef>
#include <vector>

#include "reading/act.h"

namespace velmar_reader::app {

class ActionQueue {
public:
    // A counted share of one queue (the loop holds one, each handler one).
    class Share {
    public:
        Share(const Share& other) noexcept;
        Share(Share&& other) noexcept : queue_(other.queue_) { other.queue_ = nullptr; }
        Share& operator=(Share other) noexcept;
        ~Share();

        ActionQueue* operator->() const noexcept { return queue_; }
        ActionQueue& operator*() const noexcept { return *queue_; }
        // Shares of this queue that exist.
        std::size_t count() const noexcept { return queue_ ? queue_->shares_ : 0; }

    private:
        friend class ActionQueue;
        explicit Share(ActionQueue* queue) noexcept : queue_(queue) {}
        ActionQueue* queue_;
    };

    // A new, empty queue with no storage yet.
    static Share make();

    // Appends at the back.
    void push(Act act);
    // Moves every queued action out, front first, and leaves the queue
    // empty with its storage.
    std::vector<Act> take_all();

    std::size_t size() const noexcept { return items_.size(); }
    std::size_t capacity() const noexcept { return items_.capacity(); }
    bool in_use() const noexcept { return in_use_; }

private:
    ActionQueue() = default;
    void mark_in_use();

    std::vector<Act> items_;
    std::size_t shares_ = 0;
    bool in_use_ = false;
};

}  // namespace velmar_reader::app
