/*
 * Opens a StarDict dictionary folder and answers word look-ups from it. open_reporting checks the
 * .ifo header and derives the paths of the index and the body. The first look-up makes index()
 * read and check the whole index, and the outcome, good or bad, is kept for later calls. look_up
 * then tries several forms of the word; find_form searches the index in memory and reads only the
 * bytes it needs from a plain body or from the chunks of a dictzip one. Opening reports problems
 * as errors, while look_up logs them and gives no hit.
 */
#include "dict/dictionary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "say.h"
#include "orvell_formats/zip.h"
#include "view/outside.h"

namespace velmar_reader::dict {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;
using orvell_platform::Error;
using orvell_platform::Status;
using orvell_platform::UniqueFd;

namespace {

constexpr std::string_view kMagic = "StarDict's dict ifo file";

// Joins the pieces of a message; numbers as decimal.
template <class... Parts>
std::string cat(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

std::string sys(int code) { return orvell_platform::os_error_text(code); }

std::unexpected<Error> refuse(std::string sentence) {
    return orvell_platform::fail(Error::invalid_data(std::move(sentence)));
}

// Keeps the system's error code beside the sentence, so a caller can still tell a missing file
// from a denied one; refuse is for contents that are wrong.
std::unexpected<Error> refuse_io(int code, std::string sentence) {
    return orvell_platform::fail(Error{orvell_platform::kind_of_errno(code), std::move(sentence), code});
}

// ASCII only and independent of the locale. The index is sorted under this same folding, so
// folding more letters here would make the binary search disagree with the file's order.
char fold(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII case folded, a prefix sorting first.
int folded_compare(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned bytes, so that UTF-8 bytes from 0x80 up sort after ASCII even where
        // char is signed.
        const auto x = static_cast<unsigned char>(fold(a[i]));
        const auto y = static_cast<unsigned char>(fold(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = fold(c);
    return out;
}

// A decimal u64 with an optional leading "+".
std::optional<std::uint64_t> header_number(std::string_view v) {
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n cannot wrap. With n = 1844674407370955161 a next digit 5
        // gives exactly UINT64_MAX and passes, while a 6 is refused.
        if (n > (UINT64_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

// The index stores its numbers with the high byte first: 00 00 01 02 gives 258. The cast stops a
// byte of 0x80 or more from being sign-extended over the higher bits. A width of up to 8 fits.
std::uint64_t big_endian(const char* p, unsigned width) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// Gzip header numbers have the low byte first: 34 12 gives 0x1234.
std::uint32_t little16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }

// read may return fewer bytes than asked or be interrupted by a signal, so it is repeated until n
// bytes are in. An end of file before that is an error, and the part already read is of no use to
// the callers.
Status read_exact(int fd, char* into, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, into + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return orvell_platform::fail_errno(errno);
        if (r == 0) return orvell_platform::fail(Error::unexpected_eof("the file ends early"));
        got += static_cast<std::size_t>(r);
    }
    return {};
}

Status seek(int fd, std::uint64_t offset) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return orvell_platform::fail_errno(errno);
    return {};
}

// Where the first problem with UTF-8 is, for the log line.
std::string utf8_problem(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        // decode_utf8 gives U+FFFD for a bad sequence, but the text may also hold a real U+FFFD,
        // whose bytes are EF BF BD. Only the former is reported.
        if (text::decode_utf8(s, i) == U'\uFFFD' && !s.substr(at).starts_with("\xEF\xBF\xBD")) {
            return cat("invalid UTF-8 at byte ", at);
        }
    }
    return "invalid UTF-8";
}

}  // namespace

// The index's full order: folded first, and raw bytes only to part words that fold alike, so
// "Polish" comes before "polish". Words that fold alike therefore stand together, which is what
// lets find_form search by folded_compare alone.
int stardict_compare(std::string_view a, std::string_view b) noexcept {
    const int folded = folded_compare(a, b);
    if (folded != 0) return folded;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

// Returns the offset just past the NUL: a string "abc" starting at byte 32 gives 36. It seeks for
// itself, so the descriptor's position beforehand does not matter. Reaching the end of the file
// before a NUL is an error.
Result<std::uint64_t> skip_nul_string(int fd, std::uint64_t offset, const fs::path& path, std::string_view what) {
    if (auto s = seek(fd, offset); !s) {
        return refuse_io(s.error().os_code,
                         cat("cannot seek to byte ", offset, " of ", path.string(), ": ", s.error().text()));
    }
    std::uint64_t at = offset;
    while (true) {
        char c;
        if (auto r = read_exact(fd, &c, 1); !r) {
            return refuse_io(r.error().os_code,
                             cat(path.string(), " ends inside ", what, " in its gzip header: ", r.error().text()));
        }
        ++at;
        if (c == '\0') return at;
    }
}

// Reads only the header of the compressed body. The result holds the chunk sizes and where each
// chunk starts in the file, and no open descriptor; read_zipped opens the path again for each
// entry.
Result<DictZip> DictZip::open(const fs::path& path) {
    const std::string p = path.string();
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return refuse_io(errno, cat("cannot open ", p, ": ", sys(errno)));
    // Ten fixed bytes of the gzip header plus the two that give the length of the extra field.
    // Those last two have that meaning only when the extra-field flag, 0x04, is set, which is
    // checked before they are used.
    unsigned char head[12];
    if (auto r = read_exact(fd.get(), reinterpret_cast<char*>(head), sizeof head); !r) {
        return refuse_io(r.error().os_code, cat("cannot read the gzip header of ", p, ": ", r.error().text()));
    }
    if (head[0] != 0x1f || head[1] != 0x8b) {
        return refuse(
            cat(p, " does not begin with gzip's own two bytes, so it is not the compressed body its name says it is."));
    }
    if (head[2] != 8) {
        return refuse(cat(p, " says its compression method is ", unsigned{head[2]},
                          ", and gzip defines 8 (deflate) and nothing else."));
    }
    const unsigned flags = head[3];
    if (!(flags & 0x04)) {
        return refuse(
            cat(p,
                " is gzip but carries no extra field, so it is not dictzip: there is no table of chunks to seek by. "
                "Decompress it beside the .ifo as a plain .dict."));
    }
    const std::uint32_t xlen = little16(head + 10);
    std::string extra(xlen, '\0');
    if (auto r = read_exact(fd.get(), extra.data(), xlen); !r) {
        return refuse_io(r.error().os_code,
                         cat("cannot read the ", xlen, " byte extra field of ", p, ": ", r.error().text()));
    }
    const auto* x = reinterpret_cast<const unsigned char*>(extra.data());
    DictZip zip;
    zip.path = path;
    bool found = false;
    std::uint32_t count = 0;
    // The extra field is a row of subfields, each with a two-byte id, a two-byte length and its
    // data. Other ids are stepped over, and fewer than four bytes left at the end are ignored.
    for (std::uint32_t at = 0; at + 4 <= xlen;) {
        const std::uint32_t len = little16(x + at + 2);
        const std::uint32_t left = xlen - at - 4;
        // Checked before the data is touched, so the reads below stay inside the extra field.
        if (len > left) {
            return refuse(
                cat(p, " has a gzip subfield claiming ", len, " bytes with only ", left, " left in the extra field."));
        }
        if (x[at] == 'R' && x[at + 1] == 'A') {
            const unsigned char* d = x + at + 4;
            if (len < 6) {
                return refuse(cat(p, "'s RA subfield is ", len,
                                  " bytes and the version, chunk length and chunk count alone are six."));
            }
            const std::uint32_t ver = little16(d);
            if (ver != 1)
                return refuse(cat(p, "'s chunk table says version ", ver, ", and dictzip has defined 1 only."));
            zip.chunk_length = little16(d + 2);
            count = little16(d + 4);
            if (zip.chunk_length == 0 || count == 0) {
                return refuse(cat(p, "'s chunk table says ", count, " chunks of ", zip.chunk_length,
                                  " bytes, and neither can be zero in a file that holds anything."));
            }
            // Three two-byte numbers come first and then two bytes for each chunk: 10 chunks need
            // 6 + 20 = 26 bytes. The length was found to be at least six above, so the subtraction
            // in the message cannot wrap.
            if (len < 6 + 2 * count) {
                return refuse(
                    cat(p, "'s chunk table declares ", count, " chunks and carries room for ", (len - 6) / 2, "."));
            }
            for (std::uint32_t k = 0; k < count; ++k) zip.sizes.push_back(little16(d + 6 + 2 * k));
            found = true;
            break;
        }
        at += 4 + len;
    }
    if (!found) {
        return refuse(cat(p,
                          " is gzip with an extra field but no RA subfield, which is the chunk table dictzip is. "
                          "Without it the body cannot be seeked."));
    }
    // The optional parts follow in gzip's fixed order: file name, comment, then a two-byte header
    // checksum. Each flag has to be handled in that order, since a part left uncounted would shift
    // every chunk offset.
    std::uint64_t start = 12 + std::uint64_t{xlen};
    if (flags & 0x08) {
        auto next = skip_nul_string(fd.get(), start, path, "the original file name");
        if (!next) return orvell_platform::fail(next.error());
        start = *next;
    }
    if (flags & 0x10) {
        auto next = skip_nul_string(fd.get(), start, path, "the comment");
        if (!next) return orvell_platform::fail(next.error());
        start = *next;
    }
    if (flags & 0x02) start += 2;
    // The chunks lie back to back, so each starts where the one before ends. With an extra field
    // of 20 bytes and no other optional part, sizes 100 and 80 give offsets 32 and 132.
    for (std::uint32_t size : zip.sizes) {
        zip.offsets.push_back(start);
        start += size;
    }
    return zip;
}

// Reads the header only; the index and the body are not opened here, so a folder can pass this and
// still fail at its first look-up.
Result<Dictionary> Dictionary::open_reporting(const fs::path& folder) {
    const std::string f = folder.string();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return refuse_io(ec.value(), cat("cannot read the dictionary directory ", f, ": ", sys(ec.value())));
    std::vector<fs::path> headers;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Names beginning with "._" are the companion files macOS leaves on foreign volumes.
        // Counted as headers, one of them would make a good folder look as if it held two
        // dictionaries.
        if (!name.starts_with("._") && it->path().extension() == ".ifo") headers.push_back(it->path());
    }
    // A failed increment sets ec and ends the loop, so the error has to be looked at before the
    // headers are counted.
    if (ec) return refuse_io(ec.value(), cat("cannot list the dictionary directory ", f, ": ", sys(ec.value())));
    if (headers.empty()) return refuse(cat(f, " holds no .ifo file, so there is no StarDict dictionary in it."));
    if (headers.size() > 1) {
        return refuse(cat(f, " holds ", headers.size(),
                          " .ifo files and this reader opens a directory with exactly one, because the .idx and .dict "
                          "are found by the .ifo's own name."));
    }

    Dictionary d;
    d.ifo_path = headers.front();
    const std::string ifo = d.ifo_path.string();
    auto body = orvell_platform::files::read_whole(d.ifo_path);
    if (!body) return refuse_io(body.error().os_code, cat("cannot read ", ifo, ": ", body.error().text()));
    if (!text::is_valid_utf8(*body)) return refuse(cat("cannot read ", ifo, ": it is not UTF-8 text"));

    std::string_view rest = *body;
    const std::size_t lf = rest.find('\n');
    std::string_view first = rest.substr(0, lf);
    while (first.ends_with('\r')) first.remove_suffix(1);
    if (first != kMagic) {
        return refuse(cat(ifo, " does not begin with the line \"", kMagic,
                          "\", so it is not a StarDict header and this dictionary is not opened."));
    }
    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
    std::optional<std::uint64_t> idxfilesize;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = text::trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t eq = line.find('=');
        // Lines without "=" are passed over, and so are keys not named below. When a key is
        // repeated, the later line wins.
        if (line.empty() || eq == std::string_view::npos) continue;
        const std::string_view key = text::trim(line.substr(0, eq));
        const std::string_view value = text::trim(line.substr(eq + 1));
        if (key == "version")
            d.version = value;
        else if (key == "bookname")
            d.bookname = value;
        else if (key == "wordcount") {
            // A missing wordcount is accepted, but one that cannot be read refuses the dictionary.
            d.wordcount = header_number(value);
            if (!d.wordcount) return refuse(cat(ifo, " has wordcount=", value, ", which is not a number."));
        } else if (key == "idxfilesize") {
            idxfilesize = header_number(value);
            if (!idxfilesize) {
                return refuse(
                    cat(ifo, " has idxfilesize=", value,
                        ", which is not a number, so there is no way to know how much of the index to read."));
            }
        } else if (key == "idxoffsetbits") {
            if (value == "32")
                d.idxoffsetbits = 32;
            else if (value == "64")
                d.idxoffsetbits = 64;
            else
                return refuse(cat(ifo, " has idxoffsetbits=", value, ". StarDict allows 32 or 64 and nothing else."));
        } else if (key == "sametypesequence")
            d.sametypesequence = value;
        else if (key == "lang")
            d.lang = value;
        else if (key == "langfrom")
            d.langfrom = value;
        else if (key == "langto")
            d.langto = value;
    }
    // The required fields are checked after the whole header is read, so their order in the file
    // does not matter. A missing one is refused like a wrong one.
    if (d.version != "2.4.2" && d.version != "3.0.0") {
        return refuse(cat(ifo, " has version=", d.version.empty() ? "(absent)" : d.version,
                          ", and this reader knows 2.4.2 and 3.0.0. The record layout differs between versions, so a "
                          "version it has not been told about is refused rather than guessed at."));
    }
    if (!idxfilesize) {
        return refuse(cat(
            ifo, " has no idxfilesize, which is the authoritative length of the index, so there is nothing to read."));
    }
    d.idxfilesize = *idxfilesize;
    if (d.sametypesequence != "m") {
        return refuse(
            cat(ifo, " has sametypesequence=", d.sametypesequence.empty() ? "(absent)" : d.sametypesequence,
                ", and this reader handles m only, which is one plain UTF-8 body per entry with no type byte. "
                "Anything else needs a per-field parser this reader does not have."));
    }
    std::string base = d.ifo_path.filename().string();
    // Drops ".ifo": "words.ifo" becomes "words", which gives words.idx, words.dict and
    // words.dict.dz. The extension was matched when the folder was listed, so the name has more
    // than four bytes.
    base.resize(base.size() - 4);
    const fs::path dir = d.ifo_path.parent_path();
    d.idx_path = dir / (base + ".idx");
    d.dict_path = dir / (base + ".dict");
    d.dz_path = dir / (base + ".dict.dz");
    return d;
}

// Checks every record once and notes where each begins. A broken record refuses the whole index,
// while a wrong order or a wrong word count is only logged. The body is located here too, so an
// index that is returned has one.
Result<Index> Dictionary::build_index() const {
    const std::string idx = idx_path.string();
    UniqueFd fd(::open(idx_path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return refuse_io(errno, cat("cannot read ", idx, ": ", sys(errno)));
    if (idxfilesize > UINT32_MAX) {
        return refuse(cat(ifo_path.string(), " claims an index of ", idxfilesize,
                          " bytes, which does not fit in this machine's address space."));
    }
    // The bound is tested before the buffer is sized from the header's number, so a huge claim
    // costs no memory. It also keeps each record's start within the 32 bits it is stored in.
    if (idxfilesize > kMaxIndexBytes) {
        return refuse(cat(ifo_path.string(), " says idxfilesize=", idxfilesize, ", more than the ", kMaxIndexBytes,
                          " bytes (64 MiB) an index may have here, so ", idx,
                          " is not read and the dictionary answers nothing."));
    }
    const auto length = static_cast<std::uint64_t>(st.st_size);
    if (length < idxfilesize) {
        return refuse(cat(idx, " is ", length, " bytes but ", ifo_path.string(), " says idxfilesize=", idxfilesize,
                          ", so the index is short by ", idxfilesize - length, " bytes."));
    }
    Index index;
    index.offset_width = idxoffsetbits == 64 ? 8 : 4;
    // Only the first idxfilesize bytes count; anything after them is ignored.
    index.bytes.resize(idxfilesize);
    if (auto r = read_exact(fd.get(), index.bytes.data(), index.bytes.size()); !r) {
        return refuse_io(r.error().os_code, cat("cannot read ", idx, ": ", r.error().text()));
    }
    fd.reset();

    const std::string_view all = index.bytes;
    const std::size_t limit = all.size();
    // What follows a headword's NUL: the offset, 4 or 8 bytes, and a size of 4 bytes. With 4-byte
    // offsets the record for "cat" takes 3 + 1 + 8 = 12 bytes.
    const std::size_t tail = index.offset_width + 4;
    std::vector<std::string> notes;
    std::string_view previous;
    for (std::size_t p = 0; p < limit;) {
        const std::size_t nul = all.find('\0', p);
        if (nul == std::string_view::npos) {
            return refuse(cat(idx, " has a record starting at byte ", p,
                              " with no NUL after its headword, so the index is cut short."));
        }
        if (nul == p) {
            return refuse(cat(idx, " has an empty headword at byte ", p,
                              ". An empty key cannot be found and would put the whole sorted order in doubt."));
        }
        const std::string_view headword = all.substr(p, nul - p);
        if (!text::is_valid_utf8(headword)) {
            return refuse(
                cat(idx, " has a headword at byte ", p, " that is not UTF-8, and StarDict headwords are UTF-8."));
        }
        if (nul + 1 + tail > limit) {
            return refuse(cat(idx, " ends in the middle of the record for ", text::quoted(headword), ": it needs ",
                              nul + 1 + tail - limit, " more bytes."));
        }
        // The first record has nothing to be compared with. Equal neighbours pass, since the same
        // headword may have several records.
        if (!index.starts.empty() && stardict_compare(headword, previous) < 0) {
            notes.push_back(cat(idx, " is not sorted: ", text::quoted(previous), " comes before ",
                                text::quoted(headword),
                                ", which the index's own order (g_ascii_strcasecmp, then raw bytes) says is backwards. "
                                "Lookups may miss words that are present."));
        }
        index.starts.push_back(static_cast<std::uint32_t>(p));
        previous = headword;
        p = nul + 1 + tail;
    }
    if (wordcount && *wordcount != index.starts.size()) {
        notes.push_back(
            cat(ifo_path.string(), " says wordcount=", *wordcount, " but ", idx, " holds ", index.starts.size(),
                " records. The records are what is searched, so the dictionary still opens and the header is "
                "what is wrong."));
    }

    std::error_code ec;
    // The compressed body is preferred when both are there. If it is present but cannot be opened,
    // the index fails; the plain body is not tried in its place.
    if (fs::exists(dz_path, ec)) {
        auto zip = DictZip::open(dz_path);
        if (!zip) return orvell_platform::fail(zip.error());
        index.body = std::move(*zip);
    } else {
        struct stat body {};
        if (::stat(dict_path.c_str(), &body) != 0) {
            return refuse_io(errno, cat("cannot read ", dict_path.string(), ", and there is no ", dz_path.string(),
                                        " beside it either: ", sys(errno)));
        }
        index.body = PlainBody{dict_path, static_cast<std::uint64_t>(body.st_size)};
    }
    // Logged only now, when the dictionary is sure to open; a refused one reports its error alone.
    for (const std::string& note : notes) say(note);
    return index;
}

const Result<Index>& Dictionary::index() {
    // A failure is stored as well, so a broken dictionary is not read again at each look-up, and
    // files mended later are not noticed by this object.
    if (!index_) index_ = build_index();
    return *index_;
}

namespace {

// The record's headword, or nothing when the record is malformed.
std::optional<std::string_view> headword_at(const Index& idx, std::size_t record) {
    const std::string_view all = idx.bytes;
    const std::size_t p = idx.starts[record];
    if (p >= all.size()) return std::nullopt;
    const std::size_t nul = all.find('\0', p);
    if (nul == std::string_view::npos || nul + 1 + idx.offset_width + 4 > all.size()) return std::nullopt;
    return all.substr(p, nul - p);
}

// Opens the file for each entry, so no descriptor is held between look-ups. find_form has already
// checked the range against the length the file had when the index was built; if it has shrunk
// since, read_exact reports the early end.
Result<std::string> read_plain(const PlainBody& body, std::uint64_t offset, std::uint32_t size) {
    const std::string p = body.path.string();
    UniqueFd fd(::open(body.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return refuse_io(errno, cat("cannot open ", p, ": ", sys(errno)));
    if (auto s = seek(fd.get(), offset); !s) {
        return refuse_io(s.error().os_code, cat("cannot seek to byte ", offset, " of ", p, ": ", s.error().text()));
    }
    std::string out(size, '\0');
    if (auto r = read_exact(fd.get(), out.data(), size); !r) {
        return refuse_io(r.error().os_code, cat("cannot read ", size, " bytes from ", p, ": ", r.error().text()));
    }
    return out;
}

// Offsets count bytes of the unpacked text, so division gives the chunks to inflate. With chunks
// of 100 bytes, an entry of 100 bytes at offset 250 needs chunks 250 / 100 = 2 to 349 / 100 = 3,
// and starts at byte 250 - 200 = 50 of the two joined. size must not be zero, or the last chunk
// would be worked out wrongly; find_form turns such entries away.
Result<std::string> read_zipped(const DictZip& zip, std::uint64_t offset, std::uint32_t size) {
    const std::string p = zip.path.string();
    const std::uint64_t chlen = zip.chunk_length;
    const std::uint64_t first = offset / chlen;
    const std::uint64_t last = (offset + size - 1) / chlen;
    if (last >= zip.offsets.size()) {
        return refuse(cat("an entry at byte ", offset, " of ", size, " bytes falls in chunk ", last, " of ", p,
                          ", which holds ", zip.offsets.size(), "."));
    }
    UniqueFd fd(::open(zip.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return refuse_io(errno, cat("cannot open ", p, ": ", sys(errno)));
    std::string joined;
    for (std::uint64_t k = first; k <= last; ++k) {
        if (auto s = seek(fd.get(), zip.offsets[k]); !s) {
            return refuse_io(s.error().os_code,
                             cat("cannot seek to byte ", zip.offsets[k], " of ", p, ": ", s.error().text()));
        }
        std::string packed(zip.sizes[k], '\0');
        if (auto r = read_exact(fd.get(), packed.data(), packed.size()); !r) {
            return refuse_io(r.error().os_code, cat("cannot read the ", packed.size(), " packed bytes of chunk ", k,
                                                    " of ", p, ": ", r.error().text()));
        }
        // Each chunk inflates to at most the chunk length, however its
        // packed bytes are made.
        auto chunk = orvell_formats::zip::inflate_upto(packed, chlen);
        if (!chunk) return refuse(cat("chunk ", k, " of ", p, " will not inflate: ", chunk.error().text()));
        // Positions are worked out as chunk number times chunk length, so a short chunk in the
        // middle would shift all the text after it.
        if (chunk->size() != chlen && k + 1 != zip.offsets.size()) {
            return refuse(cat("chunk ", k, " of ", p, " inflates to ", chunk->size(),
                              " bytes and the chunk table says ", chlen,
                              ". Only the last chunk of a file may be short."));
        }
        joined += *chunk;
    }
    const std::uint64_t from = offset - first * chlen;
    // Chunks that exist may still hold too little, because the last one may be short.
    if (from + size > joined.size()) {
        return refuse(cat("an entry at byte ", offset, " of ", size, " bytes runs past the end of ", p,
                          ", which the chunks it falls in do not reach."));
    }
    return joined.substr(from, size);
}

}  // namespace

// The outer optional is empty when the form is not in the index, and look_up goes on to the next
// form. An outer value holding an empty inner one means the word is there but its entry cannot be
// shown; the reason has been logged and the search ends.
std::optional<std::optional<Hit>> Dictionary::find_form(const Index& idx, std::string_view asked,
                                                        std::string_view form) const {
    // The first record not less than the form, ASCII case folded.
    std::size_t lo = 0, hi = idx.records();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const auto word = headword_at(idx, mid);
        if (!word) return std::nullopt;
        if (folded_compare(*word, form) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == idx.records()) return std::nullopt;
    const auto found = headword_at(idx, lo);
    // The search gives the place where the form would stand, which may hold another word, so
    // equality still has to be tested.
    if (!found || folded_compare(*found, form) != 0) return std::nullopt;
    // Only the first of a run of equal headwords answers.
    while (lo > 0) {
        // In a sorted index the search already lands on the first of a run and this stops at once.
        // An unsorted index is accepted with a note, and there the search may land further in.
        const auto before = headword_at(idx, lo - 1);
        if (!before || folded_compare(*before, form) != 0) break;
        --lo;
    }
    const std::string_view headword = *headword_at(idx, lo);
    // Found, but nothing to show: the other forms are not tried.
    const std::optional<std::optional<Hit>> unread(std::in_place);
    // The numbers follow the headword and its NUL. headword_at has made sure that they lie inside
    // the index.
    const char* tail = idx.bytes.data() + idx.starts[lo] + headword.size() + 1;
    const std::uint64_t offset = big_endian(tail, idx.offset_width);
    const auto size = static_cast<std::uint32_t>(big_endian(tail + idx.offset_width, 4));

    const bool zipped = std::holds_alternative<DictZip>(idx.body);
    const std::string body_path =
        zipped ? std::get<DictZip>(idx.body).path.string() : std::get<PlainBody>(idx.body).path.string();
    const std::uint64_t body_length =
        zipped ? std::get<DictZip>(idx.body).length() : std::get<PlainBody>(idx.body).length;
    if (size == 0) {
        say(cat("the index says the entry for ", text::quoted(headword), " in ", body_path,
                " is zero bytes long, so there is nothing to show."));
        return unread;
    }
    // The offset is tested first so that the subtraction cannot wrap; adding offset and size
    // instead could overflow with 64-bit offsets.
    if (offset > body_length || size > body_length - offset) {
        say(cat("the index says the entry for ", text::quoted(headword), " is ", size, " bytes at offset ", offset,
                " in ", body_path, ", which is only ", body_length,
                " bytes long. The index and the dictionary do not match."));
        return unread;
    }
    if (size > kMaxEntryBytes) {
        say(cat("the index says the entry for ", text::quoted(headword), " in ", body_path, " is ", size,
                " bytes, more than the ", kMaxEntryBytes, " bytes an entry may have here, so it is not read."));
        return unread;
    }
    // Past what a card shows the text is cut, at the last line end before
    // the bound (or the last space, or a character's start): only the bytes
    // up to the bound and one past it are read, and only what is shown is
    // checked, so an entry of megabytes costs what the card's share of it
    // costs.
    const bool cut = size > kCardTextBytes;
    const auto wanted = static_cast<std::uint32_t>(cut ? kCardTextBytes + 1 : size);
    auto body = zipped ? read_zipped(std::get<DictZip>(idx.body), offset, wanted)
                       : read_plain(std::get<PlainBody>(idx.body), offset, wanted);
    if (!body) {
        say(cat("the entry for ", text::quoted(headword), " cannot be read: ", body.error().text()));
        return unread;
    }
    std::string_view shown = *body;
    if (cut) {
        std::size_t at = shown.rfind('\n', kCardTextBytes);
        // A line end in the first half is not used, as it would throw away more than half of what
        // a card can show. The space is held to the same rule.
        if (at == std::string_view::npos || at < kCardTextBytes / 2) at = shown.rfind(' ', kCardTextBytes);
        if (at == std::string_view::npos || at < kCardTextBytes / 2) {
            // The extra byte read past the bound shows whether the cut falls inside a character:
            // bytes of the form 10xxxxxx continue one, so the cut moves back to that character's
            // first byte.
            at = kCardTextBytes;
            while (at > 0 && (static_cast<unsigned char>(shown[at]) & 0xC0) == 0x80) --at;
        }
        shown = shown.substr(0, at);
    }
    if (!text::is_valid_utf8(shown)) {
        say(cat("the entry for ", text::quoted(headword), " in ", body_path, " is not UTF-8 (", utf8_problem(shown),
                "), and sametypesequence=m says it should be."));
        return unread;
    }
    // A dictionary's words are shown as they are: nothing in them hides or
    // turns the card's other lines.
    auto [word, senses] = parse_body(headword, view::outside(shown, 0, true));
    // The hit carries both the word as asked and the form that matched, and cut tells that text
    // was left out.
    return std::optional<Hit>{Hit{std::string(asked), std::string(form), std::move(word), std::move(senses), cut}};
}

std::optional<Hit> Dictionary::look_up(std::string_view word) {
    const Result<Index>& idx = index();
    if (!idx) {
        // The stored index error would come up at each look-up, so it is logged once for this
        // dictionary.
        if (!index_error_logged_) say(idx.error().text());
        index_error_logged_ = true;
        return std::nullopt;
    }
    // The order decides the answer: the word as asked comes first, then its lower-case form, then
    // its stems, so a headword of its own wins over the stem it might be reduced to.
    std::vector<std::string> forms{std::string(word)};
    const std::string lower = ascii_lower(word);
    forms.push_back(lower);
    for (std::string& s : stems(lower)) forms.push_back(std::move(s));
    for (const std::string& form : forms) {
        if (form.empty()) continue;
        // The first form found answers, even when its entry cannot be read.
        if (auto found = find_form(*idx, word, form)) return *found;
    }
    return std::nullopt;
}

}  // namespace velmar_reader::dict
