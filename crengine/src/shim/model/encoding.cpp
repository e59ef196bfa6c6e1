#include "encoding.h"

#include <iconv.h>
#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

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

// ICU's converter for an encoding iconv names, or none when ICU has no
// table of it. Where ICU gives the name to another code page than iconv
// does (its "CP949" is IBM's, not Windows' Unified Hangul Code), the
// table of the code page iconv means.
using Converter = std::unique_ptr<UConverter, void (*)(UConverter*)>;
Converter icu_converter(const std::string& name) {
    const std::string n = upper(name);
    const char* icu = n == "CP949" || n == "UHC" ? "windows-949" : n.c_str();
    UErrorCode error = U_ZERO_ERROR;
    UConverter* c = ucnv_open(icu, &error);
    if (U_FAILURE(error)) c = nullptr;
    return Converter(c, ucnv_close);
}

// A sequence the source's encoding does not have, or one cut off at the
// end of the text, read as U+FFFD: ICU reports the sequence alone (the
// bytes that begin a broken UTF-8 sequence, one UTF-16 or UTF-32 unit),
// and keeps the converter's state, so an ISO-2022 text goes on in the
// character set chosen before the bad byte. (ICU's own substitute writes
// U+001A for a single-byte code page's unassigned byte.)
// The context, when there is one, counts them.
void replaced(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
              UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
    *error = U_ZERO_ERROR;
    if (context) ++*static_cast<std::size_t*>(const_cast<void*>(context));
    static const UChar kReplacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

// The UTF-16 between the two converters of a conversion, kept from one
// piece of a text to the next.
struct Pivot {
    UChar buffer[4096];
    UChar* source = buffer;
    UChar* target = buffer;
};

// bytes through from (to Unicode) and to (from it), appended to out. reset:
// the first bytes of a text (both converters' state is cleared); flush: its
// last (a sequence cut at their end is read as U+FFFD). Else a cut
// sequence, and a stateful encoding's shift state, wait in the converters
// for the bytes after them.
void convert_piece(UConverter* to, UConverter* from, std::string_view bytes, std::string& out, Pivot& pivot, bool reset,
                   bool flush) {
    // ICU refuses a null source, which an empty piece may have.
    static const char kNothing = 0;
    const char* source = bytes.empty() ? &kNothing : bytes.data();
    const char* const end = source + bytes.size();
    char buffer[65536];
    for (;;) {
        char* target = buffer;
        UErrorCode error = U_ZERO_ERROR;
        ucnv_convertEx(to, from, &target, buffer + sizeof buffer, &source, end, pivot.buffer, &pivot.source,
                       &pivot.target, pivot.buffer + std::size(pivot.buffer), reset, flush, &error);
        reset = false;
        out.append(buffer, std::size_t(target - buffer));
        if (error != U_BUFFER_OVERFLOW_ERROR) break;
    }
}

// bytes through from (to Unicode) and to (from it), appended to out;
// unread, when given, counts the sequences read as U+FFFD.
void convert(UConverter* to, UConverter* from, std::string_view bytes, std::string& out,
             std::size_t* unread = nullptr) {
    UErrorCode set = U_ZERO_ERROR;
    ucnv_setToUCallBack(from, replaced, unread, nullptr, nullptr, &set);
    Pivot pivot;
    convert_piece(to, from, bytes, out, pivot, true, true);
}

// bytes through cd, from an encoding ICU has no table of, appended to out:
// a byte iconv cannot read is U+FFFD (those are single-byte code pages:
// VISCII, the Georgian ones, ISO-8859-16), and so is the cut start of a
// sequence at the end, unless cut is given: it is put there, to be read
// with the bytes that come after it. Each call consumes input, so it ends.
void iconv_recode(iconv_t cd, std::string_view bytes, std::string& out, std::size_t* unread,
                  std::string* cut = nullptr) {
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
        if (error != EILSEQ && cut) {
            // EINVAL: the rest is the cut start of a sequence.
            cut->assign(in, left);
            break;
        }
        out += "\xEF\xBF\xBD";
        if (unread) ++*unread;
        if (error != EILSEQ) break;
        ++in;
        --left;
    }
}

// What cd holds back at the end of a text, appended to out: a reader that
// composes (TCVN's) keeps the last vowel for a tone mark that may follow
// it. cd is back in its first state.
void iconv_flush(iconv_t cd, std::string& out) {
    char buf[64];
    char* op = buf;
    std::size_t room = sizeof buf;
    (void)::iconv(cd, nullptr, nullptr, &op, &room);
    out.append(buf, std::size_t(op - buf));
}

