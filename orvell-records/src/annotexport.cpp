/*
 * Writes one book's highlights and notes as a Markdown section between two markers that carry the
 * book's identity, inside a notes file whose other text is kept. An export takes the folder's
 * lock, removes leftovers, finds the book's file by its marker or picks a name, merges the new
 * section in, and replaces the file through a temporary. The text builders and merge touch no
 * files, so the same annotations merge to the same bytes and an unchanged file is not written
 * again. Failures come back as errors, never as partial text.
 */
#include "orvell_records/annotexport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"

namespace orvell_records::annotexport {

namespace text = orvell_platform::text;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;
using orvell_platform::UniqueFd;

namespace {

// Both markers begin with this. Book text cannot contain it, since plain puts a backslash before
// '<' and '!'; merge relies on that when it counts the markers.
constexpr std::string_view kPrefix = "<!-- velmar-annotations:";
// 16 MiB, that is 16,777,216 bytes, the most read_file accepts.
constexpr std::uint64_t kLargest = 16u << 20;
// Counts the name before ".md". With " - ", 16 digits and ".md" added by write, the longest name
// is 180 + 3 + 16 + 3 = 202 bytes, within the usual limit of 255.
constexpr std::size_t kNameBytes = 180;

Error refusal(std::string text) { return Error{ErrorKind::InvalidData, std::move(text)}; }

// Tab and newline count as controls here too: filename turns them into "_", while plain has to
// exempt them itself.
bool is_control(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

// Split at Unicode white space, joined with single spaces, made plain.
std::string collapsed(std::string_view s) {
    std::string joined;
    bool pending = false;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = text::decode_utf8(s, i);
        if (text::is_unicode_space(c)) {
            // Leading white space sets nothing, and a trailing run stays pending and is never
            // written: "  A \n B " becomes "A B".
            pending = !joined.empty();
            continue;
        }
        if (pending) joined += ' ';
        pending = false;
        // U+FFFD is written in its own encoding instead of copying the source bytes it was decoded
        // from. A malformed byte copied through would make read_file refuse the notes file at the
        // next export.
        if (c == 0xFFFD)
            text::append_utf8(joined, c);
        else
            joined.append(s.substr(at, i - at));
    }
    return plain(joined);
}

// Occurrences that do not overlap. The needle must not be empty, because the search moves on by
// its length.
std::size_t count_of(std::string_view hay, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size()))
        ++n;
    return n;
}

std::string_view trim_dots(std::string_view s) {
    while (!s.empty() && s.front() == '.') s.remove_prefix(1);
    while (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return s;
}

}  // namespace

Remove::~Remove() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::filesystem::path folder() {
    return orvell_platform::SharedStorage::from_env().notes_dir(std::filesystem::path(orvell_platform::kCardRoot) /
                                                                "velmar-linux/notes");
}

// The identity must be 64 hexadecimal digits, so nothing in it can close the comment early. Its
// letter case is kept: the same digits in another case make different markers, and the earlier
// export would not be found.
Result<std::pair<std::string, std::string>> markers(std::string_view book) {
    bool ok = book.size() == 64;
    for (char c : book) {
        ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    }
    if (!ok) return fail(Error{ErrorKind::InvalidInput, "Invalid book identifier"});
    const std::string head = std::string(kPrefix) + std::string(book);
    return std::pair{head + ":begin -->", head + ":end -->"};
}

// Text that Markdown shows literally: "a*b" becomes "a\*b", and a backslash is itself escaped.
// Tabs and line breaks stay, so a caller that needs a single line, as collapsed does, must remove
// the breaks first.
std::string plain(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = text::decode_utf8(s, i);
        // "\r\n" becomes "\n", so markdown can split passages at '\n' alone.
        if (c == '\r') continue;
        if (is_control(c) && c != '\t' && c != '\n') continue;
        switch (c) {
            case '!':
            case '#':
            case '&':
            case '*':
            case '<':
            case '>':
            case '[':
            case '\\':
            case ']':
            case '_':
            case '`':
            case '|':
                out += '\\';
                break;
            default:
                break;
        }
        if (c == 0xFFFD)
            text::append_utf8(out, c);
        else
            out.append(s.substr(at, i - at));
    }
    return out;
}

// For example, title "A/B: C" and author "X" give "A_B_ C - X.md".
std::string filename(std::string_view title, std::string_view author) {
    const std::string joined = std::string(text::trim(title)) + " - " + std::string(text::trim(author));
    std::string name;
    for (std::size_t i = 0; i < joined.size();) {
        const char32_t c = text::decode_utf8(joined, i);
        std::string one;
        switch (c) {
            case '/':
            case '\\':
            case ':':
            case '*':
            case '?':
            case '"':
            case '<':
            case '>':
            case '|':
                one = "_";
                break;
            default:
                if (is_control(c))
                    one = "_";
                else
                    text::append_utf8(one, c);
        }
        // The limit is tested a whole character at a time, so a cut never splits a UTF-8 sequence.
        if (name.size() + one.size() > kNameBytes) break;
        name += one;
    }
    // Dots and blanks may alternate (". .x"): strip both until neither is
    // left at either end, or the name would still start a hidden file.
    std::string_view cut = name;
    for (std::string_view next = text::trim(trim_dots(text::trim(cut))); next.size() != cut.size();
         next = text::trim(trim_dots(text::trim(cut))))
        cut = next;
    // With title and author both empty, "-" is left and the name is "-.md". "Annotations" serves
    // when nothing is left, as with a title of 180 dots that fills the limit before the separator.
    return (cut.empty() ? std::string("Annotations") : std::string(cut)) + ".md";
}

