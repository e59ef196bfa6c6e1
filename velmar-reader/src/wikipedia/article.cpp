/*
 * Turns the bytes of a Wikipedia reply into plain text and lays it out as pages of wrapped lines.
 * parse sends HTML through article_text, which runs filter_markup, the shared strip_markup and
 * decode_numeric in that order, and reads a summary from JSON fields; either way it yields an
 * Answer or a Message to show instead. A Page starts as a placeholder, takes that result in
 * finish, and gets its lines from wrap at the next rewrap. Until that rewrap has run, step and
 * page_count still work on the old lines.
 */
#include "wikipedia/article.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "details/details.h"
#include "orvell_platform/text.h"
#include "view/outside.h"

namespace velmar_reader::wikipedia {

namespace text = orvell_platform::text;

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Elements dropped with all their content. filter_markup keeps a stack of the ones it is inside.
bool skipped(std::string_view name) {
    static constexpr std::array<std::string_view, 7> names{"nav",    "sup",    "head",    "style",
                                                           "script", "figure", "noscript"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Tags that filter_markup writes back, stripped of their attributes. A tag in neither list
// vanishes but the text inside it stays, so a linked or bold word still reads as part of its
// sentence.
bool kept(std::string_view name) {
    static constexpr std::array<std::string_view, 17> names{"p",  "h1", "h2", "h3", "h4", "h5", "h6",  "li",     "ul",
                                                            "ol", "br", "hr", "tr", "td", "th", "div", "section"};
    return name == "blockquote" || std::find(names.begin(), names.end(), name) != names.end();
}

// Pass 1: only the block structure of the article's own text is kept.
std::string filter_markup(std::string_view h) {
    std::string out;
    out.reserve(h.size() / 2);
    // Names of the skipped elements now open, innermost last; text and tags are copied only while
    // it is empty. For an "a", a sup element holding "[1]" and a "b", the sup is pushed, "[1]" is
    // dropped, the closing sup pops it, and "ab" is left.
    std::vector<std::string> stack;
    std::size_t i = 0;
    while (i < h.size()) {
        if (h.compare(i, 4, "<!--") == 0) {
            const std::size_t end = h.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        if (h[i] == '<') {
            std::size_t j = i + 1;
            char quote = 0;
            // Finds the end of the tag outside quotes, so an attribute value that contains a
            // closing bracket does not cut the tag short and spill the remainder into the text.
            for (; j < h.size(); ++j) {
                if (quote) {
                    if (h[j] == quote) quote = 0;
                } else if (h[j] == '"' || h[j] == '\'') {
                    quote = h[j];
                } else if (h[j] == '>') {
                    break;
                }
            }
            // A tag that never closes ends the pass, and the rest of the input is dropped.
            if (j >= h.size()) break;
            const std::string_view body = text::trim(h.substr(i + 1, j - i - 1));
            i = j + 1;
            const bool closing = body.starts_with('/');
            std::size_t n = 0;
            while (n < body.size() && body[n] == '/') ++n;
            std::size_t e = n;
            while (e < body.size() && body[e] != '/' && !is_space_byte(body[e])) ++e;
            const std::string name = ascii_lower(body.substr(n, e - n));
            // A self-closing tag has no partner to pop it; pushing it would hide the text after
            // it.
            if (!closing && skipped(name) && !body.ends_with('/')) {
                stack.push_back(name);
            } else if (closing && !stack.empty() && stack.back() == name) {
                stack.pop_back();
                continue;
            }
            if (stack.empty() && kept(name)) {
                out += closing ? "</" : "<";
                out += name;
                out += '>';
            }
            continue;
        }
        if (stack.empty()) out += h[i];
        ++i;
    }
    return out;
}

// Pass 3: numeric character references.
std::string decode_numeric(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&' || s.compare(i, 2, "&#") != 0) {
            out += s[i++];
            continue;
        }
        const std::size_t semi = s.find(';', i);
        std::optional<char32_t> value;
        // At most 11 bytes from the ampersand to the semicolon, so nine for the digits and an x.
        // This keeps a stray "&#" from pairing with a semicolon far off in the text.
        if (semi != std::string_view::npos && semi - i <= 11) {
            std::string_view digits = s.substr(i + 2, semi - i - 2);
            unsigned base = 10;
            if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
                base = 16;
                digits.remove_prefix(1);
            }
            if (digits.starts_with('+')) digits.remove_prefix(1);
            std::uint64_t v = 0;
            bool good = !digits.empty();
            for (char c : digits) {
                unsigned d;
                if (c >= '0' && c <= '9')
                    d = static_cast<unsigned>(c - '0');
                else if (base == 16 && c >= 'a' && c <= 'f')
                    d = static_cast<unsigned>(c - 'a' + 10);
                else if (base == 16 && c >= 'A' && c <= 'F')
                    d = static_cast<unsigned>(c - 'A' + 10);
                else {
                    good = false;
                    break;
                }
                v = v * base + d;
                if (v > 0xFFFFFFFFu) {
                    good = false;
                    break;
                }
            }
            // Surrogates and values past 0x10FFFF have no UTF-8 form, so they leave the value
            // unset. "&#x41;" gives 4 * 16 + 1 = 65, an A.
            if (good && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) value = static_cast<char32_t>(v);
        }
        if (value) {
            text::append_utf8(out, *value);
            i = semi + 1;
        } else {
            // Not a usable reference: the ampersand is kept and scanning goes on from the next
            // byte, so the source shows as written.
            out += '&';
            ++i;
        }
    }
    return out;
}

}  // namespace

