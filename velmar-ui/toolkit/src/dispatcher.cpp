#include "dispatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

namespace velmar_ui::toolkit {

namespace {

constexpr int kPostedRounds = 8;

}  // namespace

Dispatcher::Dispatcher() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Dispatcher::~Dispatcher() = default;

bool Dispatcher::drain_wake() {
    std::uint64_t count = 0;
    bool woken = false;
    while (::read(wake_.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count)) woken = true;
    return woken;
}

void Dispatcher::wakeUp() {
    const std::uint64_t one = 1;
    // A full counter already wakes the reader; nothing is lost by a failed write.
    [[maybe_unused]] auto written = ::write(wake_.get(), &one, sizeof one);
}

void Dispatcher::interrupt() {
    interrupted_ = true;
    wakeUp();
}

Dispatcher::Timer* Dispatcher::find(int timer_id) {
    for (auto& t : timers_) {
        if (t.id == timer_id) return &t;
    }
    return nullptr;
}

void Dispatcher::registerTimer(int timer_id, qint64 interval, Qt::TimerType type, QObject* object) {
    const auto due = Clock::now() + std::chrono::milliseconds(std::max<qint64>(interval, 0));
    timers_.push_back(Timer{timer_id, std::max<qint64>(interval, 0), type, object, due, false});
}

bool Dispatcher::unregisterTimer(int timer_id) {
    const auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == timer_id; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

bool Dispatcher::unregisterTimers(QObject* object) {
    const auto before = timers_.size();
    std::erase_if(timers_, [&](const Timer& t) { return t.object == object; });
    return timers_.size() != before;
}

QList<QAbstractEventDispatcher::TimerInfo> Dispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> list;
    for (const auto& t : timers_) {
        if (t.object == object) list.append(TimerInfo(t.id, static_cast<int>(t.interval), t.type));
    }
    return list;
}

int Dispatcher::remainingTime(int timer_id) {
    const Timer* t = find(timer_id);
    if (!t) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t->due - Clock::now()).count();
    return static_cast<int>(std::max<std::int64_t>(left, 0));
}

std::optional<std::chrono::milliseconds> Dispatcher::time_to_next_timer() const {
    std::optional<Clock::time_point> next;
    for (const auto& t : timers_) {
        if (!t.firing && (!next || t.due < *next)) next = t.due;
    }
    if (!next) return std::nullopt;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

bool Dispatcher::fire_due_timers() {
    const auto now = Clock::now();
    std::vector<std::pair<Clock::time_point, int>> due;
    for (const auto& t : timers_) {
        if (!t.firing && t.due <= now) due.emplace_back(t.due, t.id);
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool fired = false;
    // Each due timer fires at most once per pass, so a zero-interval timer
    // cannot starve the others; handlers may add or remove timers, so the
    // list is searched again after each one.
    for (const auto& [when, id] : due) {
        Timer* t = find(id);
        if (!t || t->firing) continue;
        t->due += std::chrono::milliseconds(t->interval);
        if (t->due < now) t->due = now + std::chrono::milliseconds(t->interval);
        t->firing = true;
        QObject* object = t->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        if ((t = find(id))) t->firing = false;
        fired = true;
    }
    return fired;
}

void Dispatcher::registerSocketNotifier(QSocketNotifier* notifier) { notifiers_.push_back(notifier); }

void Dispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) { std::erase(notifiers_, notifier); }

namespace {

short poll_events_of(QSocketNotifier::Type type) {
    switch (type) {
        case QSocketNotifier::Read:
            return POLLIN;
        case QSocketNotifier::Write:
            return POLLOUT;
        case QSocketNotifier::Exception:
            return POLLPRI;
    }
    return POLLIN;
}

}  // namespace

std::vector<std::pair<int, short>> Dispatcher::socket_fds() const {
    std::vector<std::pair<int, short>> fds;
    for (const auto* n : notifiers_) {
        fds.emplace_back(static_cast<int>(n->socket()), poll_events_of(n->type()));
    }
    return fds;
}

bool Dispatcher::poll_notifiers(int timeout_ms) {
    std::vector<pollfd> fds;
    fds.push_back(pollfd{wake_.get(), POLLIN, 0});
    for (const auto* n : notifiers_) fds.push_back(pollfd{static_cast<int>(n->socket()), poll_events_of(n->type()), 0});
    if (fds.size() == 1 && timeout_ms == 0) return false;
    int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready <= 0) return false;
    // Collect first: a notifier's handler may register or drop notifiers.
    std::vector<QSocketNotifier*> active;
    for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents != 0) active.push_back(notifiers_[i - 1]);
    }
    for (auto* n : active) {
        if (std::find(notifiers_.begin(), notifiers_.end(), n) == notifiers_.end()) continue;
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(n, &event);
    }
    return !active.empty();
}

bool Dispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    interrupted_ = false;
    emit awake();
    bool did = false;
    for (int pass = 0; pass < 2; ++pass) {
        // Posting an event writes the wake descriptor, so a drained
        // descriptor says whether there was anything to send. Handlers post
        // follow-ups (starting an animation takes two queued calls); those
        // are sent in the same pass, a bounded number of rounds.
        if (drain_wake()) did = true;
        for (int round = 0;; ++round) {
            QCoreApplication::sendPostedEvents();
            // Objects deleted later from outside any handler wait for an
            // explicit request; the program has no loop that would return.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (round + 1 >= kPostedRounds || !drain_wake()) break;
            did = true;
        }
        if (!(flags & QEventLoop::ExcludeSocketNotifiers) && !notifiers_.empty() && poll_notifiers(0)) did = true;
        if (!(flags & QEventLoop::X11ExcludeTimers) && fire_due_timers()) did = true;
        if (did || interrupted_ || !(flags & QEventLoop::WaitForMoreEvents)) break;
        // Only a nested Qt event loop gets here: wait like the stock
        // dispatcher would, until something is posted, a socket is ready or
        // a timer is due.
        const auto next = time_to_next_timer();
        emit aboutToBlock();
        poll_notifiers(next ? static_cast<int>(next->count()) : -1);
        emit awake();
    }
    return did;
}

}  // namespace velmar_ui::toolkit