// Keeps the order given. The result ends in a line break, which merge needs because it puts the
// end marker directly after the section.
std::string markdown(std::string_view title, std::string_view author,
                     const std::vector<notes::Annotation>& annotations) {
    std::string out = "# " + collapsed(title) + "\n\n" + collapsed(author) + "\n\n";
    const notes::Annotation* previous = nullptr;
    for (const notes::Annotation& a : annotations) {
        if (a.kind == notes::Kind::Bookmark) continue;
        // Compares with the last annotation written, so a bookmark in between does not repeat the
        // heading, but a chapter that comes back later gets a second one.
        if (!previous || previous->chapter != a.chapter) {
            out += "## " + (a.chapter.empty() ? std::string("Unspecified chapter") : collapsed(a.chapter)) + "\n\n";
        }
        previous = &a;
        out += a.page == 0 ? std::string("Page unavailable") : "Page " + std::to_string(a.page);
        out += "\n\n";
        if (!a.passage.empty()) {
            // Each line needs its own "> " to stay in the quotation: "a\nb" becomes "> a" and ">
            // b".
            const std::string p = plain(a.passage);
            std::size_t pos = 0;
            for (;;) {
                const std::size_t nl = p.find('\n', pos);
                out += "> " + p.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos) + "\n";
                if (nl == std::string::npos) break;
                pos = nl + 1;
            }
            out += "\n";
        }
        if (!a.note.empty()) out += plain(a.note) + "\n\n";
    }
    // Still null when the list was empty or held only bookmarks.
    if (!previous) out += "No highlights or notes.\n\n";
    return out;
}

// Returns the whole new file text. Whatever stands between the markers is replaced, edits made
// there included; the text before and after them is kept byte for byte.
Result<std::string> merge(std::string_view existing, std::string_view book, std::string_view section) {
    auto m = markers(book);
    if (!m) return fail(m.error());
    const auto& [begin, end] = *m;
    if (existing.empty()) return begin + "\n" + std::string(section) + end + "\n";
    if (existing.find(kPrefix) == std::string_view::npos) {
        return fail(refusal("This file has no annotation export section"));
    }
    // Exactly one pair, and this book's own: a file that also holds another book's section is
    // refused.
    if (count_of(existing, kPrefix) != 2 || count_of(existing, begin) != 1 || count_of(existing, end) != 1) {
        return fail(refusal("The annotation export markers are missing or damaged"));
    }
    const std::size_t b = existing.find(begin), e = existing.find(end);
    if (e < b + begin.size()) return fail(refusal("The annotation export markers are reversed"));
    return std::string(existing.substr(0, b + begin.size())) + "\n" + std::string(section) +
           std::string(existing.substr(e));
}

// A missing file is an empty optional, not an error, and so differs from a file that is there but
// empty.
Result<std::optional<std::string>> read_file(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::optional<std::string>{};
        return fail_errno(errno);
    }
    const Error not_regular = refusal("Export destination is not a regular file");
    const Error too_large = refusal("The existing notes file is too large to update safely");
    if (!S_ISREG(st.st_mode)) return fail(not_regular);
    if (static_cast<std::uint64_t>(st.st_size) > kLargest) return fail(too_large);
    // Opened without following a link and looked at again, so a file swapped
    // in after the first look is judged too.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        if (errno == ENOENT) return std::optional<std::string>{};
        // O_NOFOLLOW makes open fail with ELOOP when the path has become a symbolic link.
        if (errno == ELOOP) return fail(not_regular);
        return fail_errno(errno);
    }
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    if (!S_ISREG(st.st_mode)) return fail(not_regular);
    if (static_cast<std::uint64_t>(st.st_size) > kLargest) return fail(too_large);
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (n == 0) break;
        // Checked again while reading, since the file can grow after fstat.
        if (out.size() + static_cast<std::size_t>(n) > kLargest) return fail(too_large);
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (!text::is_valid_utf8(out)) return fail(refusal("stream did not contain valid UTF-8"));
    return std::optional<std::string>(std::move(out));
}

