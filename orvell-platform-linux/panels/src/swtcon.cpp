/*
 * Turns frames on the session's shared surface into drives of the software timing controller and
 * keeps the CPU governor in step with them. open_with goes from surface check to board probe,
 * real-time probe, governor raise and controller open, and the first refusal ends it. update
 * raises the governor, submits the surface and hands out a marker; wait_done flushes what was
 * submitted and logs missed frames. The operations reach the controller through a Use guard that
 * aborts on re-entry, so a method must call raise before taking its own. quiesce records dropped
 * updates, and wait_done then refuses until resume clears the count.
 */
#include "orvell_panels/swtcon.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_platform_linux/wakelock.h"
#include "orvell_platform_linux/way_out.h"

namespace orvell_platform_linux::swtcon {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::Result;
using orvell_platform::Status;

namespace {

constexpr std::string_view kTag = "orvell-platform-linux: swtcon: ";
constexpr std::string_view kFbName = "mxs-lcdif";
constexpr std::string_view kChipName = "sy7636a_temperature";
constexpr std::uint32_t kWidth = 1404;
constexpr std::uint32_t kHeight = 1872;
// 1404 x 1872 pixels at 2 bytes each make 5256576 bytes, the only surface length open_with
// accepts. The cast comes first so the product is formed in size_t.
constexpr std::size_t kSurfaceBytes = std::size_t(kWidth) * kHeight * 2;
constexpr std::size_t kAttributeBytes = 4096;

void say(const std::string& text) { log::say(std::string(kTag) + text); }

// Joining a path with an absolute one would throw the root away, so the leading slash is dropped
// first: root "/tmp/t" and "/dev/fb0" give "/tmp/t/dev/fb0".
fs::path under(const fs::path& root, std::string_view absolute) { return root / fs::path(absolute).relative_path(); }

// Kernel attribute files usually end in a newline, which would spoil the exact name comparisons
// below. Errors keep their kind and gain the path.
Result<std::string> read_trimmed(const fs::path& p) {
    auto text = orvell_platform::files::read_whole(p, kAttributeBytes);
    if (!text) return fail(text.error().kind, p.string() + ": " + text.error().text());
    return std::string(orvell_platform::text::trim(*text));
}

std::string list_error(const fs::path& p, const std::error_code& ec) {
    return p.string() + ": " + orvell_platform::os_error_text(ec.value());
}

// An override is used as given, not placed under root, and only has to be a regular file. Without
// one the folder must hold exactly one .wbf file: none and several are both errors, since picking
// the wrong panel tables must not happen by chance.
Result<fs::path> find_waveform(const fs::path& root, const std::optional<fs::path>& override_path) {
    std::error_code ec;
    if (override_path) {
        if (!fs::is_regular_file(*override_path, ec))
            return fail(ErrorKind::NotFound, override_path->string() + ": not a file");
        return *override_path;
    }
    const fs::path folder = under(root, "/var/lib/uboot");
    std::vector<fs::path> found;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(ErrorKind::NotFound, list_error(folder, ec));
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(ErrorKind::Other, list_error(folder, ec));
        // A separate error code, so that an entry that cannot be examined is skipped without
        // disturbing ec, which steers the walk.
        std::error_code kind;
        if (it->path().extension() == ".wbf" && fs::is_regular_file(it->path(), kind)) found.push_back(it->path());
    }
    if (found.empty())
        return fail(ErrorKind::NotFound, "no .wbf under " + folder.string() + ": the panel tables are not there");
    if (found.size() > 1)
        return fail(ErrorKind::Other, std::to_string(found.size()) + " .wbf files under " + folder.string() +
                                          ": which panel this is cannot be guessed");
    return found.front();
}

// Returns the hwmon folder itself, not the matching chip's entry; controller_config passes the
// same folder on. An entry whose name cannot be read is passed over.
Result<fs::path> find_hwmon(const fs::path& root) {
    const fs::path folder = under(root, "/sys/class/hwmon");
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(ErrorKind::NotFound, list_error(folder, ec));
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail(ErrorKind::Other, list_error(folder, ec));
        auto name = read_trimmed(it->path() / "name");
        if (name && *name == kChipName) return folder;
    }
    return fail(ErrorKind::NotFound, "no hwmon named " + std::string(kChipName) + " under " + folder.string());
}

