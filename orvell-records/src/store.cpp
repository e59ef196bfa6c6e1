/*
 * Keeps what the reader remembers about a book in files named by the SHA-256 of the book string
 * plus an extension. Functions ending in _in take the folder as an argument; their short forms
 * pass data_dir(). Loaders treat an absent file as nothing saved, and report and set aside one
 * they cannot read. Position, typography and reading record are rebuilt whole and handed to
 * store_files::write_state, while the sittings log is one file for the folder that is appended to
 * and cut at its oldest end.
 */
#include "orvell_records/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "orvell_formats/decimal_text.h"
#include "store_files.h"
#include "orvell_formats/keyvalue.h"
#include "orvell_formats/sha256.h"

#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"

namespace orvell_records::store {
namespace {

namespace files = orvell_platform::files;
namespace text = orvell_platform::text;
using store_files::say;

constexpr std::size_t most_pos_bytes = 4096;

constexpr std::string_view type_header =
    "# velmar-linux reader: this book's own typography.\n"
    "# One line per control the reader has moved in this book; a control\n"
    "# with no line here follows reader.conf, and a control with no line\n"
    "# there follows the book itself.\n";

constexpr std::string_view read_header =
    "# velmar-linux reader: this book's own reading record.\n"
    "# pages and seconds are what Time remaining divides; a gap between two\n"
    "# turns longer than five minutes counts as five, because a book left\n"
    "# open is not being read. Delete this file to start it again.\n";

constexpr std::string_view sessions_header =
    "# velmar-linux reader: one line a sitting, oldest first.\n"
    "# session=STARTED PAGES SECONDS, where STARTED is UTC seconds. A line\n"
    "# with two numbers and no start is one written before this record\n"
    "# carried one. Delete this file to start the week again.\n";

// The digest is of the string given, so a book must come with the same spelling each time or its
// files are not found. The extension has no leading dot but may hold one inside: "thumb.pgm" gives
// "{digest}.thumb.pgm", the ending migrate_cache looks for.
fs::path named(const fs::path& dir, std::string_view book, std::string_view extension) {
    return dir / (digest_of(book) + "." + std::string(extension));
}

// ENOENT only: a file that is there but cannot be opened, as with EACCES, is not missing and gets
// reported.
bool missing(const orvell_platform::Error& e) { return e.os_code == ENOENT; }

// Without a newline, find gives npos and substr takes the whole string. One trailing carriage
// return goes too, so "12\r\nbars=on" yields "12". The result is a view into s, which must outlive
// it.
std::string_view first_line(std::string_view s) {
    std::size_t nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view after_first_line(std::string_view s) {
    std::size_t nl = s.find('\n');
    return nl == std::string_view::npos ? std::string_view() : s.substr(nl + 1);
}

}  // namespace

// ---- Folders and identity ----

fs::path state_dir() { return orvell_platform::SharedStorage::from_env().reader_state_dir("/var/lib/velmar/reader"); }

fs::path env_data_dir() { return orvell_platform::SharedStorage::from_env().data; }

fs::path data_dir() {
    fs::path raw = env_data_dir();
    return raw.empty() ? state_dir() : raw;
}

fs::path doc_cache_dir(const fs::path& dir) { return dir / "doccache"; }

std::string digest_of(std::string_view book) { return orvell_formats::sha256::hex(book); }

// Needs the raw folder from env_data_dir(). data_dir() has already replaced an empty one with the
// state folder, so passing its result would hide the fallback.
std::vector<std::string> warnings_for(const fs::path& raw_data_dir, const fs::path& state) {
    if (!raw_data_dir.empty()) return {};
    return {
        "WARNING: VELMAR_DATA_DIR is not set, so this book's position, notes and settings fall back to " +
            state.string() + " on p1",
        "WARNING: positions, highlights, notes and settings kept there are LOST on the next p1 flash",
    };
}

std::vector<std::string> fallback_warnings() { return warnings_for(env_data_dir(), state_dir()); }

// Decides what migrate carries. The text after the last dot counts, so "x.pos" and "sessions.read"
// qualify, while "x.thumb.pgm", "x.pos.new" and "x.pos.unreadable" do not.
bool is_durable_name(std::string_view name) {
    if (name.ends_with(".home")) return true;
    if (name == "face.conf" || name == "reader.conf") return true;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string_view ext = name.substr(dot + 1);
    return ext == "pos" || ext == "type" || ext == "read" || ext == "sync" || ext == "notes";
}

// ---- Position ----

std::optional<std::string> read_pos(const fs::path& path) {
    // Position, bars and relayout are each loaded by a fresh read through here. Once a bad file
    // has been renamed away, the later reads find it missing and return quietly.
    auto r = files::read_whole(path, most_pos_bytes);
    if (!r) {
        if (missing(r.error())) return std::nullopt;
        if (r.error().kind == orvell_platform::ErrorKind::InvalidData) {
            std::error_code ec;
            auto size = fs::file_size(path, ec);
            // When the size cannot be read either, 4097 is printed, the smallest size beyond the
            // bound.
            say("the saved position at " + path.string() + " is " + std::to_string(ec ? most_pos_bytes + 1 : size) +
                " bytes, which is not a position. Opening at the beginning.");
        } else {
            say("cannot read the saved position at " + path.string() + ": " + r.error().message +
                ". Opening at the beginning.");
        }
        // Both kinds of failure above reach this point, so the next save finds the name free
        // instead of replacing the unusable file.
        store_files::set_aside(path);
        return std::nullopt;
    }
    if (!text::is_valid_utf8(*r)) {
        say("the saved position at " + path.string() + " is not UTF-8. Opening at the beginning.");
        store_files::set_aside(path);
        return std::nullopt;
    }
    return std::move(*r);
}

std::optional<std::string> load_in(const fs::path& dir, std::string_view book) {
    auto t = read_pos(named(dir, book, "pos"));
    if (!t) return std::nullopt;
    // A blank first line counts as no position, though the keys below it still load through
    // load_bars_in and load_relayout_in.
    std::string_view pos = text::trim(first_line(*t));
    if (pos.empty()) return std::nullopt;
    return std::string(pos);
}

std::optional<std::string> load(std::string_view book) { return load_in(data_dir(), book); }

void save_in(const fs::path& dir, std::string_view book, std::string_view position, bool bars,
             std::optional<u128> relayout_ms) {
    // The first newline ends the position on reading, so position must not contain one. Position
    // "12" with bars on and a relayout of 80 becomes "12\nbars=on\nrelayout=80\n". Without
    // relayout_ms no such line is written, and since the file is rebuilt whole, an earlier value
    // is gone.
    std::string body(position);
    body += bars ? "\nbars=on\n" : "\nbars=off\n";
    if (relayout_ms) body += "relayout=" + orvell_formats::detail::decimal(*relayout_ms) + "\n";
    constexpr std::string_view tail = ". This page will not be remembered.";
    store_files::write_state(dir, named(dir, book, "pos"), body, {tail, tail, tail});
}

void save(std::string_view book, std::string_view position, bool bars, std::optional<u128> relayout_ms) {
    save_in(data_dir(), book, position, bars, relayout_ms);
}

std::optional<bool> load_bars_in(const fs::path& dir, std::string_view book) {
    fs::path path = named(dir, book, "pos");
    auto t = read_pos(path);
    if (!t) return std::nullopt;
    std::optional<bool> bars;
    // The pairs come from a view into t, so t must stay alive through the loop. When a key is
    // repeated, its last line decides.
    for (auto& [key, val] : orvell_formats::conf::pairs(after_first_line(*t))) {
        if (key == "bars") {
            if (val == "on")
                bars = true;
            else if (val == "off")
                bars = false;
            else {
                say(path.string() + ": bars=" + text::quoted(val) +
                    " is not on or off, so this book opens with the bars where the device left them");
                // Discards an earlier valid bars line as well, so the result agrees with the
                // message just printed.
                bars.reset();
            }
        } else if (key != "relayout") {
            // load_relayout_in skips unknown keys without a word, so a caller that uses both gets
            // this message once per line.
            say(path.string() + ": " + key + "= is not a key this build knows - ignored");
        }
    }
    return bars;
}

std::optional<bool> load_bars(std::string_view book) { return load_bars_in(data_dir(), book); }

std::optional<u128> load_relayout_in(const fs::path& dir, std::string_view book) {
    fs::path path = named(dir, book, "pos");
    auto t = read_pos(path);
    if (!t) return std::nullopt;
    std::optional<u128> ms;
    for (auto& [key, val] : orvell_formats::conf::pairs(after_first_line(*t))) {
        if (key != "relayout") continue;
        // A value that does not parse also clears one taken from an earlier line.
        ms = orvell_formats::detail::parse_unsigned<u128>(val);
        if (!ms) {
            say(path.string() + ": relayout=" + text::quoted(val) +
                " is not a number of milliseconds, so the next turn of this book measures it again");
        }
    }
    return ms;
}

std::optional<u128> load_relayout(std::string_view book) { return load_relayout_in(data_dir(), book); }

std::uint64_t modified_in(const fs::path& dir, std::string_view book) {
    struct stat st {};
    // Zero stands for a file that cannot be examined and also for a time before 1970, which would
    // otherwise turn into a huge unsigned number.
    if (::stat(named(dir, book, "pos").c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

// ---- Typography ----

typography::Typography load_typography_in(const fs::path& dir, std::string_view book) {
    typography::Typography t;
    fs::path path = named(dir, book, "type");
    auto r = files::read_whole(path);
    if (!r) {
        if (!missing(r.error())) {
            say("cannot read " + path.string() + ": " + r.error().message +
                ". This book opens on the device's own typography.");
            store_files::set_aside(path);
        }
        return t;
    }
    for (auto& [key, val] : orvell_formats::conf::pairs(*r)) t.take(key, val, path.string());
    return t;
}

typography::Typography load_typography(std::string_view book) { return load_typography_in(data_dir(), book); }

void save_typography_in(const fs::path& dir, std::string_view book, const typography::Typography& t) {
    fs::path path = named(dir, book, "type");
    // Default typography is stored as no file, which load_typography_in reads back as the same
    // default. The unlink result is dropped, since having no file to remove is an ordinary case.
    if (t == typography::Typography{}) {
        (void)::unlink(path.c_str());
        return;
    }
    store_files::write_state(dir, path, std::string(type_header) + t.render(),
                             {". This book's typography will not be remembered.", "", ""});
}

void save_typography(std::string_view book, const typography::Typography& t) {
    save_typography_in(data_dir(), book, t);
}

// ---- Home's record and thumbnail ----

fs::path home_file_for_in(const fs::path& dir, std::string_view book) { return named(dir, book, "home"); }
fs::path thumb_file_for_in(const fs::path& dir, std::string_view book) { return named(dir, book, "thumb.pgm"); }

// Record and thumbnail take separate folders: is_durable_name accepts .home but not .pgm, and
// migrate_cache moves thumbnails off the card. Problems are printed and not returned, so the
// caller does not learn of a failed write.
void save_home_in(const fs::path& record_dir, const fs::path& thumb_dir, std::string_view book,
                  const readerface::Facts& facts, const readerface::Change& thumb) {
    for (auto& problem :
         readerface::write_home(home_file_for_in(record_dir, book), thumb_file_for_in(thumb_dir, book), facts, thumb)) {
        say(problem);
    }
}

// ---- Reading record ----

speed::Speed load_speed_in(const fs::path& dir, std::string_view book) {
    speed::Speed s;
    fs::path path = named(dir, book, "read");
    auto r = files::read_whole(path);
    if (!r) {
        if (!missing(r.error())) {
            say("cannot read " + path.string() + ": " + r.error().message +
                ". This book opens with no reading record of its own.");
            store_files::set_aside(path);
        }
        return s;
    }
    for (auto& [key, val] : orvell_formats::conf::pairs(*r)) {
        // A count that does not parse becomes 0 and anything but "yes" means not finished; neither
        // is reported, and the other keys still load.
        if (key == "pages")
            s.pages = orvell_formats::detail::parse_u64(val).value_or(0);
        else if (key == "seconds")
            s.seconds = orvell_formats::detail::parse_u64(val).value_or(0);
        else if (key == "sessions")
            s.sessions = orvell_formats::detail::parse_u64(val).value_or(0);
        else if (key == "finished")
            s.finished = val == "yes";
        else
            say(path.string() + ": " + key + "= is not a key this build knows - ignored");
    }
    return s;
}

speed::Speed load_speed(std::string_view book) { return load_speed_in(data_dir(), book); }

void save_speed_in(const fs::path& dir, std::string_view book, const speed::Speed& s) {
    fs::path path = named(dir, book, "read");
    // An empty record is stored as no file, which load_speed_in turns back into a default Speed.
    if (s.empty()) {
        (void)::unlink(path.c_str());
        return;
    }
    std::string body(read_header);
    body += "pages=" + std::to_string(s.pages) + "\n";
    body += "seconds=" + std::to_string(s.seconds) + "\n";
    body += "sessions=" + std::to_string(s.sessions) + "\n";
    body += s.finished ? "finished=yes\n" : "finished=no\n";
    store_files::write_state(dir, path, body, {". This book's reading record will not be remembered.", "", ""});
}

void save_speed(std::string_view book, const speed::Speed& s) { save_speed_in(data_dir(), book, s); }

// ---- Sessions log ----

namespace {

// Cuts a log that has passed the limit to its newest whole lines.
void shorten(const fs::path& path) {
    auto r = files::read_whole(path);
    if (!r) {
        say("cannot read " + path.string() + " to shorten it: " + r.error().message + ". It keeps growing.");
        return;
    }
    const std::string& all = *r;
    // The cut rarely falls between two lines, so everything through the first newline at or after
    // it is dropped. With "aa\nbb\ncc\n", 9 bytes, and 5 to keep, from is 4, the newline found is
    // at 5 and "cc\n" remains. What is kept is therefore always shorter than sessions_keep, and
    // empty when no newline follows the cut.
    std::size_t from = all.size() > sessions_keep ? all.size() - sessions_keep : 0;
    std::size_t nl = all.find('\n', from);
    std::string_view kept = nl == std::string::npos ? std::string_view() : std::string_view(all).substr(nl + 1);
    fs::path temp = path.string() + ".new";
    files::WriteStep step{};
    // Written beside the log and renamed over it, so a failure before the rename leaves the full
    // log in place. kept points into r, which must live until the last use below.
    auto w = files::write_whole(path, kept, {.mode = 0644, .temp_path = temp}, &step);
    if (!w) {
        if (step == files::WriteStep::Rename) {
            say("cannot put the shortened " + path.string() + " in place: " + w.error().message);
        } else {
            say("cannot write " + temp.string() + ": " + w.error().message + ". The reading record keeps growing.");
        }
        return;
    }
    say(path.string() + " had passed " + std::to_string(sessions_limit) +
        " bytes, so the oldest sittings in it were let go and the newest " + std::to_string(kept.size()) +
        " bytes kept.");
}

}  // namespace

void append_session_in(const fs::path& dir, const Sitting& sitting) {
    if (sitting.pages == 0 && sitting.seconds == 0) return;
    if (auto r = files::make_dirs(dir, store_files::folder_mode); !r) {
        say("cannot make " + dir.string() + ": " + r.error().message + ". This sitting will not be remembered.");
        return;
    }
    fs::path path = dir / "sessions.read";
    struct stat st {};
    // Taken before open can create the file, since it decides whether the header is written.
    bool exists = ::stat(path.c_str(), &st) == 0;
    // The size is checked before the new line is added, so the log can stand above the limit until
    // the next sitting is appended.
    if (exists && static_cast<std::uint64_t>(st.st_size) > sessions_limit) shorten(path);

    std::string out;
    if (!exists) out = sessions_header;
    out += "session=";
    // A sitting started at 1000 with 12 pages in 300 seconds gives "session=1000 12 300"; without
    // a start it gives "session=12 300", and the count of numbers tells the two apart.
    if (sitting.started) out += std::to_string(*sitting.started) + " ";
    out += std::to_string(sitting.pages) + " " + std::to_string(sitting.seconds) + "\n";

    orvell_platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) {
        // errno is copied first, because building the message may change it.
        int code = errno;
        say("cannot open " + path.string() + ": " + orvell_platform::os_error_text(code));
        return;
    }
    // One write: a line is never split by another writer or by a kill
    // between two calls.
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(fd.get(), out.data() + done, out.size() - done);
        if (n < 0) {
            int code = errno;
            // A signal that arrives before any byte is written gives EINTR; the same bytes are
            // tried again.
            if (code == EINTR) continue;
            say("cannot append to " + path.string() + ": " + orvell_platform::os_error_text(code));
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

void append_session(const Sitting& sitting) { append_session_in(data_dir(), sitting); }

}  // namespace orvell_records::store
