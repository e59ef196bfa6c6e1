#include "machinery/runner.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "velmar_ui/device/sysfs.h"

namespace velmar_launcher::machinery {

namespace child = orvell_platform_linux::child;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::Result;
using Clock = std::chrono::steady_clock;

namespace {

struct Watch {
    const std::atomic<bool>* cancel = nullptr;
    // Download run.
    const std::filesystem::path* file = nullptr;
    std::uint64_t size_cap = 0;
    const std::function<void(std::uint64_t)>* on_size = nullptr;
    std::optional<std::uint64_t> last_size;
    // Progress run.
    const std::function<void(std::string_view)>* on_output = nullptr;
    std::size_t seen_output = 0;
};

std::unexpected<Error> fail_with(ErrorKind kind, std::string_view text) {
    return std::unexpected<Error>(Error(kind, std::string(text)));
}

// The device runner names the program in its start errors; the user is
// shown the operating system's own words.
Error start_error(const Error& e) {
    if (e.os_code != 0) return Error::from_errno(e.os_code);
    return e;
}

bool cancelled(const Watch& w) { return w.cancel && w.cancel->load(std::memory_order_relaxed); }

// Looks at the download file; false when it grew past the cap.
bool watch_file(Watch& w) {
    if (!w.file) return true;
    struct stat st {};
    if (::stat(w.file->c_str(), &st) != 0) return true;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (!w.last_size || *w.last_size != size) {
        w.last_size = size;
        if (w.on_size && *w.on_size) (*w.on_size)(size);
    }
    return size <= w.size_cap;
}

void watch_output(Watch& w, const child::Child& c) {
    if (!w.on_output || !*w.on_output) return;
    const std::string& out = c.output();
    if (out.size() != w.seen_output) {
        w.seen_output = out.size();
        (*w.on_output)(out);
    }
}

// Kills the group, reaps the child (within what is left of a stop's way
// out, once one has begun) and gives the failure.
std::unexpected<Error> end_run(child::Child& c, ErrorKind kind, std::string_view text) {
    (void)c.end();
    return fail_with(kind, text);
}

Result<HelperOutput> run(const Command& command, std::chrono::milliseconds limit, Watch watch) {
    std::vector<std::string> changes = command.env_changes;
    changes.push_back("ORVELL_USB_IFACE=" + velmar_ui::sysfs::usb_interface());
    child::Command plan;
    plan.argv = command.argv;
    plan.env = child::environment_with(changes);
    plan.out = child::Stream::Capture;
    plan.err = child::Stream::Capture;
    // One byte past the cap is kept, so running over is seen at once.
    plan.output_limit = kOutputCap + 1;
    plan.time_limit = limit;
    auto started = child::start(plan);
    if (!started) return std::unexpected<Error>(start_error(started.error()));
    child::Child c = std::move(*started);

    if (cancelled(watch)) return end_run(c, ErrorKind::Interrupted, kCancelled);
    while (true) {
        std::optional<child::Outcome> done = c.pump();
        const std::string& out = done ? done->out : c.output();
        const std::string& err = done ? done->err : c.error_output();
        if (out.size() > kOutputCap || err.size() > kOutputCap) {
            if (done) return fail_with(ErrorKind::Other, kTooMuchOutput);
            return end_run(c, ErrorKind::Other, kTooMuchOutput);
        }
        if (done) {
            if (done->timed_out) return fail_with(ErrorKind::TimedOut, kTimedOut);
            if (watch.on_output && *watch.on_output && done->out.size() != watch.seen_output)
                (*watch.on_output)(done->out);
            // A download that outran the last look is held to its cap all the same.
            if (!watch_file(watch)) return fail_with(ErrorKind::Interrupted, kCancelled);
            return HelperOutput{orvell_platform::text::lossy_utf8(done->out),
                                orvell_platform::text::lossy_utf8(done->err), done->status == 0 && done->signal == 0};
        }
        watch_output(watch, c);
        if (!watch_file(watch)) return end_run(c, ErrorKind::Interrupted, kCancelled);

        // Wait for output or the exit, at most one cycle, so the clock and
        // the cancel flag are looked at every 10 ms.
        std::vector<pollfd> fds;
        for (const child::Child::Wait& w : c.descriptors()) fds.push_back({w.fd, w.events, 0});
        int timeout = static_cast<int>(kCycle.count());
        if (auto when = c.deadline()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*when - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, timeout));
        }
        ::poll(fds.data(), fds.size(), timeout);
        if (cancelled(watch)) return end_run(c, ErrorKind::Interrupted, kCancelled);
    }
}

}  // namespace

Result<HelperOutput> run_helper(const Command& command, std::chrono::milliseconds limit) {
    return run(command, limit, Watch{});
}

Result<HelperOutput> run_cancellable(const Command& command, std::chrono::milliseconds limit,
                                     const std::atomic<bool>& cancel) {
    Watch w;
    w.cancel = &cancel;
    return run(command, limit, w);
}

Result<HelperOutput> run_download(const Command& command, std::chrono::milliseconds limit,
                                  const std::filesystem::path& download_file, std::uint64_t size_cap,
                                  const std::atomic<bool>& cancel, const std::function<void(std::uint64_t)>& on_size) {
    Watch w;
    w.cancel = &cancel;
    w.file = &download_file;
    w.size_cap = size_cap;
    w.on_size = &on_size;
    return run(command, limit, w);
}

Result<HelperOutput> run_progress(const Command& command, std::chrono::milliseconds limit,
                                  const std::atomic<bool>& cancel,
                                  const std::function<void(std::string_view)>& on_output) {
    Watch w;
    w.cancel = &cancel;
    w.on_output = &on_output;
    return run(command, limit, w);
}

}  // namespace velmar_launcher::machinery
