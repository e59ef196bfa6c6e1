// The command line, the settings file, the state file and the cycle loop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <chrono>
#include <thread>

#include "lib.h"
#include "repeats.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/broken_pipe.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/kosync.h"

namespace velmar_ravidura {

using orvell_platform::Error;
using orvell_platform::ErrorKind;

// Keep the line end at the very end: main knows the usage text from the other parse errors by it.
const std::string_view USAGE =
    "usage: velmar-calibred --books DIR --index FILE --data DIR --state FILE\n"
    "                       --drive FILE --conf FILE --name FILE --bind ADDRESS\n"
    "                       [--discovery SECONDS] [--retry SECONDS]\n"
    "                       [--packet BYTES] [--once]\n"
    "\n"
    "Finds a calibre library on the local network, connects to it, and answers it\n"
    "until one of them goes away. Writes one sentence into the state file every time\n"
    "that changes. Every path is given rather than compiled in: /etc/velmar-linux/\n"
    "layout.conf is the one place they are written down and\n"
    "/usr/sbin/velmar-calibre is what reads it.\n";

void say(std::string_view message) { say_line("velmar-calibred: " + std::string(message)); }

void say_of_kind(std::string_view kind, std::string_view message) {
    say_line_of_kind("velmar-calibred: " + std::string(kind), "velmar-calibred: " + std::string(message));
}

// Sets the flag and nothing more, since little else is allowed inside a signal handler. The
// waiting loops see it at their next look.
extern "C" void on_stop_signal(int) { STOP_REQUESTED.store(true); }

namespace {

// Reads a decimal number with at most one leading '+'. Spaces, a '-' or any other character make
// it an error, and the messages quote the value as it was given, sign included.
template <class T>
std::expected<T, std::string> number(std::string_view option, std::string_view value) {
    const auto quoted = orvell_platform::text::quoted(value);
    std::string_view digits = value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (value.empty())
        return std::unexpected(std::string(option) + " " + quoted + ": cannot parse integer from empty string");
    if (digits.empty()) return std::unexpected(std::string(option) + " " + quoted + ": invalid digit found in string");
    T v = 0;
    bool too_large = false;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::unexpected(std::string(option) + " " + quoted + ": invalid digit found in string");
        const T d = static_cast<T>(c - '0');
        // Tested before multiplying, so v never wraps. For 32 bits and v = 429496729, a digit 5
        // passes (the bound is 429496729) and a digit 6 does not (the bound drops to 429496728).
        // The loop still goes on, so that "99999999999x" is reported for its bad digit rather than
        // its size.
        if (v > (std::numeric_limits<T>::max() - d) / 10)
            too_large = true;
        else
            v = static_cast<T>(v * 10 + d);
    }
    if (too_large)
        return std::unexpected(std::string(option) + " " + quoted + ": number too large to fit in target type");
    return v;
}

}  // namespace