bool iconv_to_utf8(std::string_view bytes, const std::string& from, std::string& out, std::size_t* unread) {
    iconv_t cd = ::iconv_open("UTF-8", from.c_str());
    if (cd == iconv_t(-1)) return false;
    iconv_recode(cd, bytes, out, unread);
    iconv_flush(cd, out);
    ::iconv_close(cd);
    return true;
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

Utf8Counts utf8_counts(std::string_view b) {
    Utf8Counts counts;
    for (std::size_t i = 0; i < b.size();) {
        if (static_cast<unsigned char>(b[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Sequence seq = utf8_sequence(b.substr(i));
        if (seq.length > 0 && seq.right == seq.length) {
            ++counts.sequences;
            i += seq.length;
        } else {
            ++counts.broken;
            i += std::max<std::size_t>(1, seq.right);
        }
    }
    return counts;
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

}  // namespace

std::string seven_bit_code(std::string_view head) {
    // Their escapes (ESC $ for a double-byte set, ESC ( back to ASCII) are
    // all but never in a text that really is UTF-8.
    const std::size_t esc = head.find("\x1B$");
    if (esc == std::string_view::npos) return {};
    const std::string name = reading_of(uchardet_sure_of(head.substr(esc > 4096 ? esc - 4096 : 0)));
    if (!name.starts_with("ISO-2022-") || !iconv_reads(name)) return {};
    return name;
}

std::optional<Encoding> unmarked_utf16(std::string_view head) {
    // A sample of whole units is enough: the pattern shows in every line.
    const std::string_view sample = head.substr(0, std::min<std::size_t>(head.size(), 64 * 1024) & ~std::size_t(1));
    if (sample.find('\0') == std::string_view::npos) return std::nullopt;
    // Per order (little-endian, big-endian): the units that are white space
    // (the line ends and spaces every text has, whose other byte is zero),
    // and those no text holds (NUL and the other controls, a surrogate out
    // of its pair, the private use area, the noncharacters U+FFFE and
    // U+FFFF). Read in the wrong order, white space is U+0A00, U+0D00,
    // U+2000: all but never a text's.
    std::size_t space[2] = {0, 0}, bad[2] = {0, 0};
    // Units both of whose bytes are printable ASCII: all but every unit of
    // an ASCII text with a stray NUL, far fewer of a text in UTF-16 (whose
    // Latin and Cyrillic have a high byte below 0x20, whose CJK has a low
    // byte beyond ASCII every other unit).
    std::size_t ascii_pairs = 0;
    auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
    for (std::size_t i = 0; i + 1 < sample.size(); i += 2)
        ascii_pairs += printable(sample[i]) && printable(sample[i + 1]);
    const std::size_t units = sample.size() / 2;
    for (int order = 0; order < 2; ++order) {
        bool pending = false;  // a high surrogate waits for its low one
        for (std::size_t i = 0; i + 1 < sample.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(sample[i + (order == 0 ? 0 : 1)]);
            const auto hi = static_cast<unsigned char>(sample[i + (order == 0 ? 1 : 0)]);
            const unsigned u = unsigned(hi) << 8 | lo;
            const bool low_surrogate = u >= 0xDC00 && u <= 0xDFFF;
            if (pending) {
                pending = false;
                if (low_surrogate) continue;
                ++bad[order];
            }
            if (u >= 0xD800 && u <= 0xDBFF) {
                pending = true;
            } else if (u == '\n' || u == '\r' || u == '\t' || u == ' ') {
                ++space[order];
            } else if (low_surrogate || u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0xE000 && u <= 0xF8FF) ||
                       u >= 0xFFFE) {
                ++bad[order];
            }
        }
    }
    if (ascii_pairs * 10 > units * 8) return std::nullopt;
    for (int order = 0; order < 2; ++order) {
        const int other = 1 - order;
        // A line end or a space in a thousand characters at least, four
        // times the other order's, and hardly a unit no text holds (a
        // damaged one or two).
        if (space[order] > 0 && space[order] * 1000 >= units && space[order] > 4 * space[other] &&
            bad[order] * 100 <= units)
            return Encoding{order == 0 ? "UTF-16LE" : "UTF-16BE", 0, "its zero bytes are UTF-16's"};
    }
    return std::nullopt;
}

Encoding detect(std::string_view head, bool whole) {
    if (std::optional<Encoding> marked = by_mark(head)) return *marked;
    if (std::optional<Encoding> utf16 = unmarked_utf16(head)) return *utf16;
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

bool to_utf8(std::string_view bytes, const std::string& from, std::string& out, std::size_t* unread) {
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    const Converter source = icu_converter(from);
    if (!source) return iconv_to_utf8(bytes, from, out, unread);
    const Converter utf8 = icu_converter("UTF-8");
    if (!utf8) return false;
    convert(utf8.get(), source.get(), bytes, out, unread);
    return true;
}

// A decoder's converters and what waits in them between pieces: ICU's,
// whose converters keep a cut sequence and the shift state themselves, or
// iconv's, with the cut start of a sequence kept here.
struct Decoder::State {
    Converter source{nullptr, ucnv_close}, utf8{nullptr, ucnv_close};
    Pivot pivot;
    bool started = false;  // whether a piece went through the converters
    iconv_t cd = iconv_t(-1);
    std::string held;

    ~State() {
        if (cd != iconv_t(-1)) ::iconv_close(cd);
    }
};

Decoder::Decoder(const std::string& from) : state_(std::make_unique<State>()) {
    state_->source = icu_converter(from);
    if (state_->source) {
        state_->utf8 = icu_converter("UTF-8");
        UErrorCode set = U_ZERO_ERROR;
        ucnv_setToUCallBack(state_->source.get(), replaced, nullptr, nullptr, nullptr, &set);
        if (!state_->utf8 || U_FAILURE(set)) state_->source.reset();
        return;
    }
    state_->cd = ::iconv_open("UTF-8", from.c_str());
}

Decoder::~Decoder() = default;

bool Decoder::ok() const { return (state_->source && state_->utf8) || state_->cd != iconv_t(-1); }

void Decoder::feed(std::string_view piece, std::string& out) {
    State& s = *state_;
    if (s.source && s.utf8) {
        convert_piece(s.utf8.get(), s.source.get(), piece, out, s.pivot, !s.started, false);
        s.started = true;
        return;
    }
    if (s.cd == iconv_t(-1)) return;
    std::string joined;
    if (!s.held.empty()) {
        // The sequence cut at the last piece's end, with what follows it.
        joined = std::move(s.held) + std::string(piece);
        piece = joined;
    }
    s.held.clear();
    iconv_recode(s.cd, piece, out, nullptr, &s.held);
}

std::size_t Decoder::held() const {
    if (!state_->source || !state_->utf8) return state_->held.size();
    UErrorCode error = U_ZERO_ERROR;
    const int32_t pending = ucnv_toUCountPending(state_->source.get(), &error);
    return U_SUCCESS(error) && pending > 0 ? std::size_t(pending) : 0;
}

void Decoder::finish(std::string& out) {
    State& s = *state_;
    if (s.source && s.utf8) {
        // A sequence left cut is read as U+FFFD by the flush.
        if (s.started) convert_piece(s.utf8.get(), s.source.get(), {}, out, s.pivot, false, true);
        s.started = false;
        return;
    }
    if (s.cd == iconv_t(-1)) return;
    iconv_flush(s.cd, out);
    if (!s.held.empty()) out += "\xEF\xBF\xBD";
    s.held.clear();
}

std::string decoded(std::string_view bytes, const Encoding& enc) {
    bytes.remove_prefix(std::min(enc.mark, bytes.size()));
    std::string out;
    if (enc.utf8() || !to_utf8(bytes, enc.name, out)) return std::string(bytes);
    return out;
}

namespace {

// A character cp1252 does not have, as MuPDF's reading left it: U+0080 to
// U+009F (Latin-1's reading of the bytes cp1252 gives its punctuation) as
// those bytes, any other as "?".
void as_byte(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t, UChar32 code_point,
             UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    const char byte = code_point >= 0x80 && code_point <= 0x9F ? char(code_point) : '?';
    ucnv_cbFromUWriteBytes(args, &byte, 1, 0, error);
}

}  // namespace

std::string as_cp1252(std::string_view utf8) {
    const Converter cp1252 = icu_converter("WINDOWS-1252");
    const Converter source = icu_converter("UTF-8");
    if (!cp1252 || !source) return std::string(utf8);
    UErrorCode set = U_ZERO_ERROR;
    ucnv_setFromUCallBack(cp1252.get(), as_byte, nullptr, nullptr, nullptr, &set);
    std::string out;
    out.reserve(utf8.size());
    convert(cp1252.get(), source.get(), utf8, out);
    return out;
}

void log_taken(std::string_view what, const Encoding& enc) {
    orvell_platform_linux::log::say("crengine: " + std::string(what) + " is read as " + enc.name + " (" + enc.how +
                                    ").");
}

}  // namespace crengine_shim::encoding
