/*
 * Finds the title, preview and body in a note's text, rewrites the title, makes file names, and
 * lists, saves and tidies the notes folder. A title lives in quoted front matter or in a leading
 * "# " heading, and front_matter and heading_line find its byte range for the other text
 * functions. Saving goes through a temporary file whose name carries the process number;
 * remove_stale_temporaries reads that number back to tell leftovers from files still being
 * written. Problems with the folder are logged through say, and those that stop a save also come
 * back as text for the user.
 */
#include "game/notestore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/device/clock.h"
#include "orvell_formats/words.h"

namespace velmar_notes::notestore {

namespace {

namespace text = orvell_platform::text;
namespace fs = std::filesystem;

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-notes: " + line); }

// One line: [start, content_end) without its ending, [start, end) with it.
struct Line {
    // Byte offsets into the text given to lines_of, so of must be called with that same text.
    std::size_t start = 0, content_end = 0, end = 0;
    bool crlf = false;
    std::string_view of(std::string_view t) const { return t.substr(start, content_end - start); }
};

// Each line's end is the next line's start, so the offsets cover the text without gaps. "a\r\nb"
// gives 0, 1, 3 with crlf set, then 3, 4, 4. An empty text has no lines.
std::vector<Line> lines_of(std::string_view t) {
    std::vector<Line> out;
    std::size_t p = 0;
    while (p < t.size()) {
        const std::size_t nl = t.find('\n', p);
        Line l;
        l.start = p;
        if (nl == std::string_view::npos) {
            l.content_end = l.end = t.size();
        } else {
            l.end = nl + 1;
            // The test nl > p keeps nl - 1 from wrapping below zero when the text opens with an
            // LF.
            l.crlf = nl > p && t[nl - 1] == '\r';
            l.content_end = l.crlf ? nl - 1 : nl;
        }
        out.push_back(l);
        p = l.end;
    }
    return out;
}

// Undoes the quote doubling of set_title: "It''s" becomes "It's". A quote that is not doubled is
// kept as it is.
std::string decode_title(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        out += v[i];
        if (v[i] == '\'' && i + 1 < v.size() && v[i + 1] == '\'') ++i;
    }
    return out;
}

bool ascii_equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only; names that differ in the case of other letters count as
        // different.
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// A Unicode letter or number.
bool is_letter_or_number(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool is_blank_or_comment(std::string_view line) {
    const std::string_view t = text::trim(line);
    // A comment must open and close on the same line. The length test keeps the opening and
    // closing marks from sharing dashes: "<!--->" has 6 characters and fails, "<!---->" has 7 and
    // passes.
    return t.empty() || (t.size() > 6 && t.starts_with("<!--") && t.ends_with("-->"));
}

std::optional<std::string_view> first_content_line(std::string_view t) {
    for (const Line& l : lines_of(t)) {
        if (!is_blank_or_comment(l.of(t))) return l.of(t);
    }
    return std::nullopt;
}

// Drops any number of leading hashes and needs no space after them: "##Plan" gives "Plan", and
// "###" gives an empty view. A line that is no heading just comes back trimmed.
std::string_view heading_text(std::string_view line) {
    std::string_view t = text::trim(line);
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    return text::trim_start(t);
}

std::optional<FrontMatter> front_matter(std::string_view t) {
    const auto lines = lines_of(t);
    // Front matter counts only when the very first line is "---"; trailing space is allowed, a
    // blank line before it is not.
    if (lines.empty() || text::trim_end(lines[0].of(t)) != "---") return std::nullopt;
    std::optional<FrontMatter> title;
    constexpr std::string_view key = "title: '";
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::string_view line = lines[k].of(t);
        const std::string_view trimmed = text::trim_end(line);
        if (trimmed == "---") {
            // A closed block without a title line is treated as no front matter at all, so the
            // callers read it as ordinary text.
            if (!title) return std::nullopt;
            title->end = lines[k].end;
            return title;
        }
        // The length test keeps the opening quote from also serving as the closing one: a bare
        // "title: '" is refused, while "title: ''" gives an empty title.
        if (line.starts_with(key) && trimmed.size() > key.size() && trimmed.back() == '\'') {
            FrontMatter fm;
            fm.title = decode_title(trimmed.substr(key.size(), trimmed.size() - key.size() - 1));
            // The range takes in the line ending, so set_title can replace the line as a whole.
            fm.title_start = lines[k].start;
            fm.title_end = lines[k].end;
            title = fm;  // the last title line counts
        }
    }
    // The closing "---" never came.
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> heading_line(std::string_view t) {
    for (const Line& l : lines_of(t)) {
        if (is_blank_or_comment(l.of(t))) continue;
        // Only the first content line is looked at, and only a single hash with a space makes it a
        // title; "## " does not.
        if (text::trim_start(l.of(t)).starts_with("# ")) return std::pair{l.start, l.end};
        return std::nullopt;
    }
    return std::nullopt;
}

// Gives the offset just past the title and the empty lines after it, or 0 when the text has
// neither front matter nor a title heading.
std::size_t body_start(std::string_view t) {
    std::size_t p;
    if (auto fm = front_matter(t))
        p = fm->end;
    else if (auto h = heading_line(t))
        p = h->second;
    else
        return 0;
    // Skips line endings only, so a line holding spaces stops it. For "# A\n\nB" the heading ends
    // at 4 and the body starts at 5.
    for (;;) {
        if (t.substr(p).starts_with("\r\n"))
            p += 2;
        else if (t.substr(p).starts_with("\n"))
            p += 1;
        else
            return p;
    }
}

std::string_view body(std::string_view t) { return t.substr(body_start(t)); }

// Tries the front matter, then the first content line, then the file name without its extension. A
// front matter title is returned even if empty.
std::string title_of(std::string_view t, std::string_view name) {
    if (auto fm = front_matter(t)) return fm->title;
    if (auto line = first_content_line(t)) {
        const std::string_view h = heading_text(*line);
        // A line of nothing but hashes leaves no title, so the file name is used.
        if (!h.empty()) return std::string(h);
    }
    const std::size_t dot = name.rfind('.');
    // A name whose only dot comes first is kept whole, as cutting there would leave nothing.
    if (dot == std::string_view::npos || dot == 0) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string preview_of(std::string_view t) {
    if (front_matter(t)) {
        if (auto line = first_content_line(body(t))) return std::string(*line);
        return {};
    }
    // Without front matter the first content line already serves as the title, so the preview is
    // the second one.
    bool passed_title = false;
    for (const Line& l : lines_of(t)) {
        if (is_blank_or_comment(l.of(t))) continue;
        if (!passed_title) {
            passed_title = true;
            continue;
        }
        return std::string(heading_text(l.of(t)));
    }
    return {};
}

std::string reading_text(std::string_view t) {
    const std::size_t s = body_start(t);
    const auto blanked =
        static_cast<std::size_t>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(s), '\n'));
    return std::string(blanked, '\n') + std::string(t.substr(s));
}

// Returns the whole note with the new title, or a message for the user when the trimmed title is
// empty or holds a control character.
std::expected<std::string, std::string> set_title(std::string_view t, std::string_view title) {
    const std::string_view trimmed = text::trim(title);
    bool control = false;
    // decode_utf8 moves i forward. Control characters are refused because a line break would end
    // the quoted title line early and spoil the front matter.
    for (std::size_t i = 0; i < trimmed.size() && !control;) control = is_control(text::decode_utf8(trimmed, i));
    if (trimmed.empty() || control) return std::unexpected(std::string("Enter a title on one line."));
    std::string escaped;
    // Quotes are doubled, the form decode_title reads back.
    for (char c : trimmed) {
        escaped += c;
        if (c == '\'') escaped += '\'';
    }
    if (auto fm = front_matter(t)) {
        // Only the title line is replaced, and it keeps its own kind of line ending; the other
        // front matter lines stay untouched.
        const bool crlf = fm->title_end >= 2 && t.substr(fm->title_end - 2, 2) == "\r\n";
        return fmt::format("{}title: '{}'{}{}", t.substr(0, fm->title_start), escaped, crlf ? "\r\n" : "\n",
                           t.substr(fm->title_end));
    }
    std::string rest(t);
    // A title heading moves into the front matter, so it is cut out along with the empty lines
    // after it, while comments before it stay. "# Old\n\nText" retitled "It's" keeps only "Text"
    // below a title line of 'It''s'.
    if (auto h = heading_line(t)) rest = std::string(t.substr(0, h->first)) + std::string(t.substr(body_start(t)));
    return fmt::format("---\ntitle: '{}'\n---\n\n{}", escaped, rest);
}

std::string default_note_text() { return fmt::format("---\ntitle: '{}'\n---\n\n{}", "Untitled note", ""); }

// Lowercased letters and numbers, with each run of other characters between them turned into one
// dash: "Hello, World! 2" gives "hello-world-2". The result is empty when the title has no letter
// or number.
std::string slug(std::string_view title) {
    const std::string_view t = heading_text(title);
    std::u32string out;
    bool pending = false;
    for (std::size_t i = 0; i < t.size() && out.size() < 40;) {
        const std::size_t at = i;
        const char32_t c = text::decode_utf8(t, i);
        if (!is_letter_or_number(c)) {
            pending = true;
            continue;
        }
        // The dash is added only once another letter or number follows, so none is written at the
        // start or for trailing punctuation.
        if (pending && !out.empty()) out += U'-';
        pending = false;
        const std::string lowered = orvell_formats::words::lower(t.substr(at, i - at));
        for (std::size_t k = 0; k < lowered.size();) out += text::decode_utf8(lowered, k);
    }
    // The loop can overshoot, since one round may add a dash and a character. From 39, that makes
    // 41; the cut to 40 leaves the dash last, and the trim below takes it off.
    if (out.size() > 40) out.resize(40);
    std::size_t a = 0, b = out.size();
    while (a < b && out[a] == U'-') ++a;
    while (b > a && out[b - 1] == U'-') --b;
    std::string result;
    for (std::size_t k = a; k < b; ++k) text::append_utf8(result, out[k]);
    return result;
}

std::string dated_stem(std::uint64_t seconds) {
    const auto c = velmar_ui::clock::civil_from_epoch(static_cast<std::int64_t>(seconds));
    // Goes down to the minute only, so two notes made in the same minute get the same stem and
    // rely on unique_name.
    return fmt::format("note-{:04}-{:02}-{:02}-{:02}{:02}", c.year, c.month, c.day, c.hour, c.minute);
}

std::string unique_name(std::string_view stem, const std::vector<std::string>& taken) {
    auto is_taken = [&](const std::string& candidate) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string& t) { return ascii_equal_folded(t, candidate); });
    };
    // The first free name of "plan.md", "plan-2.md", "plan-3.md" and so on. Case is ignored for
    // ASCII letters, so "Plan.md" also blocks "plan.md".
    std::string candidate = fmt::format("{}{}", stem, ".md");
    for (std::uint64_t n = 2; is_taken(candidate); ++n) candidate = fmt::format("{}-{}{}", stem, n, ".md");
    return candidate;
}

