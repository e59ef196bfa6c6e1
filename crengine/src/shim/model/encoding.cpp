#include "encoding.h"

#include <iconv.h>
#include <uchardet/uchardet.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf8.h>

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

// How well a code page reads bytes: the sequences it does not have and the
// characters no text holds (the C1 controls, which the Windows pages'
// punctuation reads as in the ISO ones), and the letters.
struct Reading {
    std::size_t bad = 0, letters = 0;
    // Whether this reads the text better than other: fewer bad characters,
    // else more letters (the ISO page reads a Windows page's letters of
    // 0xA0 to 0xFF as punctuation: cp1253's "Ά" as ISO-8859-7's "’").
    bool better_than(const Reading& other) const {
        return bad != other.bad ? bad < other.bad : letters > other.letters;
    }
};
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

Reading reading_in(std::string_view bytes, const std::string& page) {
    Reading r;
    const Converter source = icu_converter(page);
    const Converter utf8 = icu_converter("UTF-8");
    if (!source || !utf8) {
        r.bad = bytes.size();
        return r;
    }
    std::string text;
    convert(utf8.get(), source.get(), bytes, text, &r.bad);
    const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = std::int32_t(text.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(t, i, n, c);
        if (c >= 0x80 && c <= 0x9F)
            ++r.bad;
        else if (c >= 0 && u_isalpha(c))
            ++r.letters;
    }
    return r;
}

// The composed form (NFC) of decoded text, appended to out: a code page
// that writes its tone marks apart (cp1258's Vietnamese, TCVN) decodes to a
// letter and its combining marks, which the page draws and the word index
// keeps as they are, so "người" was two words there and a typed search
// (composed, as keyboards write) missed it. held: what waits from the text
// before (its last characters, which what follows may compose with); what
// waits now is left there unless flush.
void append_composed(std::string_view text, std::string& held, std::string& out, bool flush) {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    std::string joined;
    if (!held.empty()) {
        joined = std::move(held) + std::string(text);
        text = joined;
    }
    held.clear();
    std::size_t cut = text.size();
    if (!flush) {
        // From the last character a composition cannot reach back over: a
        // few characters from the end at most, in a text of letters.
        const auto* t = reinterpret_cast<const std::uint8_t*>(text.data());
        auto at = std::int32_t(text.size());
        for (int k = 0; k < 32 && at > 0; ++k) {
            UChar32 c;
            U8_PREV(t, 0, at, c);
            if (c >= 0 && U_SUCCESS(error) && nfc->hasBoundaryBefore(c)) break;
        }
        cut = std::size_t(at);
        held.assign(text.substr(cut));
    }
    const std::string_view ready = text.substr(0, cut);
    if (U_FAILURE(error) || nfc->isNormalizedUTF8(icu::StringPiece(ready.data(), std::int32_t(ready.size())), error)) {
        out.append(ready);
        return;
    }
    error = U_ZERO_ERROR;
    icu::StringByteSink<std::string> sink(&out);
    nfc->normalizeUTF8(0, icu::StringPiece(ready.data(), std::int32_t(ready.size())), sink, nullptr, error);
    if (U_FAILURE(error)) out.append(ready);
}

// The same, of the whole of a text decoded into out.
void compose(std::string& out) {
    std::string held, composed;
    composed.reserve(out.size());
    append_composed(out, held, composed, true);
    out = std::move(composed);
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
    compose(out);
    return true;
}

}  // namespace

bool valid_utf8(std::string_view b, bool whole) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(b.data());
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
        // ICU's reading of a sequence, a piece of at most 2 GB at a time
        // (its indexes are 32 bits): the next start, past a broken
        // sequence's longest well-formed beginning.
        const std::size_t from = i;
        const auto piece = std::int32_t(std::min<std::size_t>(n - from, std::size_t(1) << 30));
        std::int32_t k = 0;
        UChar32 c;
        U8_NEXT(bytes + from, k, piece, c);
        i = from + std::size_t(k);
        if (c >= 0) continue;
        // A sequence whose lead byte starts one and that the end of what
        // was read cuts off.
        if (i >= n && U8_IS_LEAD(bytes[from])) return !whole;
        return false;
    }
    return true;
}

Utf8Counts utf8_counts(std::string_view b) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(b.data());
    Utf8Counts counts;
    for (std::size_t i = 0; i < b.size();) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const std::size_t from = i;
        const auto piece = std::int32_t(std::min<std::size_t>(b.size() - from, 4));
        std::int32_t k = 0;
        UChar32 c;
        U8_NEXT(bytes + from, k, piece, c);
        i = from + std::size_t(k);
        ++(c >= 0 ? counts.sequences : counts.broken);
    }
    return counts;
}

