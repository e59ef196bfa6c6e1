/*
 * Keeps a limited set of converted sleep pictures in a working folder and chooses which one to
 * show. prepare tidies that folder and returns at most one conversion job; once its output is
 * written, publish moves it into place, and import picks among the finished pictures and records
 * the choice. Prepared files are named by the source's stamp, so an edited picture no longer
 * matches its old conversion. The current and last-shown records on disk are the state that links
 * these calls.
 */
#include "velmar_ui/services/sleepimages_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "orvell_platform/files.h"

namespace velmar_ui::sleepimages {
namespace {

namespace fs = std::filesystem;

// At most this many sources keep a prepared picture.
constexpr std::size_t kWindow = 16;

// The path itself is examined, not what it points to. A path that does not exist is not a link, so
// it passes this check.
bool is_link(const fs::path& p) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(p, ec));
}

fs::path working(const fs::path& folder) { return folder / kWorkingFolder; }

fs::path prepared_of(const fs::path& folder, const std::string& stamp) { return working(folder) / (stamp + ".pgm"); }

struct Source {
    fs::path path;
    std::string stamp;
};

// The pictures of the folder with their stamps, in listing order; nothing
// when the folder or an entry cannot be read or a picture has no stamp.
std::optional<std::vector<Source>> sources(const fs::path& folder) {
    std::vector<Source> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const fs::path path = it->path();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
        if (!S_ISREG(st.st_mode) || !is_picture_name(path.filename().native())) continue;
        // Oversized pictures are skipped before file_stamp, which would return nothing for them
        // and so fail the entire listing.
        if (static_cast<std::uint64_t>(st.st_size) > kLargestPicture) continue;
        auto stamp = file_stamp(path);
        if (!stamp) return std::nullopt;
        out.push_back({path, std::move(*stamp)});
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // reaching its own check and the error has to be looked at again here.
    if (ec) return std::nullopt;
    return out;
}

// The source shown last, as the rotation's pivot; false when the folder
// could not be listed.
bool pivot_of(const fs::path& folder, std::optional<fs::path>& pivot) {
    LastShown last = last_shown(folder, working(folder));
    if (last.kind == LastShown::Kind::Unreadable) return false;
    if (last.kind == LastShown::Kind::Found) pivot = last.path;
    return true;
}

bool before(const fs::path& a, const fs::path& b, const std::optional<fs::path>& pivot) {
    return compare_paths(a, b, pivot) == std::weak_ordering::less;
}

std::optional<std::string> current_stamp(const fs::path& folder) {
    auto sel = selected(folder);
    if (!sel) return std::nullopt;
    return sel->id;
}

}  // namespace

// Gives the recorded picture only while its prepared file exists, so a record left behind by a
// deleted file counts as no selection.
std::optional<Selected> selected(const fs::path& folder) {
    if (is_link(folder) || is_link(working(folder))) return std::nullopt;
    auto id = read_id(working(folder) / kCurrentRecord);
    if (!id) return std::nullopt;
    fs::path file = prepared_of(folder, *id);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return Selected{std::move(*id), std::move(file)};
}

// With rotate the choice is the first finished picture after the last one shown, wrapping round at
// the end. Without it the current picture is kept while its source and prepared file remain,
// otherwise the first by path is taken.
std::optional<fs::path> import(const fs::path& folder, bool rotate) {
    if (is_link(folder) || is_link(working(folder))) return std::nullopt;
    std::optional<std::string> current;
    std::optional<fs::path> pivot;
    if (rotate) {
        if (!pivot_of(folder, pivot)) return std::nullopt;
    } else {
        current = current_stamp(folder);
    }
    auto all = sources(folder);
    if (!all) return std::nullopt;
    // Both pointers refer into the vector held by all, which must not change while they are in
    // use.
    const Source* kept = nullptr;
    const Source* best = nullptr;
    for (const Source& s : *all) {
        // Pictures not yet converted are passed over, so rotation moves on to the next finished
        // one instead of waiting.
        if (!is_complete_pgm(prepared_of(folder, s.stamp))) continue;
        if (current && s.stamp == *current)
            kept = &s;
        else if (!best || before(s.path, best->path, pivot))
            best = &s;
    }
    const Source* chosen = kept ? kept : best;
    const fs::path work = working(folder);
    if (!chosen) {
        std::error_code ec;
        // Nothing can be shown, so the record is dropped as well and selected stops reporting an
        // old choice.
        fs::remove(work / kCurrentRecord, ec);
        return std::nullopt;
    }
    if (!write_new(work / kCurrentRecord, chosen->stamp)) return std::nullopt;
    // Only a rotating import moves the pivot; rewriting the last record otherwise would shift
    // where the next rotation begins.
    if (rotate && !write_new(work / kLastRecord, identity(chosen->path))) return std::nullopt;
    return prepared_of(folder, chosen->stamp);
}