std::string new_note_name(std::string_view t, std::uint64_t seconds, const std::vector<std::string>& taken) {
    // With an empty file name title_of can come back empty, and that is what leads to the dated
    // stem.
    std::string stem = slug(title_of(t, ""));
    if (stem.empty()) stem = dated_stem(seconds);
    return unique_name(stem, taken);
}

bool is_note_name(std::string_view name) {
    if (name.starts_with('.')) return false;
    const std::size_t dot = name.rfind('.');
    // The extension is matched without regard to case, so "Plan.MD" is a note; names that start
    // with a dot were turned away above.
    return dot != std::string_view::npos && dot != 0 && ascii_equal_folded(name.substr(dot + 1), "md");
}

std::string note_file_name(std::string_view typed) {
    const std::string_view t = text::trim(typed);
    if (is_note_name(t)) return std::string(t);
    // Another extension is kept and added to: "plan.txt" becomes "plan.txt.md".
    return std::string(t) + ".md";
}

// None means the folder is there; otherwise the text is meant for the user, and the log line
// carries the path as well.
std::optional<std::string> ensure_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return std::nullopt;
    auto made = orvell_platform::files::make_dirs(folder);
    if (made) return std::nullopt;
    say(fmt::format("cannot make {}: {}", folder.string(), made.error().message));
    return fmt::format("The notes folder could not be made: {}", made.error().message);
}

