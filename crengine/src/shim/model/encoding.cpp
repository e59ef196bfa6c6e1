#include "encoding.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <memory>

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

// The code page uchardet names, as iconv should read it: the Windows code
// pages are what the owners' files are really in where uchardet names the
// ISO or JIS standard they extend (cp1252's punctuation in 0x80 to 0x9F,
// cp932's and cp949's extra characters).
std::string reading_of(std::string name) {
    name = upper(name);
    if (name == "ISO-8859-1") return "WINDOWS-1252";
    if (name == "SHIFT_JIS") return "CP932";
    if (name == "EUC-KR") return "CP949";
    if (name == "GB2312" || name == "GBK") return "GB18030";
    return name;
}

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
// cut: where a sequence cut off at the end goes instead (it is read with
// the bytes that come after it).
using Kept = bool (*)(std::string_view sequence, std::string& out);
void recode(iconv_t cd, std::string_view bytes, const std::string& from, std::string_view replacement, Kept kept,
            std::string& out, std::string* cut = nullptr) {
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
            if (cut)
                cut->assign(in, left);
            else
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

// What uchardet names a text from a sample of it, fed a piece at a time
// until it is sure or kSampleBytes are read. It reads every byte it is
// given (0.2 to 0.4 ms a kilobyte, as long as the rest of a text's open for
// each 16 KB) and seldom says itself sure of a code page, so it is taken
// as sure when its answer has held over the last few pieces and it has
// seen enough bytes beyond ASCII to tell the code pages of one script
// apart: on 6 KB of a Russian text, on some tens of kilobytes of a French
// one. The first piece runs to past the first byte beyond ASCII (of those
// uchardet takes for one: 0xA0 it does not): a piece of ASCII alone first
// would have it name ASCII whatever came after.
std::string uchardet_sure_of(std::string_view sample) {
    constexpr std::size_t kPiece = 2 * 1024, kSampleBytes = 64 * 1024, kBeyondAscii = 2 * 1024;
    constexpr int kAgreeing = 3;
    std::unique_ptr<struct uchardet, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
    if (!ud) return {};
    sample = sample.substr(0, kSampleBytes);
    std::size_t high = 0;
    while (high < sample.size() &&
           (static_cast<unsigned char>(sample[high]) < 0x80 || static_cast<unsigned char>(sample[high]) == 0xA0))
        ++high;
    std::string named;
    int agreeing = 0;
    std::size_t beyond = 0;
    for (std::size_t at = 0, end = high + kPiece; at < sample.size(); at = end, end += kPiece) {
        const std::string_view piece = sample.substr(at, end - at);
        if (uchardet_handle_data(ud.get(), piece.data(), piece.size()) != 0) break;
        for (char c : piece) beyond += static_cast<unsigned char>(c) >> 7;
        uchardet_data_end(ud.get());
        const char* cs = uchardet_get_charset(ud.get());
        const std::string now = cs ? cs : "";
        agreeing = now == named ? agreeing + 1 : 1;
        named = now;
        if (agreeing >= kAgreeing && beyond >= kBeyondAscii) break;
    }
    return named;
}

// uchardet names an ISO 8859 code page for many texts in the Windows code
// page of the same script (a Czech text in cp1250 is "ISO-8859-2", its š,
// ť and ž lost): bytes 0x80 to 0x9F, controls in ISO 8859 that no text
// holds, are letters and punctuation in the Windows one.
std::string windows_of_iso(const std::string& name, std::string_view sample) {
    static constexpr std::pair<std::string_view, const char*> kWindows[] = {{"ISO-8859-2", "WINDOWS-1250"},
                                                                            {"ISO-8859-7", "WINDOWS-1253"},
                                                                            {"ISO-8859-9", "WINDOWS-1254"},
                                                                            {"ISO-8859-13", "WINDOWS-1257"},
                                                                            {"ISO-8859-15", "WINDOWS-1252"}};
    for (const auto& [iso, windows] : kWindows) {
        if (name != iso) continue;
        for (char c : sample.substr(0, 64 * 1024))
            if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F) return windows;
    }
    return name;
}

std::string seven_bit_code(std::string_view head) {
    // ISO-2022's Japanese, Chinese and Korean texts are seven-bit, so they
    // read as valid UTF-8; their escapes (ESC $ for a double-byte set, ESC (
    // back to ASCII) are all but never in a text that really is UTF-8.
    const std::size_t esc = head.find("\x1B$");
    if (esc == std::string_view::npos) return {};
    const std::string name = reading_of(uchardet_sure_of(head.substr(esc > 4096 ? esc - 4096 : 0)));
    if (!name.starts_with("ISO-2022-") || !iconv_reads(name)) return {};
    return name;
}

}  // namespace