std::string article_text(std::string_view html) { return decode_numeric(details::strip_markup(filter_markup(html))); }

// The size and UTF-8 checks cover both kinds of reply and come before any parsing. Cached bytes
// pass through here too, so a stored reply meets the same rules as a new one. request.whole must
// match the address the bytes came from, since it alone picks HTML or JSON.
std::variant<Answer, Message> parse(const Request& request, std::string_view bytes) {
    if (bytes.size() > kMaxAnswer) return Message{"This article is too large to load on the reader."};
    if (!text::is_valid_utf8(bytes)) return Message{"Wikipedia returned unreadable text."};
    if (request.whole) {
        // Without this test a reply that is no HTML page, such as a JSON error body, would be
        // shown as the article's text.
        if (bytes.find("<html") == std::string_view::npos && bytes.find("<body") == std::string_view::npos &&
            bytes.find("<section") == std::string_view::npos) {
            return Message{"Wikipedia returned an unreadable article."};
        }
        // The encyclopedia's words are shown as they are, nothing in them
        // hidden or turned.
        std::string t = view::outside(article_text(bytes), 0, true);
        if (text::trim(t).empty()) return Message{"This article has no readable text."};
        return Answer{request.phrase, std::move(t), true};
    }
    // With exceptions turned off, malformed JSON comes back as a discarded value instead of a
    // throw.
    nlohmann::json value = nlohmann::json::parse(bytes, nullptr, false);
    if (value.is_discarded()) return Message{"Wikipedia returned an unreadable answer."};
    std::string title = request.phrase;
    if (value.is_object()) {
        if (auto t = value.find("title"); t != value.end() && t->is_string()) title = t->get<std::string>();
        // A missing, non-string or blank extract falls through to the not-found message.
        if (auto e = value.find("extract"); e != value.end() && e->is_string()) {
            std::string extract = view::outside(e->get<std::string>(), 0, true);
            if (!text::trim(extract).empty()) return Answer{std::move(title), std::move(extract), false};
        }
    }
    return Message{"No Wikipedia article was found for this phrase."};
}

