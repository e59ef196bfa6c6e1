/*
 * Prepares sleep pictures by running the reader as a child process, one at a time, driven by
 * repeated calls to poll. A poll either starts a job or checks the running one, and gives true
 * when a picture has just been published. The child writes to a ".preparing" file beside the final
 * one; running_ and job_ are set and cleared together, and stamps in failed_ are handed to prepare
 * with the next search.
 */
#include "velmar_launcher/sleepart.h"

#include <system_error>

#include "child.h"
#include "orvell_platform/files.h"

namespace velmar_launcher::sleepart {

namespace fs = std::filesystem;

namespace {

fs::path preparing_path(const velmar_ui::sleepimages::Job& job) {
    fs::path p = job.prepared;
    p.replace_extension("preparing");
    return p;
}

}  // namespace

SleepArt::SleepArt(fs::path reader, Clock clock)
    : reader_(std::move(reader)), quiet_since_(clock()), clock_(std::move(clock)) {}

SleepArt::~SleepArt() { end_running(); }
SleepArt::SleepArt(SleepArt&&) noexcept = default;
SleepArt& SleepArt::operator=(SleepArt&&) noexcept = default;

bool SleepArt::is_running() const noexcept { return running_ != nullptr; }

void SleepArt::end_running() {
    if (!running_) return;
    // The child has to be dead before its files are removed, or it could write them again. job_ is
    // cleared last because the paths come from it.
    running_->kill_and_reap();
    running_.reset();
    std::error_code ec;
    fs::remove(preparing_path(*job_), ec);
    // The reader killed in the midst of its write leaves its temporary.
    orvell_platform::files::remove_temporaries(preparing_path(*job_));
    job_.reset();
}

void SleepArt::stop() {
    // Restarts the quiet period, so poll starts nothing until kQuiet has passed again.
    quiet_since_ = clock_();
    end_running();
}

bool SleepArt::poll(const fs::path& pictures, bool uses_pictures) {
    if (!uses_pictures) {
        end_running();
        return false;
    }
    const auto now = clock_();
    if (!running_) {
        if (now - quiet_since_ < kQuiet) return false;
        if (last_start_ && now - *last_start_ < kBetweenStarts) return false;
        // Set before the search for a job, so a search that finds nothing also waits
        // kBetweenStarts before the next.
        last_start_ = now;
        auto job = velmar_ui::sleepimages::prepare(pictures, failed_);
        if (!job) return false;
        auto started = child::start({reader_.string(), "--fit", job->source.string(), preparing_path(*job).string()});
        if (!started) {
            failed_.insert(job->stamp);
            return false;
        }
        started->lower_priority();
        started_ = now;
        running_ = std::make_unique<child::Child>(std::move(*started));
        job_ = std::move(*job);
        return false;
    }

    const auto ended = running_->try_wait();
    if (!ended && now - started_ < kTimeLimit) return false;
    // A child past kTimeLimit has no exit result, so it counts as a failure and is killed below.
    const bool success = ended && ended->succeeded();
    running_->kill_and_reap();
    running_.reset();
    const auto job = std::move(*job_);
    job_.reset();
    const fs::path output = preparing_path(job);
    bool published = false;
    if (success) published = velmar_ui::sleepimages::publish(job.source, job.prepared, job.stamp, output);
    // A failed stamp is remembered so that prepare can pass over it.
    if (!published) failed_.insert(job.stamp);
    std::error_code ec;
    fs::remove(output, ec);
    if (!ended) orvell_platform::files::remove_temporaries(output);  // killed past its time, maybe mid-write
    // Clearing the start time lets the next poll take up another picture without waiting
    // kBetweenStarts.
    last_start_.reset();
    return published;
}

}  // namespace velmar_launcher::sleepart
