#include "encoding.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>

#include "orvell_platform_linux/log.h"

namespace crengine_shim::encoding {

namespace {

// The byte-order marks, the longer first (UTF-32LE's begins with UTF-16LE's).
struct Mark {
    std::string_view bytes;
    const char* name;
};
const Mark kMarks[] = {
    {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
    {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
    {"\xEF\xBB\xBF", "UTF-8"},
    {"\xFF\xFE", "UTF-16LE"},
    {"\xFE\xFF", "UTF-16BE"},
};

}  // namespace

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return out;
}

bool iconv_reads(const std::string& name) {
    iconv_t cd = ::iconv_open("UTF-8", name.c_str());
    if (cd == iconv_t(-1)) return false;
    ::iconv_close(cd);
    return true;
}

std::string reading_of(std::string name) {
    name = upper(name);
    if (name == "ISO-8859-1") return "WINDOWS-1252";
    if (name == "SHIFT_JIS") return "CP932";
    if (name == "EUC-KR") return "CP949";
    if (name == "GB2312" || name == "GBK") return "GB18030";
    return name;
}

std::optional<Encoding> by_mark(std::string_view bytes) {
    for (const Mark& m : kMarks)
        if (bytes.starts_with(m.bytes)) return Encoding{m.name, m.bytes.size(), "its byte-order mark"};
    return std::nullopt;
}

namespace {

std::size_t unit_of(const std::string& name) {
    if (name.starts_with("UTF-16")) return 2;
    if (name.starts_with("UTF-32")) return 4;
    return 1;
}

// The UTF-8 sequence at the start of b: the length its lead byte says (0
// for a byte no sequence starts with), and how many of its bytes are
// there and right (a cut or broken one has fewer).
struct Utf8Sequence {
    std::size_t length = 0, right = 0;
};
Utf8Sequence utf8_sequence(std::string_view b) {
    const auto c = static_cast<unsigned char>(b[0]);
    if (c < 0x80) return {1, 1};
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return {0, 0};
    }
    std::size_t k = 1;
    for (; k < len && k < b.size(); ++k) {
        const auto t = static_cast<unsigned char>(b[k]);
        if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) break;
    }
    return {len, k};
}

// bytes from one encoding to another through cd, appended to out. A
// sequence iconv cannot read or write (EILSEQ) is what kept() makes of it,
// else the replacement, and the text goes on after it: one character of
// the source (a UTF-8 sequence, a UTF-16 or UTF-32 unit, else a byte), the
// shift state left as it was (the bytes after a bad one in an ISO-2022
// text are still in the character set chosen before it). A sequence cut
// off at the end (EINVAL) is the replacement too. Each call consumes
// input, so it ends.
using Kept = bool (*)(std::string_view sequence, std::string& out);
void recode(iconv_t cd, std::string_view bytes, const std::string& from, std::string_view replacement, Kept kept,
            std::string& out) {
    const std::string source = upper(from);
    const bool utf8_source = source == "UTF-8" || source == "UTF8";
    const std::size_t unit = unit_of(source);
    char* in = const_cast<char*>(bytes.data());
    std::size_t left = bytes.size();
    char buf[65536];
    while (left > 0) {
        char* op = buf;
        std::size_t room = sizeof buf;
        const std::size_t r = ::iconv(cd, &in, &left, &op, &room);
        const int error = errno;
        out.append(buf, std::size_t(op - buf));
        if (r != std::size_t(-1) || error == E2BIG) continue;
        if (error != EILSEQ) {
            // EINVAL: the rest is the cut start of a sequence.
            out += replacement;
            break;
        }
        // A UTF-8 character iconv cannot write goes whole; of a broken
        // sequence, the bytes that begin it (a stray byte alone), so that
        // the text after it is not taken with it.
        const std::size_t bad = utf8_source ? std::max<std::size_t>(1, utf8_sequence(std::string_view(in, left)).right)
                                            : std::min(unit, left);
        if (!kept || !kept(std::string_view(in, bad), out)) out += replacement;
        in += bad;
        left -= bad;
    }
}

}  // namespace

