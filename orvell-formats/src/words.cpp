#include "orvell_formats/words.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace orvell_formats::words {

namespace text = orvell_platform::text;
using orvell_platform::Error;
using orvell_platform::ErrorKind;
using orvell_platform::fail;

std::string lower(std::string_view s) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

namespace {

// What a lower-case letter folds to, when it is one of the table's.
const char* folded(char32_t c) {
    switch (c) {
        case U'ß':
            return "ss";
        case U'æ':
            return "ae";
        case U'œ':
            return "oe";
        case U'à':
        case U'á':
        case U'â':
        case U'ã':
        case U'ä':
        case U'å':
        case U'ā':
        case U'ă':
        case U'ą':
            return "a";
        case U'ç':
        case U'ć':
        case U'ĉ':
        case U'ċ':
        case U'č':
            return "c";
        case U'ď':
        case U'đ':
            return "d";
        case U'è':
        case U'é':
        case U'ê':
        case U'ë':
        case U'ē':
        case U'ĕ':
        case U'ė':
        case U'ę':
        case U'ě':
            return "e";
        case U'ĝ':
        case U'ğ':
        case U'ġ':
        case U'ģ':
            return "g";
        case U'ĥ':
        case U'ħ':
            return "h";
        case U'ì':
        case U'í':
        case U'î':
        case U'ï':
        case U'ĩ':
        case U'ī':
        case U'ĭ':
        case U'į':
        case U'ı':
            return "i";
        case U'ĵ':
            return "j";
        case U'ķ':
            return "k";
        case U'ĺ':
        case U'ļ':
        case U'ľ':
        case U'ŀ':
        case U'ł':
            return "l";
        case U'ñ':
        case U'ń':
        case U'ņ':
        case U'ň':
            return "n";
        case U'ò':
        case U'ó':
        case U'ô':
        case U'õ':
        case U'ö':
        case U'ø':
        case U'ō':
        case U'ŏ':
        case U'ő':
            return "o";
        case U'ŕ':
        case U'ŗ':
        case U'ř':
            return "r";
        case U'ś':
        case U'ŝ':
        case U'ş':
        case U'š':
            return "s";
        case U'ţ':
        case U'ť':
        case U'ŧ':
            return "t";
        case U'ù':
        case U'ú':
        case U'û':
        case U'ü':
        case U'ũ':
        case U'ū':
        case U'ŭ':
        case U'ů':
        case U'ű':
        case U'ų':
            return "u";
        case U'ŵ':
            return "w";
        case U'ý':
        case U'ÿ':
        case U'ŷ':
            return "y";
        case U'ź':
        case U'ż':
        case U'ž':
            return "z";
        default:
            return nullptr;
    }
}

void fold_into(std::string& out, char32_t c) {
    // The full lower-case mapping differs from the simple one only for
    // capital I with a dot above, which becomes i and a combining dot above.
    char32_t lower[2];
    int n = 1;
    if (c == 0x130) {
        lower[0] = U'i';
        lower[1] = 0x307;
        n = 2;
    } else {
        lower[0] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    }
    for (int i = 0; i < n; ++i) {
        if (const char* f = folded(lower[i]))
            out += f;
        else
            text::append_utf8(out, lower[i]);
    }
}

bool alphanumeric(char32_t c) {
    if (u_isUAlphabetic(static_cast<UChar32>(c))) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// What a word is made of beside its letters and digits: the marks written
// on them (a virama, a nukta, a combining accent of decomposed text), the
// joiners that choose a conjunct's or a letter's form, and a soft hyphen,
// which the word keeps no trace of.
bool in_word(char32_t c) {
    if (alphanumeric(c) || c == 0x200C || c == 0x200D || c == 0xAD) return true;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

// The composed form (NFC) of a text: a text and its decomposed twin (as
// some systems write files) are one text to the index and to its search.
std::string composed(std::string_view s) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    const icu::StringPiece piece(s.data(), static_cast<std::int32_t>(s.size()));
    if (U_FAILURE(error) || nfc->isNormalizedUTF8(piece, error) || U_FAILURE(error)) return std::string(s);
    error = U_ZERO_ERROR;
    std::string out;
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    nfc->normalizeUTF8(0, piece, sink, nullptr, error);
    return U_FAILURE(error) ? std::string(s) : out;
}

// fold of a text already composed.
std::string fold_composed(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) fold_into(out, text::decode_utf8(s, i));
    return out;
}

// Unicode's word boundaries (ICU's, with its dictionaries for the scripts
// written without spaces), one iterator a thread: making one reads its
// rules and is far dearer than a text's walk.
icu::BreakIterator* word_breaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode error = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), error));
        if (U_FAILURE(error)) made.reset();
        return made;
    }();
    return breaks.get();
}

