#include "markup_encoding.h"

#include <cctype>
#include <optional>
#include <utility>

#include "encoding.h"

namespace crengine_shim::encoding {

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

bool recode_markup(std::string& bytes, std::string_view what, bool say) {
    Encoding enc;
    const auto [at, len] = declared_span(bytes);
    const std::string declared = at == std::string::npos ? std::string() : bytes.substr(at, len);
    if (std::optional<Encoding> marked = by_mark(bytes)) {
        enc = *marked;
    } else {
        if (valid_utf8(bytes, true) && seven_bit_code(bytes).empty()) return false;
        const std::string reading = reading_of(declared);
        if (!declared.empty() && !names_utf8(declared) && iconv_reads(reading))
            enc = Encoding{reading, 0, "its declaration"};
        else
            enc = detect(bytes, true);
        if (!declared.empty() && enc.how != "its declaration") enc.how += "; it declares " + declared;
    }
    if (enc.utf8() && enc.mark == 0) return false;
    std::string text = decoded(bytes, enc);
    // The declaration now says what the bytes are.
    if (const auto [at8, len8] = declared_span(text); at8 != std::string::npos) text.replace(at8, len8, "UTF-8");
    bytes = std::move(text);
    if (say) log_taken(what, enc);
    return true;
}
}  // namespace crengine_shim::encoding
