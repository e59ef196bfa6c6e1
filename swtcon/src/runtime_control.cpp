// The runtime's life and its callers' side: the threads started with the
// system's hooks (or a test's), stopped, restarted and quiesced; updates
// submitted; and what the callers ask of it (its failure, its counts, the
// generator's log).
#include "swtcon/runtime.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>

#include "log_format.h"
#include "orvell_platform/error.h"
#include "runtime_shared.h"

namespace swtcon {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

using detail::log_at;
using logging::Level;
using namespace runtime_parts;

RuntimeHooks RuntimeHooks::system() {
    RuntimeHooks h;
    h.set_fifo = [](std::uint32_t priority, std::string_view) -> int {
        sched_param p{};
        p.sched_priority = static_cast<int>(priority);
        return pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
    };
    h.spawn = [](const std::string& name, std::function<void()> body) -> orvell_platform::Result<std::thread> {
        try {
            // The kernel keeps 15 bytes of a thread's name.
            return std::thread([kernel_name = name.substr(0, 15), body = std::move(body)] {
                // A name over the limit is refused whole and the thread keeps its old one, hence
                // the cut: swtcon-generator has 16 characters and becomes swtcon-generato.
                pthread_setname_np(pthread_self(), kernel_name.c_str());
                body();
            });
        } catch (const std::system_error& e) {
            return fail(ErrorKind::Other, std::string(e.what()));
        }
    };
    h.now = [] { return Clock::now(); };
    // No predicate is passed, so this can return before the deadline, on a signal or for no reason
    // at all: the caller has to check its condition again.
    h.wait_until = [](std::unique_lock<std::mutex>& lock, std::condition_variable& signal, Clock::time_point deadline) {
        signal.wait_until(lock, deadline);
    };
    return h;
}

orvell_platform::Result<Runtime> Runtime::start(std::shared_ptr<Scanout> scanout, RuntimeConfig config,
                                                RuntimeHooks hooks) {
    if (config.row_base != 3 && config.row_base != 4)
        return fail(ErrorKind::InvalidInput, fmt::format("row_base must be 3 or 4, got {}", config.row_base));
    if (config.prefetch < 1 || config.prefetch > 15)
        return fail(ErrorKind::InvalidInput, fmt::format("prefetch must be 1..={}, got {}", 15, config.prefetch));
    if (config.generator_threads < 1 || config.generator_threads > 4)
        return fail(ErrorKind::InvalidInput,
                    fmt::format("generator_threads must be 1..=4, got {}", config.generator_threads));
    if (config.tick_us < 1000)
        return fail(ErrorKind::InvalidInput, fmt::format("tick_us must be at least 1000, got {}", config.tick_us));

    const RuntimeHooks defaults = RuntimeHooks::system();
    if (!hooks.set_fifo) hooks.set_fifo = defaults.set_fifo;
    if (!hooks.spawn) hooks.spawn = defaults.spawn;
    if (!hooks.now) hooks.now = defaults.now;
    if (!hooks.wait_until) hooks.wait_until = defaults.wait_until;

    auto shared = std::make_shared<Shared>();
    shared->scanout = std::move(scanout);
    shared->config = config;
    shared->hooks = std::move(hooks);
    shared->gen_log.reserve(64);
    {
        // The template is line 3 of a blank frame built for the purpose.
        std::vector<std::uint32_t> blank(kFrameWords);
        fill_frame(blank.data(), 0);
        std::memcpy(shared->row_template.data(), blank.data() + 3 * kWordsPerLine, sizeof(Line));
    }
    Runtime rt(std::move(shared));
    // If a thread could not be spawned, rt's destructor runs on the way out and calls park before
    // the caller sees the error.
    if (auto r = rt.spawn_threads(); !r) return std::unexpected(r.error());
    return rt;
}

orvell_platform::Status Runtime::spawn_threads() {
    // Each thread's closure holds its own reference to Shared and none to this Runtime, which is
    // why the Runtime can be moved while the threads run.
    auto s = shared_;
    auto gen = s->hooks.spawn("swtcon-generator", [s] { s->generator_main(); });
    if (!gen) return std::unexpected(gen.error().with_context("spawn generator"));
    generator_ = std::move(*gen);
    auto vs = s->hooks.spawn("swtcon-vsync", [s] { s->vsync_main(); });
    if (!vs) {
        // Without a vsync thread nothing would ever be shown: take the
        // generator down again so the caller can park and restore.
        stop_and_join();
        return std::unexpected(vs.error().with_context("spawn vsync"));
    }
    vsync_ = std::move(*vs);
    return {};
}

// Both flags are set before either wake, so a woken thread finds its order to stop, and the wakes
// come before the joins, which would otherwise wait on a sleeping thread. A second call joins
// nothing, as the handles are reset.
void Runtime::stop_and_join() {
    shared_->stop_generator.store(true);
    shared_->stop_vsync.store(true);
    shared_->wake_generator();
    shared_->wake_vsync();
    if (generator_) {
        generator_->join();
        generator_.reset();
    }
    if (vsync_) {
        vsync_->join();
        vsync_.reset();
    }
}

Runtime::Runtime(Runtime&& o) noexcept
    : shared_(std::move(o.shared_)), generator_(std::move(o.generator_)), vsync_(std::move(o.vsync_)) {
    // Moving from an optional leaves it engaged, here with an empty thread. Without the reset the
    // source would seem to be running, and joining its thread would throw.
    o.generator_.reset();
    o.vsync_.reset();
}

Runtime& Runtime::operator=(Runtime&& o) noexcept {
    if (this != &o) {
        // The run being replaced has to end first: assigning over a joinable std::thread
        // terminates the program.
        if (shared_) {
            stop_and_join();
            shared_->park("shutdown");
        }
        shared_ = std::move(o.shared_);
        generator_ = std::move(o.generator_);
        vsync_ = std::move(o.vsync_);
        o.generator_.reset();
        o.vsync_.reset();
    }
    return *this;
}

Runtime::~Runtime() {
    if (!shared_) return;
    stop_and_join();
    shared_->park("shutdown");
}

void Runtime::set_source(std::shared_ptr<WakeHook> hook) {
    std::lock_guard lock(shared_->source_mutex);
    shared_->source = std::move(hook);
}

std::optional<std::string> Runtime::failure() const {
    std::lock_guard lock(shared_->failure_mutex);
    return shared_->failure;
}

// An update counts as completed once its phases are written, which can be up to 15 slots before
// they are shown, so the lead and idle are tested too. A zero timeout still tests once.
bool Runtime::wait_drained(std::chrono::milliseconds timeout) {
    Shared& s = *shared_;
    const auto deadline = Clock::now() + timeout;
    while (!s.failed.load()) {
        if (s.completed.load() == s.submitted.load() && s.lead() <= 0 && s.idle.load()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A failed run blanks the panel on its way out; give it that long.
    const auto blank_deadline = Clock::now() + std::chrono::seconds(2);
    while (!s.rails_off.load() && Clock::now() < blank_deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
}

// Ends the run whether or not it drained, and returns whether it did. The slots and counters are
// reset only after the join, when neither thread can still be using them.
bool Runtime::quiesce(std::chrono::milliseconds timeout) {
    const bool drained = wait_drained(timeout);
    stop_and_join();
    Shared& s = *shared_;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(s.queue_mutex);
        dropped = s.queue.size();
        s.queue.clear();
    }
    if (dropped > 0)
        log_at(Level::Error, kTarget, "swtcon: quiesce dropped {} update(s) that had not been drawn", dropped);
    // An update the generator was writing when it stopped is lost as well.
    const std::uint64_t unfinished = s.submitted.load() - s.completed.load();
    // This count already includes the queued updates: with 10 submitted, 7 completed, 2 in the
    // queue and 1 half written, the log line says 2 and the stored value is 3.
    s.quiesce_dropped.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(unfinished, UINT32_MAX)));
    // The lost updates count as done from here on, or wait_drained could not succeed after a
    // restart.
    s.completed.store(s.submitted.load());
    for (std::uint32_t slot = 0; slot < kRingSlots; ++slot) s.reset_slot(slot);
    s.next_to_show.store(1);
    s.generated.store(0);
    s.settled.store(0);
    s.idle.store(true);
    s.generator_busy.store(false);
    s.park("quiesce");
    return drained;
}

// Only a stopped runtime that has not failed can start again; the failure is not cleared here, so
// a failed one is refused each time. Updates submitted since the quiesce are still queued and get
// drawn.
orvell_platform::Status Runtime::restart() {
    if (generator_ || vsync_) return fail(ErrorKind::Other, std::string("the runtime is still running"));
    if (auto f = failure()) return fail(ErrorKind::Other, "the last run ended on a missed deadline: " + *f);
    Shared& s = *shared_;
    // The flags are still set from the stop; left so, the new generator would return at its first
    // wait.
    s.stop_generator.store(false);
    s.stop_vsync.store(false);
    s.next_to_show.store(1);
    s.generated.store(0);
    s.settled.store(0);
    s.idle.store(true);
    s.generator_busy.store(false);
    clear_gen_log();
    return spawn_threads();
}

// This tells whether the threads have been joined: a generator that returned by itself after a
// failure still counts as running.
bool Runtime::is_stopped() const noexcept { return !generator_ && !vsync_; }

std::vector<GenRecord> Runtime::gen_log() const {
    std::lock_guard lock(shared_->log_mutex);
    return shared_->gen_log;
}

void Runtime::clear_gen_log() {
    std::lock_guard lock(shared_->log_mutex);
    shared_->gen_log.clear();
}

std::uint32_t Runtime::missed_frames() const noexcept { return shared_->missed.load(); }

void Runtime::submit(Update update) {
    Shared& s = *shared_;
    // Counted before it is queued: the other way round, the counts could match while this update
    // was still waiting, and wait_drained would take the queue for finished.
    s.submitted.fetch_add(1);
    {
        std::lock_guard lock(s.queue_mutex);
        s.queue.push_back(std::move(update));
    }
    s.wake_generator();
}

std::uint32_t Runtime::last_quiesce_dropped() const noexcept { return shared_->quiesce_dropped.load(); }
std::uint32_t Runtime::blanks() const noexcept { return shared_->blanks.load(); }
bool Runtime::rails_off() const noexcept { return shared_->rails_off.load(); }
bool Runtime::failed() const noexcept { return shared_->failed.load(); }
const RuntimeConfig& Runtime::config() const noexcept { return shared_->config; }

// 0xFF is read back as level 15 by write_phase_rows. No lock is taken although the generator reads
// and writes shown, so call this with the threads stopped.
void Runtime::reset_shown_state() { std::fill(shared_->shown.begin(), shared_->shown.end(), std::uint8_t{0xFF}); }

}  // namespace swtcon
