#include "hyphenate.h"

#include <iconv.h>

#include <cwctype>
#include <fstream>
#include <sstream>

#include "orvell_platform/text.h"
#include "xml.h"

namespace crengine_shim {

namespace {

std::u32string decode(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out += orvell_platform::text::decode_utf8(s, i);
    return out;
}

bool is_letter(char32_t c) { return std::iswalpha(wint_t(c)) != 0; }
char32_t fold(char32_t c) { return char32_t(std::towlower(wint_t(c))); }

const std::string kSoftHyphen = "\xC2\xAD";

// The dictionaries of Debian's hyphen-* packages name their charset on the
// first line, and many are not UTF-8 (ISO8859-1, ISO8859-2, KOI8-R); the
// patterns are read as UTF-8, so the rest is converted first. False for a
// charset iconv does not know or bytes that are not in it.
bool to_utf8(const std::string& charset, std::string& text)
{
    if (charset == "UTF-8" || charset == "utf-8" || charset.empty()) return true;
    iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string out(text.size() * 4 + 16, '\0');
    char* in = text.data();
    std::size_t in_left = text.size();
    char* at = out.data();
    std::size_t out_left = out.size();
    const bool ok = ::iconv(cd, &in, &in_left, &at, &out_left) != std::size_t(-1);
    ::iconv_close(cd);
    if (!ok) return false;
    out.resize(out.size() - out_left);
    text = std::move(out);
    return true;
}

}  // namespace

void Hyphenator::add_pattern(std::string_view pattern)
{
    std::u32string letters;
    std::vector<unsigned char> values(1, 0);
    for (char32_t c : decode(pattern)) {
        if (c >= U'0' && c <= U'9') {
            values.back() = static_cast<unsigned char>(c - U'0');
        } else {
            letters += fold(c);
            values.push_back(0);
        }
    }
    if (letters.empty()) return;
    longest_ = std::max(longest_, letters.size());
    patterns_[letters] = std::move(values);
}

bool Hyphenator::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    if (path.ends_with(".pattern")) {
        xml::Scanner s(text);
        xml::Token t;
        std::size_t from = 0;
        bool inside = false;
        while (s.next(t)) {
            if (t.kind == xml::Kind::Start && xml::local_name(t.name) == "pattern" && !t.self_closing) {
                inside = true;
                from = t.end;
            } else if (t.kind == xml::Kind::End && inside && xml::local_name(t.name) == "pattern") {
                std::string body = xml::unescape(std::string_view(text).substr(from, t.begin - from));
                std::istringstream words(body);
                std::string p;
                while (words >> p) add_pattern(p);
                inside = false;
            }
        }
    } else {
        const std::size_t eol = text.find('\n');
        std::string charset = text.substr(0, eol);
        while (!charset.empty() && (charset.back() == '\r' || charset.back() == ' ')) charset.pop_back();
        std::string body = eol == std::string::npos ? std::string() : text.substr(eol + 1);
        if (!to_utf8(charset, body)) return false;
        std::istringstream lines(body);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '%' || line[0] == '#') continue;
            if (line.starts_with("LEFTHYPHENMIN")) {
                left_min = std::size_t(std::max(1, std::atoi(line.c_str() + 13)));
                continue;
            }
            if (line.starts_with("RIGHTHYPHENMIN")) {
                right_min = std::size_t(std::max(1, std::atoi(line.c_str() + 14)));
                continue;
            }
            // Other keywords and non-standard patterns are not ours.
            if (line.find('/') != std::string::npos || std::isupper(static_cast<unsigned char>(line[0]))) continue;
            add_pattern(line);
        }
    }
    return !patterns_.empty();
}

std::vector<std::size_t> Hyphenator::breaks(const std::u32string& word) const
{
    std::vector<std::size_t> out;
    const std::size_t n = word.size();
    if (n < left_min + right_min || patterns_.empty()) return out;
    std::u32string w = U".";
    for (char32_t c : word) w += fold(c);
    w += U'.';
    std::vector<unsigned char> points(w.size() + 1, 0);
    for (std::size_t i = 0; i < w.size(); ++i) {
        for (std::size_t len = 1; len <= longest_ && i + len <= w.size(); ++len) {
            auto it = patterns_.find(w.substr(i, len));
            if (it == patterns_.end()) continue;
            for (std::size_t k = 0; k < it->second.size(); ++k)
                points[i + k] = std::max(points[i + k], it->second[k]);
        }
    }
    // points[i + 1] is the value between word[i - 1] and word[i].
    for (std::size_t i = left_min; i + right_min <= n; ++i)
        if (points[i + 1] % 2 == 1) out.push_back(i);
    return out;
}

std::string Hyphenator::hyphenate_text(std::string_view text) const
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {  // a reference is copied whole
            auto semi = text.find(';', i);
            std::size_t end = semi == std::string_view::npos || semi - i > 12 ? i + 1 : semi + 1;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // The next run of letters.
        std::size_t j = i;
        std::u32string word;
        std::vector<std::size_t> starts;  // byte offsets of each letter
        while (j < text.size() && text[j] != '&') {
            std::size_t next = j;
            const char32_t cp = orvell_platform::text::decode_utf8(text, next);
            if (!is_letter(cp)) break;
            starts.push_back(j);
            word += cp;
            j = next;
        }
        if (word.empty()) {
            out += text[i++];
            continue;
        }
        auto at = breaks(word);
        std::size_t prev = i;
        for (std::size_t k : at) {
            out.append(text.substr(prev, starts[k] - prev));
            out += kSoftHyphen;
            prev = starts[k];
        }
        out.append(text.substr(prev, j - prev));
        i = j;
    }
    return out;
}

std::string Hyphenator::hyphenate_chapter(const std::string& chapter) const
{
    std::string out;
    out.reserve(chapter.size() + chapter.size() / 8);
    xml::Scanner s(chapter);
    xml::Token t;
    int in_body = 0, skip = 0;
    while (s.next(t)) {
        std::string_view raw = std::string_view(chapter).substr(t.begin, t.end - t.begin);
        if (t.kind == xml::Kind::Start) {
            auto n = xml::local_name(t.name);
            if (n == "body" && !t.self_closing) in_body = 1;
            if (!t.self_closing && (n == "style" || n == "script" || n == "pre" || n == "code")) ++skip;
        } else if (t.kind == xml::Kind::End) {
            auto n = xml::local_name(t.name);
            if (n == "body") in_body = 0;
            if ((n == "style" || n == "script" || n == "pre" || n == "code") && skip > 0) --skip;
        } else if (t.kind == xml::Kind::Text && in_body && !skip && !raw.starts_with("<![CDATA[")) {
            out += hyphenate_text(raw);
            continue;
        }
        out.append(raw);
    }
    return out;
}

}  // namespace crengine_shim