namespace {

// What uchardet names a text from a sample of it, fed a piece at a time
// until it is sure or kSampleBytes are read, and whether it was: it reads
// every byte it is given, and seldom says itself sure of a code page, so it
// is taken as sure when its answer has held over the last few pieces and
// it has seen enough bytes beyond ASCII to tell the code pages of one
// script apart (on 6 KB of a Russian text, on some tens of kilobytes of a
// French one). The first piece runs to past the first byte beyond ASCII
// (of those uchardet takes for one: 0xA0 it does not): a piece of ASCII
// alone first would have it name ASCII whatever came after.
struct Sampled {
    std::string name;
    bool sure = false;
    std::size_t read = 0;  // bytes of the sample read
};
Sampled uchardet_sampled(std::string_view sample) {
    constexpr std::size_t kPiece = 2 * 1024, kSampleBytes = 64 * 1024, kBeyondAscii = 2 * 1024;
    constexpr int kAgreeing = 3;
    Sampled out;
    std::unique_ptr<struct uchardet, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
    if (!ud) return out;
    sample = sample.substr(0, kSampleBytes);
    std::size_t high = 0;
    while (high < sample.size() &&
           (static_cast<unsigned char>(sample[high]) < 0x80 || static_cast<unsigned char>(sample[high]) == 0xA0))
        ++high;
    int agreeing = 0;
    std::size_t beyond = 0;
    for (std::size_t at = 0, end = high + kPiece; at < sample.size(); at = end, end += kPiece) {
        const std::string_view piece = sample.substr(at, end - at);
        if (uchardet_handle_data(ud.get(), piece.data(), piece.size()) != 0) break;
        out.read = at + piece.size();
        for (char c : piece) beyond += static_cast<unsigned char>(c) >> 7;
        uchardet_data_end(ud.get());
        const char* cs = uchardet_get_charset(ud.get());
        const std::string now = cs ? cs : "";
        agreeing = now == out.name ? agreeing + 1 : 1;
        out.name = now;
        if (agreeing >= kAgreeing && beyond >= kBeyondAscii) {
            out.sure = true;
            break;
        }
    }
    return out;
}

std::string uchardet_sure_of(std::string_view sample) { return uchardet_sampled(sample).name; }

// What uchardet names the whole of a text, given it at once.
std::string uchardet_whole(std::string_view text) {
    std::unique_ptr<struct uchardet, void (*)(uchardet_t)> ud(uchardet_new(), uchardet_delete);
    if (!ud || uchardet_handle_data(ud.get(), text.data(), text.size()) != 0) return {};
    uchardet_data_end(ud.get());
    const char* cs = uchardet_get_charset(ud.get());
    return cs ? cs : "";
}

// The code page of the same script that uchardet takes one for: the
// Windows page for the ISO one and back (uchardet's names).
std::string sibling_of(const std::string& name) {
    static constexpr std::pair<std::string_view, std::string_view> kPairs[] = {
        {"ISO-8859-2", "WINDOWS-1250"},  {"ISO-8859-5", "WINDOWS-1251"},  {"ISO-8859-6", "WINDOWS-1256"},
        {"ISO-8859-7", "WINDOWS-1253"},  {"ISO-8859-8", "WINDOWS-1255"},  {"ISO-8859-9", "WINDOWS-1254"},
        {"ISO-8859-13", "WINDOWS-1257"}, {"ISO-8859-15", "WINDOWS-1252"}, {"ISO-8859-1", "WINDOWS-1252"}};
    for (const auto& [iso, windows] : kPairs) {
        if (name == iso) return std::string(windows);
        if (name == windows && iso != "ISO-8859-1") return std::string(iso);
    }
    return {};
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
        // damaged one or two). Two at least: a stray NUL after a space in
        // a short text of one byte a character is one.
        if (space[order] >= 2 && space[order] * 1000 >= units && space[order] > 4 * space[other] &&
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
    // The sample's answer is taken only when uchardet was sure of it and
    // it reads the sample better than its sibling does; else uchardet is given
    // the whole head, so that stopping early never changes its answer (a
    // Greek text in cp1253 whose first 64 KB it named ISO-8859-7 lost every
    // "Ά"; a Dutch one in cp1252, whose few accents left it unsure, was
    // read as IBM852).
    const Sampled sampled = uchardet_sampled(sample);
    std::string named = sampled.name;
    if (!sampled.sure) {
        named = uchardet_whole(head);
    } else if (const std::string other = sibling_of(named); !other.empty()) {
        const std::string_view read = sample.substr(0, sampled.read);
        // Better, or as well: the sample holds none of the bytes the two
        // read apart, and the rest of the text may.
        if (!reading_in(read, reading_of(named)).better_than(reading_in(read, reading_of(other))))
            named = uchardet_whole(head);
    }
    std::string name = reading_of(named);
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
    compose(out);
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
    // Decoded text that what follows may still compose with.
    std::string composing;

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
    std::string text;
    if (s.source && s.utf8) {
        convert_piece(s.utf8.get(), s.source.get(), piece, text, s.pivot, !s.started, false);
        s.started = true;
    } else if (s.cd != iconv_t(-1)) {
        std::string joined;
        if (!s.held.empty()) {
            // The sequence cut at the last piece's end, with what follows it.
            joined = std::move(s.held) + std::string(piece);
            piece = joined;
        }
        s.held.clear();
        iconv_recode(s.cd, piece, text, nullptr, &s.held);
    }
    append_composed(text, s.composing, out, false);
}

std::size_t Decoder::held() const {
    if (!state_->source || !state_->utf8) return state_->held.size();
    UErrorCode error = U_ZERO_ERROR;
    const int32_t pending = ucnv_toUCountPending(state_->source.get(), &error);
    return U_SUCCESS(error) && pending > 0 ? std::size_t(pending) : 0;
}

void Decoder::finish(std::string& out) {
    State& s = *state_;
    std::string text;
    if (s.source && s.utf8) {
        // A sequence left cut is read as U+FFFD by the flush.
        if (s.started) convert_piece(s.utf8.get(), s.source.get(), {}, text, s.pivot, false, true);
        s.started = false;
    } else if (s.cd != iconv_t(-1)) {
        iconv_flush(s.cd, text);
        if (!s.held.empty()) text += "\xEF\xBF\xBD";
        s.held.clear();
    }
    append_composed(text, s.composing, out, true);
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
