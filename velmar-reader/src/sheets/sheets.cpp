/*
 * Reads the words and positions a book can be opened with, keeps the recent searches in order, and
 * lays out dictionary answers as card lines. Texts given for opening or searching are trimmed
 * before they are judged, and a refused opening text is logged and falls back to the page.
 * hit_lines builds on lines and relies on the headword coming first.
 */
#include "sheets/sheets.h"

#include <algorithm>

#include "orvell_platform/text.h"
#include "say.h"

namespace velmar_reader::sheets {

namespace text = orvell_platform::text;

namespace {

// Folds only A to Z; other bytes must match exactly, so "É" and "é" count as different.
bool same_ascii_caseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lo(a[i]) != lo(b[i])) return false;
    }
    return true;
}

bool holds_space(std::string_view s) {
    // The loop has no step of its own: decode_utf8 advances `i` past the character it reads.
    for (std::size_t i = 0; i < s.size();)
        if (text::is_unicode_space(text::decode_utf8(s, i))) return true;
    return false;
}

}  // namespace

std::optional<Sheet> parse_sheet(std::string_view name) {
    if (name == "toc") return Sheet::Contents;
    if (name == "annot") return Sheet::Annotations;
    if (name == "search") return Sheet::Search;
    return std::nullopt;
}

std::optional<std::string> position(std::string_view given) {
    const std::string_view t = text::trim(given);
    // A text without the slash is refused silently, since it may still be a landing word.
    if (!t.starts_with('/')) return std::nullopt;
    // The ends are already trimmed, so only a space inside the text is found here.
    if (holds_space(t)) {
        say("open-to=" + text::quoted(given) +
            " looks like a place in the book and has a space in it, so it is not one - opening the book at the page "
            "instead");
        return std::nullopt;
    }
    return std::string(t);
}

Landing parse_landing(std::string_view given) {
    const std::string_view t = text::trim(given);
    if (t.empty()) return Landing::Page;
    // A position is a landing on the page; the caller goes there itself.
    // A slash-led text was judged (and refused, when it is) by position().
    if (t.starts_with('/')) {
        // Called only for the line it logs on a refusal; the result is not needed.
        position(given);
        return Landing::Page;
    }
    if (t == "details") return Landing::Details;
    if (t == "annotations") return Landing::Annotations;
    if (t == "stats") return Landing::Stats;
    say("open-to=" + text::quoted(given) +
        " is not one of details, annotations, stats - opening the book at the page instead");
    return Landing::Page;
}

void remember(std::vector<std::string>& recent, std::string_view given) {
    const std::string_view t = text::trim(given);
    if (t.empty()) return;
    // Earlier copies go before the new one is added, so the latest spelling stays: "Moon" after
    // "moon" leaves only "Moon". `given` must not view a string inside `recent`, because erasing
    // moves those strings before the text is copied.
    std::erase_if(recent, [&](const std::string& r) { return same_ascii_caseless(r, t); });
    recent.insert(recent.begin(), std::string(t));
    if (recent.size() > kRecentSearches) recent.resize(kRecentSearches);
}

std::vector<Line> lines(std::string_view headword, const std::vector<dict::Sense>& senses) {
    std::vector<Line> out;
    out.push_back({std::string(headword), Line::Plain, true});
    std::string last_label;
    std::uint32_t n = 0;
    for (const dict::Sense& s : senses) {
        // An empty label does not reset `last_label`: noun, none, noun gives one "noun" line,
        // while noun, verb, noun gives three label lines.
        if (!s.label.empty() && s.label != last_label) {
            out.push_back({s.label, Line::Plain, false});
            last_label = s.label;
        }
        // The count runs on across labels and does not restart at 1 under a new one.
        out.push_back({std::to_string(++n) + ". " + s.definition, Line::Sense, false});
        for (const std::string& e : s.examples) out.push_back({"\u201C" + e + "\u201D", Line::Example, false});
    }
    return out;
}

std::vector<Line> hit_lines(const dict::Hit& hit) {
    std::vector<Line> out = lines(hit.headword, hit.senses);
    // Asked "ran" and found under "run", the card gets "ran → run" as its second line; "Run" for
    // "run" adds nothing. Inserting at position 1 is valid because lines() puts the headword in
    // even when there are no senses.
    if (!same_ascii_caseless(hit.asked, hit.form))
        out.insert(out.begin() + 1, Line{hit.asked + " \u2192 " + hit.form, Line::Plain, false});
    return out;
}

}  // namespace velmar_reader::sheets
