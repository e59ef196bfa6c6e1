/*
 * Keeps the reader and its surroundings in step while a book is open: it holds sleep off through
 * an inhibitor file, gives the panel back when the reader parks, and picks up the request that
 * resumes it. A hook takes the inhibitor and gives it back at the latest in its destructor. For
 * parking, release_panel writes the panel file and tell_launcher signals the parent, provided that
 * parent passes the check in launcher_pid_of. The order check works on a recorded list of steps
 * and touches no files. Most failures here are logged and turned into an empty or false result
 * rather than passed up.
 */
#include "velmar_ui/device/hold.h"

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "orvell_platform/env.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_formats/keyvalue.h"

namespace velmar_ui::hold {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;
namespace log = orvell_platform_linux::log;
using orvell_platform::Error;
using orvell_platform::ErrorKind;

namespace {

constexpr std::string_view kLauncher = "velmar-launcher2";

// Takes and returns the inhibitor by value, so the flag can be set inside the constructor's
// initializer list, before the member exists.
orvell_platform::Inhibitor transparent(orvell_platform::Inhibitor inhibitor) {
    inhibitor.set_transparent_idle(true);
    return inhibitor;
}

// Creates a folder and its missing parents, 0755: never writable by all.
void make_folders(const fs::path& dir) {
    // Ends the recursion for relative paths: "a/b" asks for "a", which asks for the empty path and
    // stops here.
    if (dir.empty()) return;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return;
    // The parent of "/" is "/" itself, so it is turned into an empty path; without that, a failing
    // stat on the root would recurse forever. The result of mkdir is not looked at, so a folder
    // that could not be made shows up as a failed write in release_panel.
    make_folders(dir.parent_path() == dir ? fs::path{} : dir.parent_path());
    ::mkdir(dir.c_str(), 0755);
}

}  // namespace

// ---- the hook ----------------------------------------------------------------

Hook::Hook() : inhibitor_(transparent(orvell_platform::Inhibitor::from_env())) {}

Hook::Hook(fs::path path) : inhibitor_(std::move(path), true) {}

Hook::~Hook() { release(); }

// Calling this again while the inhibitor is held does nothing. The caller gets no result: an
// error, a fresh hold and a hold that belongs to something else differ only in what is logged.
void Hook::take() {
    if (inhibitor_.taken()) return;
    // Staleness has to be read before take(), because afterwards the path may already describe
    // this process instead of the dead holder.
    const bool was_stale = orvell_platform::Inhibitor::is_stale(inhibitor_.path());
    auto taken = inhibitor_.take();
    const std::string path = inhibitor_.path().string();
    if (!taken) {
        log::say("velmar-reader: WARNING: could not create " + path + ": " + taken.error().text() +
                 ", so velmar-powerd may sleep the device out from under the reader and the power key stays the "
                 "daemon's");
    } else if (*taken) {
        log::say(
            "velmar-reader: holding velmar-powerd off for this book; the reader owns sleep and the power key "
            "while it is in front, and the device may still sleep behind the page when the reader is quiet (" +
            path + ")" + (was_stale ? ", taken over from a holder that is no longer running" : ""));
    } else {
        log::say("velmar-reader: something else is already holding sleep off, so this leaves it alone (" + path +
                 " exists). velmar-powerd still owns the power key here.");
    }
}

// Does nothing unless this hook holds the inhibitor, so a file that belongs to another holder is
// left in place and an explicit release before the destructor does no harm.
void Hook::release() {
    if (!inhibitor_.taken()) return;
    if (auto r = inhibitor_.release(); !r) {
        log::say("velmar-reader: could not remove " + inhibitor_.path().string() + ": " + r.error().text() +
                 ". velmar-powerd ignores it once this process is gone, and the launcher removes it on the way "
                 "back.");
    }
}

// ---- the order of a parking ------------------------------------------------------

std::string_view name(Step step) {
    switch (step) {
        case Step::Position:
            return "position";
        case Step::Panel:
            return "panel";
        case Step::Face:
            return "face";
        case Step::OffFace:
            return "off-face";
        case Step::Session:
            return "session";
        case Step::Conf:
            return "conf";
        case Step::Push:
            return "push";
    }
    // Reached only by a value outside the listed steps, since each case returns.
    return "?";
}

// Joins the step names in the order they were recorded, such as "position, session, face, panel";
// no steps give an empty string.
std::string Order::line() const {
    std::string out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i) out += ", ";
        out += name(steps[i]);
    }
    return out;
}

