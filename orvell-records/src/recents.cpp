/*
 * Builds Home's row of recent books from the per-book files in one folder. list gathers the names
 * ending in .home, parses each record, drops those whose book is not a regular file here, sorts
 * the newest first and then loads thumbs for the front of the row. finished looks up the .read
 * file of the same digest through value_of, and thumb_at reads the picture. A record or picture
 * that cannot be used costs that one book or picture, not the row.
 */
#include "orvell_records/recents.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "orvell_records/book_facts.h"
#include "orvell_formats/decimal_text.h"

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::recents {
namespace {

namespace files = orvell_platform::files;
namespace text = orvell_platform::text;
namespace fs = std::filesystem;

constexpr std::string_view home_ext = ".home";

// The prefix is the library's own, whichever program lists the row.
void say(std::string_view sentence) {
    std::string line = orvell_platform_linux::log::prefix() + "";
    line += sentence;
    orvell_platform_linux::log::say(line);
}

// The last component of a path, as text; empty when there is none.
std::string last_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == ".." || name == "." || name == "/") return {};
    return text::lossy_utf8(name);
}

}  // namespace

std::optional<std::string> value_of(std::string_view input, std::string_view key) {
    for (const auto& setting : orvell_formats::detail::key_values(input)) {
        // The first line with the key wins, unlike HomePrefs::parse, where a later one does.
        if (setting.key == key) return std::string(setting.value);
    }
    return std::nullopt;
}

bool finished(const fs::path& dir, std::string_view digest) {
    auto r = files::read_whole(dir / (std::string(digest) + ".read"));
    if (!r) return false;
    // A missing key gives nullopt, which does not equal yes, so the book counts as unfinished, as
    // it does when the file cannot be read.
    return value_of(*r, "finished") == "yes";
}

std::optional<orvell_formats::face::Grey> thumb_at(const fs::path& path) {
    auto r = files::read_whole(path);
    if (!r) {
        // A thumb that is not there is ordinary and passes without a log line.
        if (r.error().os_code != ENOENT) say("home: cannot read " + path.string() + ": " + r.error().message);
        return std::nullopt;
    }
    auto g = orvell_formats::face::read_pgm(*r);
    if (!g) {
        say("home: " + path.string() + " is not a picture this can read: " + g.error().text() +
            ". The row draws the book glyph instead.");
        return std::nullopt;
    }
    return std::move(*g);
}

std::vector<Recent> list(const fs::path& home_dir, const fs::path& thumb_dir, std::size_t thumb_count) {
    std::vector<Recent> out;
    DIR* d = ::opendir(home_dir.c_str());
    if (!d) {
        int code = errno;
        if (code != ENOENT) {
            say("home: cannot read " + home_dir.string() + ": " + orvell_platform::os_error_text(code) +
                ", so the row is empty");
        }
        return out;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        // The size test skips a bare .home, which has no digest. abc.home-hidden, the marker from
        // hide_from_home, does not end in .home and is passed over too.
        if (name.size() > home_ext.size() && name.ends_with(home_ext) && text::is_valid_utf8(name)) {
            names.emplace_back(name);
        }
    }
    ::closedir(d);

    for (auto& name : names) {
        fs::path record = home_dir / name;
        auto body = files::read_whole(record);
        if (!body) {
            say("home: cannot read " + record.string() + ": " + body.error().message);
            continue;
        }
        face::Facts facts = face::Facts::parse(*body);
        struct stat book {};
        if (facts.path.empty() || ::stat(facts.path.c_str(), &book) != 0 || !S_ISREG(book.st_mode)) {
            say("home: " + record.string() + " names " + text::quoted(facts.path) +
                ", which is not a file here, so that book is not on the row");
            continue;
        }
        Recent r;
        struct stat st {};
        // The place in the row comes from the record's own time, not the book file's.
        if (::stat(record.c_str(), &st) == 0) r.modified = st.st_mtim.tv_sec;
        r.digest = name.substr(0, name.size() - home_ext.size());
        r.path = facts.path;
        r.title = text::trim(facts.title).empty() ? last_component(facts.path) : facts.title;
        r.author = facts.author;
        r.percent = facts.percent;
        r.finished = finished(home_dir, r.digest);
        out.push_back(std::move(r));
    }
    // Times are whole seconds, so two can be equal, and readdir promises no order; the digest
    // settles a tie the same way each time.
    std::stable_sort(out.begin(), out.end(), [](const Recent& a, const Recent& b) {
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.digest < b.digest;
    });
    // This has to follow the sort, so that the pictures read are those of the newest books.
    for (std::size_t i = 0; i < out.size() && i < thumb_count; ++i) {
        out[i].thumb = thumb_at(thumb_dir / (out[i].digest + ".thumb.pgm"));
    }
    return out;
}

}  // namespace orvell_records::recents