// Goes through the arguments once, left to right, and returns at the first fault. An option given
// twice keeps its last value, and the argument after a valued option is taken as its value
// whatever it looks like: "--books --once" names a folder "--once".
std::expected<DaemonConfig, std::string> parse_args(std::span<const std::string> args) {
    DaemonConfig c;
    bool have_bind = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help comes back as an error, so main prints it and exits with 1.
        if (a == "--help" || a == "-h") return std::unexpected(std::string(USAGE));
        if (a == "--once") {
            c.once = true;
            continue;
        }
        // Checked before the value is fetched, so an unknown option in last place is called
        // unknown, not short of a value. A new valued option needs an entry here and a branch
        // below; with the entry alone it would fall into the last branch and set the packet size.
        static constexpr std::string_view kValued[] = {"--books",     "--index", "--data",  "--state",
                                                       "--drive",     "--conf",  "--name",  "--bind",
                                                       "--discovery", "--retry", "--packet"};
        if (std::find(std::begin(kValued), std::end(kValued), a) == std::end(kValued))
            return std::unexpected(orvell_platform::text::quoted(a) + " is not an option this daemon takes");
        if (i + 1 == args.size()) return std::unexpected(a + " needs a value after it");
        const std::string& v = args[++i];
        if (a == "--books")
            c.books = v;
        else if (a == "--index")
            c.index = v;
        else if (a == "--data")
            c.data = v;
        else if (a == "--state")
            c.state = v;
        else if (a == "--drive")
            c.drive = v;
        else if (a == "--conf")
            c.conf = v;
        else if (a == "--name")
            c.name = v;
        else if (a == "--bind") {
            in_addr addr{};
            // inet_pton stops at the first zero byte, so a value with one inside would be judged
            // by its first part only.
            if (v.find('\0') != std::string::npos || ::inet_pton(AF_INET, v.c_str(), &addr) != 1)
                return std::unexpected("--bind " + orvell_platform::text::quoted(v) +
                                       " is not an IPv4 address: invalid IPv4 address syntax");
            std::memcpy(c.bind.data(), &addr, 4);
            have_bind = true;
        } else if (a == "--discovery" || a == "--retry") {
            auto n = number<std::uint64_t>(a, v);
            if (!n) return std::unexpected(n.error());
            (a == "--discovery" ? c.discovery : c.retry) = *n;
        } else {
            auto n = number<std::uint32_t>(a, v);
            if (!n) return std::unexpected(n.error());
            c.packet = *n;
        }
    }
    // --conf is the one path that may be left out; load_settings then returns the defaults.
    if (c.books.empty()) return std::unexpected("--books is required");
    if (c.index.empty()) return std::unexpected("--index is required");
    if (c.data.empty()) return std::unexpected("--data is required");
    if (c.state.empty()) return std::unexpected("--state is required");
    if (c.drive.empty()) return std::unexpected("--drive is required");
    if (c.name.empty()) return std::unexpected("--name is required");
    if (!have_bind) return std::unexpected("--bind is required");
    // Numbers out of range are moved to the nearest bound without a word: a retry of 0 becomes 1,
    // a packet of 100 becomes 512 and one of 70000 becomes 65536.
    c.discovery = std::max<std::uint64_t>(c.discovery, 1);
    c.retry = std::max<std::uint64_t>(c.retry, 1);
    c.packet = std::clamp<std::uint32_t>(c.packet, 512, 65'536);
    return c;
}

namespace {

// The settings as last read, with what identifies the file they came from:
// a file that has not changed since is not read again, nor its faults said
// again, at every cycle.
struct ReadSettings {
    fs::path path;
    // Device and inode together name one file, so a new file renamed over the old path is noticed
    // even at the same size.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    DaemonSettings settings;

    static ReadSettings of(const fs::path& path, const struct stat& st, DaemonSettings settings) {
        return {path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, std::move(settings)};
    }
    // The change time is compared as well as the modification time: it moves on a change of mode,
    // or when a tool sets the modification time back after an edit.
    bool same_file(const fs::path& p, const struct stat& st) const {
        return path == p && device == st.st_dev && inode == st.st_ino && size == st.st_size &&
               modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec &&
               changed.tv_sec == st.st_ctim.tv_sec && changed.tv_nsec == st.st_ctim.tv_nsec;
    }
};
// Filled only after a complete read and emptied before a new one, so a read that fails is tried
// again, and its fault said again, at the next cycle.
std::optional<ReadSettings> last_settings;

}  // namespace

constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// Never fails: whatever goes wrong is said, and the defaults come back, so the daemon carries on
// without a password or columns from the file.
DaemonSettings load_settings(const DaemonConfig& config) {
    DaemonSettings s;
    if (config.conf.empty()) return s;
    // Opened once, without following a link, so that the mode looked at is
    // the mode of the file read.
    orvell_platform::UniqueFd fd(::open(config.conf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // A missing file is normal and passes in silence. A link at this path fails the open because
    // of O_NOFOLLOW, and that is said.
    if (!fd) {
        if (errno != ENOENT) say("cannot read " + config.conf.string() + ": " + Error::from_errno(errno).message);
        return s;
    }
    struct stat st {};
    // Only a regular file is read. O_NONBLOCK in the open above lets a pipe without a writer get
    // as far as this test instead of hanging the daemon there.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        say("cannot read " + config.conf.string() + ": " + Error::from_errno(errno ? errno : EINVAL).message);
        return s;
    }
    // Comes before the look at the mode, which loses nothing: a change of mode moves the change
    // time, so such a file no longer matches.
    if (last_settings && last_settings->same_file(config.conf, st)) return last_settings->settings;
    last_settings.reset();
    // The file holds calibre's password: it is for the daemon's owner alone.
    if ((st.st_mode & 077) != 0) {
        // Takes away the rights of group and others and leaves the owner's as they are: 0644
        // becomes 0600. When that fails, the file is still read.
        if (::fchmod(fd.get(), st.st_mode & 0700) == 0)
            say(config.conf.string() + " could be read by others; it is now readable by its owner only");
        else
            say(config.conf.string() +
                " can be read by others and cannot be made private: " + Error::from_errno(errno).message);
    }
    orvell_platform::Result<std::string> text = std::string();
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            text = std::unexpected(Error::from_errno(errno));
            break;
        }
        if (n == 0) break;
        text->append(chunk, static_cast<std::size_t>(n));
        // Three short keys: anything this long is not the daemon's file, and
        // must not take the device's memory.
        if (text->size() > kMaxSettingsBytes) {
            text = std::unexpected(
                Error::invalid_data("the file is larger than " + std::to_string(kMaxSettingsBytes / 1024) + " KiB"));
            break;
        }
    }
    if (text && !orvell_platform::text::is_valid_utf8(*text))
        text = std::unexpected(Error::invalid_data("stream did not contain valid UTF-8"));
    if (!text) {
        say("cannot read " + config.conf.string() + ": " + text.error().message);
        return s;
    }
    // An unknown key is reported and skipped; the other keys still count.
    for (auto& [key, value] : orvell_records::kosync::pairs(*text)) {
        if (key == "password")
            s.password = std::move(value);
        else if (key == "read-column")
            s.read_column = std::move(value);
        else if (key == "read-date-column")
            s.read_date_column = std::move(value);
        else
            say(key + "= is not a key this build knows - ignored");
    }
    // Taken after the read: making the file private above changed it.
    if (::fstat(fd.get(), &st) == 0) last_settings = ReadSettings::of(config.conf, st, s);
    return s;
}