// Picks the process entries out of /proc and the descriptor names out of its fd folder. An empty
// name is not a number.
bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A mode the controller gives no count for is shown as 0.
std::string phase_list(const ::swtcon::Swtcon& c) {
    std::string out = "phases";
    for (::swtcon::Mode m : ::swtcon::kModes)
        out += " " + std::string(::swtcon::name(m)) + " " + std::to_string(c.phase_count(m).value_or(0));
    return out;
}

// wait_done, flush, quiesce and resume return their controller failures under this kind, so the
// display owner sees one kind for a panel that was not driven.
Error timed_out(std::string message) { return Error::timed_out(std::move(message)); }

}  // namespace

// Reads only what the probe stored and touches no file, so it can be asked repeatedly. The order
// matters where findings depend on each other: holders are looked for only on a node that exists.
Status BoardProbe::verdict() const {
    if (!profile) return fail(profile.error());
    if (!framebuffer_name) return fail(framebuffer_name.error());
    if (!geometry) return fail(geometry.error());
    if (!node_exists) return fail(ErrorKind::NotFound, node.string() + " does not exist");
    if (!holders.empty()) {
        std::string joined;
        // Two holders read "pid 12 (a), pid 40 (b)".
        for (const auto& h : holders) joined += (joined.empty() ? "" : ", ") + h;
        return fail(ErrorKind::Other,
                    node.string() + " is held by " + joined + ". (stop xochitl before Orvell drives the panel)");
    }
    if (!waveform) return fail(waveform.error());
    if (!hwmon) return fail(hwmon.error());
    return {};
}

BoardProbe probe_board(const fs::path& root, const std::optional<fs::path>& node_override,
                       const std::optional<fs::path>& waveform_override) {
    return probe_board_on(orvell_platform::current(), root, node_override, waveform_override);
}

// Goes through all the checks even after one has failed, so the caller can show the whole state of
// the board; verdict picks the finding that counts.
BoardProbe probe_board_on(const orvell_platform::DeviceProfile* profile, const fs::path& root,
                          const std::optional<fs::path>& node_override,
                          const std::optional<fs::path>& waveform_override) {
    // The result fields start out as successes with empty values, and each check below replaces
    // its own.
    BoardProbe p{.profile = orvell_platform::require_supported(profile),
                 .framebuffer_name = std::string(),
                 .geometry = std::array<std::string, 3>{},
                 .node = {},
                 .node_exists = false,
                 .holders = {},
                 .waveform = fs::path(),
                 .hwmon = fs::path()};
    // Both conditions are needed: the profile must name a software TCON and its panel kind must
    // have no EPDC. The test runs only on a found profile, because a failed result has nothing to
    // dereference.
    if (p.profile &&
        !((*p.profile)->capabilities.software_tcon && !orvell_platform::has_epdc((*p.profile)->panel_kind)))
        p.profile = fail(ErrorKind::Unsupported,
                         std::string((*p.profile)->model_name) + " does not drive its panel with the software TCON");

    const fs::path name_file = under(root, "/sys/class/graphics/fb0/name");
    if (auto name = read_trimmed(name_file); !name)
        p.framebuffer_name = fail(name.error());
    else if (*name != kFbName)
        p.framebuffer_name = fail(ErrorKind::Unsupported,
                                  name_file.string() + " reads " + *name + ", not the proved " + std::string(kFbName));
    else
        p.framebuffer_name = *name;

    std::array<std::string, 3> geometry;
    const char* files[] = {"/sys/class/graphics/fb0/virtual_size", "/sys/class/graphics/fb0/bits_per_pixel",
                           "/sys/class/graphics/fb0/stride"};
    // Stops at the first file that cannot be read, so geometry keeps that error. The values are
    // recorded as text and not compared with the panel's size.
    for (int i = 0; i < 3; ++i) {
        auto v = read_trimmed(under(root, files[i]));
        if (!v) {
            p.geometry = fail(v.error());
            break;
        }
        geometry[i] = *v;
    }
    // Still a success here only if no read failed, so a partly filled array never gets out.
    if (p.geometry) p.geometry = geometry;

    // Like the waveform override, a node override is taken as it stands and not put under root.
    p.node = node_override ? *node_override : under(root, "/dev/fb0");
    std::error_code ec;
    // An error while looking counts as "not there", and verdict then reports the node as missing.
    p.node_exists = fs::exists(p.node, ec);
    if (p.node_exists) p.holders = find_holders(root, p.node);
    p.waveform = find_waveform(root, waveform_override);
    p.hwmon = find_hwmon(root);
    return p;
}

