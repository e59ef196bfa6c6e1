#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "text.h"
#include "velmar_launcher/applications.h"
#include "velmar_launcher/artwork.h"
#include "velmar_launcher/library.h"
#include "orvell_formats/bookmeta.h"
#include "orvell_formats/epub.h"
#include "orvell_records/store.h"

namespace velmar_launcher::library {

namespace fs = std::filesystem;
namespace ptext = orvell_platform::text;

namespace {

std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string extension_of(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext.empty() ? std::string{} : ext.substr(1);
}

// What a format reader found, before the file name fills the gaps.
std::optional<orvell_formats::epub::BookMeta> format_meta(const fs::path& path) {
    const std::string ext = ascii_lower(extension_of(path));
    if (ext == "epub" || ext == "kepub") {
        auto m = orvell_formats::epub::metadata(path);
        if (!m) {
            text::say("library: " + path.string() + ": " + m.error().text());
            return std::nullopt;
        }
        return *m;
    }
    const bool fb2 = ext == "fb2";
    const bool mobi = ext == "mobi" || ext == "azw" || ext == "azw3";
    if (!fb2 && !mobi) return std::nullopt;
    // Only the head the title needs: a scan must not hold a whole book.
    auto bytes = fb2 ? orvell_formats::bookmeta::fb2_head(path) : orvell_formats::bookmeta::mobi_head(path);
    if (!bytes) {
        text::say("library: cannot read " + path.string() + ": " + bytes.error().text());
        return std::nullopt;
    }
    return fb2 ? orvell_formats::bookmeta::fb2(*bytes) : orvell_formats::bookmeta::mobi(*bytes);
}

// A path's relative parts as std::filesystem::path splits them: a run of
// separators is one, and a trailing separator leaves an empty last part.
class Parts {
public:
    explicit Parts(std::string_view p) : p_(p) { skip(); }
    // The next part; false past the last.
    bool next(std::string_view& part) {
        if (at_ >= p_.size()) {
            if (trailing_ && !p_.empty() && p_.back() == '/' && p_.find_first_not_of('/') != std::string_view::npos) {
                trailing_ = false;
                part = {};
                return true;
            }
            return false;
        }
        const std::size_t end = std::min(p_.find('/', at_), p_.size());
        part = p_.substr(at_, end - at_);
        at_ = end;
        skip();
        return true;
    }

private:
    void skip() {
        while (at_ < p_.size() && p_[at_] == '/') ++at_;
    }
    std::string_view p_;
    std::size_t at_ = 0;
    bool trailing_ = true;
};

}  // namespace

namespace {

// Where a and b first differ (the shorter one's size when one begins the
// other), eight bytes at a time: a library's paths share long folders.
std::size_t first_difference(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// What a path holds at i as a key that puts the separator first (-1 past
// its end).
int key_at(std::string_view p, std::size_t i) noexcept {
    if (i >= p.size()) return -1;
    return p[i] == '/' ? 0 : static_cast<int>(static_cast<unsigned char>(p[i])) + 1;
}

// Whether a path's text from where two paths part compares as its parts
// do: no empty part (a repeated separator, a trailing one) from the byte
// before it on.
bool plain_tail(std::string_view p, std::size_t from) noexcept {
    const std::string_view tail = p.substr(std::min(p.size(), from == 0 ? 0 : from - 1));
    return tail.find("//") == std::string_view::npos && (p.size() <= 1 || p.back() != '/');
}

// A relative path whose text is already what lexically_normal makes of it.
bool plain_relative(std::string_view p) noexcept {
    if (p.empty() || p.front() == '/' || p.back() == '/' || p.find("//") != std::string_view::npos) return false;
    for (std::size_t at = 0; at <= p.size();) {
        const std::size_t end = std::min(p.find('/', at), p.size());
        const std::string_view part = p.substr(at, end - at);
        if (part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

bool component_less(std::string_view a, std::string_view b) noexcept {
    const std::size_t i = first_difference(a, b);
    return key_at(a, i) < key_at(b, i);
}

int compare_paths(std::string_view a, std::string_view b) noexcept {
    // A path with a root directory comes after one without, as
    // path::compare has it.
    const bool root_a = !a.empty() && a[0] == '/', root_b = !b.empty() && b[0] == '/';
    if (root_a != root_b) return root_a ? 1 : -1;
    if (const std::size_t i = first_difference(a, b); plain_tail(a, i) && plain_tail(b, i)) {
        const int x = key_at(a, i), y = key_at(b, i);
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    Parts x(a), y(b);
    std::string_view u, v;
    while (true) {
        const bool more_a = x.next(u), more_b = y.next(v);
        if (!more_a || !more_b) return more_a == more_b ? 0 : (more_a ? 1 : -1);
        if (const int c = u.compare(v); c != 0) return c < 0 ? -1 : 1;
    }
}

BookMeta book_from_path(const fs::path& path) {
    const auto named = orvell_formats::bookmeta::from_file_name(path.filename().string());
    const auto found = format_meta(path);
    BookMeta out;
    const auto pick = [](std::string_view first, std::string_view second) {
        const auto t = ptext::trim(first);
        return std::string(t.empty() ? ptext::trim(second) : t);
    };
    out.title = pick(found ? found->title : std::string_view{}, named.title);
    out.author = pick(found ? found->author : std::string_view{}, named.author);
    if (found) {
        out.series_index = found->series_index;
        if (!found->series.empty()) out.series = found->series;
    }
    return out;
}

std::uint64_t stamp_of(const fs::path& cover_file) noexcept { return std::hash<std::string>{}(cover_file.native()); }

namespace {

constexpr std::string_view kScanHeader = "library-scan 2\n";
// The version before the paths' digests were kept: read, then written anew.
constexpr std::string_view kScanHeaderWithoutDigests = "library-scan 1\n";

bool is_digest(std::string_view field) {
    return field.size() == 64 && std::all_of(field.begin(), field.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A field with its tabs, line breaks and back slashes written as \t, \n and
// \\, so that a field never holds the separators.
void put_field(std::string& out, std::string_view field) {
    for (const char c : field) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
}

std::optional<std::string> take_field(std::string_view field) {
    if (field.find('\\') == std::string_view::npos) return std::string(field);
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size()) return std::nullopt;
        switch (field[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

template <class Number>
std::optional<Number> take_number(std::string_view field) {
    Number n{};
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), n);
    if (ec != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
    return n;
}

}  // namespace

std::string scan_file_text(const std::vector<ScanRecord>& records) {
    std::string out(kScanHeader);
    for (const auto& r : records) {
        // path, digest, stamp, size, modified, type, title, author, series
        // ("-" for none, else "+" and the name), series index (empty for none)
        put_field(out, r.path);
        out += '\t';
        out += r.digest;
        out += '\t' + std::to_string(r.stamp) + '\t' + std::to_string(r.size) + '\t' + std::to_string(r.modified) + '\t';
        put_field(out, r.type);
        out += '\t';
        put_field(out, r.meta.title);
        out += '\t';
        put_field(out, r.meta.author);
        out += '\t';
        out += r.meta.series ? '+' : '-';
        if (r.meta.series) put_field(out, *r.meta.series);
        out += '\t';
        if (r.meta.series_index) out += std::to_string(*r.meta.series_index);
        out += '\n';
    }
    return out;
}

std::optional<std::vector<ScanRecord>> parse_scan_file(std::string_view text) {
    const bool digests = text.starts_with(kScanHeader);
    if (!digests && !text.starts_with(kScanHeaderWithoutDigests)) return std::nullopt;
    text.remove_prefix(kScanHeader.size());
    std::vector<ScanRecord> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // The second version has the path's digest after the path.
        std::array<std::string_view, 10> all;
        const std::size_t fields = digests ? 10 : 9;
        for (std::size_t i = 0; i < fields; ++i) {
            const auto tab = line.find('\t');
            if ((tab == std::string_view::npos) != (i + 1 == fields)) return std::nullopt;
            all[i] = line.substr(0, tab);
            line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        }
        const std::string_view digest = digests ? all[1] : std::string_view();
        if (digests && !is_digest(digest)) return std::nullopt;
        std::array<std::string_view, 9> f;
        f[0] = all[0];
        std::copy(all.begin() + (digests ? 2 : 1), all.begin() + static_cast<std::ptrdiff_t>(fields), f.begin() + 1);
        ScanRecord r;
        auto path = take_field(f[0]);
        const auto stamp = take_number<std::uint64_t>(f[1]);
        const auto size = take_number<std::uint64_t>(f[2]);
        const auto modified = take_number<std::int64_t>(f[3]);
        auto type = take_field(f[4]);
        auto title = take_field(f[5]);
        auto author = take_field(f[6]);
        if (!path || path->empty() || !stamp || !size || !modified || !type || !title || !author || f[7].empty() ||
            (f[7][0] != '+' && f[7][0] != '-') || (f[7][0] == '-' && f[7].size() != 1))
            return std::nullopt;
        if (f[7][0] == '+') {
            auto series = take_field(f[7].substr(1));
            if (!series) return std::nullopt;
            r.meta.series = std::move(*series);
        }
        if (!f[8].empty()) {
            const auto index = take_number<std::uint32_t>(f[8]);
            if (!index) return std::nullopt;
            r.meta.series_index = *index;
        }
        r.digest = digests ? std::string(digest) : orvell_records::store::digest_of(*path);
        r.path = std::move(*path);
        r.stamp = *stamp;
        r.size = *size;
        r.modified = *modified;
        r.type = std::move(*type);
        r.meta.title = std::move(*title);
        r.meta.author = std::move(*author);
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

constexpr std::string_view kHomeStartHeader = "home-start 1\n";
// The places the first frame shows: the shelf's four and the carousels'.
constexpr std::size_t kFirstPlaces = 8;

// The line's tab-separated fields, exactly n of them; none otherwise.
template <std::size_t N>
std::optional<std::array<std::string_view, N>> split_fields(std::string_view line) {
    std::array<std::string_view, N> out;
    for (std::size_t i = 0; i < N; ++i) {
        const auto tab = line.find('\t');
        if ((tab == std::string_view::npos) != (i + 1 == N)) return std::nullopt;
        out[i] = line.substr(0, tab);
        line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
    }
    return out;
}

}  // namespace

bool home_start_keeps(std::size_t place, std::size_t position, std::int64_t modified) {
    return place < kFirstPlaces || place == position || modified != 0;
}

std::string home_start_text(const HomeStart& start) {
    std::string out(kHomeStartHeader);
    out += std::to_string(start.total) + '\t' + std::to_string(start.position) + '\n';
    for (const auto& [place, r] : start.records) {
        // place, time, percent, finished, digest, path, title, author
        out += std::to_string(place) + '\t' + std::to_string(r.modified) + '\t' + std::to_string(r.percent) + '\t' +
               (r.finished ? '1' : '0') + '\t';
        out += r.digest;
        out += '\t';
        put_field(out, r.path);
        out += '\t';
        put_field(out, r.title);
        out += '\t';
        put_field(out, r.author);
        out += '\n';
    }
    return out;
}

std::optional<HomeStart> parse_home_start(std::string_view text) {
    if (!text.starts_with(kHomeStartHeader)) return std::nullopt;
    text.remove_prefix(kHomeStartHeader.size());
    const auto next_line = [&]() -> std::optional<std::string_view> {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // cut short
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        return line;
    };
    const auto head_line = next_line();
    if (!head_line) return std::nullopt;
    const auto head = split_fields<2>(*head_line);
    if (!head) return std::nullopt;
    HomeStart start;
    const auto total = take_number<std::size_t>((*head)[0]);
    const auto position = take_number<std::size_t>((*head)[1]);
    if (!total || !position || *total > HomeStart::kMostBooks || (*total == 0 ? *position != 0 : *position >= *total))
        return std::nullopt;
    start.total = *total;
    start.position = *position;
    while (!text.empty()) {
        const auto line = next_line();
        if (!line) return std::nullopt;
        const auto f = split_fields<8>(*line);
        if (!f) return std::nullopt;
        const auto place = take_number<std::size_t>((*f)[0]);
        const auto modified = take_number<std::int64_t>((*f)[1]);
        const auto percent = take_number<std::uint32_t>((*f)[2]);
        if (!place || !modified || !percent || *place >= start.total) return std::nullopt;
        if (!start.records.empty() && *place <= start.records.back().first) return std::nullopt;
        if ((*f)[3] != "0" && (*f)[3] != "1") return std::nullopt;
        // The digest names the book's records in the data folder.
        if (!is_digest((*f)[4])) return std::nullopt;
        auto path = take_field((*f)[5]);
        auto title = take_field((*f)[6]);
        auto author = take_field((*f)[7]);
        if (!path || !title || !author || path->empty()) return std::nullopt;
        orvell_records::recents::Recent r;
        r.modified = *modified;
        r.percent = *percent;
        r.finished = (*f)[3] == "1";
        r.digest = std::string((*f)[4]);
        r.path = std::move(*path);
        r.title = std::move(*title);
        r.author = std::move(*author);
        start.records.emplace_back(*place, std::move(r));
    }
    // Every place the first frame shows is there.
    std::size_t at = 0;
    bool has_position = start.total == 0;
    for (const auto& [place, r] : start.records) {
        if (at < std::min(start.total, kFirstPlaces) && place != at) return std::nullopt;
        ++at;
        if (place == start.position) has_position = true;
    }
    if (at < std::min(start.total, kFirstPlaces) || !has_position) return std::nullopt;
    return start;
}

Index::Index(fs::path cover_folder, Read when) : folder_(std::move(cover_folder)) {
    if (when == Read::Now) read_file();
}

void Index::read_file() {
    file_read_ = true;
    auto text = orvell_platform::files::read_whole(folder_ / kFileName);
    if (!text) {
        if (text.error().kind != orvell_platform::ErrorKind::NotFound)
            text::say("library: cannot read " + (folder_ / kFileName).string() + ": " + text.error().text());
        return;
    }
    auto kept = parse_scan_file(*text);
    if (!kept) {
        text::say("library: " + (folder_ / kFileName).string() + " is not a scan file; every book is read again");
        return;
    }
    records_ = std::move(*kept);
    file_outdated_ = !text->starts_with(kScanHeader);
    for (std::size_t i = 0; i < records_.size(); ++i) by_path_.emplace(records_[i].path, i);
}

void Index::save() const {
    // The cover folder is made here when the first scan comes before the
    // first cover; its own parent must be there already.
    std::error_code ec;
    fs::create_directory(folder_, ec);
    if (!fs::is_directory(folder_, ec)) return;
    // Not synced: a file a crash left short or empty is refused when read,
    // and costs one full scan; a sync would hold the loop on a slow card.
    if (auto written = orvell_platform::files::write_whole(folder_ / kFileName, scan_file_text(records_), {.sync = false});
        !written)
        text::say("library: cannot write " + (folder_ / kFileName).string() + ": " + written.error().text());
}

const std::vector<ScanRecord>& Index::scan(const std::vector<std::string>& files) {
    if (!file_read_) read_file();
    // The files in path order (component by component: the separator
    // before every other byte), without repeats; sorted by their places in
    // `files`, so no path is copied.
    std::vector<const std::string*> sorted;
    sorted.reserve(files.size());
    for (const auto& f : files) {
        if (velmar_launcher::applications::can_open(f)) sorted.push_back(&f);
    }
    const auto order = [](const std::string* a, const std::string* b) { return component_less(*a, *b); };
    // The walk gives them in this order already; the sort is for callers
    // that do not.
    if (!std::is_sorted(sorted.begin(), sorted.end(), order)) std::sort(sorted.begin(), sorted.end(), order);
    sorted.erase(std::unique(sorted.begin(), sorted.end(), [](const std::string* a, const std::string* b) { return *a == *b; }),
                 sorted.end());

    std::vector<ScanRecord> next;
    next.reserve(sorted.size());
    reads_ = 0;
    std::string cover_text = folder_.native();
    if (!cover_text.empty() && cover_text.back() != '/') cover_text += '/';
    const std::size_t folder_prefix = cover_text.size();
    for (const std::string* name : sorted) {
        const fs::path f(*name);
        struct stat st {};
        if (::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A path's digest stays what it was; only the stamp can change.
        const auto it = by_path_.find(*name);
        std::string digest =
            it != by_path_.end() ? std::move(records_[it->second].digest) : orvell_records::store::digest_of(*name);
        // The cover path's text as folder_ / name spells it, without a path
        // object (which splits into one for each part).
        cover_text.resize(folder_prefix);
        cover_text += artwork::art_name_of(digest, st);
        const std::uint64_t stamp = std::hash<std::string>{}(cover_text);
        if (it != by_path_.end() && records_[it->second].stamp == stamp) {
            next.push_back(std::move(records_[it->second]));
            next.back().digest = std::move(digest);
            continue;
        }
        ScanRecord r;
        r.path = *name;
        r.digest = std::move(digest);
        r.meta = book_from_path(f);
        ++reads_;
        r.size = static_cast<std::uint64_t>(st.st_size);
        r.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec);
        r.type = ptext::upper(extension_of(f));
        r.stamp = stamp;
        next.push_back(std::move(r));
    }
    const bool changed = reads_ > 0 || next.size() != records_.size() || file_outdated_;
    file_outdated_ = false;
    by_path_.clear();
    records_ = std::move(next);
    for (std::size_t i = 0; i < records_.size(); ++i) by_path_.emplace(records_[i].path, i);
    if (changed) save();
    return records_;
}

std::string state_text(const ReadingState& state) {
    switch (state.kind) {
        case ReadingState::Kind::Unread:
            return "Unread";
        case ReadingState::Kind::Finished:
            return "Finished";
        case ReadingState::Kind::Reading:
            break;
    }
    return std::to_string(std::min<std::uint32_t>(state.percent, 100)) + "% Read";
}

std::pair<ReadingState, std::uint64_t> reading_state(const orvell_records::recents::Recent* home,
                                                     const fs::path& data_dir, const fs::path& book) {
    return reading_state_of(home, data_dir, orvell_records::store::digest_of(book.native()));
}

namespace {

std::pair<ReadingState, std::uint64_t> state_of_home(const orvell_records::recents::Recent* home) {
    ReadingState state;
    std::uint64_t last = 0;
    if (home) {
        if (home->finished) {
            state.kind = ReadingState::Kind::Finished;
        } else if (home->new_ && home->percent == 0) {
            state.kind = ReadingState::Kind::Unread;
        } else {
            state = {ReadingState::Kind::Reading, home->percent};
        }
        last = home->modified > 0 ? static_cast<std::uint64_t>(home->modified) : 0;
    }
    return {state, last};
}

// The digests of the books with a reading record ("{digest}.read") in
// data_dir; none when the folder cannot be listed (each is then looked for).
std::optional<std::unordered_set<std::string>> reading_records(const fs::path& data_dir) {
    std::unordered_set<std::string> out;
    DIR* d = ::opendir(data_dir.c_str());
    if (!d) {
        if (errno == ENOENT) return out;
        return std::nullopt;
    }
    constexpr std::string_view kRead = ".read";
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() > kRead.size() && name.ends_with(kRead)) out.emplace(name.substr(0, name.size() - kRead.size()));
    }
    ::closedir(d);
    return out;
}

}  // namespace

std::pair<ReadingState, std::uint64_t> reading_state_of(const orvell_records::recents::Recent* home,
                                                        const fs::path& data_dir, std::string_view digest) {
    auto out = state_of_home(home);
    if (orvell_records::recents::finished(data_dir, digest)) out.first = {ReadingState::Kind::Finished, 0};
    return out;
}

std::vector<Book> books_of(std::span<const ScanRecord> records, std::span<const orvell_records::recents::Recent> homes,
                           const fs::path& data_dir) {
    std::unordered_map<std::string_view, const orvell_records::recents::Recent*> by_path;
    for (const auto& h : homes) by_path.emplace(h.path, &h);
    // The reading records there are, by one listing of the folder, rather
    // than a failed open for every book never opened.
    const auto records_here = reading_records(data_dir);
    std::vector<Book> out;
    out.reserve(records.size());
    for (const auto& r : records) {
        Book b;
        b.series_index = r.meta.series_index;
        const auto it = by_path.find(r.path);
        const auto* home = it == by_path.end() ? nullptr : it->second;
        const std::string computed = r.digest.empty() ? orvell_records::store::digest_of(r.path) : std::string();
        const std::string& digest = r.digest.empty() ? computed : r.digest;
        std::tie(b.state, b.last_read) = state_of_home(home);
        if ((!records_here || records_here->contains(digest)) && orvell_records::recents::finished(data_dir, digest))
            b.state = {ReadingState::Kind::Finished, 0};
        b.size = r.size;
        b.added = r.modified > 0 ? static_cast<std::uint64_t>(r.modified) : 0;
        b.path = r.path;
        const auto t = ptext::trim(r.meta.title);
        b.title = t.empty() ? ptext::lossy_utf8(fs::path(r.path).stem().string()) : std::string(t);
        b.author = r.meta.author;
        b.series = r.meta.series;
        b.type = r.type;
        out.push_back(std::move(b));
    }
    return out;
}

void take_calibre(std::vector<Book>& books, const fs::path& books_folder, orvell_records::calibre_sent::Store& sent) {
    namespace cs = orvell_records::calibre_sent;
    const fs::path folder = books_folder.lexically_normal();
    std::string prefix = folder.native();
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (Book& b : books) {
        // A path the walk made under the folder is its lpath after it; any
        // other goes through the path rules.
        const std::string_view path = b.path;
        const std::string_view rest =
            path.starts_with(prefix) ? path.substr(prefix.size()) : std::string_view();
        const std::string lpath = prefix.size() > 1 && !rest.empty() && plain_relative(rest)
                                      ? std::string(rest)
                                      : fs::path(b.path).lexically_normal().lexically_relative(folder).generic_string();
        if (lpath.empty() || lpath.starts_with("..")) continue;
        const auto found = sent.find(lpath, b.size);
        if (!found) continue;
        // A title or author calibre left empty keeps the file's; its
        // series, or none, stands.
        if (const auto title = ptext::trim(found->title); !title.empty()) b.title = std::string(title);
        if (const std::string author = cs::authors_text(found->authors); !author.empty()) b.author = author;
        if (!found->series.empty()) {
            b.series = found->series;
            b.series_index = cs::whole_index(found->series_index);
        } else {
            b.series.reset();
            b.series_index.reset();
        }
        b.from_calibre = true;
    }
}

}  // namespace velmar_launcher::library
