/*
 * Turns the raw text of a dictionary entry into senses, and swaps common English endings off a
 * word to get other forms to try. parse_body cuts the text into trimmed lines and picks one of two
 * layouts: without a numbered line the whole text becomes one sense, otherwise each line is
 * handled by how it starts. strip_sense_number both decides that choice and removes the number,
 * and split_quotes then parts the definition from its examples. No state is kept between calls.
 */
#include "dict/entry.h"

#include <array>

#include "orvell_platform/text.h"

namespace velmar_reader::dict {

namespace text = orvell_platform::text;

namespace {

// Lines at line feeds (a carriage return before one belongs to the line
// end), each trimmed of Unicode white space.
std::vector<std::string_view> trimmed_lines(std::string_view body) {
    // The views point into body, so its text must outlive them. A body that is empty or ends in a
    // line feed gives a last empty line, which parse_body skips.
    std::vector<std::string_view> lines;
    while (true) {
        const std::size_t lf = body.find('\n');
        std::string_view line = body.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(text::trim(line));
        if (lf == std::string_view::npos) break;
        body.remove_prefix(lf + 1);
    }
    return lines;
}

std::string_view strip_trailing_separators(std::string_view s) {
    // Trimming first uncovers a separator behind spaces, and the second trim takes the space it
    // leaves: "fast ; " becomes "fast ;", then "fast ", then "fast".
    s = text::trim(s);
    while (!s.empty() && (s.back() == ';' || s.back() == ',')) s.remove_suffix(1);
    return text::trim(s);
}

}  // namespace

std::optional<std::string> strip_sense_number(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    // A bare number such as "1999" gives nothing, but "2." gives an empty string, so callers test
    // the optional and not the text.
    if (i == 0 || i >= line.size() || (line[i] != ')' && line[i] != '.')) return std::nullopt;
    return std::string(text::trim(line.substr(i + 1)));
}

std::pair<std::string, std::vector<std::string>> split_quotes(std::string_view line) {
    // For `run fast; "he ran"; "run home"` the definition is "run fast" and the examples are "he
    // ran" and "run home"; the "; " between the quotes is skipped.
    const std::size_t first = line.find('"');
    std::pair<std::string, std::vector<std::string>> out;
    out.first = std::string(strip_trailing_separators(line.substr(0, first)));
    if (first == std::string_view::npos) return out;
    std::string_view rest = line.substr(first + 1);
    while (true) {
        const std::size_t close = rest.find('"');
        const std::string_view example = text::trim(rest.substr(0, close));
        if (!example.empty()) out.second.emplace_back(example);
        if (close == std::string_view::npos) break;  // opened and never closed
        rest.remove_prefix(close + 1);
        const std::size_t open = rest.find('"');
        if (open == std::string_view::npos) break;  // text after the last quote is dropped
        rest.remove_prefix(open + 1);
    }
    return out;
}

std::pair<std::string, std::vector<Sense>> parse_body(std::string_view headword, std::string_view body) {
    const std::vector<std::string_view> lines = trimmed_lines(body);
    std::vector<Sense> senses;

    bool numbered = false;
    for (std::string_view line : lines) {
        if (strip_sense_number(line)) {
            numbered = true;
            break;
        }
    }
    if (!numbered) {
        std::string joined;
        for (std::string_view line : lines) {
            if (line.empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += line;
        }
        // An empty body also ends here, as one sense with an empty definition. Quoted examples
        // stay inside the definition in this layout.
        senses.push_back(Sense{{}, std::move(joined), {}});
        return {std::string(headword), std::move(senses)};
    }

    // An unnumbered line waits here until the next one shows what it is: a heading if a numbered
    // line follows, else a sense of its own. "n", "1. cat", "2. whip", "v", "1. beat" gives the
    // labels n, n and v, since a label holds until another replaces it.
    std::optional<std::string_view> pending;
    std::string label;
    auto flush_pending = [&] {
        if (pending) senses.push_back(Sense{{}, std::string(*pending), {}});
        pending.reset();
    };
    for (std::string_view line : lines) {
        if (line.empty()) continue;
        if (auto rest = strip_sense_number(line)) {
            if (pending) {
                label = std::string(*pending);
                pending.reset();
            }
            auto [definition, examples] = split_quotes(*rest);
            senses.push_back(Sense{label, std::move(definition), std::move(examples)});
        } else if (line.front() == '"' && !senses.empty()) {
            auto examples = split_quotes(line).second;
            auto& last = senses.back().examples;
            last.insert(last.end(), examples.begin(), examples.end());
        } else {
            flush_pending();
            pending = line;
        }
    }
    // A line still waiting at the end has no number after it, so it becomes a sense and its text
    // is not lost.
    flush_pending();
    return {std::string(headword), std::move(senses)};
}

std::vector<std::string> stems(std::string_view word) {
    struct Rule {
        std::string_view suffix, replacement;
    };
    static constexpr std::array<Rule, 12> rules{{
        {"s", ""},
        {"es", ""},
        {"ies", "y"},
        {"ed", ""},
        {"ed", "e"},
        {"ied", "y"},
        {"ing", ""},
        {"ing", "e"},
        {"er", ""},
        {"er", "e"},
        {"est", ""},
        {"est", "e"},
    }};
    std::vector<std::string> out;
    for (const Rule& r : rules) {
        if (!word.ends_with(r.suffix)) continue;
        std::string candidate(word.substr(0, word.size() - r.suffix.size()));
        candidate += r.replacement;
        // The word "s" loses everything to the first rule, and an empty form is no use for a
        // look-up.
        if (candidate.empty() || candidate == word) continue;
        bool seen = false;
        for (const auto& c : out) seen = seen || c == candidate;
        if (!seen) out.push_back(std::move(candidate));
    }
    return out;
}

}  // namespace velmar_reader::dict