// Compares the link text of each process's descriptors with the node's path. An unreadable /proc
// gives an empty list, and a process whose fd folder cannot be opened, or that ends during the
// walk, is passed over.
std::vector<std::string> find_holders(const fs::path& root, const fs::path& node) {
    std::vector<std::string> out;
    const std::string own = std::to_string(::getpid());
    std::error_code ec;
    fs::directory_iterator procs(under(root, "/proc"), ec);
    if (ec) return out;
    for (fs::directory_iterator end; procs != end; procs.increment(ec)) {
        if (ec) break;
        const std::string pid = procs->path().filename().string();
        if (!all_digits(pid) || pid == own) continue;
        std::error_code fd_ec;
        for (fs::directory_iterator fds(procs->path() / "fd", fd_ec), fd_end; !fd_ec && fds != fd_end;
             fds.increment(fd_ec)) {
            std::error_code link_ec;
            const fs::path target = fs::read_symlink(fds->path(), link_ec);
            if (link_ec || (target != node && target != "/dev/fb0")) continue;
            auto comm = read_trimmed(procs->path() / "comm");
            out.push_back("pid " + pid + " (" + (comm ? *comm : std::string()) + ")");
            // One match is enough, so a process with several descriptors on the node is listed
            // once.
            break;
        }
    }
    // The order is that of text, not of numbers: "pid 100" comes before "pid 20".
    std::sort(out.begin(), out.end());
    return out;
}

// Works on the real /proc/self/fd, whatever the root, because it is about this process. Failures
// are only logged and do not stop the panel from opening.
void close_on_exec_for(const fs::path& node) {
    std::error_code ec;
    fs::directory_iterator it("/proc/self/fd", ec);
    if (ec) {
        say("/proc/self/fd could not be walked (" + orvell_platform::os_error_text(ec.value()) + "), so " +
            node.string() +
            " may cross an exec into a child; `sh startup/fb-holders.sh` is what reads that at the bench");
        return;
    }
    std::vector<int> fds;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code link_ec;
        const fs::path target = fs::read_symlink(it->path(), link_ec);
        if (link_ec || (target != node && target != "/dev/fb0")) continue;
        const std::string name = it->path().filename().string();
        if (all_digits(name)) fds.push_back(std::atoi(name.c_str()));
    }
    int marked = 0;
    for (int fd : fds) {
        // The present flags are read first and kept, with FD_CLOEXEC added to them.
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) {
            say("FD_CLOEXEC would not go on descriptor " + std::to_string(fd) + " of " + node.string() + " (" +
                orvell_platform::os_error_text(errno) + "); a child could inherit the panel node");
            continue;
        }
        ++marked;
    }
    if (marked > 0)
        say(std::to_string(marked) + " descriptor(s) on " + node.string() +
            " will close across an exec, so a child holds a socket and a memfd and never the node");
}

::swtcon::SwtconConfig controller_config(const fs::path& root) {
    ::swtcon::SwtconConfig c;
    c.runtime.realtime = true;
    // The vsync priority has to stay above the generator's: under real-time scheduling the higher
    // one preempts, so frame timing wins over preparing later frames.
    c.runtime.vsync_priority = 98;
    c.runtime.generator_priority = 49;
    c.runtime.row_base = 4;
    // The log text in wait_done names this budget as a fixed 16, so the two must change together.
    c.runtime.missed_frame_budget = 16;
    c.runtime.prefetch = 8;
    c.runtime.generator_threads = 2;
    c.runtime.tick_us = 11761;
    c.runtime.idle_blank_ms = wakelock::idle_blank_ms();
    c.temp.window = std::pair{1, 50};
    // The same folder find_hwmon searched, so a passed probe means the temperature chip was found
    // there.
    c.temp.hwmon = under(root, "/sys/class/hwmon");
    c.temp.offset = -2;
    return c;
}

Result<::swtcon::Mode> mode_for_waveform(std::uint32_t waveform) {
    // update asks this before it raises the governor, so an unknown waveform costs no clock
    // change. The cases are the whole mapping; 0, for instance, is refused.
    switch (waveform) {
        case 1:
            return ::swtcon::Mode::Du;
        case 2:
        case 9:
            return ::swtcon::Mode::Gc16;
        case 10:
        case 257:
            return ::swtcon::Mode::Gl16;
    }
    return fail(ErrorKind::Unsupported, "waveform " + std::to_string(waveform) + " has no reMarkable 2 mapping");
}

