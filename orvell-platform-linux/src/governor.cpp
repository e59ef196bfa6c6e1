/*
 * Keeps the CPU's cpufreq governor at performance while work is under way and puts the earlier
 * value back afterwards. discover() finds the policies and the value to return to, raise() records
 * that value in a run file and then writes the attributes, and restore() undoes both.
 * release_if_idle() restores once the hold-over has run out, release() does so at once. The run
 * file outlives the process, so a session that starts with the clock still raised can learn the
 * value from before.
 */
#include "orvell_platform_linux/governor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_platform_linux/wakelock.h"

namespace orvell_platform_linux::swtcon {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::Status;

namespace {

constexpr std::string_view kTag = "orvell-platform-linux: swtcon: ";
constexpr const char* kHoldOverVariable = "ORVELL_GOVERNOR_HOLD_OVER_MS";
constexpr std::size_t kAttributeBytes = 4096;

void say(const std::string& text) { log::say(std::string(kTag) + text); }

// Joining an absolute path with / would discard root, so the leading slash goes first: root /tmp/t
// and /sys/x give /tmp/t/sys/x.
fs::path under(const fs::path& root, std::string_view absolute) { return root / fs::path(absolute).relative_path(); }

// A sysfs attribute or small file, trimmed; empty when it cannot be read.
std::string read_trimmed(const fs::path& p) {
    auto text = orvell_platform::files::read_whole(p, kAttributeBytes);
    if (!text) return {};
    return std::string(orvell_platform::text::trim(*text));
}

// Writes an attribute in place: a sysfs file cannot be replaced by a rename.
Status write_attribute(const fs::path& p, std::string_view value) {
    // No O_CREAT: a missing attribute is reported as an error instead of becoming a stray file.
    const int fd = ::open(p.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return orvell_platform::fail_errno(errno, p.string());
    std::size_t done = 0;
    while (done < value.size()) {
        const ssize_t n = ::write(fd, value.data() + done, value.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept before close(), which may overwrite errno.
            const int e = errno;
            ::close(fd);
            return orvell_platform::fail_errno(e, p.string());
        }
        done += static_cast<std::size_t>(n);
    }
    // An error may surface only at close, so it counts as a failed write.
    if (::close(fd) != 0) return orvell_platform::fail_errno(errno, p.string());
    return {};
}

// Adds an existing file once, under its canonical path. Several cores can reach one policy through
// symlinks, and resolving them folds those into a single entry.
void add_candidate(std::vector<fs::path>& out, const fs::path& candidate) {
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) return;
    fs::path stored = fs::canonical(candidate, ec);
    if (ec) stored = candidate;
    if (std::find(out.begin(), out.end(), stored) == out.end()) out.push_back(stored);
}

std::vector<fs::path> find_policies(const fs::path& cpu) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(cpu / "cpufreq", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("policy", 0) == 0)
            add_candidate(found, it->path() / "scaling_governor");
    // Only when no policy folder yielded a file are the per-core folders tried.
    if (found.empty()) {
        ec.clear();
        // The prefix also matches folders such as cpufreq itself; add_candidate drops those that
        // hold no such file.
        for (fs::directory_iterator it(cpu, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind("cpu", 0) == 0)
                add_candidate(found, it->path() / "cpufreq" / "scaling_governor");
    }
    // Gives discover() a stable front() to read the current governor from. The order is by text,
    // so policy10 comes before policy2.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace

HoldOver HoldOver::from_environment() {
    // Worked out on the first call and kept, so later changes to the environment have no effect.
    static const HoldOver cell = [] {
        HoldOver h;
        h.duration = std::chrono::milliseconds(wakelock::governor_hold_over_ms());
        // Asked for: set, and a value the switch accepted.
        const auto value = orvell_platform::env::text(kHoldOverVariable);
        h.set_explicitly = value && wakelock::parse_governor_hold_over(value).second.empty();
        return h;
    }();
    return cell;
}

Governor Governor::discover(const fs::path& root, HoldOver hold_over) {
    Governor g;
    g.hold_over_ = hold_over;
    g.previous_file_ = under(root, "/run/orvell-startup/governor-previous");
    const fs::path cpu = under(root, "/sys/devices/system/cpu");
    g.policies_ = find_policies(cpu);

    // The run file outranks sysfs. After a session that died while raised, sysfs reads performance
    // but the file may still say ondemand, and ondemand is what must be restored.
    const std::string previous = read_trimmed(g.previous_file_);
    if (!previous.empty() && previous != "performance") {
        g.saved_ = previous;
    } else if (!g.policies_.empty()) {
        const std::string current = read_trimmed(g.policies_.front());
        if (!current.empty() && current != "performance") g.saved_ = current;
    }

    if (!g.saved_ && !g.policies_.empty() && read_trimmed(g.policies_.front()) == "performance") {
        say("scaling_governor already reads performance and " + g.previous_file_.string() +
            " has no value in it, so this session REFUSES to adopt performance as the board's own governor. It "
            "will hold nothing and restore nothing, and the clock stays wherever the last session left it. Run the "
            "neutral helper and reboot before taking any governor measurement.");
    } else if (g.policies_.empty()) {
        say("no cpufreq policy under " + cpu.string() +
            "; the clock stays as the board set it, and a core that drops below 1.2 GHz will show as a missed "
            "frame");
    }
    return g;
}

Status Governor::raise(Clock::time_point now) {
    // A call while the clock is already held succeeds without writing and leaves last_raise_ as it
    // was. inert() has to cover an empty saved_, which is dereferenced next.
    if (inert() || held_) return {};
    const std::string& saved = *saved_;

    // The folder is made 0755, as any other run folder: never writable by all.
    Status made = orvell_platform::files::make_dirs(previous_file_.parent_path(), 0755);
    // Written before the attributes change, so a crash in between still leaves the value on disk.
    // A failure here is only logged and the raise goes on.
    Status kept = !made ? made : orvell_platform::files::write_whole(previous_file_, saved + "\n");
    if (!kept)
        say("could not write " + previous_file_.string() + " (" + kept.error().text() +
            "); if this session dies without putting the clock back, the neutral helper will use the board default "
            "it was given rather than " +
            saved);

    for (const fs::path& policy : policies_)
        if (auto w = write_attribute(policy, "performance"); !w) return w;

    held_ = true;
    last_raise_ = now;
    ++raises_;
    if (!said_raise_) {
        said_raise_ = true;
        say("governor performance for this drive and " + std::to_string(hold_over_.duration.count()) +
            " ms after it (was " + saved + "), the one sysfs write outside orvell-dev; said once, then counted");
    }
    return {};
}

// Puts saved_ back in each policy. If a write fails, held_, last_raise_ and the run file all stay,
// so the next idle call tries again.
void Governor::restore() {
    if (!held_ || !saved_) return;
    for (const fs::path& policy : policies_) {
        if (auto w = write_attribute(policy, *saved_); !w) {
            say("the governor would not go back to " + *saved_ + " (" + w.error().text() + "); run the neutral helper");
            return;
        }
    }
    held_ = false;
    last_raise_.reset();
    ++restores_;
    std::error_code ec;
    // Removed only after the policies took the old value; until then it is the sole record that
    // survives this process.
    fs::remove(previous_file_, ec);
    if (!said_restore_ || hold_over_.set_explicitly)
        say("governor " + *saved_ + " restored after the " + std::to_string(hold_over_.duration.count()) +
            " ms hold-over (restore " + std::to_string(restores_) + " of this session)");
    said_restore_ = true;
}

// False when nothing has been raised since the last restore, because last_raise_ is then empty.
bool Governor::hold_over_passed(Clock::time_point now) const {
    return last_raise_ && now - *last_raise_ >= hold_over_.duration;
}

// Returns true when the clock is not held, which includes never having been raised, and false
// while busy, inside the hold-over or after a failed restore.
bool Governor::release_if_idle(Clock::time_point now, bool idle) {
    if (idle && hold_over_passed(now)) restore();
    return !held_;
}

void Governor::describe() const {
    if (raises_ == 0 && restores_ == 0) return;
    const std::string clock = held_ ? std::string("performance") : saved_.value_or("the board value");
    say("governor " + std::to_string(raises_) + " raise(s) and " + std::to_string(restores_) +
        " restore(s) so far; the clock is " + clock);
}

void Governor::release() {
    restore();
    describe();
}

}  // namespace orvell_platform_linux::swtcon