// Calls take(word, begin, end) for each word of raw text, in order: begin
// and end are its bytes in raw, word its folded form. A word is a run of
// letters, digits and their marks within one of Unicode's words (so
// "l'été" is "l" and "ete", as an apostrophe or a point still parts words),
// composed, folded, its soft hyphens left out and cut to kLongestWord
// characters.
template <typename Take>
void each_word(std::string_view raw, Take&& take) {
    std::vector<std::size_t> bounds;
    UErrorCode error = U_ZERO_ERROR;
    icu::BreakIterator* breaks = word_breaks();
    UText* ut = breaks ? utext_openUTF8(nullptr, raw.data(), static_cast<std::int64_t>(raw.size()), &error) : nullptr;
    if (ut && U_SUCCESS(error)) {
        breaks->setText(ut, error);
        if (U_SUCCESS(error))
            for (std::int32_t b = breaks->next(); b != icu::BreakIterator::DONE; b = breaks->next())
                bounds.push_back(static_cast<std::size_t>(b));
        // The iterator keeps no pointer into a text it no longer walks.
        static const icu::UnicodeString kNothing;
        breaks->setText(kNothing);
    }
    if (ut) utext_close(ut);
    if (U_FAILURE(error)) bounds.clear();
    bounds.push_back(raw.size());
    std::size_t next_bound = 0;  // the first boundary not behind the walk
    std::size_t run = std::string::npos;
    bool lettered = false;
    auto end_run = [&](std::size_t at) {
        if (run != std::string::npos && lettered) {
            std::string folded = fold_composed(composed(raw.substr(run, at - run)));
            std::string word;
            std::size_t chars = 0;
            for (std::size_t i = 0; i < folded.size() && chars < kLongestWord;) {
                const std::size_t from = i;
                if (text::decode_utf8(folded, i) == 0xAD) continue;
                word.append(folded, from, i - from);
                ++chars;
            }
            if (!word.empty()) take(std::move(word), run, at);
        }
        run = std::string::npos;
        lettered = false;
    };
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t at = i;
        while (bounds[next_bound] < at) ++next_bound;
        // One of Unicode's words ends here.
        if (bounds[next_bound] == at) end_run(at);
        const char32_t c = text::decode_utf8(raw, i);
        if (in_word(c)) {
            if (run == std::string::npos) run = at;
            lettered = lettered || alphanumeric(c);
        } else {
            end_run(at);
        }
    }
    end_run(raw.size());
}

std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(text::decode_utf8(s, i));
    return out;
}

std::string ten_digits(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010llu", static_cast<unsigned long long>(v));
    return buf;
}

std::string header(std::string_view book, std::uint64_t size, std::int64_t mtime, std::size_t words, std::size_t chunks,
                   std::size_t anchors, const std::uint64_t (&at)[4]) {
    std::string h = "velmar-words 1\n";
    h += "book\t" + std::string(book) + "\n";
    h += "size\t" + std::to_string(size) + "\n";
    h += "mtime\t" + std::to_string(mtime) + "\n";
    h += "words\t" + std::to_string(words) + "\n";
    h += "chunks\t" + std::to_string(chunks) + "\n";
    h += "anchors\t" + std::to_string(anchors) + "\n";
    h += "anchor-at\t" + ten_digits(at[0]) + "\n";
    h += "word-at\t" + ten_digits(at[1]) + "\n";
    h += "offset-at\t" + ten_digits(at[2]) + "\n";
    h += "chunk-at\t" + ten_digits(at[3]) + "\n";
    return h;
}

}  // namespace

std::string fold(std::string_view s) { return fold_composed(composed(s)); }

std::vector<std::string> words_of(std::string_view s) {
    std::vector<std::string> out;
    each_word(s, [&](std::string&& word, std::size_t, std::size_t) { out.push_back(std::move(word)); });
    return out;
}