PanelSeams PanelSeams::system() {
    PanelSeams s;
    s.profile = orvell_platform::current();
    // pthread_setschedparam returns the error number instead of setting errno, so it can be passed
    // straight on. The result tells only whether real-time scheduling was granted: failing to
    // return to normal scheduling is logged and still gives 0.
    s.realtime_probe = [] {
        sched_param p{};
        p.sched_priority = 1;
        if (const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &p)) return refused;
        // SCHED_OTHER accepts no priority but 0, so the 1 used for the probe must be cleared
        // first.
        p.sched_priority = 0;
        if (const int back = pthread_setschedparam(pthread_self(), SCHED_OTHER, &p))
            say("the real-time probe could not put this thread back on SCHED_OTHER: " +
                orvell_platform::os_error_text(back));
        return 0;
    };
    s.open_controller = [](const fs::path& node, const fs::path& wbf, ::swtcon::SwtconConfig config) {
        return ::swtcon::Swtcon::open(node, wbf, std::move(config));
    };
    s.hold_over = HoldOver::from_environment();
    return s;
}

// Marks the controller as taken for the length of a scope. The flag is a plain bool and not a
// lock: it relies on all calls coming from one thread and catches one operation entered from
// inside another, which ends the process.
class SwtconPanel::Use {
public:
    explicit Use(SwtconPanel& p) : p_(p) {
        if (p_.in_use_) {
            std::fprintf(stderr, "the software TCON was entered while already in use\n");
            std::abort();
        }
        p_.in_use_ = true;
    }
    ~Use() { p_.in_use_ = false; }
    ::swtcon::Swtcon* operator->() { return &*p_.controller_; }
    ::swtcon::Swtcon& operator*() { return *p_.controller_; }

private:
    SwtconPanel& p_;
};

Result<std::unique_ptr<SwtconPanel>> SwtconPanel::open(const fs::path& root,
                                                       const std::optional<fs::path>& node_override,
                                                       const std::optional<fs::path>& waveform_override,
                                                       std::uint8_t* surface, std::size_t length) {
    return open_with(PanelSeams::system(), root, node_override, waveform_override, surface, length);
}

Result<std::unique_ptr<SwtconPanel>> SwtconPanel::open_with(const PanelSeams& seams, const fs::path& root,
                                                            const std::optional<fs::path>& node_override,
                                                            const std::optional<fs::path>& waveform_override,
                                                            std::uint8_t* surface, std::size_t length) {
    // The surface is checked before the board is touched, so a wrong caller leaves no trace on the
    // governor or the panel.
    if (!surface)
        return fail(ErrorKind::InvalidInput, "the panel surface handed to the software TCON is a null pointer");
    if (length != kSurfaceBytes)
        return fail(ErrorKind::InvalidInput, "the panel surface handed to the software TCON is " +
                                                 std::to_string(length) + " bytes and this panel is " +
                                                 std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                                 " at 2 bytes a pixel, which is " + std::to_string(kSurfaceBytes));

    const BoardProbe probe = probe_board_on(seams.profile, root, node_override, waveform_override);
    if (auto v = probe.verdict(); !v) return fail(v.error());

    // Asked before the governor is raised, so a refusal here leaves nothing to undo.
    if (const int refused = seams.realtime_probe())
        return fail(ErrorKind::PermissionDenied,
                    "SCHED_FIFO is refused for this process (" + orvell_platform::os_error_text(refused) +
                        "); the software TCON needs its generator and vsync threads at real-time priority and has "
                        "never been run without them");

    Governor governor = Governor::discover(root, seams.hold_over);
    // A governor that will not go up ends the open, whereas the same failure during a later update
    // is only logged.
    if (auto r = governor.raise(Governor::Clock::now()); !r) return fail(r.error());

    auto controller = seams.open_controller(probe.node, *probe.waveform, controller_config(root));
    if (!controller) {
        // No SwtconPanel exists yet whose destructor would give the governor back, so it is done
        // by hand.
        governor.restore();
        return fail(ErrorKind::Other, "the software TCON would not open: " + controller.error().text());
    }
    // Has to follow the controller's open: descriptors it opens on the node do not exist before
    // that.
    close_on_exec_for(probe.node);
    say("open on " + probe.node.string() + " with " + probe.waveform->string() + " (" +
        std::to_string(controller->temperature()) + " C, table " + std::to_string(controller->table_index()) + "); " +
        std::to_string(kWidth) + "x" + std::to_string(kHeight) + ", " + phase_list(*controller));
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<SwtconPanel>(
        new SwtconPanel(surface, length, std::move(governor), std::move(*controller), seams.settle_timeout));
}

