/*
 * Turns a book's description and file facts into lines of limited width. A description goes
 * through strip_markup, which leaves clean paragraphs parted by blank lines; synopsis then wraps
 * each paragraph on its own and puts an empty line between them. File facts become "label: value"
 * texts that go through the same wrap. No state is kept between calls, and the lines own their
 * text, so nothing in a result points back into the input.
 */
#include "details/details.h"

#include <array>

#include "orvell_platform/text.h"

namespace velmar_reader::details {

namespace text = orvell_platform::text;

namespace {

constexpr std::size_t kWidth = 58;

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only A to Z change, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The name must already be in lower case; strip_markup lowers it first. The empty last slot is
// skipped, so an empty name breaks nothing.
bool breaks_paragraph(std::string_view name) {
    static constexpr std::array<std::string_view, 13> names{"p",  "br", "li", "tr",  "h1",         "h2", "h3",
                                                            "h4", "h5", "h6", "div", "blockquote", ""};
    for (std::string_view n : names) {
        if (!n.empty() && n == name) return true;
    }
    return false;
}

// Names match exactly, case included. Numeric references such as &#39; are not known here either,
// and for nullopt the caller keeps the text as written.
std::optional<std::string_view> entity(std::string_view name) {
    struct E {
        std::string_view name, text;
    };
    static constexpr std::array<E, 13> known{{{"lt", "<"},
                                              {"gt", ">"},
                                              {"amp", "&"},
                                              {"quot", "\""},
                                              {"apos", "'"},
                                              {"nbsp", " "},
                                              {"mdash", "\u2014"},
                                              {"ndash", "\u2013"},
                                              {"lsquo", "\u2018"},
                                              {"rsquo", "\u2019"},
                                              {"ldquo", "\u201C"},
                                              {"rdquo", "\u201D"},
                                              {"hellip", "\u2026"}}};
    for (const E& e : known) {
        if (e.name == name) return e.text;
    }
    return std::nullopt;
}

// Counts characters rather than bytes: a two-byte letter such as é adds one. The loop ends because
// decode_utf8 moves i forward.
std::size_t chars(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) text::decode_utf8(s, i);
    return n;
}

// The words of a text, split at Unicode white space.
std::vector<std::string_view> words_of(std::string_view s) {
    // The words are views into s, so s must outlive them. start is npos between words, which makes
    // a run of spaces yield no empty words.
    std::vector<std::string_view> words;
    std::size_t i = 0, start = std::string_view::npos;
    while (i < s.size()) {
        const std::size_t at = i;
        const bool space = text::is_unicode_space(text::decode_utf8(s, i));
        if (space && start != std::string_view::npos) {
            words.push_back(s.substr(start, at - start));
            start = std::string_view::npos;
        } else if (!space && start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) words.push_back(s.substr(start));
    return words;
}

}  // namespace

// Tab::Facts goes by the name "details". The match is exact, so another spelling or case gives
// nullopt.
std::optional<Tab> parse_tab(std::string_view name) {
    if (name == "synopsis") return Tab::Synopsis;
    if (name == "details") return Tab::Facts;
    return std::nullopt;
}

std::string strip_markup(std::string_view d) {
    std::string out;
    // No replacement is longer than its source ("<p>" is three bytes and becomes two), so this one
    // reservation is enough.
    out.reserve(d.size());
    for (std::size_t i = 0; i < d.size();) {
        const char c = d[i];
        if (c == '&') {
            const std::size_t semi = d.find(';', i + 1);
            if (semi != std::string_view::npos) {
                // A decoded entity goes straight to the output and is not scanned again, so
                // "&lt;b&gt;" shows as "<b>" instead of being taken for a tag.
                if (auto e = entity(d.substr(i + 1, semi - i - 1))) {
                    out += *e;
                    i = semi + 1;
                    continue;
                }
            }
            out += '&';
            ++i;
            continue;
        }
        if (c == '<') {
            std::size_t n = i + 1;
            if (n < d.size() && d[n] == '/') ++n;
            const std::size_t close = d.find('>', n);
            // A letter must follow "<" or "</" and a ">" must come later; otherwise the "<" is
            // ordinary text, as in "a < b".
            if (n < d.size() && ascii_letter(d[n]) && close != std::string_view::npos) {
                std::size_t end = n;
                // The name ends at a slash or a space, so "<br/>" gives "br" and "<p class=x>"
                // gives "p".
                while (end < close && d[end] != '/' && !text::is_unicode_space(static_cast<unsigned char>(d[end])))
                    ++end;
                out += breaks_paragraph(lower(d.substr(n, end - n))) ? "\n\n" : " ";
                i = close + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    std::string joined;
    std::string_view rest = out;
    while (true) {
        const std::size_t cut = rest.find("\n\n");
        const std::string piece = text::collapse_spaces(rest.substr(0, cut));
        // Neighbouring block tags, as in "</p><p>", leave empty pieces between their breaks;
        // dropping them keeps exactly one blank line between paragraphs.
        if (!piece.empty()) {
            if (!joined.empty()) joined += "\n\n";
            joined += piece;
        }
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 2);
    }
    return joined;
}

std::vector<Line> wrap(std::string_view t, std::size_t width) {
    if (width < 1) width = 1;
    std::vector<Line> lines;
    std::string current;
    std::size_t current_chars = 0;
    auto close = [&] {
        if (current.empty()) return;
        lines.push_back({std::move(current), !lines.empty()});
        current.clear();
        current_chars = 0;
    };
    for (std::string_view word : words_of(t)) {
        std::size_t n = chars(word);
        if (n > width) {
            // The line in progress is closed first to keep the words in order. At width 58 a word
            // of 130 characters gives pieces of 58 and 58, and the last 14 start a line that later
            // words may join.
            close();
            // Pieces of exactly width characters; the rest goes on as a word.
            while (n > width) {
                std::size_t i = 0;
                for (std::size_t k = 0; k < width; ++k) text::decode_utf8(word, i);
                lines.push_back({std::string(word.substr(0, i)), !lines.empty()});
                word.remove_prefix(i);
                n -= width;
            }
        }
        // The 1 is the joining space. At width 10, "hello" and "world" need 5 + 1 + 5 = 11, so
        // "world" starts a new line.
        if (!current.empty() && current_chars + 1 + n <= width) {
            current += ' ';
            current += word;
            current_chars += 1 + n;
        } else {
            close();
            current = std::string(word);
            current_chars = n;
        }
    }
    close();
    return lines;
}

std::vector<Line> synopsis(std::string_view description) {
    const std::string plain = strip_markup(description);
    std::vector<Line> lines;
    std::string_view rest = plain;
    while (true) {
        const std::size_t cut = rest.find("\n\n");
        const std::string_view piece = text::trim(rest.substr(0, cut));
        if (!piece.empty()) {
            // The separator goes in before every paragraph but the first, so the result neither
            // starts nor ends with an empty line.
            if (!lines.empty()) lines.push_back({"", false});
            for (Line& l : wrap(piece, kWidth)) lines.push_back(std::move(l));
        }
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 2);
    }
    return lines;
}

// Units are decimal and the one fraction digit is cut: 1050000 gives "1.0 MB" and 999999 gives
// "999.9 KB".
std::string file_size(std::uint64_t n) {
    if (n == 0) return {};
    if (n < 1000) return std::to_string(n) + " bytes";
    if (n < 1000000) return std::to_string(n / 1000) + "." + std::to_string(n % 1000 / 100) + " KB";
    return std::to_string(n / 1000000) + "." + std::to_string(n % 1000000 / 100000) + " MB";
}

std::vector<Line> lines_of(const Facts& f) {
    const std::pair<std::string_view, std::string> rows[] = {
        {"Language", f.language},         {"File Name", f.file_name}, {"Path", f.folder},
        {"File Size", file_size(f.size)}, {"File Format", f.format},
    };
    std::vector<Line> lines;
    for (const auto& [label, value] : rows) {
        // A fact without a value gets no line at all; an unknown size arrives here as an empty
        // string and is left out the same way.
        if (text::trim(value).empty()) continue;
        for (Line& l : wrap(std::string(label) + ": " + value, kWidth)) lines.push_back(std::move(l));
    }
    return lines;
}

}  // namespace velmar_reader::details