Encoding detect(std::string_view head, bool whole) {
    for (const Mark& m : kMarks)
        if (head.starts_with(m.bytes)) return Encoding{m.name, m.bytes.size(), "its byte-order mark"};
    if (valid_utf8(head, whole)) {
        if (std::string name = seven_bit_code(head); !name.empty()) return Encoding{name, 0, "detected"};
        return Encoding{};
    }
    // uchardet is given the text from a little before its first byte
    // beyond ASCII: a long ASCII head (a licence, a title page) tells
    // nothing.
    std::size_t first = 0;
    while (first < head.size() && static_cast<unsigned char>(head[first]) < 0x80) ++first;
    const std::string_view sample = head.substr(first > 4096 ? first - 4096 : 0);
    std::string name = reading_of(uchardet_sure_of(sample));
    name = windows_of_iso(name, sample);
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

Decoder::Decoder(const std::string& from) : from_(from) {
    iconv_t cd = ::iconv_open("UTF-8", from.c_str());
    if (cd != iconv_t(-1)) cd_ = cd;
}

Decoder::~Decoder() {
    if (cd_) ::iconv_close(static_cast<iconv_t>(cd_));
}

void Decoder::feed(std::string_view piece, std::string& out) {
    if (!cd_) return;
    std::string joined;
    if (!held_.empty()) {
        // The sequence cut at the last piece's end, with what follows it.
        joined = std::move(held_) + std::string(piece);
        piece = joined;
    }
    held_.clear();
    recode(static_cast<iconv_t>(cd_), piece, from_, "\xEF\xBF\xBD", nullptr, out, &held_);
}

void Decoder::finish(std::string& out) {
    if (!held_.empty()) out += "\xEF\xBF\xBD";
    held_.clear();
}

std::string decoded(std::string_view bytes, const Encoding& enc) {
    bytes.remove_prefix(std::min(enc.mark, bytes.size()));
    std::string out;
    if (enc.utf8() || !to_utf8(bytes, enc.name, out)) return std::string(bytes);
    return out;
}

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Where in the head the value of the encoding a document declares lies:
// its XML declaration's "encoding", else a meta element's "charset".
// {npos, 0} when it declares none.
std::pair<std::size_t, std::size_t> declared_span(std::string_view bytes) {
    std::string head(bytes.substr(0, std::min<std::size_t>(bytes.size(), 2048)));
    for (auto& c : head) c = lower_ascii(c);
    auto value_at = [&](std::size_t at) -> std::pair<std::size_t, std::size_t> {
        std::size_t i = at;
        while (i < head.size() && (head[i] == ' ' || head[i] == '=' || head[i] == '"' || head[i] == '\'')) ++i;
        std::size_t j = i;
        while (j < head.size() && (std::isalnum(static_cast<unsigned char>(head[j])) || head[j] == '-' ||
                                   head[j] == '_' || head[j] == '.' || head[j] == ':'))
            ++j;
        if (j == i) return {std::string::npos, 0};
        return {i, j - i};
    };
    if (head.starts_with("<?xml")) {
        const auto end = head.find("?>");
        const auto enc = head.find("encoding");
        if (enc != std::string::npos && (end == std::string::npos || enc < end)) return value_at(enc + 8);
    }
    for (auto cs = head.find("charset"); cs != std::string::npos; cs = head.find("charset", cs + 7))
        if (const auto meta = head.rfind("<meta", cs); meta != std::string::npos && head.find('>', meta) > cs)
            return value_at(cs + 7);
    return {std::string::npos, 0};
}

bool names_utf8(std::string_view name) {
    const std::string n = upper(name);
    return n == "UTF-8" || n == "UTF8" || n == "US-ASCII" || n == "ASCII";
}

}  // namespace

void recode_markup_as(std::string& bytes, const Encoding& enc) {
    std::string text = decoded(bytes, enc);
    // The declaration now says what the bytes are.
    if (const auto [at8, len8] = declared_span(text); at8 != std::string::npos) text.replace(at8, len8, "UTF-8");
    bytes = std::move(text);
}

