#include "unused_rules.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace crengine_shim {
namespace {

std::atomic<bool> g_leave_out{true};
std::atomic<unsigned long> g_made_smaller{0};

char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether the attribute named `name` (folded) starts at `at` of `s`: a name
// of its own (not the end of a longer one), then "=".
bool attribute_at(std::string_view s, std::size_t at, std::string_view name, std::size_t& value) {
    if (at + name.size() > s.size() || (at > 0 && name_char(s[at - 1]))) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (folded(s[at + k]) != name[k]) return false;
    std::size_t i = at + name.size();
    while (i < s.size() && space(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') return false;
    ++i;
    while (i < s.size() && space(s[i])) ++i;
    value = i;
    return true;
}

// The top level of a sheet: its rules as spans of it, each a style rule
// (selectors and declarations) or anything else kept as it is.
struct Item {
    std::size_t from = 0, to = 0;  // the whole item, comments before it included
    std::size_t selector_from = 0, block_from = 0;
    bool style = false;
};

// Past a comment starting at i ("/*"); npos when it is not closed.
std::size_t past_comment(std::string_view s, std::size_t i) {
    const std::size_t end = s.find("*/", i + 2);
    return end == std::string_view::npos ? end : end + 2;
}

// Past a string starting at i (its quote); npos when it is not closed on
// its line.
std::size_t past_string(std::string_view s, std::size_t i) {
    const char q = s[i];
    for (std::size_t k = i + 1; k < s.size(); ++k) {
        if (s[k] == q) return k + 1;
        if (s[k] == '\n' || s[k] == '\r' || s[k] == '\f') return std::string_view::npos;
    }
    return std::string_view::npos;
}

// Past the block opened at i ("{"), nested blocks and strings in it; npos
// when it is not closed.
std::size_t past_block(std::string_view s, std::size_t i, bool& nested) {
    int depth = 0;
    for (std::size_t k = i; k < s.size();) {
        const char c = s[k];
        if (c == '/' && k + 1 < s.size() && s[k + 1] == '*') {
            k = past_comment(s, k);
            if (k == std::string_view::npos) return k;
            continue;
        }
        if (c == '"' || c == '\'') {
            k = past_string(s, k);
            if (k == std::string_view::npos) return k;
            continue;
        }
        if (c == '{' && ++depth > 1) nested = true;
        if (c == '}' && --depth == 0) return k + 1;
        ++k;
    }
    return std::string_view::npos;
}

std::optional<std::vector<Item>> items_of(std::string_view s) {
    std::vector<Item> items;
    std::size_t i = 0, from = 0;
    while (true) {
        while (i < s.size() && space(s[i])) ++i;
        if (i + 1 < s.size() && s[i] == '/' && s[i + 1] == '*') {
            i = past_comment(s, i);
            if (i == std::string_view::npos) return std::nullopt;
            continue;
        }
        if (i >= s.size()) break;
        Item item;
        item.from = from;
        item.selector_from = i;
        if (s[i] == '}' || s[i] == ';') return std::nullopt;
        // An at-rule ends at its ";" or its block; a style rule at its block.
        const bool at_rule = s[i] == '@';
        std::size_t k = i;
        while (k < s.size() && s[k] != '{' && !(at_rule && s[k] == ';')) {
            if (s[k] == '}') return std::nullopt;
            if (s[k] == '"' || s[k] == '\'') {
                k = past_string(s, k);
                if (k == std::string_view::npos) return std::nullopt;
                continue;
            }
            if (s[k] == '/' && k + 1 < s.size() && s[k + 1] == '*') {
                k = past_comment(s, k);
                if (k == std::string_view::npos) return std::nullopt;
                continue;
            }
            ++k;
        }
        if (k >= s.size()) return std::nullopt;
        if (s[k] == ';') {
            item.to = k + 1;
        } else {
            bool nested = false;
            item.block_from = k;
            item.to = past_block(s, k, nested);
            if (item.to == std::string_view::npos) return std::nullopt;
            // A style rule holding a block is no plain one: MuPDF's reading
            // of it is not judged here.
            item.style = !at_rule && !nested;
        }
        items.push_back(item);
        i = from = item.to;
    }
    return items;
}

// The selectors of a plain style rule, each the names it asks for (folded);
// nothing when a selector is not of the plain form (element names, "*",
// classes, ids, pseudo-classes, and the combinators " ", ">" and "+").
std::optional<std::vector<std::vector<std::string>>> selectors_of(std::string_view sel) {
    std::vector<std::vector<std::string>> out(1);
    bool any = false;
    for (std::size_t i = 0; i < sel.size();) {
        const char c = sel[i];
        if (c == ',') {
            if (!any) return std::nullopt;
            out.emplace_back();
            any = false;
            ++i;
        } else if (c == '.' || c == '#' || c == ':') {
            std::size_t k = i + 1;
            while (k < sel.size() && name_char(sel[k])) ++k;
            if (k == i + 1 || (sel[i + 1] >= '0' && sel[i + 1] <= '9')) return std::nullopt;
            if (c != ':') {
                std::string name;
                for (std::size_t j = i + 1; j < k; ++j) name += folded(sel[j]);
                out.back().push_back(std::move(name));
            }
            any = true;
            i = k;
        } else if (name_char(c) || c == '*') {
            any = true;
            ++i;
        } else if (space(c) || c == '>' || c == '+') {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (!any) return std::nullopt;
    return out;
}

// Declarations of the plain forms: names, values of words, numbers,
// colours, strings and functions such as url(), no blocks.
bool plain_declarations(std::string_view block) {
    int parens = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (c == '"' || c == '\'') {
            const std::size_t end = past_string(block, i);
            if (end == std::string_view::npos) return false;
            i = end - 1;
            continue;
        }
        if (c == '/' && i + 1 < block.size() && block[i + 1] == '*') {
            const std::size_t end = past_comment(block, i);
            if (end == std::string_view::npos) return false;
            i = end - 1;
            continue;
        }
        if (c == '(') ++parens;
        if (c == ')' && --parens < 0) return false;
        if (name_char(c) || space(c)) continue;
        if (std::string_view(".#%,;:!()/+").find(c) == std::string_view::npos) return false;
    }
    return parens == 0;
}

}  // namespace

std::optional<ChapterNames> names_of_chapter(std::string_view chapter) {
    ChapterNames names;
    for (std::size_t i = 0; i < chapter.size(); ++i) {
        const char c = folded(chapter[i]);
        if (c != 'c' && c != 'i') continue;
        std::size_t v = 0;
        if (!attribute_at(chapter, i, "class", v) && !attribute_at(chapter, i, "id", v)) continue;
        if (v >= chapter.size()) break;
        std::size_t end = v;
        if (chapter[v] == '"' || chapter[v] == '\'') {
            end = chapter.find(chapter[v], v + 1);
            if (end == std::string_view::npos) end = chapter.size();
            ++v;
        } else {
            while (end < chapter.size() && !space(chapter[end]) && chapter[end] != '>') ++end;
        }
        const std::string_view value = chapter.substr(v, end - v);
        // A name written with a reference is what MuPDF decodes it to.
        if (value.find('&') != std::string_view::npos || value.find('\\') != std::string_view::npos)
            return std::nullopt;
        for (std::size_t k = 0; k < value.size();) {
            if (!name_char(value[k])) {
                ++k;
                continue;
            }
            std::string word;
            while (k < value.size() && name_char(value[k])) word += folded(value[k++]);
            names.words.insert(std::move(word));
        }
        i = end;
    }
    return names;
}

std::optional<std::string> without_unused_rules(std::string_view css, const ChapterNames& chapter) {
    if (css.find('\\') != std::string_view::npos || css.find("<!--") != std::string_view::npos ||
        css.find("-->") != std::string_view::npos)
        return std::nullopt;
    const auto items = items_of(css);
    if (!items) return std::nullopt;
    std::string out;
    out.reserve(css.size());
    bool left_out = false;
    std::size_t kept_to = 0;
    for (const Item& item : *items) {
        bool unused = false;
        if (item.style) {
            const auto selectors = selectors_of(css.substr(item.selector_from, item.block_from - item.selector_from));
            const std::string_view block = css.substr(item.block_from + 1, item.to - item.block_from - 2);
            if (selectors && plain_declarations(block)) {
                unused = true;
                for (const auto& names : *selectors) {
                    bool may_match = true;
                    for (const auto& n : names)
                        if (!chapter.words.count(n)) may_match = false;
                    if (may_match) unused = false;
                }
            }
        }
        if (unused) {
            out.append(css.substr(kept_to, item.from - kept_to));
            kept_to = item.to;
            left_out = true;
        }
    }
    if (!left_out) return std::nullopt;
    out.append(css.substr(kept_to));
    ++g_made_smaller;
    return out;
}

void leave_out_unused_rules(bool on) { g_leave_out = on; }
bool leaving_out_unused_rules() { return g_leave_out; }
unsigned long sheets_made_smaller() { return g_made_smaller; }

}  // namespace crengine_shim