// Checks what happened before the first Panel step. Session must come before Face, both must be
// there, and apart from them only Position is allowed. Session, Face, Panel, Conf passes; Face,
// Session, Panel fails at the face; Session, Panel, Face fails because the face came too late.
// Steps after the first Panel are not judged, except that a missing Session or Face is reported.
orvell_platform::Status Order::panel_in_order() const {
    std::size_t panel = 0;
    while (panel < steps.size() && steps[panel] != Step::Panel) ++panel;
    if (panel == steps.size()) return orvell_platform::fail(ErrorKind::Other, "the panel was never handed back");
    bool session = false;
    bool face = false;
    for (std::size_t i = 0; i < panel; ++i) {
        if (steps[i] == Step::Session) {
            session = true;
        } else if (steps[i] == Step::Face) {
            if (!session)
                return orvell_platform::fail(ErrorKind::Other,
                                             "the face was written before the sitting, so Home's record missed it");
            face = true;
        } else if (steps[i] != Step::Position) {
            return orvell_platform::fail(ErrorKind::Other, std::string(name(steps[i])) +
                                                               " happened before the panel went back, and the "
                                                               "launcher was waiting for it");
        }
    }
    // Tested before the face, so when both are missing the message is about the sitting.
    if (!session)
        return orvell_platform::fail(ErrorKind::Other,
                                     "the sitting was written after the panel went back, so Home's card read the "
                                     "record without it");
    if (!face)
        return orvell_platform::fail(ErrorKind::Other,
                                     "the face was written after the panel went back, so a sleep showed the page "
                                     "before this one");
    return {};
}

// ---- the wake window ----------------------------------------------------------------

std::uint64_t Woke::left_ms(Instant now) const {
    // No recorded wake means no window, so nothing is left of it.
    if (!at) return 0;
    // A now that is not later than the wake counts as zero elapsed, which leaves the full 1000 ms
    // instead of a negative time. 250 ms after the wake, 750 are left.
    auto elapsed = now > *at ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *at).count() : 0;
    return elapsed <= 1000 ? static_cast<std::uint64_t>(1000 - elapsed) : 0;
}

bool Woke::swallows(Instant now) const {
    if (!at) return false;
    auto elapsed = now > *at ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *at).count() : 0;
    // Uses the same truncated milliseconds as left_ms, so the two agree at the edge: at 999 ms
    // this is true with 1 ms left, at 1000 ms it is false with 0 left. Keep both limits equal when
    // changing one.
    return elapsed < 1000;
}

// ---- files and the supervisor ------------------------------------------------------------

fs::path panel_file(const fs::path& state_dir) {
    return orvell_platform::LifecyclePaths::from_env().panel_file(state_dir);
}

fs::path open_file(const fs::path& state_dir) {
    return orvell_platform::LifecyclePaths::from_env().open_file(state_dir);
}

// Returns the parent's pid only if that process is recognised by its command name. Anything else
// gives no value, and the reader then closes by exiting instead of parking.
std::optional<pid_t> launcher_pid_of(pid_t parent, const fs::path& proc_root, std::string_view supervisor) {
    // Pid 1 is init, which can adopt a process whose parent died, and 0 means the parent is not
    // visible from this pid namespace; neither is a launcher.
    if (parent < 2) return std::nullopt;
    const fs::path cmdline = proc_root / std::to_string(parent) / "cmdline";
    auto bytes = orvell_platform::files::read_whole(cmdline, 1u << 20);
    if (!bytes) {
        log::say("velmar-reader: cannot read " + cmdline.string() + ", so this reader is on its own");
        return std::nullopt;
    }
    // The arguments in cmdline are separated by NUL bytes, so the text up to the first one is the
    // program as it was started. The next line drops its folders: "/usr/bin/velmar-launcher2"
    // becomes "velmar-launcher2".
    std::string name = text::lossy_utf8(std::string_view(*bytes).substr(0, bytes->find('\0')));
    if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);

    // The launcher's own name is enough by itself. A differently named supervisor is accepted only
    // while ORVELL_SLATE_SESSION is exactly "1".
    const bool accepted =
        name == kLauncher || (supervisor != kLauncher && name == supervisor &&
                              orvell_platform::env::text("ORVELL_SLATE_SESSION") == std::optional<std::string>("1"));
    if (accepted) return parent;
    log::say("velmar-reader: this reader's parent is " + text::quoted(name) + " and not " + std::string(kLauncher) +
             ", so it will close the book by exiting rather than parking");
    return std::nullopt;
}

// Asks for the parent anew on each call, so a launcher that has died since the last call is not
// mistaken for a live one.
std::optional<pid_t> launcher_pid() {
    return launcher_pid_of(::getppid(), "/proc", orvell_platform::supervisor_process());
}