namespace {

// The first list_prefix_bytes of a regular file, with a character cut at
// the end dropped; none when it cannot be read.
std::optional<std::string> read_head(int dir, const char* name) {
    // O_NONBLOCK keeps the open from hanging if the name is a pipe. The file type is checked again
    // on the open descriptor, as the entry may have changed since the caller looked.
    const int fd = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string buf(list_prefix_bytes, '\0');
        std::size_t got = 0;
        // A read may return less than asked for, so it goes on until the buffer is full or the
        // file ends. Any error but EINTR leaves out empty.
        for (;;) {
            const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got += static_cast<std::size_t>(n);
            if (n == 0 || got == buf.size()) {
                buf.resize(got);
                out = std::move(buf);
                break;
            }
        }
        // Only a full buffer can have cut a character in two.
        if (out && out->size() == list_prefix_bytes) {
            // Drop a sequence the cut left unfinished.
            std::size_t lead = out->size();
            while (lead > 0 && out->size() - lead < 4 && (static_cast<unsigned char>((*out)[lead - 1]) & 0xC0) == 0x80)
                --lead;
            if (lead > 0) {
                const auto b = static_cast<unsigned char>((*out)[lead - 1]);
                const std::size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
                // If the buffer ends in E2 82, the lead byte asks for 3 bytes and only 2 are
                // there, so both go. Otherwise the half character would fail the UTF-8 check in
                // list_notes and cost the note its title.
                if (out->size() - (lead - 1) < want) out->resize(lead - 1);
            }
        }
    }
    ::close(fd);
    return out;
}

}  // namespace

