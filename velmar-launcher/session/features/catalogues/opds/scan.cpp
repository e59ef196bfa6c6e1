// The tolerant scanner: tags are the text between "<" and the next ">",
// elements are found by local name with nesting counted, and nothing is
// ever refused for being ill-formed.
#include <algorithm>
#include <cctype>

#include "orvell_platform/number.h"
#include "features/catalogues/opds/feed.h"
#include "orvell_formats/epub.h"

namespace velmar_launcher::opds {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool ascii_equal_fold(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// The next closing tag "</name ...>" of that local name at or after from:
// its "<" and the offset after its ">".
std::optional<std::pair<std::size_t, std::size_t>> next_closing(std::string_view text, std::string_view name,
                                                                std::size_t from) {
    std::size_t i = from;
    while (true) {
        std::size_t lt = text.find("</", i);
        if (lt == std::string_view::npos) return std::nullopt;
        std::size_t gt = text.find('>', lt);
        if (gt == std::string_view::npos) return std::nullopt;
        if (tag_name_is(text.substr(lt + 2, gt - lt - 2), name)) return std::make_pair(lt, gt + 1);
        i = lt + 2;
    }
}

}  // namespace

std::optional<Tag> next_tag(std::string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size()) {
        std::size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) return std::nullopt;
        if (text.substr(lt, 4) == "<!--") {
            std::size_t close = text.find("-->", lt + 4);
            if (close == std::string_view::npos) return std::nullopt;
            i = close + 3;
            continue;
        }
        std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) return std::nullopt;
        std::string_view inner = text.substr(lt + 1, gt - lt - 1);
        if (!inner.empty() && (inner.front() == '/' || inner.front() == '?' || inner.front() == '!')) {
            i = gt + 1;
            continue;
        }
        Tag t;
        t.text = inner;
        t.begin = lt;
        t.end = gt + 1;
        t.self_closing = !inner.empty() && inner.back() == '/';
        return t;
    }
    return std::nullopt;
}

bool tag_name_is(std::string_view tag, std::string_view name) {
    std::size_t end = 0;
    while (end < tag.size() && !is_space(tag[end]) && tag[end] != '/') ++end;
    std::string_view full = tag.substr(0, end);
    if (auto colon = full.rfind(':'); colon != std::string_view::npos) full = full.substr(colon + 1);
    return ascii_equal_fold(full, name);
}

std::optional<Element> find_element(std::string_view text, std::string_view name, std::size_t from) {
    std::optional<Tag> start;
    for (std::size_t i = from;;) {
        start = next_tag(text, i);
        if (!start) return std::nullopt;
        if (tag_name_is(start->text, name)) break;
        i = start->end;
    }
    Element e;
    e.begin = start->begin;
    e.content_begin = start->end;
    if (start->self_closing) {
        e.content_end = start->end;
        e.end = start->end;
        return e;
    }
    // One pass: the next matching start tag and the next matching closing
    // tag are each looked for again only once the position has passed
    // them, so the cost is the length of the element, however deep it
    // nests. An element nested deeper than any catalogue needs counts as
    // not closed. A comment the start-tag search skipped stays skipped,
    // even when a closing tag inside it (which the closing search does see)
    // moves the position into it.
    constexpr std::size_t kMaxDepth = 256;
    std::size_t depth = 1;
    std::size_t pos = start->end;
    std::optional<Tag> open;
    bool open_searched = false;  // open holds the next start tag at or after its search position
    std::optional<std::pair<std::size_t, std::size_t>> close;
    while (true) {
        if (!open_searched || (open && open->begin < pos)) {
            open.reset();
            for (std::size_t j = pos;;) {
                open = next_tag(text, j);
                if (!open) break;
                if (tag_name_is(open->text, name) && !open->self_closing) break;
                j = open->end;
            }
            open_searched = true;
        }
        if (!close || close->first < pos) close = next_closing(text, name, pos);
        if (!close) return std::nullopt;
        if (open && open->begin < close->first) {
            if (++depth > kMaxDepth) return std::nullopt;
            pos = open->end;
            continue;
        }
        if (--depth == 0) {
            e.content_end = close->first;
            e.end = close->second;
            return e;
        }
        pos = close->second;
    }
}

std::optional<std::string> element_text(std::string_view text, std::string_view name) {
    auto e = find_element(text, name);
    if (!e) return std::nullopt;
    std::string_view content = text.substr(e->content_begin, e->content_end - e->content_begin);
    if (content.empty()) return std::string();
    std::string raw = orvell_formats::epub::unentity(content);
    std::string out;
    std::size_t i = 0;
    while (i < raw.size()) {
        while (i < raw.size() && is_space(raw[i])) ++i;
        std::size_t j = i;
        while (j < raw.size() && !is_space(raw[j])) ++j;
        if (j > i) {
            if (!out.empty()) out += ' ';
            out.append(raw, i, j - i);
        }
        i = j;
    }
    return out;
}

std::optional<std::uint64_t> read_number(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return orvell_platform::number::parse_unsigned<std::uint64_t>(digits);
}

}  // namespace velmar_launcher::opds