bool recode_markup(std::string& bytes, std::string_view what, bool say, Encoding* taken) {
    Encoding enc;
    const auto [at, len] = declared_span(bytes);
    const std::string declared = at == std::string::npos ? std::string() : bytes.substr(at, len);
    bool marked = false;
    for (const Mark& m : kMarks)
        if (std::string_view(bytes).starts_with(m.bytes)) {
            enc = Encoding{m.name, m.bytes.size(), "its byte-order mark"};
            marked = true;
            break;
        }
    if (!marked) {
        if (valid_utf8(bytes, true) && seven_bit_code(bytes).empty()) return false;
        const std::string reading = reading_of(declared);
        if (!declared.empty() && !names_utf8(declared) && iconv_reads(reading))
            enc = Encoding{reading, 0, "its declaration"};
        else
            enc = detect(bytes, true);
        if (!declared.empty() && enc.how != "its declaration") enc.how += "; it declares " + declared;
    }
    if (enc.utf8() && enc.mark == 0) return false;
    recode_markup_as(bytes, enc);
    if (say) log_taken(what, enc);
    if (taken) *taken = enc;
    return true;
}

std::string rtf_code_page(std::string_view rtf, std::string_view what) {
    for (auto at = rtf.find("\\ansicpg"); at != std::string_view::npos; at = rtf.find("\\ansicpg", at + 1))
        if (at + 8 < rtf.size() && rtf[at + 8] >= '1' && rtf[at + 8] <= '9') return {};
    // The text's 8-bit bytes in their order, a space for each run of
    // anything else between them, so the detector sees them as words.
    std::string sample;
    auto hex = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    bool gap = false;
    for (std::size_t i = 0; i < rtf.size() && sample.size() < 256 * 1024; ++i) {
        const auto c = static_cast<unsigned char>(rtf[i]);
        int byte = -1;
        if (c == '\\' && i + 3 < rtf.size() && rtf[i + 1] == '\'' && hex(rtf[i + 2]) >= 0 && hex(rtf[i + 3]) >= 0) {
            byte = hex(rtf[i + 2]) * 16 + hex(rtf[i + 3]);
            i += 3;
        } else if (c >= 0x80) {
            byte = c;
        }
        if (byte >= 0x80) {
            if (gap && !sample.empty()) sample += ' ';
            sample += char(byte);
            gap = false;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\\') {
            gap = true;
        }
    }
    if (sample.empty()) return {};
    Encoding enc = detect(sample, true);
    if (enc.how != "detected" || enc.utf8() || enc.name == "WINDOWS-1252") return {};
    enc.how = "detected; it names no code page";
    log_taken(what, enc);
    return enc.name;
}

namespace {

// UTF-8 text back in the bytes MuPDF read as cp1252 or Latin-1: its cp1252
// characters, and U+0080 to U+009F (Latin-1's reading of the bytes cp1252
// gives its punctuation) as those bytes; any other as "?".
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

}  // namespace

std::string RecordText::reread(std::string text) const {
    if (!again) return text;
    const std::string bytes = utf8 ? as_cp1252(text) : text;
    return enc.utf8() ? bytes : decoded(bytes, enc);
}

RecordText record_text(std::string_view mupdf_text, bool says_utf8, bool palmdoc, std::string_view what) {
    RecordText out;
    out.utf8 = valid_utf8(mupdf_text, true);
    if (says_utf8 && !palmdoc) return out;
    const std::string_view head = mupdf_text.substr(0, kHeadBytes);
    const std::string bytes = out.utf8 ? as_cp1252(head) : std::string(head);
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return out;
    // MuPDF reads a PalmDOC book's bytes as Latin-1 (cp1252's punctuation
    // lost as controls), so its text is read again even in cp1252.
    Encoding enc = detect(bytes, mupdf_text.size() <= kHeadBytes);
    bool header_holds = enc.how == "guessed" || enc.name == "WINDOWS-1252";
    if (!palmdoc && !header_holds) {
        // Latin code pages are the header's cp1252 misread by the detector
        // more often than they are another Latin code page.
        static constexpr std::string_view kLatin[] = {
            "ISO-8859-15",  "WINDOWS-1250", "ISO-8859-2", "WINDOWS-1257", "ISO-8859-4", "ISO-8859-13",
            "WINDOWS-1254", "ISO-8859-9",   "ISO-8859-3", "ISO-8859-16",  "IBM852",     "MAC-CENTRALEUROPE"};
        for (std::string_view l : kLatin) header_holds = header_holds || enc.name == l;
    }
    if (header_holds) {
        enc.name = "WINDOWS-1252";
        if (!palmdoc) enc.how = "its header";
    } else if (!palmdoc) {
        enc.how += "; its header says cp1252";
    }
    out.enc = enc;
    out.again = true;
    log_taken(what, enc);
    return out;
}

void log_taken(std::string_view what, const Encoding& enc) {
    orvell_platform_linux::log::say("crengine: " + std::string(what) + " is read as " + enc.name + " (" + enc.how +
                                    ").");
}

}  // namespace crengine_shim::encoding
