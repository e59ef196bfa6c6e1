/*
 * Runs the helpers behind the Wi-Fi sharing and calibre switches without holding up the caller. A
 * switch or page opening starts a job, a detached thread runs the helper and sends its output over
 * a channel, and poll collects it, updates the switch state and refreshes the view. Each switch
 * has at most one job at a time, and a sharing job is not started while a calibre job runs. After
 * a start or stop, poll requests a status run; further status runs follow at intervals. stop_all
 * stands apart and runs its helpers on the calling thread.
 */
#include "modules/sharing.h"

#include <sys/stat.h>

#include <thread>

#include "orvell_platform/text.h"

namespace velmar_launcher::modules::sharing {

using orvell_platform::Error;
using orvell_platform::Result;

namespace {

std::string_view verb(HelperRequest request) {
    switch (request) {
        case HelperRequest::Start:
            return "start";
        case HelperRequest::Stop:
            return "stop";
        default:
            return "status";
    }
}

// The worker of one run: exactly one output on the channel. A run that
// could not be made reaches the switch as an unsuccessful one with the
// error as its standard error (prefixed for the calibre switch, which
// strips its helper's prefix again).
machinery::Receiver<machinery::HelperOutput> start_worker(const std::filesystem::path& path, HelperRequest request,
                                                          std::string_view error_prefix,
                                                          std::chrono::milliseconds limit) {
    // The detached thread may outlive this call, so it takes its own copies of the path and
    // prefix; a captured string_view could be left dangling.
    auto [tx, rx] = machinery::channel<machinery::HelperOutput>();
    std::thread([tx = std::move(tx), path, request, prefix = std::string(error_prefix), limit]() mutable {
        auto out = spawn_helper(path, request, limit);
        if (out)
            tx.send(std::move(*out));
        else
            tx.send(machinery::HelperOutput{"", prefix + out.error().message, false});
    }).detach();
    // A structured binding is not moved implicitly on return, so the move is spelled out.
    return std::move(rx);
}

// What a job gave: its output, or the stand-in output of a worker that went
// without answering; none while it is still running.
std::optional<machinery::HelperOutput> take(machinery::Receiver<machinery::HelperOutput>& job,
                                            std::string_view gone_text) {
    // The output is asked for before the closed check, so an answer already waiting is delivered
    // even when its worker has ended.
    if (auto out = job.try_receive()) return out;
    if (job.closed()) return machinery::HelperOutput{"", std::string(gone_text), false};
    return std::nullopt;
}

// Symbolic links are followed; a missing path or a directory gives false.
bool is_executable_file(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::shared_ptr<Sharing> Sharing::wire(const std::filesystem::path& root, SteadyNow now) {
    auto s = std::make_shared<Sharing>();
    s->now_ = std::move(now);
    // Counting from now puts the first timed status run a full interval after wiring.
    s->calibre_replied_at = s->now_();
    s->share_replied_at = s->calibre_replied_at;
    s->calibre_helper = root / "bin" / "slate-calibre";
    s->share_helper = root / "bin" / "slate-share";
    return s;
}

void Sharing::start_share(HelperRequest request) {
    // A refused request is dropped, not queued. A calibre job blocks a sharing job, but
    // start_calibre does not look at the sharing job.
    if (share_job || calibre_job) return;
    share.set_pending(request);
    share_job = start_worker(share_helper, request, "", helper_limit);
}

void Sharing::start_calibre(HelperRequest request) {
    if (calibre_job) return;
    calibre.set_pending(request);
    calibre_job = start_worker(calibre_helper, request, calibre_prefix, helper_limit);
}

// Finished jobs are collected even when paused, and the status run after a start or stop is still
// requested; paused holds back only the timed ones. Calibre is handled first, so when both timed
// checks are due it takes its turn and sharing waits for a later poll.
void Sharing::poll(bool on_page, SharingView& view, bool paused) {
    if (calibre_job) {
        if (auto out = take(*calibre_job, "velmar-calibre: The helper stopped responding.")) {
            calibre_job.reset();
            // The request is noted before on_helper_finished gets to change the switch's state.
            const HelperRequest was = calibre.pending;
            calibre.on_helper_finished(out->success, out->standard_output, out->standard_error);
            calibre_replied_at = now_();
            // A start or stop is followed by a status run to learn the resulting state. A status
            // reply must not ask for another, or the runs would follow one another without a
            // pause.
            if (was != HelperRequest::Status) start_calibre(HelperRequest::Status);
            show(view);
        }
    }
    // The interval runs from the last reply, not the last start, so a slow helper still gets a
    // full pause. Off the page, checks go on only while the switch is running.
    if (!paused && !calibre_job && (on_page || calibre.is_running()) && now_() - calibre_replied_at >= kStatusInterval)
        start_calibre(HelperRequest::Status);
    if (share_job) {
        if (auto out = take(*share_job, "Wi-Fi sharing stopped responding.")) {
            share_job.reset();
            const HelperRequest was = share.pending;
            share.on_helper_finished(out->success, out->standard_output, out->standard_error);
            share_replied_at = now_();
            if (was != HelperRequest::Status) start_share(HelperRequest::Status);
            show(view);
        }
    }
    if (!paused && !share_job && !calibre_job && (on_page || share.is_running()) &&
        now_() - share_replied_at >= kStatusInterval)
        start_share(HelperRequest::Status);
}

void Sharing::show(SharingView& view) const {
    // This comes first so that the lines below have the last word on the view.
    show_sharing(view, share);
    view.calibre_running = calibre.is_running();
    const std::string calibre_line = calibre.status_text();
    // A sharing error takes precedence: the calibre line is written only when there is none.
    if (!calibre_line.empty() && share.error.empty()) view.calibre_status = calibre_line;
    if (share.state == HelperState::Absent) view.sharing_notes = {"Wi-Fi sharing is not installed in this build."};
}

Result<machinery::HelperOutput> spawn_helper(const std::filesystem::path& path, HelperRequest request,
                                             std::chrono::milliseconds limit) {
    return machinery::run_helper({{path.string(), std::string(verb(request))}}, limit);
}

// Every installed helper is asked to stop even after one fails, and the first error is returned.
// If slate-share and slate-calibre both fail, the caller gets the former's error and
// slate-usb-share has still been asked.
orvell_platform::Status stop_all(const std::filesystem::path& root) {
    std::optional<Error> first;
    for (const char* name : {"slate-share", "slate-calibre", "slate-usb-share"}) {
        const std::filesystem::path helper = root / "bin" / name;
        // A helper that is not installed is skipped and does not count as a failure.
        if (!is_executable_file(helper)) continue;
        auto out = spawn_helper(helper, HelperRequest::Stop, kHelperLimit);
        std::optional<Error> failure;
        // There are two ways to fail: the helper could not be run, or it ran and reported failure,
        // in which case its trimmed standard error becomes the message.
        if (!out)
            failure = out.error();
        else if (!out->success)
            failure = Error::other(std::string(orvell_platform::text::trim(out->standard_error)));
        if (failure && !first) first = std::move(failure);
    }
    if (first) return std::unexpected<Error>(std::move(*first));
    return {};
}

void share_opened(Sharing& sharing, SharingView& view) {
    // Sharing must be started first: with a calibre job already running, start_share would refuse.
    sharing.start_share(HelperRequest::Status);
    sharing.start_calibre(HelperRequest::Status);
    sharing.show(view);
}

void share_switch_toggled(Sharing& sharing, SharingView& view) {
    // The direction comes from the known helper state, not from the view. If the switch can
    // neither start nor stop at present, no job begins, and show writes the actual state back to
    // the view.
    if (sharing.share.is_running()) {
        if (sharing.share.can_stop()) sharing.start_share(HelperRequest::Stop);
    } else if (sharing.share.can_start()) {
        sharing.start_share(HelperRequest::Start);
    }
    sharing.show(view);
}

void calibre_switch_toggled(Sharing& sharing, SharingView& view) {
    // Same pattern as the sharing switch, but a sharing job in progress does not hold this one
    // back.
    if (sharing.calibre.is_running()) {
        if (sharing.calibre.can_stop()) sharing.start_calibre(HelperRequest::Stop);
    } else if (sharing.calibre.can_start()) {
        sharing.start_calibre(HelperRequest::Start);
    }
    sharing.show(view);
}

}  // namespace velmar_launcher::modules::sharing