namespace {

// Writers before the spool had a writer's name made theirs
// "{target}.pages.XXXXXX" and unlinked it at once; a kill in between left
// it. No writer makes such a name now, so one beside this target is such a
// leftover.
void forget_old_spools(const std::filesystem::path& dir, std::string_view name) {
    const std::string prefix = std::string(name) + ".pages.";
    std::size_t removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string n = it->path().filename().string();
        std::error_code e;
        if (n.size() == prefix.size() + 6 && n.starts_with(prefix) &&
            it->symlink_status(e).type() == std::filesystem::file_type::regular && !e &&
            ::unlink(it->path().c_str()) == 0)
            ++removed;
    }
    orvell_platform::files::report_swept(dir, removed);
}

}  // namespace

Result<Writer> Writer::start(const std::filesystem::path& dir, std::string_view name, std::string_view book,
                             std::uint64_t size, std::int64_t mtime) {
    Writer w;
    w.shown_ = text::lossy_utf8(book);
    if (w.shown_.find_first_of("\t\n") != std::string::npos) {
        return fail(Error{ErrorKind::InvalidInput, text::quoted(w.shown_) +
                                                       " carries a tab or a newline in its name, which this format "
                                                       "cannot hold, so no index was written for it"});
    }
    if (auto made = orvell_platform::files::make_dirs(dir, 0755); !made) {
        return fail(Error{made.error().kind, "cannot make " + dir.string() + ": " + made.error().message});
    }
    w.target_ = dir / std::string(name);
    w.size_ = size;
    w.mtime_ = mtime;
    // The pages wait in a file that has no name (or loses it at once), so
    // a kill leaves nothing that the folder's next sweep would not take.
    const std::string spool = w.target_.string() + ".pages";
    auto fd = orvell_platform::files::open_spool(spool);
    if (!fd) return fail(Error{fd.error().kind, "cannot write " + spool + ": " + fd.error().message});
    w.spool_ = std::move(*fd);
    forget_old_spools(dir, name);
    return w;
}

Status Writer::flush() {
    if (pending_.empty()) return {};
    if (auto st = orvell_platform::files::write_to(spool_.get(), pending_); !st) {
        return fail(
            Error{st.error().kind, "cannot spool the pages of " + target_.string() + ": " + st.error().message});
    }
    pending_.clear();
    return {};
}

void Writer::count(std::string&& word, std::uint64_t chunk) {
    auto [it, fresh] = table_.try_emplace(std::move(word), chunk, 0);
    it->second.first = std::min(it->second.first, chunk);
    ++it->second.second;
}

Status Writer::add(std::string_view position, std::string_view chunk_text, bool runs_on) {
    const std::uint64_t n = offsets_.size();
    // What the chunk before left of a word is read with this chunk's text,
    // so Unicode's boundaries decide whether the two are one word.
    std::string joined;
    std::string_view read = chunk_text;
    const std::size_t carried = carry_.size();
    if (carried > 0) {
        joined = std::move(carry_) + std::string(chunk_text);
        carry_.clear();
        read = joined;
    }
    struct Held {
        std::string word;
        std::size_t begin = 0, end = 0;
        std::uint64_t chunk = 0;
    };
    std::optional<Held> last;
    each_word(read, [&](std::string&& word, std::size_t begin, std::size_t end) {
        if (last) count(std::move(last->word), last->chunk);
        last = Held{std::move(word), begin, end, begin < carried ? carry_chunk_ : n};
    });
    if (last && runs_on && last->end == read.size() && code_points(last->word).size() < kLongestWord) {
        // The chunk ends inside its last word: it waits for the rest (a
        // word already as long as the index holds one gains nothing).
        carry_ = std::string(read.substr(last->begin));
        carry_chunk_ = last->chunk;
    } else if (last) {
        count(std::move(last->word), last->chunk);
    }
    offsets_.push_back(spooled_);
    std::string line(position);
    for (char& ch : line) {
        if (ch == '\t' || ch == '\n') ch = ' ';
    }
    line += "\t";
    line += text::collapse_spaces(chunk_text);
    line += "\n";
    spooled_ += line.size();
    pending_ += line;
    if (pending_.size() >= (64u << 10)) return flush();
    return {};
}