orvell_platform::Result<std::vector<NoteEntry>> list_notes(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return orvell_platform::fail_errno(errno);
    std::vector<NoteEntry> notes;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart. After an error the entries read so far are still listed.
        errno = 0;
        dirent* e = ::readdir(dir);
        if (!e) {
            if (errno != 0)
                say(fmt::format("unreadable entry in {}: {}", folder.string(), orvell_platform::os_error_text(errno)));
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!text::is_valid_utf8(name)) {
            say(fmt::format("skipping a name in {} that is not valid UTF-8", folder.string()));
            continue;
        }
        if (!is_note_name(name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) {
            say(fmt::format("cannot stat {} in {}", name, folder.string()));
            continue;
        }
        // Only a regular file is a note (links followed): a folder, or a
        // link to a pipe or a device, is passed over before anything
        // opens it.
        if (!S_ISREG(st.st_mode)) continue;
        // The list needs only the title and the first lines: a prefix keeps
        // a folder of large notes (or a huge file dropped there) quick.
        auto head = read_head(::dirfd(dir), e->d_name);
        // A note that cannot be read or is not UTF-8 is still listed, with its file name as the
        // title and an empty preview.
        std::string t = head && text::is_valid_utf8(*head) ? std::move(*head) : std::string();
        NoteEntry entry;
        // A time before the epoch becomes 0 instead of wrapping to a huge unsigned value, which
        // would sort first.
        entry.modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
        entry.size = static_cast<std::uint64_t>(st.st_size);
        entry.name = std::string(name);
        entry.title = title_of(t, name);
        entry.preview = preview_of(t);
        notes.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::vector<std::pair<std::string, NoteEntry>> keyed;
    keyed.reserve(notes.size());
    // The lowercase name is made once per note, not in every comparison. std::move is only a cast
    // here, so n.name is still whole when lower reads it.
    for (auto& n : notes) keyed.emplace_back(orvell_formats::words::lower(n.name), std::move(n));
    // Newest first; notes changed in the same second go by lowercase name.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.modified != b.second.modified) return a.second.modified > b.second.modified;
        return a.first < b.first;
    });
    std::vector<NoteEntry> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