namespace {

// The sentence the state file holds, as this process last put it there.
struct Written {
    fs::path state;
    std::string sentence;
};
// Both fields start empty, so the first sentence of a new process is written even if a file from
// an earlier run already holds the same one.
Written written;

}  // namespace

void write_state(const DaemonConfig& config, std::string_view sentence) {
    // A cycle that ends as the one before it did (calibre still not there,
    // or closing every connection) changes nothing worth a write or a line.
    if (written.state == config.state && written.sentence == sentence) return;
    // Forgotten before the attempt and set again only once the file is in place, so after a
    // failure the same sentence is tried again instead of being taken for written.
    written = {};
    say(sentence);
    const fs::path folder = config.state.parent_path();
    if (folder.empty()) return;
    if (auto made = orvell_platform::files::make_dirs(folder, 0777); !made) {
        say("cannot make " + folder.string() + ": " + made.error().message);
        return;
    }
    fs::path temp = config.state;
    // Stays in the folder of the state file: "calibre.state" gives "calibre.state.new", and a name
    // without an extension, "status", gives "status.state.new".
    temp.replace_extension("state.new");
    orvell_platform::files::WriteOptions options;
    options.temp_path = temp;
    options.sync = false;  // a sentence about now: losing it in a power cut costs nothing
    // write_whole reports here how far it came, which decides whether the message names the
    // temporary or the state file.
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    if (auto r = orvell_platform::files::write_whole(config.state, std::string(sentence) + "\n", options, &step); !r) {
        if (step == orvell_platform::files::WriteStep::Temporary)
            say("cannot write " + temp.string() + ": " + r.error().message);
        else
            say("cannot put " + config.state.string() + " in place: " + r.error().message);
        return;
    }
    written = {config.state, std::string(sentence)};
}

bool wait_before_retry(const DaemonConfig& config) { return wait_for(config, std::chrono::seconds(config.retry)); }

