// The event dispatcher of the host's thread.
//
// Qt keeps its timers in the thread's event dispatcher and offers no public
// way to ask the stock one when the next timer is due; the program's loop
// needs exactly that to bound its wait. This dispatcher keeps the timers
// itself, answers that question, and does its work only when the host asks
// (process), so Qt never blocks the program. Other threads wake the program
// through an eventfd that the program's loop polls.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractEventDispatcher>

#include "orvell_platform/fd.h"

class QSocketNotifier;

namespace velmar_ui::toolkit {

class Dispatcher final : public QAbstractEventDispatcher {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    Dispatcher();
    ~Dispatcher() override;

    bool valid() const noexcept { return wake_.valid(); }
    int wake_fd() const noexcept { return wake_.get(); }
    std::optional<std::chrono::milliseconds> time_to_next_timer() const;
    std::vector<std::pair<int, short>> socket_fds() const;

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timer_id, qint64 interval, Qt::TimerType type, QObject* object) override;
    bool unregisterTimer(int timer_id) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timer_id) override;

    void wakeUp() override;
    void interrupt() override;

private:
    struct Timer {
        int id;
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
        Clock::time_point due;
        bool firing;
    };

    bool drain_wake();
    bool fire_due_timers();
    bool poll_notifiers(int timeout_ms);
    Timer* find(int timer_id);

    orvell_platform::UniqueFd wake_;
    std::vector<Timer> timers_;
    std::vector<QSocketNotifier*> notifiers_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace velmar_ui::toolkit
