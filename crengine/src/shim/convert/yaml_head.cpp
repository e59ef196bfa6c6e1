/*
 * Reads the metadata block in two passes over views of the caller's text. The first pass cuts the
 * opening lines into text and indent until a closing line turns up. A check of the top-level lines
 * then decides whether they are a head at all, and the second pass walks them key by key. Each
 * value becomes a list of items, through the flow list, the block or the scalar reader, and the
 * list is joined into one field. Nothing is kept between calls.
 */
#include "yaml_head.h"

#include <vector>

namespace crengine_shim {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A scalar as YAML writes it on one line: quoted ('' is a quote inside
// single quotes; \" and \\ inside double ones) or plain, where " #" starts
// a comment.
std::string scalar(std::string_view v) {
    v = trimmed(v);
    if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        std::string out;
        for (std::size_t i = 1; i + 1 < v.size(); ++i) {
            out += v[i];
            // A doubled quote gives one: the first is copied and the second stepped over, so
            // 'it''s' reads as it's.
            if (v[i] == '\'' && i + 2 < v.size() && v[i + 1] == '\'') ++i;
        }
        return out;
    }
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
        std::string out;
        for (std::size_t i = 1; i + 1 < v.size(); ++i) {
            // The bound keeps a backslash just before the closing quote from taking that quote as
            // its escaped character; such a backslash is copied as it is.
            if (v[i] == '\\' && i + 2 < v.size()) {
                const char c = v[++i];
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                out += v[i];
            }
        }
        return out;
    }
    // Only plain values get here, so a " #" inside quotes is kept. "Emma # draft" gives "Emma",
    // while "C#" stays whole, having no space before the mark.
    if (const auto hash = v.find(" #"); hash != std::string_view::npos) v = trimmed(v.substr(0, hash));
    return std::string(v);
}

// The items of a flow list "[A, B]" (no nesting, quotes kept together).
std::vector<std::string> flow_list(std::string_view v) {
    std::vector<std::string> out;
    v = trimmed(v);
    // The caller must pass a value that starts with "[": this drops one character unchecked.
    v.remove_prefix(1);
    if (!v.empty() && v.back() == ']') v.remove_suffix(1);
    std::size_t from = 0;
    char quote = 0;
    // Runs one step past the end so that the last item, which no comma follows, is stored too. For
    // "[A, 'B, C']" the comma inside the quotes is passed over, giving "A" and "B, C".
    for (std::size_t i = 0; i <= v.size(); ++i) {
        if (i < v.size() && quote) {
            if (v[i] == quote) quote = 0;
            continue;
        }
        if (i < v.size() && (v[i] == '\'' || v[i] == '"')) {
            quote = v[i];
            continue;
        }
        if (i == v.size() || v[i] == ',') {
            std::string item = scalar(v.substr(from, i - from));
            if (!item.empty()) out.push_back(std::move(item));
            from = i + 1;
        }
    }
    return out;
}

struct Line {
    // A view into the caller's text, valid only as long as that text is.
    std::string_view text;  // without its line end
    std::size_t indent = 0;
};

std::string joined(const std::vector<std::string>& items, const char* with) {
    std::string out;
    for (const auto& i : items) {
        if (i.empty()) continue;
        if (!out.empty()) out += with;
        out += i;
    }
    return out;
}

}  // namespace

MarkdownHead read_markdown_head(std::string_view md) {
    MarkdownHead head;
    // Steps over a UTF-8 byte order mark, which would otherwise hide the opening line. Offsets
    // still count from the start of md, mark included.
    std::size_t at = md.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::vector<Line> lines;
    std::size_t end = std::string_view::npos;
    bool first = true;
    while (at < md.size() && at < (64u << 10)) {
        std::size_t lf = md.find('\n', at);
        const std::size_t next = lf == std::string_view::npos ? md.size() : lf + 1;
        std::string_view text = md.substr(at, (lf == std::string_view::npos ? md.size() : lf) - at);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (first) {
            // Blanks may follow the opening dashes but not precede them. The trimmed test comes
            // first, so front() is never called on an empty line.
            if (trimmed(text) != "---" || text.front() != '-') return head;
            first = false;
        } else if (text == "---" || text == "...") {
            end = next;
            break;
        } else {
            std::size_t indent = 0;
            while (indent < text.size() && text[indent] == ' ') ++indent;
            lines.push_back({text, indent});
        }
        at = next;
    }
    if (end == std::string_view::npos) return head;
    // A block that is not YAML keys (a thematic break over a paragraph) is
    // no head: every line at the top level must be a key or a comment.
    for (const auto& l : lines) {
        const auto t = trimmed(l.text);
        if (l.indent > 0 || t.empty() || t.front() == '#' || t.front() == '-') continue;
        const auto colon = t.find(':');
        if (colon == std::string_view::npos || colon == 0 || (colon + 1 < t.size() && t[colon + 1] != ' '))
            return head;
    }
    // Set only once the block has passed each test, so the early returns leave 0 and the whole
    // text stays body.
    head.body_from = end;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        // Indented lines belong to the key above, which reads them by looking ahead from its own
        // line.
        if (l.indent > 0) continue;
        const auto t = trimmed(l.text);
        const auto colon = t.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key(trimmed(t.substr(0, colon)));
        const std::string_view value = trimmed(t.substr(colon + 1));
        // The value's items: the line's own, or the lines under it.
        std::vector<std::string> items;
        if (value.starts_with('[')) {
            items = flow_list(value);
        } else if (value == "|" || value == ">" || value == "|-" || value == ">-") {
            std::string block;
            // Blank lines do not end a block, even with no indent; the next unindented line with
            // text does. Lines "a" and "b" give "a", a line feed and "b" under "|", and "a b"
            // under ">".
            for (std::size_t k = i + 1; k < lines.size() && (lines[k].indent > 0 || trimmed(lines[k].text).empty());
                 ++k) {
                if (!block.empty()) block += value.front() == '|' ? '\n' : ' ';
                block += std::string(trimmed(lines[k].text));
            }
            items.push_back(block);
        } else if (!value.empty()) {
            items.push_back(scalar(value));
        } else {
            for (std::size_t k = i + 1; k < lines.size(); ++k) {
                const auto s = trimmed(lines[k].text);
                // List items may stand unindented under their key, so only an unindented line
                // without a dash, a blank one included, ends the list.
                if (lines[k].indent == 0 && !s.starts_with('-')) break;
                std::string_view item = s;
                if (item.starts_with('-')) item = trimmed(item.substr(1));
                // An author as a mapping: its name.
                if (item.starts_with("name:")) {
                    items.push_back(scalar(item.substr(5)));
                } else if (s.starts_with('-') && item.find(": ") == std::string_view::npos) {
                    items.push_back(scalar(item));
                }
            }
        }
        // The first value that is not empty wins: a later "title" fills the field only if the
        // earlier ones left it empty.
        if (key == "title" && head.title.empty())
            head.title = joined(items, " ");
        else if ((key == "author" || key == "authors") && head.authors.empty())
            head.authors = joined(items, "|");
        else if ((key == "lang" || key == "language") && head.language.empty())
            head.language = joined(items, " ");
        else if ((key == "abstract" || key == "description") && head.description.empty())
            head.description = joined(items, "\n");
    }
    return head;
}

}  // namespace crengine_shim