// True means go on with another cycle; false means leave the loop, because of a stop or because
// --once allows a single cycle. The stop is looked at before the deadline, so even a pause of 0
// notices it.
bool wait_for(const DaemonConfig& config, std::chrono::milliseconds pause) {
    if (config.once) return false;
    const auto deadline = std::chrono::steady_clock::now() + pause;
    for (;;) {
        if (STOP_REQUESTED.load()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        // Sleeps for the shorter of the time left and 100 ms: a pause of 250 ms is slept as about
        // 100, 100 and 50, and a stop is seen within about one slice.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(100)));
    }
}

// Returns the present pause and doubles it for the next call, up to LONGEST. If it stood at 10 s
// with a LONGEST of 60 s, the calls would give 10, 20, 40, 60 and 60.
std::chrono::seconds BackOff::next() noexcept {
    const std::chrono::seconds pause = pause_;
    pause_ = std::min(pause_ * 2, LONGEST);
    return pause;
}

// Sets up once, then repeats a cycle of settings, discovery, session and pause until wait_for or
// the stop flag ends it. Returns 1 for bad arguments, for help and when the books folder cannot be
// made, and 0 after the loop.
int main(std::span<const std::string> args) {
    orvell_platform_linux::broken_pipe::ignore();
    auto parsed = parse_args(args);
    if (!parsed) {
        // The usage text brings its own line end.
        const std::string& message = parsed.error();
        if (message.ends_with('\n'))
            orvell_platform_linux::log::say("velmar-calibred: " + message.substr(0, message.size() - 1));
        else
            say(message);
        return 1;
    }
    const DaemonConfig config = std::move(*parsed);

    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART, a blocking call that a signal interrupts can return EINTR, which gives
    // its loop a chance to see the stop.
    sa.sa_flags = 0;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    if (auto made = orvell_platform::files::make_dirs(config.books, 0777); !made) {
        say("there is nowhere to put books: " + config.books.string() + ": " + made.error().message);
        return 1;
    }
    // A daemon killed mid-transfer had no chance to remove its temporary.
    library::sweep_and_say(config.books);

    // Lines that come back cycle after cycle are written once a minute.
    Repeats repeats;
    // The pointer is to a local of this function, so it must be taken back before main returns.
    install_repeats(&repeats);
    const auto flush_repeats = [&] {
        for (const std::string& line : repeats.reset(Repeats::Clock::now())) orvell_platform_linux::log::say(line);
    };
    // Kept outside the loop, since the pause has to grow from one silent session to the next.
    BackOff back_off;
    for (;;) {
        // Loaded anew for each cycle, so a changed password is used at the next connection without
        // a restart.
        const DaemonSettings settings = load_settings(config);
        write_state(config, "Looking for calibre on this network.");
        auto found = discover(config);
        if (!found) {
            write_state(config,
                        "No calibre is answering. In calibre, open Connect/share and press Start wireless device "
                        "connection.");
            if (!wait_before_retry(config)) break;
            continue;
        }
        // Taken before the session, so that the time the session lasts counts towards the spacing
        // between connections.
        const auto connected_at = std::chrono::steady_clock::now();
        const SessionEnd end = run_session(config, settings, std::move(found->connection), found->reply);
        // A stop takes precedence over how the session ended: no sentence is written for it and no
        // pause follows.
        if (STOP_REQUESTED.load()) break;
        std::chrono::milliseconds pause{0};
        switch (end) {
            case SessionEnd::PasswordRefused:
                write_state(config,
                            "calibre would not let this device in. Check the wireless device password in calibre's "
                            "own settings.");
                pause = std::chrono::seconds(config.retry);
                break;
            case SessionEnd::Ejected:
            case SessionEnd::Busy:
                // calibre asked this device to leave or is serving another one.
                pause = std::chrono::seconds(config.retry);
                break;
            // Silent sessions wait longer each time. A refused password or a busy calibre in
            // between does not start the back-off anew; only the ends named below the switch do.
            case SessionEnd::Silent: {
                const std::chrono::seconds wait = back_off.next();
                pause = wait;
                say("the connection to calibre at " + found->address + " ended before its first exchange" +
                    (config.once ? std::string() : ", so the next try waits " + std::to_string(wait.count()) + " s"));
                break;
            }
            // Waits only for what is left of the spacing: were it 5 s, a session of 2 s would be
            // followed by a pause of about 3 s, and one of 10 s by none, as the lower bound of
            // zero keeps the pause from going negative.
            case SessionEnd::Closed:
                // Rounded up: the spacing is a least.
                pause = std::chrono::ceil<std::chrono::milliseconds>(std::max<std::chrono::steady_clock::duration>(
                    connected_at + CONNECTION_SPACING - std::chrono::steady_clock::now(),
                    std::chrono::steady_clock::duration::zero()));
                break;
        }
        if (end == SessionEnd::Closed || end == SessionEnd::Ejected) {
            // calibre took this device: whatever failed before is over.
            back_off.reset();
            flush_repeats();
        }
        // With --once this ends the loop after the first session, whatever pause was chosen.
        if (!wait_for(config, pause)) break;
    }
    // The order matters: the lines held back are written while `repeats` is still in use, then it
    // is uninstalled, and only then is the last line said. The state file goes last, so that its
    // sentence does not outlive the daemon.
    flush_repeats();
    install_repeats(nullptr);
    say("stopping.");
    (void)::unlink(config.state.c_str());
    return 0;
}

}  // namespace velmar_ravidura
