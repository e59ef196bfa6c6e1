/*
 * Keeps the queue alive by counting its shares and deletes it with the last one. Appending and
 * emptying both hold the in-use mark while they touch the items, so a nested call stops the
 * program.
 */
#include "reading/action_queue.h"

#include <cstdlib>
#include <utility>

#include "say.h"

namespace velmar_reader::app {

ActionQueue::Share ActionQueue::make() {
    auto* queue = new ActionQueue;
    queue->shares_ = 1;
    return Share(queue);
}

ActionQueue::Share::Share(const Share& other) noexcept : queue_(other.queue_) {
    if (!queue_) return;
    if (++queue_->shares_ == 0) {
        say("the action queue has more shares than can be counted; stopping.");
        std::abort();
    }
}

ActionQueue::Share& ActionQueue::Share::operator=(Share other) noexcept {
    // The old queue passes to `other`, whose destructor drops that share; self-assignment merely
    // raises and lowers the count.
    std::swap(queue_, other.queue_);
    return *this;
}

ActionQueue::Share::~Share() {
    if (queue_ && --queue_->shares_ == 0) delete queue_;
}

void ActionQueue::mark_in_use() {
    if (in_use_) {
        say("the action queue was reached while it was in use; stopping.");
        std::abort();
    }
    in_use_ = true;
}

void ActionQueue::push(Act act) {
    mark_in_use();
    if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() == 0 ? 4 : items_.capacity() * 2);
    items_.push_back(std::move(act));
    in_use_ = false;
}

std::vector<Act> ActionQueue::take_all() {
    mark_in_use();
    std::vector<Act> out;
    out.reserve(items_.size());
    // Moved one by one because swapping the vectors would give the storage away. Five queued acts
    // leave size 0 and room for 8.
    for (auto& act : items_) out.push_back(std::move(act));
    items_.clear();
    in_use_ = false;
    return out;
}

}  // namespace velmar_reader::app
