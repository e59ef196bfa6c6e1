// The store as an earlier version of the calibre daemon kept it, read where
// the daemon has not carried it over into its database yet: the hidden file
// ".velmar-calibre-books.jsonl" in the books folder, JSON lines: a first
// line naming the format, then one object per book (its "lpath", the
// "size" of the file the record describes, calibre's "uuid", "title",
// "authors", "series", "series_index", and its "thumbnail" as
// [width, height, base64 JPEG]). Read here with the bounds the daemon
// writes it with, never more than a line at a time in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvell_platform/fd.h"
#include "orvell_platform/text.h"
#include "calibre_sent_read.h"
#include "orvell_records/calibre_sent.h"

namespace orvell_records::calibre_sent {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr std::string_view kHeader = R"({"format":"velmar-ravidura calibre books","version":1})";
// The daemon's bounds: a record of 64 KiB without its thumbnail, a
// thumbnail of 256 KiB, 48 MiB in all.
constexpr std::size_t kMaxLine = 64 * 1024 + 256 * 1024 + 1024;
constexpr std::uint64_t kMaxFile = 48u << 20;
constexpr std::size_t kMaxDepth = 8;
// Far more books than a card holds: a file planted with more records than
// this costs no more memory.
constexpr std::size_t kMaxBooks = 50000;
constexpr std::string_view kThumbnailKey = R"("thumbnail":[)";

// Whether the JSON text nests deeper than the bound (the parser recurses).
bool too_deep(std::string_view line) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string clean(std::string_view s) {
    return orvell_platform::text::collapse_spaces(orvell_platform::text::lossy_utf8(s));
}

// What the screens show of a record parsed.
Sent sent_in(const Json& j) {
    Sent sent;
    const auto string_at = [&](const char* key) -> const std::string* {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    if (const std::string* title = string_at("title")) sent.title = clean(*title);
    if (const auto authors = j.find("authors"); authors != j.end() && authors->is_array()) {
        for (const Json& a : *authors)
            if (a.is_string()) {
                std::string name = clean(a.get_ref<const std::string&>());
                if (!name.empty()) sent.authors.push_back(std::move(name));
            }
    }
    if (const std::string* series = string_at("series")) sent.series = clean(*series);
    if (const auto index = j.find("series_index"); index != j.end() && index->is_number())
        sent.series_index = index->get<double>();
    return sent;
}

struct Entry {
    std::uint64_t size = 0;
    Sent sent;                   // without its cover
    std::uint64_t cover_at = 0;  // where the thumbnail's array starts in the file
    std::size_t cover_bytes = 0;
};

// One line of the file as a book's record; the thumbnail, which the
// record's other fields never hold a quote of, is cut out before parsing
// (its place kept) so that reading every record costs no picture.
std::optional<std::pair<std::string, Entry>> record_of(std::string_view line, std::uint64_t at) {
    if (line.size() > kMaxLine) return std::nullopt;
    std::string text(line);
    Entry e;
    if (const std::size_t key = text.find(kThumbnailKey); key != std::string::npos) {
        const std::size_t start = key + kThumbnailKey.size() - 1;
        const std::size_t close = text.find("\"]", start);
        if (close == std::string::npos) return std::nullopt;
        e.cover_at = at + start;
        e.cover_bytes = close + 2 - start;
        text.replace(start, e.cover_bytes, "null");
    }
    if (too_deep(text)) return std::nullopt;
    Json j = Json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto string_at = [&](const char* key) -> const std::string* {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const std::string* lpath = string_at("lpath");
    const std::string* uuid = string_at("uuid");
    const auto size = j.find("size");
    if (!lpath || lpath->empty() || !uuid || uuid->empty() || size == j.end() || !size->is_number_unsigned())
        return std::nullopt;
    e.size = size->get<std::uint64_t>();
    e.sent = sent_in(j);
    if (e.cover_bytes == 0) e.cover_at = 0;
    return std::pair{*lpath, std::move(e)};
}

// The file's lines one by one, each with its offset, a line longer than
// the bound passed over whole; false from the callback ends the walk.
template <class OnLine>
void each_line(int fd, OnLine on_line) {
    std::string line;
    bool overlong = false;
    std::uint64_t at = 0, line_at = 0;
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const char* p = chunk.data();
        const char* const end = p + n;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* stop = nl ? nl : end;
            const auto piece = static_cast<std::size_t>(stop - p);
            if (!overlong && line.size() + piece <= kMaxLine)
                line.append(p, piece);
            else
                overlong = true;
            at += piece;
            p = stop;
            if (!nl) break;
            if (!overlong && !on_line(std::string_view(line), line_at)) return;
            line.clear();
            overlong = false;
            ++p;
            ++at;
            line_at = at;
        }
    }
    if (!overlong && !line.empty()) on_line(std::string_view(line), line_at);
}

// base64 as calibre writes it, to bytes; empty when it is not.
std::string from_base64(std::string_view b64) {
    if (b64.empty() || b64.size() % 4 != 0) return {};
    std::string out(b64.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return {};
    std::size_t pad = 0;
    while (pad < 2 && b64[b64.size() - 1 - pad] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

class KeptFile final : public Store {
public:
    explicit KeptFile(fs::path file) : file_(std::move(file)) {}

    std::optional<Sent> find(std::string_view lpath, std::uint64_t size, bool with_cover) override {
        std::optional<Entry> found;
        if (indexed_) {
            const auto it = by_lpath_.find(std::string(lpath));
            if (it != by_lpath_.end()) found = it->second;
        } else {
            found = scan_for(lpath);
        }
        if (!found || found->size != size) return std::nullopt;
        if (with_cover && found->cover_bytes > 0) found->sent.cover = cover_at(found->cover_at, found->cover_bytes);
        return std::move(found->sent);
    }

    void refresh() override {
        struct stat st {};
        const bool there = ::stat(file_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const Stamp now = there ? Stamp{st.st_dev, st.st_ino, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec,
                                        st.st_mtim.tv_nsec}
                                : Stamp{};
        if (indexed_ && now == stamp_) return;
        by_lpath_.clear();
        indexed_ = true;
        stamp_ = now;
        walk([&](std::string&& lpath, Entry&& e) {
            by_lpath_.insert_or_assign(std::move(lpath), std::move(e));
            return by_lpath_.size() < kMaxBooks;
        });
    }

private:
    struct Stamp {
        dev_t dev = 0;
        ino_t ino = 0;
        std::uint64_t size = 0;
        std::int64_t sec = 0, nsec = 0;
        bool operator==(const Stamp&) const = default;
    };

    // Every record of the file in order (a later one for an lpath wins).
    template <class OnRecord>
    void walk(OnRecord on_record, std::string_view needle = {}) const {
        const orvell_platform::UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd) return;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxFile)
            return;
        bool first = true, usable = true;
        each_line(fd.get(), [&](std::string_view line, std::uint64_t at) {
            if (first) {
                first = false;
                // Another program's file, or a later format: nothing in it is read.
                usable = line == kHeader;
                return usable;
            }
            if (!needle.empty() && line.find(needle) == std::string_view::npos) return true;
            auto record = record_of(line, at);
            if (!record) return true;
            return on_record(std::move(record->first), std::move(record->second));
        });
    }

    // One book looked for without holding the others: only the lines that
    // name its lpath as the daemon writes it are read as JSON.
    std::optional<Entry> scan_for(std::string_view lpath) const {
        const std::string needle =
            "\"lpath\":" + Json(std::string(lpath)).dump(-1, ' ', false, Json::error_handler_t::replace);
        std::optional<Entry> found;
        walk(
            [&](std::string&& at, Entry&& e) {
                if (at == lpath) found = std::move(e);
                return true;
            },
            needle);
        return found;
    }

    std::string cover_at(std::uint64_t at, std::size_t bytes) const {
        const orvell_platform::UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (!fd || bytes > kMaxLine) return {};
        std::string text(bytes, '\0');
        std::size_t got = 0;
        while (got < bytes) {
            const ssize_t n = ::pread(fd.get(), text.data() + got, bytes - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return {};
            got += static_cast<std::size_t>(n);
        }
        // The file may have been written anew since it was indexed: what
        // sits there must still be a thumbnail.
        return detail::cover_of(text);
    }

    fs::path file_;
    bool indexed_ = false;
    Stamp stamp_;
    std::unordered_map<std::string, Entry> by_lpath_;
};

}  // namespace

namespace detail {

std::optional<Sent> sent_of(std::string_view record) {
    if (record.size() > kMaxRecord || too_deep(record)) return std::nullopt;
    const Json j = Json::parse(record, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    return sent_in(j);
}

std::string cover_of(std::string_view thumbnail) {
    if (thumbnail.size() > kMaxThumbnail || too_deep(thumbnail)) return {};
    const Json t = Json::parse(thumbnail, nullptr, false);
    if (!t.is_array() || t.size() != 3 || !t[2].is_string()) return {};
    return from_base64(t[2].get_ref<const std::string&>());
}

std::unique_ptr<Store> open_old_file(const fs::path& file) { return std::make_unique<KeptFile>(file); }

}  // namespace detail

}  // namespace orvell_records::calibre_sent
