/*
 * Runs one Wikipedia look-up at a time through a helper process and keeps the replies in a small
 * disk cache. make_request turns a selection into a Request, and start answers from the cache or
 * launches the helper, which writes its reply into a scratch folder. The event loop then calls
 * poll until it gives an outcome; a reply that parses is stored under the hash of its address.
 * child_, pending_ and scratch_ belong to the running look-up and are cleared together, by poll
 * when it ends or by cancel.
 */
#include "wikipedia/fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "orvell_platform/files.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "orvell_formats/sha256.h"

namespace velmar_reader::wikipedia {

namespace text = orvell_platform::text;
namespace child = orvell_platform_linux::child;
using orvell_platform::Error;

namespace {

// Counted in UTF-8 bytes after spaces are collapsed, not in characters.
constexpr std::size_t kMaxPhrase = 512;
constexpr std::size_t kCacheEntries = 8;

bool strippable(char32_t c) {
    switch (c) {
        case U'!':
        case U'"':
        case U',':
        case U'.':
        case U':':
        case U';':
        case U'?':
        case U'\u2018':
        case U'\u2019':
        case U'\u201C':
        case U'\u201D':
            return true;
        default:
            return text::is_unicode_space(c);
    }
}

// Trims only the ends, so a quoted "St. Louis," becomes St. Louis with its inner full stop intact.
std::string_view strip_ends(std::string_view s) {
    // From the front: decode forward while the characters are strippable.
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        if (!strippable(text::decode_utf8(s, next))) break;
        i = next;
    }
    s.remove_prefix(i);
    // From the back: step over one character at a time.
    while (!s.empty()) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so step back to its first byte
        // before decoding.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t k = start;
        if (!strippable(text::decode_utf8(s, k))) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// A private folder for one look-up: made fresh, 0700, under TMPDIR.
orvell_platform::Result<fs::path> make_scratch() {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp writes the final name over the X's in this string, so it must be writable and is
    // read again afterwards. An empty TMPDIR counts as unset.
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/velmar-wikipedia-" + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return orvell_platform::fail_errno(errno, "cannot make " + pattern);
    return fs::path(pattern);
}

}  // namespace

std::variant<Request, Message> make_request(std::string_view selected, bool whole) {
    // A whole-article phrase keeps its punctuation, so a title such as "Help!" still names its own
    // page.
    const std::string_view kept = whole ? selected : strip_ends(selected);
    const std::string phrase = text::collapse_spaces(kept);
    if (phrase.empty()) return Message{"Select a word or phrase first."};
    if (phrase.size() > kMaxPhrase) return Message{"Select a shorter phrase for Wikipedia."};
    return Request{phrase, whole};
}

std::string encode(std::string_view phrase) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : phrase) {
        // Unsigned, because a negative char would give a bad index into hex. The two bytes of "é"
        // become %C3%A9, and a slash becomes %2F, so "and/or" stays one path segment.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// The result is also hashed into the cache file's name. Summary and whole article therefore have
// separate entries, and a changed path here leaves the old ones unmatched.
std::string address(std::string_view base, const Request& request) {
    std::string a(base);
    if (request.whole)
        a += "w/rest.php/v1/page/" + encode(request.phrase) + "/html";
    else
        a += "api/rest_v1/page/summary/" + encode(request.phrase);
    return a;
}

orvell_platform::Result<std::string> read_bounded(const fs::path& path) {
    auto bytes = orvell_platform::files::read_whole(path, kMaxAnswer);
    // Only this kind of error is reworded; others reach the caller unchanged.
    if (!bytes && bytes.error().kind == orvell_platform::ErrorKind::InvalidData) {
        return orvell_platform::fail(Error::invalid_data("response too large"));
    }
    return bytes;
}

Fetch::Fetch(fs::path cache_dir, std::string base)
    : helper(orvell_platform::reader_network_helper(orvell_platform::storage_policy(),
                                                    orvell_platform::remarkable_root().value_or(fs::path{}))),
      cache_dir_(std::move(cache_dir)),
      base_(std::move(base)) {}

Fetch::~Fetch() { cancel(); }

// Also serves the destructor, a new start and a failed launch, and does nothing when no look-up is
// open. The child goes first so that it is no longer writing when its folder is removed.
void Fetch::cancel() {
    // Dropping the child kills its whole group and reaps it.
    child_.reset();
    pending_.reset();
    if (!scratch_.empty()) {
        std::error_code ec;
        fs::remove_all(scratch_, ec);
        scratch_.clear();
    }
}

Outcome Fetch::start(const Request& request) {
    cancel();
    const std::string url = address(base_, request);
    const std::string name = orvell_formats::sha256::hex(url);
    // The cache holds raw replies, parsed afresh on each hit. An entry that is missing or no
    // longer gives an Answer falls through to the network.
    if (auto cached = read_bounded(cache_dir_ / name)) {
        auto parsed = parse(request, *cached);
        if (auto* a = std::get_if<Answer>(&parsed)) return std::move(*a);
    }
    auto scratch = make_scratch();
    if (!scratch) return Message{"Cannot prepare a Wikipedia lookup."};
    // Recorded before the launch, so that cancel can remove the folder if the launch fails.
    scratch_ = *scratch;

    child::Command plan;
    plan.argv = {helper.program, "fetch", url, (scratch_ / "answer").string()};
    std::vector<std::string> env_changes;
    for (const auto& [k, v] : helper.env) env_changes.push_back(k + "=" + v);
    env_changes.push_back("VELMAR_OPDS_FEED_MAX=" + std::to_string(kMaxAnswer));
    env_changes.push_back("VELMAR_OPDS_FEED_TIMEOUT=20");
    env_changes.push_back("VELMAR_OPDS_CONNECT_TIMEOUT=5");
    plan.env = child::environment_with(env_changes);
    plan.out = child::Stream::Null;
    plan.err = child::Stream::Capture;  // what it says decides the message
    plan.output_limit = kMaxAnswer;
    plan.time_limit = time_limit;
    auto started = child::start(plan);
    if (!started) {
        cancel();
        return Message{"Wikipedia could not start its network helper."};
    }
    child_ = std::move(*started);
    pending_ = request;
    return std::monostate{};
}

// Makes room, then writes. Failures are ignored: the caller already has its answer, and the next
// look-up just misses the cache.
void Fetch::store(const std::string& name, std::string_view bytes) const {
    if (!orvell_platform::files::make_dirs(cache_dir_)) return;
    std::error_code ec;
    struct Entry {
        fs::path path;
        fs::file_time_type time;
        bool known;
    };
    std::vector<Entry> entries;
    for (fs::directory_iterator it(cache_dir_, ec), end; !ec && it != end; it.increment(ec)) {
        // Entries are named by a SHA-256 in hex, 64 characters. Other files, including a leftover
        // ".part" of 69, are neither counted nor removed.
        if (it->path().filename().string().size() != 64) continue;
        std::error_code tec;
        const auto t = fs::last_write_time(it->path(), tec);
        entries.push_back({it->path(), t, !tec});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.known != b.known) return !a.known;  // unreadable times count as oldest
        return a.time < b.time;
    });
    // Leaves at most seven, so the new file makes eight: of 10 entries the first three go. Order
    // is by write time, which a cache hit in start does not renew, so a much-read entry still ages
    // out.
    for (std::size_t i = 0; entries.size() - i >= kCacheEntries; ++i) fs::remove(entries[i].path, ec);
    orvell_platform::files::WriteOptions options;
    options.temp_path = cache_dir_ / (name + ".part");
    (void)orvell_platform::files::write_whole(cache_dir_ / name, bytes, options);
}