SwtconPanel::~SwtconPanel() {
    // The controller goes first, while the governor is still held, so its shutdown does not run on
    // a clock that has already been given back.
    controller_.reset();
    governor_.release();
}

// Checks everything it can before raising the governor and submitting. A marker is handed out only
// for a submission the controller accepted.
Result<std::uint32_t> SwtconPanel::update(PanelRect rect, std::uint32_t waveform, std::uint32_t mode) {
    auto m = mode_for_waveform(waveform);
    if (!m) return fail(m.error());
    if (mode > 1)
        return fail(ErrorKind::Unsupported,
                    "update mode " + std::to_string(mode) + " is neither partial (0) nor full (1)");
    ::swtcon::SurfaceRect r{0, 0, static_cast<std::uint16_t>(kWidth - 1), static_cast<std::uint16_t>(kHeight - 1)};
    // The corners are inclusive, so the whole panel is 0,0 to 1403,1871. Full mode keeps this and
    // ignores the rectangle it was given.
    if (mode == 0) {
        // Only an empty rectangle or one that starts outside the panel is refused; one that runs
        // over the edge is cut below.
        if (rect.top >= kHeight || rect.left >= kWidth || rect.width == 0 || rect.height == 0)
            return fail(ErrorKind::Other, "update rect " + std::to_string(rect.width) + "x" +
                                              std::to_string(rect.height) + " at " + std::to_string(rect.left) + "," +
                                              std::to_string(rect.top) + " is outside the " + std::to_string(kWidth) +
                                              "x" + std::to_string(kHeight) + " panel");
        r.x0 = static_cast<std::uint16_t>(rect.left);
        r.y0 = static_cast<std::uint16_t>(rect.top);
        // The sum is formed in 64 bits so that a huge width cannot wrap to a small corner. Left
        // 1400 with width 10 gives 1409, cut to 1403.
        r.x1 =
            static_cast<std::uint16_t>(std::min<std::uint64_t>(std::uint64_t(rect.left) + rect.width - 1, kWidth - 1));
        r.y1 =
            static_cast<std::uint16_t>(std::min<std::uint64_t>(std::uint64_t(rect.top) + rect.height - 1, kHeight - 1));
    }
    // Must come before the guard on the next line: raise takes a Use of its own when the governor
    // goes up, and a second one inside this one would abort.
    raise();
    Use c(*this);
    const std::span<const std::uint8_t> surface(surface_, length_);
    auto submitted = mode == 1 ? c->submit_full(surface, r, *m) : c->submit_partial(surface, r, *m);
    if (!submitted) {
        // A time-out keeps its kind so the caller can tell a missed drive from a refusal; other
        // errors become Other.
        const bool missed = submitted.error().kind == ErrorKind::TimedOut;
        return fail(missed ? ErrorKind::TimedOut : ErrorKind::Other,
                    "update " + std::string(::swtcon::name(*m)) + " refused: " + submitted.error().text());
    }
    // Skips 0 when the counter wraps: after 4294967295 comes 1.
    marker_ = marker_ == UINT32_MAX ? 1 : marker_ + 1;
    return marker_;
}

// True means all submitted work is drawn, false that it is still going on when the timeout ends,
// and an error that the panel was not driven. No marker is taken, because the flush covers
// whatever was submitted.
Result<bool> SwtconPanel::wait_done(std::chrono::milliseconds timeout) {
    if (undrawn_ > 0)
        // A pending wait must not be told "done" about updates the last
        // quiesce dropped: they never reached the glass.
        return fail(timed_out("the panel was not driven: the last quiesce dropped " + std::to_string(undrawn_) +
                              " update(s) that had not been drawn"));
    Use c(*this);
    auto flushed = c->flush(timeout);
    if (!flushed) {
        if (flushed.error().kind == ErrorKind::WouldBlock) return false;
        say("the update did not complete: " + flushed.error().text());
        return fail(timed_out("the panel was not driven: " + flushed.error().text()));
    }
    // Logged once for each governor raise. The flag stays set until the generator log has an
    // entry, so a wait that finds the log empty leaves the report to a later one.
    if (first_pass_pending_) {
        const auto log = c->gen_log();
        if (!log.empty()) {
            first_pass_pending_ = false;
            const auto& g = log.front();
            say("first pass after the governor raise: " + std::to_string(g.micros) + " us over " +
                std::to_string(g.phases) + " phase(s), " + std::to_string(g.slots_ahead) +
                " slot(s) left for vsync (over 60000 us, or under 4 slots, is the hold-over's own fallback)");
        }
    }
    // The controller's count is a running total, so only growth is logged. If 3 were logged before
    // and the total is now 5, the line says 5 and +2, and 5 is remembered.
    const std::uint32_t total = c->missed_frames();
    if (total > neutral_logged_) {
        say(std::to_string(total) + " neutral frame(s) have gone into waveforms this session (+" +
            std::to_string(total - neutral_logged_) + " in the last drive); the run ends past 16");
        neutral_logged_ = total;
    }
    return true;
}