// Returns none on success, else a message for the user. With replace false an existing note is
// kept, and clashed, if given, tells a taken name from other failures.
std::optional<std::string> write_note(const fs::path& folder, std::string_view name, std::string_view t, bool replace,
                                      bool* clashed) {
    if (clashed) *clashed = false;
    // The temporary's name does not grow with the note's: a note whose name
    // is near the 255-byte limit must still be saved.
    static std::uint64_t counter = 0;
    orvell_platform::files::WriteOptions options;
    options.mode = 0644;
    options.exclusive = true;
    options.no_replace = !replace;
    // write_whole reports through step how far it got, which decides on a retry, the clash flag
    // and the wording of the log.
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    orvell_platform::Status written;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // The temporary lies in the notes folder itself, because a rename cannot cross file
        // systems. The counter moves on with each attempt, so a retry has a new name.
        options.temp_path = folder / temporary_name(::getpid(), counter++);
        written = orvell_platform::files::write_whole(folder / std::string(name), t, options, &step);
        // A leftover temporary of the same name belongs to nobody alive
        // with this pid and counter; step past it rather than truncate it.
        if (written || step != orvell_platform::files::WriteStep::Temporary || written.error().os_code != EEXIST) break;
    }
    if (written) return std::nullopt;
    if (step == orvell_platform::files::WriteStep::Rename) {
        if (!replace && written.error().os_code == EEXIST && clashed) *clashed = true;
        say(fmt::format("cannot rename {} into place: {}", options.temp_path.string(), written.error().message));
    } else {
        say(fmt::format("cannot write {}: {}", options.temp_path.string(), written.error().message));
    }
    return fmt::format("That note could not be saved: {}", written.error().message);
}

std::string temporary_name(pid_t pid, std::uint64_t n) {
    return fmt::format("{}{}-{}{}", kTempHead, pid, n, kTempTail);
}

// The reverse of temporary_name: gives the process number, or none for a name not of that form.
std::optional<pid_t> temporary_writer(std::string_view name) {
    if (!name.starts_with(kTempHead) || !name.ends_with(kTempTail)) return std::nullopt;
    name.remove_prefix(std::string_view(kTempHead).size());
    name.remove_suffix(std::string_view(kTempTail).size());
    const std::size_t dash = name.find('-');
    const auto digits = [](std::string_view d) {
        // Nineteen digits stay below the 64-bit limit, so stoull cannot throw. A second dash lands
        // in the part after the first and fails the digit test.
        return !d.empty() && d.size() <= 19 &&
               std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string_view::npos || !digits(name.substr(0, dash)) || !digits(name.substr(dash + 1)))
        return std::nullopt;
    const std::uint64_t pid = std::stoull(std::string(name.substr(0, dash)));
    // Zero names no process, and the upper bound keeps the value within a signed 32-bit pid.
    if (pid == 0 || pid > 0x7fffffffu) return std::nullopt;
    return static_cast<pid_t>(pid);
}

namespace {

// The notes app that made a temporary may still be writing it: a process
// of that number is running under the app's name.
bool still_writing(pid_t pid) {
    // A temporary with our own number counts as a leftover of an earlier process that had it. So
    // the cleanup must not run while this process is in the middle of write_note, or it would take
    // that temporary too.
    if (pid == ::getpid()) return false;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    // The file cannot be opened when no such process runs, which gives false. Checking the name
    // matters because numbers are reused. The kernel cuts it to 15 characters, and this one fits.
    return comm && std::getline(comm, name) && name == "velmar-notes";
}

}  // namespace

// Returns how many files were removed; a folder that cannot be opened counts as 0.
std::size_t remove_stale_temporaries(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::size_t removed = 0;
    while (dirent* e = ::readdir(dir)) {
        const auto writer = temporary_writer(e->d_name);
        if (!writer || still_writing(*writer)) continue;
        struct stat st {};
        // Links are not followed, so a link that bears a temporary's name is left alone, as is
        // anything else that is not a regular file.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const fs::path path = folder / e->d_name;
        if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) {
            ++removed;
            say(fmt::format("removed {}, left by a save that did not finish", path.string()));
        } else {
            say(fmt::format("cannot remove {}: {}", path.string(), orvell_platform::os_error_text(errno)));
        }
    }
    ::closedir(dir);
    return removed;
}

}  // namespace velmar_notes::notestore
