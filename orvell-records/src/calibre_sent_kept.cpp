// The store as an earlier version of the calibre daemon kept it, read where
// the daemon has not carried it over into its database yet: the hidden file
// ".velmar-calibre-books.jsonl" in the books folder (orvell_records/
// calibre_kept.h), read with the daemon's own reader and bounds, never more
// than a line at a time in memory; a record's thumbnail is left in the file
// and read only when its cover is asked for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "calibre_sent_read.h"
#include "orvell_platform/base64.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/text.h"
#include "orvell_records/bounded_json.h"
#include "orvell_records/calibre_kept.h"
#include "orvell_records/calibre_sent.h"

namespace orvell_records::calibre_sent {

namespace fs = std::filesystem;
namespace kept = calibre_kept;
using Json = nlohmann::json;

namespace {

// The file of a card is read up to this (the daemon's bounds: some 320 KiB
// a line, and far more books than a card holds).
constexpr std::uint64_t kMaxFile = 48u << 20;
// A file planted with more records than this costs no more memory.
constexpr std::size_t kMaxBooks = 50000;

std::string clean(std::string_view s) {
    return orvell_platform::text::collapse_spaces(orvell_platform::text::lossy_utf8(s));
}

struct Entry {
    std::uint64_t size = 0;
    Sent sent;                   // without its cover
    std::uint64_t cover_at = 0;  // where the thumbnail's array starts in the file
    std::size_t cover_bytes = 0;
};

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
        walk({}, [&](std::string&& lpath, Entry&& e) {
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

    // Every record of the file in order (a later one for an lpath wins),
    // or only the lines holding `needle`; the thumbnails stay in the file.
    template <class OnRecord>
    void walk(std::string needle, OnRecord on_record) const {
        const orvell_platform::UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd) return;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxFile)
            return;
        kept::OldFileReader reader(
            [&](kept::KeptBook book, kept::OldFileReader::Place place) {
                Entry e{book.size, detail::sent_in(book), place.at, place.bytes};
                return on_record(std::move(book.lpath), std::move(e));
            },
            {true, std::move(needle)});
        std::vector<char> chunk(64 * 1024);
        while (!reader.ended()) {
            const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return;
            if (n == 0) {
                reader.finish();
                return;
            }
            reader.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        }
    }

    // One book looked for without holding the others: only the lines that
    // name its lpath as the daemon writes it are read as JSON.
    std::optional<Entry> scan_for(std::string_view lpath) const {
        std::optional<Entry> found;
        walk("\"lpath\":" + kept::dump(Json(std::string(lpath))), [&](std::string&& at, Entry&& e) {
            if (at == lpath) found = std::move(e);
            return true;
        });
        return found;
    }

    std::string cover_at(std::uint64_t at, std::size_t bytes) const {
        const orvell_platform::UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!fd || bytes > kept::MAX_LINE_BYTES) return {};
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

Sent sent_in(const kept::KeptBook& book) {
    Sent sent;
    sent.title = clean(book.title);
    for (const std::string& a : book.authors)
        if (std::string name = clean(a); !name.empty()) sent.authors.push_back(std::move(name));
    sent.series = clean(book.series);
    sent.series_index = book.series_index;
    return sent;
}

std::optional<Sent> sent_of(std::string_view record) {
    if (record.size() > kept::MAX_RECORD_BYTES) return std::nullopt;
    auto book = kept::record_of(record);
    if (!book) return std::nullopt;
    return sent_in(*book);
}

std::string cover_of(std::string_view thumbnail) {
    if (thumbnail.size() > kept::MAX_THUMBNAIL_JSON_BYTES) return {};
    auto t = bounded_json::parse(thumbnail, kept::MAX_DEPTH);
    if (!t) return {};
    const Json picture = kept::thumbnail_of(Json{{"thumbnail", std::move(*t)}});
    if (picture.is_null()) return {};
    return orvell_platform::from_base64(picture[2].get_ref<const std::string&>()).value_or(std::string());
}

std::unique_ptr<Store> open_old_file(const fs::path& file) { return std::make_unique<KeptFile>(file); }

}  // namespace detail

}  // namespace orvell_records::calibre_sent