bool SwtconPanel::is_parked() {
    Use c(*this);
    return c->is_stopped();
}

// Called before each drive. A governor that will not go up is logged and the drive goes ahead
// anyway.
void SwtconPanel::raise() {
    const std::uint32_t before = governor_.counts().first;
    if (auto r = governor_.raise(Governor::Clock::now()); !r)
        say("the governor would not go to performance for this drive (" + r.error().text() +
            "); driving at whatever the board is running at");
    // The first count moves only when the governor was really raised, not when a hold was merely
    // extended. The generator log is then emptied, so its first entry is the first pass after this
    // raise.
    if (governor_.counts().first != before) {
        Use c(*this);
        c->clear_gen_log();
        first_pass_pending_ = true;
    }
}

std::pair<std::uint32_t, std::uint32_t> SwtconPanel::hold_counts() const { return governor_.counts(); }

bool SwtconPanel::release_if_due(std::chrono::steady_clock::time_point now) {
    // The time is tested first, so the controller is not touched before the hold-over has passed.
    if (!governor_.hold_over_passed(now)) return false;
    bool idle = false;
    {
        Use c(*this);
        // A flush with no waiting time serves as a poll. Still drawing and a failed flush both
        // count as not idle, and the governor is told so.
        idle = c->flush(std::chrono::milliseconds(0)).has_value();
    }
    return governor_.release_if_idle(now, idle);
}

void SwtconPanel::snapshot(std::span<std::uint8_t> buffer) {
    // Copies the shorter of the two lengths: a small buffer gets the start of the surface, and the
    // tail of a larger one is left as it was.
    std::memcpy(buffer.data(), surface_, std::min(buffer.size(), length_));
}

// Unlike wait_done, it has no "not yet" answer: work still unfinished at the limit is an error. On
// a stop's way out the wait is cut to what remains.
Status SwtconPanel::flush() {
    auto done = wait_done(way_out::bound(settle_timeout_));
    if (!done) return fail(done.error());
    if (!*done) {
        say("the update did not complete inside " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(settle_timeout_).count()) + " s");
        return fail(timed_out("the panel was not driven inside the flush timeout"));
    }
    return {};
}

// The result is kept rather than returned at once, so the governor is restored even when the
// controller did not park cleanly.
Status SwtconPanel::quiesce() {
    orvell_platform::Result<void> q;
    {
        Use c(*this);
        // On a stop's way out the panel is parked within what is left of
        // it, whatever was still being drawn.
        q = c->quiesce(way_out::bound(settle_timeout_));
        // Taken even from a failed quiesce. Any count above zero makes wait_done fail until a
        // resume succeeds.
        undrawn_ = c->last_quiesce_dropped();
    }
    governor_.restore();
    governor_.describe();
    if (!q) return fail(timed_out("the panel would not quiesce cleanly: " + q.error().text()));
    say("quiesced: panel parked on the neutral slot, rails off, threads stopped, governor restored");
    return {};
}

Status SwtconPanel::resume(bool run_init) {
    const std::uint32_t before = governor_.counts().first;
    // Uses the governor directly instead of this class's raise, which would log a failure and go
    // on; here it ends the resume before the controller is touched.
    if (auto r = governor_.raise(Governor::Clock::now()); !r) return fail(r.error());
    Use c(*this);
    if (governor_.counts().first != before) {
        c->clear_gen_log();
        first_pass_pending_ = true;
    }
    if (auto r = c->resume(run_init); !r) return fail(timed_out("the panel would not resume: " + r.error().text()));
    // Cleared only once the controller is running again, so a failed resume leaves wait_done
    // refusing.
    undrawn_ = 0;
    say("resumed at " + std::to_string(c->temperature()) + " C (table " + std::to_string(c->table_index()) + ")");
    return {};
}

}  // namespace orvell_platform_linux::swtcon