// Writes the word and a newline through a temporary file beside the target, which has the same
// name with its extension replaced by "new". Nothing is returned; a failure is only logged.
void release_panel(const fs::path& panel, std::string_view word) {
    if (panel.has_parent_path()) make_folders(panel.parent_path());
    fs::path temp = panel;
    temp.replace_extension("new");
    orvell_platform::files::WriteOptions options;
    options.temp_path = temp;
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    auto written = orvell_platform::files::write_whole(panel, std::string(word) + "\n", options, &step);
    if (written) return;
    // The step reported by write_whole tells whether the temporary file or the move into place
    // failed, and so which path the message should name.
    if (step == orvell_platform::files::WriteStep::Temporary) {
        log::say("velmar-reader: cannot write " + temp.string() + ": " + written.error().text() +
                 ". The launcher will not know the panel is free until this process exits.");
    } else {
        log::say("velmar-reader: cannot put " + panel.string() + " in place: " + written.error().text());
    }
}

// False means that no signal went out, either because the parent is not an accepted launcher or
// because kill failed.
bool tell_launcher() {
    auto pid = launcher_pid();
    if (!pid) return false;
    // The default action of SIGUSR1 ends a process that does not handle it, which is why the pid
    // must come from launcher_pid and not straight from getppid.
    if (::kill(*pid, SIGUSR1) != 0) {
        log::say("velmar-reader: could not signal the launcher at pid " + std::to_string(*pid) + ": " +
                 Error::from_errno(errno).text());
        return false;
    }
    return true;
}

// CLOCK_BOOTTIME runs on during suspend and CLOCK_MONOTONIC does not, so their difference is the
// time spent suspended since boot.
std::optional<std::uint64_t> slept_since_boot_ms() {
    timespec boot{}, mono{};
    if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return std::nullopt;
    if (::clock_gettime(CLOCK_MONOTONIC, &mono) != 0) return std::nullopt;
    // Seconds and milliseconds are subtracted separately, and the second part may be negative: 100
    // s 200 ms against 90 s 900 ms gives 10000 - 700 = 9300.
    const std::int64_t ms = (static_cast<std::int64_t>(boot.tv_sec) - mono.tv_sec) * 1000 +
                            (boot.tv_nsec / 1000000 - mono.tv_nsec / 1000000);
    // The monotonic clock is read a moment later, so without any suspend the difference can fall
    // just below zero; it is then reported as 0.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Reads the resume request. No value means that the book already open stays, whether the file is
// absent, unreadable or names no book.
std::optional<Request> requested(const fs::path& path) {
    auto content = orvell_platform::files::read_whole(path, 1u << 20);
    if (!content) {
        // A missing file is the ordinary case of no request, so it is not logged.
        if (content.error().kind == ErrorKind::NotFound) return std::nullopt;
        log::say("velmar-reader: cannot read " + path.string() + ": " + content.error().text() +
                 ". Resuming the book that is already open.");
        return std::nullopt;
    }
    Request r;
    std::string wake;
    // If a key comes up more than once, the later value replaces the earlier one. An unknown key
    // is logged and skipped, and the rest of the request still counts.
    for (auto& [key, value] : orvell_formats::conf::pairs(*content)) {
        if (key == "open")
            r.open = value;
        else if (key == "open-from")
            r.open_from = value;
        else if (key == "open-to")
            r.open_to = value;
        else if (key == "open-kind")
            r.open_kind = value;
        else if (key == "wake")
            wake = value;
        else
            log::say("velmar-reader: " + path.string() + ": " + key + "= is not a key this build knows - ignored");
    }
    auto trimmed = [](const std::string& s) { return std::string(text::trim(s)); };
    // Trimmed before the empty test, so a value of blanks counts as no book.
    r.open = trimmed(r.open);
    if (r.open.empty()) {
        log::say("velmar-reader: " + path.string() +
                 " names no book, so the book that is already open is the one that comes back");
        return std::nullopt;
    }
    wake = trimmed(wake);
    if (!wake.empty() && wake != "deep") {
        log::say("velmar-reader: " + path.string() + ": wake=" + wake +
                 " is not a word this build knows, so this resume is being treated as an ordinary one");
    }
    // Only the exact word "deep" sets this; another word has been logged above and leaves an
    // ordinary resume.
    r.deep = wake == "deep";
    r.open_from = trimmed(r.open_from);
    r.open_to = trimmed(r.open_to);
    r.open_kind = trimmed(r.open_kind);
    return r;
}

}  // namespace velmar_ui::hold