// Fills lines greedily. Blank paragraphs are skipped and an empty line goes before each paragraph
// but the first. At one unit per character and width 5, "abc defghij k" gives "abc", "defgh", "ij
// k": the tail of a split word stays open for the next word.
std::vector<std::string> wrap(std::string_view t, const Measure& measure, double width) {
    std::vector<std::string> out;
    bool first = true;
    while (true) {
        const std::size_t lf = t.find('\n');
        const std::string_view line = t.substr(0, lf);
        if (!text::trim(line).empty()) {
            if (!first) out.emplace_back();
            first = false;
            std::string current;
            for (std::string_view word : [&] {
                     std::vector<std::string_view> words;
                     std::size_t i = 0, start = std::string_view::npos;
                     while (i < line.size()) {
                         const std::size_t at = i;
                         const bool space = text::is_unicode_space(text::decode_utf8(line, i));
                         if (space && start != std::string_view::npos) {
                             words.push_back(line.substr(start, at - start));
                             start = std::string_view::npos;
                         } else if (!space && start == std::string_view::npos) {
                             start = at;
                         }
                     }
                     if (start != std::string_view::npos) words.push_back(line.substr(start));
                     return words;
                 }()) {
                std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
                if (measure(candidate) <= width) {
                    current = std::move(candidate);
                    continue;
                }
                if (!current.empty()) out.push_back(std::move(current));
                current.clear();
                // The word alone is too wide: it goes character by character.
                for (std::size_t i = 0; i < word.size();) {
                    const std::size_t at = i;
                    text::decode_utf8(word, i);
                    const std::string_view ch = word.substr(at, i - at);
                    // The empty check puts at least one character on every line, so even a width
                    // of 0 ends, with one character per line. A word that merely did not fit
                    // beside its neighbours also comes this way and is rebuilt here.
                    if (!current.empty() && measure(current + std::string(ch)) > width) {
                        out.push_back(std::move(current));
                        current.clear();
                    }
                    current += ch;
                }
            }
            if (!current.empty()) out.push_back(std::move(current));
        }
        if (lf == std::string_view::npos) break;
        t.remove_prefix(lf + 1);
    }
    return out;
}

// The 840 cap and the 278 taken off match the card height and body height in derived.cpp and must
// change with them. A height of 840 leaves 562, or 11 lines of 47, and one is held back, giving
// 10. The result is at least 1, so page_count can divide by it.
std::uint32_t lines_per_card_page(std::uint32_t window_height, bool whole) {
    const std::uint32_t h = whole ? window_height : std::min<std::uint32_t>(window_height, 840);
    const std::uint32_t n = (h > 278 ? h - 278 : 0) / 47;
    return n > 2 ? n - 1 : 1;
}

Page Page::loading(std::string title, bool whole) {
    Page p;
    p.title = std::move(title);
    p.whole = whole;
    p.text = "Loading Wikipedia\u2026";
    return p;
}

void Page::finish(const std::variant<Answer, Message>& outcome) {
    if (const auto* a = std::get_if<Answer>(&outcome)) {
        title = a->title;
        text = a->text;
        whole = a->whole;
        loaded = true;
    } else {
        text = std::get<Message>(outcome).text;
        loaded = false;
    }
    // A width of 0 makes the next rewrap run even though the window has not changed size.
    page = 0;
    wrapped_width = 0;
}

// Rounds up: 25 lines at 10 a page give (25 + 9) / 10 = 3. No lines still count as one page, so
// page_count() - 1 cannot wrap below zero.
std::uint32_t Page::page_count() const {
    const std::uint32_t per = lines_per_card_page(wrapped_height, whole);
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>((lines.size() + per - 1) / per));
}

// Both directions are computed in 64 bits, so an extreme d cannot overflow before it is clamped to
// the first or last page.
bool Page::step(std::int32_t d) {
    const std::uint32_t before = page;
    if (d < 0) {
        const std::int64_t p = static_cast<std::int64_t>(page) + d;
        page = p < 0 ? 0 : static_cast<std::uint32_t>(p);
    } else {
        const std::uint64_t p = static_cast<std::uint64_t>(page) + static_cast<std::uint64_t>(d);
        page = static_cast<std::uint32_t>(std::min<std::uint64_t>(page_count() - 1, p));
    }
    return page != before;
}

void Page::rewrap(std::uint32_t w, std::uint32_t h, const Measure& measure) {
    if (w == wrapped_width && h == wrapped_height) return;
    // Both margins leave the card's width less 198: the summary card is inset 31 on each side, and
    // 260 is 62 + 198.
    const std::uint32_t margin = whole ? 198 : 260;
    lines = wrap(text, measure, w > margin ? w - margin : 0);
    wrapped_height = h;
    // Must follow the new lines and wrapped_height, as page_count reads both.
    page = std::min(page, page_count() - 1);
    wrapped_width = w;
}

}  // namespace velmar_reader::wikipedia