Outcome Fetch::poll() {
    if (!child_) return std::monostate{};
    auto done = child_->pump();
    if (!done) return std::monostate{};
    child_.reset();
    std::optional<Request> request = std::move(pending_);
    // A moved-from optional still holds a value, so it has to be reset explicitly.
    pending_.reset();
    Outcome outcome = std::monostate{};
    if (request) {
        if (done->succeeded()) {
            auto bytes = read_bounded(scratch_ / "answer");
            if (!bytes) {
                outcome = Message{"Wikipedia's answer could not be read."};
            } else {
                auto parsed = parse(*request, *bytes);
                // Only a reply that parsed into an Answer is stored, so an error page is not
                // served again from the cache.
                if (std::holds_alternative<Answer>(parsed))
                    store(orvell_formats::sha256::hex(address(base_, *request)), *bytes);
                std::visit([&](auto&& v) { outcome = std::move(v); }, std::move(parsed));
            }
        } else {
            // The cause of a failure is known only from the helper's error text, so these searches
            // depend on its wording. Being offline is tested first and wins over a status code in
            // the same text.
            const std::string said = text::lossy_utf8(done->err);
            if (said.find("not on a network") != std::string::npos) {
                outcome = Message{"Offline. Connect to Wi-Fi to look up Wikipedia."};
            } else if (said.find("404") != std::string::npos || said.find("410") != std::string::npos) {
                outcome = Message{"No Wikipedia article was found for this phrase."};
            } else {
                outcome = Message{"Wikipedia could not be reached. Check Wi-Fi and try again."};
            }
        }
    }
    std::error_code ec;
    // Comes after the answer has been read, since the file lies in this folder.
    fs::remove_all(scratch_, ec);
    scratch_.clear();
    return outcome;
}

}  // namespace velmar_reader::wikipedia
