#include "markup_encoding.h"

#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "encoding.h"

namespace crengine_shim::encoding {

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Where in the head the values of the encodings a document declares lie:
// its XML declaration's "encoding" first, then every meta element's
// "charset" (a page may carry both, and an HTTP equivalent beside a
// charset; MuPDF reads whichever it finds). Empty when it declares none.
std::vector<std::pair<std::size_t, std::size_t>> declared_spans(std::string_view bytes) {
    std::string head(bytes.substr(0, std::min<std::size_t>(bytes.size(), 2048)));
    for (auto& c : head) c = lower_ascii(c);
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    auto value_at = [&](std::size_t at) {
        std::size_t i = at;
        while (i < head.size() && (head[i] == ' ' || head[i] == '=' || head[i] == '"' || head[i] == '\'')) ++i;
        std::size_t j = i;
        while (j < head.size() && (std::isalnum(static_cast<unsigned char>(head[j])) || head[j] == '-' ||
                                   head[j] == '_' || head[j] == '.' || head[j] == ':'))
            ++j;
        if (j > i) spans.emplace_back(i, j - i);
    };
    if (head.starts_with("<?xml")) {
        const auto end = head.find("?>");
        const auto enc = head.find("encoding");
        if (enc != std::string::npos && (end == std::string::npos || enc < end)) value_at(enc + 8);
    }
    for (auto cs = head.find("charset"); cs != std::string::npos; cs = head.find("charset", cs + 7))
        if (const auto meta = head.rfind("<meta", cs); meta != std::string::npos && head.find('>', meta) > cs)
            value_at(cs + 7);
    return spans;
}

bool names_utf8(std::string_view name) {
    const std::string n = upper(name);
    return n == "UTF-8" || n == "UTF8" || n == "US-ASCII" || n == "ASCII";
}

// Every declaration of text that is UTF-8 now made to say so.
void declare_utf8(std::string& text) {
    const auto spans = declared_spans(text);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) text.replace(it->first, it->second, "UTF-8");
}

// Whether bytes that are not UTF-8 throughout are UTF-8 text with a few
// damaged sequences (a stray byte): their well-formed sequences beyond
// ASCII outnumber the broken ones many times. A text in a code page
// hardly ever forms one (cp1251's letters are lead bytes followed by
// lead bytes).
bool mostly_utf8(std::string_view bytes) {
    const Utf8Counts counts = utf8_counts(bytes);
    return counts.broken > 0 && counts.sequences >= 16 * counts.broken;
}

// The characters of UTF-8 text.
std::size_t characters(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The characters of decoded text that no text holds: the C1 controls (a
// Windows page's punctuation read in the ISO one) and the private-use
// characters (a Big5 text's Chinese read as GB18030 puts a third of its
// characters there, as readable to the decoder as the rest).
std::size_t strays(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto a = static_cast<unsigned char>(utf8[i]), b = static_cast<unsigned char>(utf8[i + 1]);
        if (a == 0xC2 && b >= 0x80 && b <= 0x9F) ++n;                 // U+0080 to U+009F
        if (a == 0xEE || (a == 0xEF && b >= 0x80 && b <= 0xA3)) ++n;  // U+E000 to U+F8FF
        if (a == 0xF3 && (b >= 0xB0 && b <= 0xBF)) ++n;               // planes 15 and 16
        if (a == 0xF4 && b >= 0x80 && b <= 0x8F) ++n;
    }
    return n;
}

}  // namespace

void recode_markup_as(std::string& bytes, const Encoding& enc) {
    const std::string_view body = std::string_view(bytes).substr(std::min(enc.mark, bytes.size()));
    std::string text;
    // UTF-8 too goes through the decoder: a damaged sequence is U+FFFD in
    // what MuPDF is given.
    if (!to_utf8(body, enc.name, text)) text = std::string(body);
    // The declaration now says what the bytes are.
    declare_utf8(text);
    bytes = std::move(text);
}

bool recode_markup(std::string& bytes, std::string_view what, bool say, Encoding* taken) {
    const auto spans = declared_spans(bytes);
    const std::string declared = spans.empty() ? std::string() : bytes.substr(spans[0].first, spans[0].second);
    const auto declares = [&] { return declared.empty() ? std::string() : "; it declares " + declared; };
    Encoding enc;
    std::string text;
    bool read = false;  // whether text holds the bytes read in enc
    if (std::optional<Encoding> marked = by_mark(bytes)) {
        enc = *marked;
    } else if (std::optional<Encoding> utf16 = unmarked_utf16(bytes)) {
        enc = *utf16;
    } else if (valid_utf8(bytes, true) && seven_bit_code(bytes).empty()) {
        // UTF-8 over a declaration of another encoding (a book made UTF-8
        // that kept its old prolog): the declaration is wrong. MuPDF reads
        // the declaration, so it is made to say UTF-8.
        bool other = false;
        for (const auto& [at, len] : spans) other = other || !names_utf8(std::string_view(bytes).substr(at, len));
        if (!other) return false;
        enc.how += declares();
        declare_utf8(bytes);
        if (say) log_taken(what, enc);
        if (taken) *taken = enc;
        return true;
    } else if (mostly_utf8(bytes)) {
        enc = Encoding{"UTF-8", 0, "its bytes are UTF-8 but for a few damaged" + declares()};
    } else {
        const std::string reading = reading_of(declared);
        std::size_t unread = 0;
        if (!declared.empty() && !names_utf8(declared) && to_utf8(bytes, reading, text, &unread)) {
            enc = Encoding{reading, 0, "its declaration"};
            read = true;
            // A declaration the bytes do not fit (more than one character in
            // a hundred a sequence the encoding does not have, or one no
            // text holds) gives way to the encoding detected, when the bytes
            // fit that one better. A damaged character or two is the book's,
            // not its declaration's.
            const std::size_t bad = unread + strays(text);
            if (bad > 0 && bad * 100 > characters(text)) {
                Encoding found = detect(bytes, true);
                std::string other;
                std::size_t unread_found = 0;
                if (found.name != reading && to_utf8(bytes, found.name, other, &unread_found) &&
                    unread_found + strays(other) < bad) {
                    enc = found;
                    enc.how += declares();
                    text = std::move(other);
                }
            }
        } else {
            enc = detect(bytes, true);
            enc.how += declares();
        }
    }
    if (read) {
        declare_utf8(text);
        bytes = std::move(text);
    } else {
        recode_markup_as(bytes, enc);
    }
    if (say) log_taken(what, enc);
    if (taken) *taken = enc;
    return true;
}

}  // namespace crengine_shim::encoding