Result<std::filesystem::path> Writer::finish() {
    if (auto flushed = flush(); !flushed) return fail(flushed.error());
    each_word(carry_, [&](std::string&& word, std::size_t, std::size_t) { count(std::move(word), carry_chunk_); });
    carry_.clear();
    std::string anchors, word_lines;
    std::size_t number = 0;
    for (const auto& [w, entry] : table_) {
        if (number % 256 == 0) {
            std::string key = w.substr(0, 24);
            key.resize(24, ' ');
            anchors += key + ten_digits(word_lines.size()) + "\n";
        }
        word_lines += w + "\t" + std::to_string(entry.first) + "\t" + std::to_string(entry.second) + "\n";
        ++number;
    }
    const std::size_t words = table_.size();
    table_.clear();
    std::string offsets;
    offsets.reserve(offsets_.size() * 11);
    for (std::uint64_t at : offsets_) offsets += ten_digits(at) + "\n";
    const std::size_t anchor_count = (words + 255) / 256;
    const std::uint64_t zero[4] = {0, 0, 0, 0};
    const std::uint64_t h = header(shown_, size_, mtime_, words, offsets_.size(), anchor_count, zero).size();
    const std::uint64_t at[4] = {h, h + anchors.size(), h + anchors.size() + word_lines.size(),
                                 h + anchors.size() + word_lines.size() + offsets.size()};
    const std::string head = header(shown_, size_, mtime_, words, offsets_.size(), anchor_count, at);

    auto fill = [&](int fd) -> Status {
        for (std::string_view part : {std::string_view(head), std::string_view(anchors), std::string_view(word_lines),
                                      std::string_view(offsets)}) {
            if (auto st = orvell_platform::files::write_to(fd, part); !st) return st;
        }
        std::string buf(64u << 10, '\0');
        for (std::uint64_t done = 0; done < spooled_;) {
            const ssize_t n = ::pread(spool_.get(), buf.data(), buf.size(), static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return orvell_platform::fail_errno(errno);
            if (n == 0) return orvell_platform::fail_errno(EIO);
            if (auto st =
                    orvell_platform::files::write_to(fd, std::string_view(buf.data(), static_cast<std::size_t>(n)));
                !st) {
                return st;
            }
            done += static_cast<std::uint64_t>(n);
        }
        return {};
    };
    orvell_platform::files::WriteOptions options;
    options.mode = 0644;
    options.temp_suffix = ".new";
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    auto written = orvell_platform::files::write_whole_with(target_, fill, options, &step);
    spool_.reset();
    if (!written) {
        const std::string what = step == orvell_platform::files::WriteStep::Rename
                                     ? "cannot put " + target_.string() + " in place: "
                                     : "cannot write " + target_.string() + ".new: ";
        return fail(Error{written.error().kind, what + written.error().message});
    }
    return target_;
}

Result<std::filesystem::path> write(const std::filesystem::path& dir, std::string_view name, std::string_view book,
                                    std::uint64_t size, std::int64_t mtime, const std::vector<Chunk>& chunks) {
    auto writer = Writer::start(dir, name, book, size, mtime);
    if (!writer) return fail(writer.error());
    for (const Chunk& c : chunks) {
        if (auto added = writer->add(c.position, c.text); !added) return fail(added.error());
    }
    return writer->finish();
}

std::string snippet(std::string_view s, std::string_view query, std::size_t width) {
    // Composed, so the folded text and the text shown count alike.
    const std::string collapsed = composed(text::collapse_spaces(s));
    const std::vector<char32_t> chars = code_points(collapsed);
    const std::size_t n = chars.size();
    if (n <= width) return collapsed;

    std::size_t hit = 0;
    if (!query.empty()) {
        const std::string ft = fold_composed(collapsed), fq = fold(query);
        const std::size_t byte = ft.find(fq);
        if (byte != std::string::npos) {
            const std::size_t before = code_points(std::string_view(ft).substr(0, byte)).size();
            // The first characters of the text whose folded forms reach that far.
            std::size_t reached = 0;
            while (hit < n && reached < before) {
                std::string one;
                fold_into(one, chars[hit]);
                reached += code_points(one).size();
                ++hit;
            }
        }
    }
    const std::size_t qchars = code_points(composed(query)).size();
    const std::size_t lead = width / 2 > qchars / 2 ? width / 2 - qchars / 2 : 0;
    std::size_t start = hit > lead ? hit - lead : 0;
    start = std::min(start, n > width ? n - width : 0);
    const std::size_t end = std::min(start + width, n);
    std::string out;
    if (start > 0) out += "…";
    for (std::size_t i = start; i < end; ++i) text::append_utf8(out, chars[i]);
    if (start + width < n) out += "…";
    return out;
}

}  // namespace orvell_formats::words