namespace {

// Whether name is one this export gives its temporary:
// ".annotation-export-{pid}-{nanoseconds}.tmp".
bool export_temporary(std::string_view name) {
    constexpr std::string_view head = ".annotation-export-", tail = ".tmp";
    if (!name.starts_with(head) || !name.ends_with(tail)) return false;
    // The head has no '.' after its first character, so head and tail cannot overlap and the
    // length cannot wrap. ".annotation-export-12-345.tmp" leaves "12-345".
    const std::string_view tag = name.substr(head.size(), name.size() - head.size() - tail.size());
    const auto dash = tag.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == tag.size()) return false;
    for (std::size_t i = 0; i < tag.size(); ++i)
        if (i != dash && (tag[i] < '0' || tag[i] > '9')) return false;
    return true;
}

// Removes the temporaries that exports killed before their rename left in
// folder. Called with the folder's export lock held: every export holds it
// while its temporary exists, so any such name here is a dead export's,
// whatever its process number means now (used again, another namespace).
void sweep_temporaries(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    // A listing error only ends the sweep; the export goes on.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (export_temporary(it->path().filename().string()) &&
            it->symlink_status(e).type() == std::filesystem::file_type::regular && !e &&
            ::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    orvell_platform::files::report_swept(folder, removed);
}

}  // namespace

Result<std::filesystem::path> write(const std::filesystem::path& folder, std::string_view book, std::string_view title,
                                    std::string_view author, const std::vector<notes::Annotation>& annotations) {
    // Checked before the folder is made, so a bad identity leaves nothing on disk.
    if (auto m = markers(book); !m) return fail(m.error());
    if (auto made = orvell_platform::files::make_dirs(folder, 0755); !made) return fail(made.error());
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return fail_errno(errno);
    if (S_ISLNK(st.st_mode)) return fail(refusal("The notes folder must not be a symbolic link"));

    // The lock lasts until this descriptor closes on return, so it covers the sweep, the search
    // and the rename. The lock file itself stays in the folder.
    UniqueFd lock(
        ::open((folder / ".annotation-export.lock").c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!lock) return fail_errno(errno);
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        return fail(Error{ErrorKind::WouldBlock, "Another annotation export is running; please try again"});
    }
    sweep_temporaries(folder);

    const std::string name = filename(title, author);
    // Matches either marker, so a file that lost one of them is still found and then refused by
    // merge, instead of a second file being started.
    const std::string key = std::string(kPrefix) + std::string(book) + ":";

    // The search goes by content, so an export is found again after its file was renamed or the
    // book's title changed.
    std::optional<std::filesystem::path> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return fail_errno(ec.value());
    for (; it != end; it.increment(ec)) {
        if (ec) return fail_errno(ec.value());
        const std::filesystem::path& p = it->path();
        if (p.extension() != ".md") continue;
        auto content = read_file(p);
        // A Markdown file that cannot be read is passed over, so one unrelated file does not block
        // the export.
        if (!content || !content->has_value()) continue;
        if ((*content)->find(key) == std::string::npos) continue;
        if (found) {
            return fail(refusal("More than one export belongs to this book; keep one before exporting again"));
        }
        found = p;
    }
    // A failed increment also turns the iterator into the end, which leaves the loop before the
    // check inside it can run.
    if (ec) return fail_errno(ec.value());

    std::filesystem::path target;
    if (found) {
        target = *found;
    } else {
        auto existing = read_file(folder / name);
        if (!existing) return fail(existing.error());
        if (!existing->has_value()) {
            target = folder / name;
        } else {
            // The plain name belongs to a file without this book's marker. "T - A.md" then becomes
            // "T - A - 0123456789abcdef.md", using the identity's first 16 digits.
            std::string stem = name;
            while (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, ".md") == 0) stem.resize(stem.size() - 3);
            target = folder / (stem + " - " + std::string(book.substr(0, 16)) + ".md");
        }
    }

    auto old = read_file(target);
    if (!old) return fail(old.error());
    auto merged = merge(old->value_or(""), book, markdown(title, author, annotations));
    if (!merged) return fail(merged.error());
    // Nothing is written when the text is the same, so the file keeps its modification time.
    if (old->has_value() && **old == *merged) return target;

    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock before 1970 counts as 0: a minus sign in the name would keep export_temporary from
    // recognising it.
    const long long nanos = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    const std::filesystem::path temp =
        folder / (".annotation-export-" + std::to_string(::getpid()) + "-" + std::to_string(nanos) + ".tmp");
    // The temporary's name is this export's own; the notes file is read
    // again before the rename, so an edit made meanwhile is never lost.
    orvell_platform::files::WriteOptions options;
    options.temp_path = temp;
    options.exclusive = true;
    auto written = orvell_platform::files::write_whole_with(
        target,
        [&](int fd) -> orvell_platform::Status {
            if (auto wrote = orvell_platform::files::write_to(fd, *merged); !wrote) return wrote;
            auto again = read_file(target);
            if (!again) return fail(again.error());
            // Compares the optionals, so a file that appeared or vanished since the first read
            // also stops the export.
            if (*again != *old) return fail(refusal("The notes file changed during export; please try again"));
            return {};
        },
        options);
    if (!written) return std::unexpected(written.error());
    return target;
}

}  // namespace orvell_records::annotexport