bool valid_utf8(std::string_view b, bool whole) {
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII eight bytes at a time: most texts are mostly ASCII.
        while (i + 8 <= n) {
            std::uint64_t w;
            __builtin_memcpy(&w, b.data() + i, 8);
            if (w & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        const Utf8Sequence seq = utf8_sequence(b.substr(i));
        if (seq.right < seq.length && i + seq.right >= n) return !whole;  // cut off at the end of what was read
        if (seq.length == 0 || seq.right < seq.length) return false;
        i += seq.length;
    }
    return true;
}

namespace {

// What uchardet names the sample, or "" when it names nothing.
std::string uchardet_names(std::string_view sample) {
    std::unique_ptr<struct uchardet, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
    std::string named;
    if (ud && uchardet_handle_data(ud.get(), sample.data(), sample.size()) == 0) {
        uchardet_data_end(ud.get());
        if (const char* cs = uchardet_get_charset(ud.get())) named = cs;
    }
    return named;
}

}  // namespace

std::string seven_bit_code(std::string_view head) {
    // Their escapes (ESC $ for a double-byte set, ESC ( back to ASCII) are
    // all but never in a text that really is UTF-8.
    const std::size_t esc = head.find("\x1B$");
    if (esc == std::string_view::npos) return {};
    const std::string_view sample = head.substr(esc > 4096 ? esc - 4096 : 0, 512 * 1024);
    const std::string name = reading_of(uchardet_names(sample));
    if (!name.starts_with("ISO-2022-") || !iconv_reads(name)) return {};
    return name;
}

Encoding detect(std::string_view head, bool whole) {
    if (std::optional<Encoding> marked = by_mark(head)) return *marked;
    if (valid_utf8(head, whole)) {
        if (std::string name = seven_bit_code(head); !name.empty()) return Encoding{name, 0, "detected"};
        return Encoding{};
    }
    // uchardet reads what it is given to the end, so it is given the text
    // from a little before its first byte beyond ASCII: a long ASCII head
    // (a licence, a title page) tells nothing.
    std::size_t first = 0;
    while (first < head.size() && static_cast<unsigned char>(head[first]) < 0x80) ++first;
    const std::size_t from = first > 4096 ? first - 4096 : 0;
    const std::string_view sample = head.substr(from, std::min<std::size_t>(head.size() - from, 512 * 1024));
    std::string name = reading_of(uchardet_names(sample));
    // ASCII (uchardet's answer for bytes it takes for stray ones) and
    // nothing at all: the commonest code page of owners' Latin texts.
    if (name.empty() || name == "ASCII" || !iconv_reads(name)) return Encoding{"WINDOWS-1252", 0, "guessed"};
    return Encoding{name, 0, "detected"};
}

bool to_utf8(std::string_view bytes, const std::string& from, std::string& out) {
    iconv_t cd = ::iconv_open("UTF-8", from.c_str());
    if (cd == iconv_t(-1)) return false;
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    recode(cd, bytes, from, "\xEF\xBF\xBD", nullptr, out);
    ::iconv_close(cd);
    return true;
}

std::string decoded(std::string_view bytes, const Encoding& enc) {
    bytes.remove_prefix(std::min(enc.mark, bytes.size()));
    std::string out;
    if (enc.utf8() || !to_utf8(bytes, enc.name, out)) return std::string(bytes);
    return out;
}

std::string as_cp1252(std::string_view utf8) {
    iconv_t cd = ::iconv_open("CP1252", "UTF-8");
    if (cd == iconv_t(-1)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    recode(
        cd, utf8, "UTF-8", "?",
        [](std::string_view sequence, std::string& to) {
            if (sequence.size() != 2 || static_cast<unsigned char>(sequence[0]) != 0xC2 ||
                static_cast<unsigned char>(sequence[1]) > 0x9F)
                return false;
            to += sequence[1];
            return true;
        },
        out);
    ::iconv_close(cd);
    return out;
}

void log_taken(std::string_view what, const Encoding& enc) {
    orvell_platform_linux::log::say("crengine: " + std::string(what) + " is read as " + enc.name + " (" + enc.how +
                                    ").");
}

}  // namespace crengine_shim::encoding