// Returns the next picture to convert, or nothing when all wanted ones are done or a step fails.
// failed holds stamps the caller could not convert; they are skipped, and the set is cut down to
// those whose sources are still present.
std::optional<Job> prepare(const fs::path& folder, std::set<std::string>& failed) {
    if (is_link(folder) || is_link(working(folder))) return std::nullopt;
    const fs::path work = working(folder);
    // 0755: what 0777 gives under the usual umask, never writable by all.
    if (!orvell_platform::files::make_dirs(work, 0755)) return std::nullopt;
    std::optional<fs::path> pivot;
    if (!pivot_of(folder, pivot)) return std::nullopt;
    const std::optional<std::string> current = current_stamp(folder);
    auto all = sources(folder);
    if (!all) return std::nullopt;

    std::vector<Source> wanted;
    std::set<std::string> still_failed;
    std::optional<Source> shown;
    for (Source& s : *all) {
        if (failed.count(s.stamp)) {
            still_failed.insert(s.stamp);
            continue;
        }
        // The picture now selected is held apart, so that its place in the order cannot push it
        // out of the window and get its file deleted below.
        if (current && s.stamp == *current) {
            shown = s;
            continue;
        }
        auto at =
            std::find_if(wanted.begin(), wanted.end(), [&](const Source& w) { return before(s.path, w.path, pivot); });
        const auto index = static_cast<std::size_t>(at - wanted.begin());
        // wanted is kept sorted and at most kWindow long. When it holds 16, a picture belonging
        // after them all gets index 16 and is dropped, while one at index 3 pushes out the last.
        if (index >= kWindow) continue;
        if (wanted.size() == kWindow) wanted.pop_back();
        wanted.insert(wanted.begin() + static_cast<std::ptrdiff_t>(index), std::move(s));
    }
    // A stamp includes size and modification time, so a failed picture that is edited gets a new
    // stamp and is tried again.
    failed = std::move(still_failed);
    if (shown) {
        // The shown picture takes the last place, giving up the one furthest ahead in the rotation
        // if the window is full.
        if (wanted.size() == kWindow) wanted.pop_back();
        wanted.push_back(std::move(*shown));
    }

    // Tidy the working folder: leftovers of conversions, and prepared
    // pictures no longer wanted or not whole. Other files (the records and
    // their companions) stay.
    std::set<std::string> stamps;
    for (const Source& w : wanted) stamps.insert(w.stamp);
    std::error_code ec;
    // Paths are collected first and removed after the scan, so the folder is not altered while it
    // is being listed.
    std::vector<fs::path> doomed;
    fs::directory_iterator it(work, ec);
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        const fs::path path = it->path();
        const fs::path ext = path.extension();
        if (ext == ".tmp" || ext == ".preparing") {
            // The name is tested as if it ended in "pgm", so only leftovers named by a 64-digit
            // stamp go. A conversion still writing to such a name would lose its file, so it must
            // be over before prepare runs again.
            if (is_prepared(fs::path(path).replace_extension("pgm"))) doomed.push_back(path);
        } else if (is_prepared(path)) {
            if (!stamps.count(path.stem().native()) || !is_complete_pgm(path)) doomed.push_back(path);
        }
    }
    if (ec) return std::nullopt;
    for (const fs::path& p : doomed) {
        // A file that is already gone is as good as removed; any other error ends the call without
        // a job.
        if (::remove(p.c_str()) != 0 && errno != ENOENT) return std::nullopt;
    }

    // wanted is in rotation order, so the picture due soonest is converted first and the one now
    // shown last.
    for (const Source& w : wanted) {
        const fs::path target = prepared_of(folder, w.stamp);
        if (!is_complete_pgm(target) && !failed.count(w.stamp)) return Job{w.path, target, w.stamp};
    }
    return std::nullopt;
}

// Puts a finished conversion in place. The stamp is computed again because the source may have
// changed during the conversion, and the output must be whole.
bool publish(const fs::path& source, const fs::path& prepared, const std::string& expected_stamp,
             const fs::path& output) {
    auto stamp = file_stamp(source);
    if (!stamp || *stamp != expected_stamp) return false;
    if (!is_complete_pgm(output)) return false;
    // A rename replaces the target in one step, so readers do not see a half-written picture. It
    // fails if output lies on another filesystem.
    return ::rename(output.c_str(), prepared.c_str()) == 0;
}

}  // namespace velmar_ui::sleepimages
