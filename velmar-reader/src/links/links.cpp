/*
 * Sorts a tapped link by its address, its own type and the markup around its target. Anchor::of
 * copies the engine's link into plain strings, and kind then decides from that copy alone.
 * Attributes can hold several words, so any_word compares them piece by piece. Nothing here keeps
 * changing state.
 */
#include "links/links.h"

#include "orvell_platform/text.h"

namespace velmar_reader::links {

namespace text = orvell_platform::text;

namespace {

// Only A to Z change; bytes of multi-byte characters pass through as they are, whatever the
// locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool caseless(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

const std::vector<std::string_view> kNoteTypes = {"footnote",     "endnote",     "rearnote",     "note",
                                                  "doc-footnote", "doc-endnote", "doc-rearnote", "doc-note"};
const std::vector<std::string_view> kNoteClasses = {"footnote", "footnotes", "endnote", "endnotes", "note",   "notes",
                                                    "note1",    "note2",     "note3",   "ntb",      "ntb-txt"};

}  // namespace

std::string_view word(Kind kind) noexcept {
    switch (kind) {
        case Kind::Note:
            return "note";
        case Kind::Jump:
            return "jump";
        case Kind::Away:
            return "away";
    }
    return "";
}

// Whole pieces are compared, so "footnote-ref" does not match "footnote". In "big note" the space
// at 3 closes piece 0 to 3, start becomes 4, and the last piece is tested after the loop.
bool any_word(std::string_view s, const std::vector<std::string_view>& words) {
    std::size_t i = 0, start = 0;
    auto piece_matches = [&](std::size_t from, std::size_t to) {
        // Leading or repeated spaces give empty pieces, which match nothing.
        if (to <= from) return false;
        const std::string_view piece = s.substr(from, to - from);
        for (std::string_view w : words)
            if (caseless(piece, w)) return true;
        return false;
    };
    while (i < s.size()) {
        // decode_utf8 moves i past the character, so its first byte is kept here as the end of the
        // piece.
        const std::size_t at = i;
        if (text::is_unicode_space(text::decode_utf8(s, i))) {
            if (piece_matches(start, at)) return true;
            start = i;
        }
    }
    return piece_matches(start, s.size());
}

Anchor Anchor::of(const crengine::document::Link& link) {
    Anchor a{link.href, link.type, {}, link.in_sup};
    for (const auto& n : link.ancestors) a.nodes.push_back({n.position, n.name, n.type, n.classes});
    return a;
}

bool Anchor::target_is_a_note() const {
    for (const Node& n : nodes) {
        if (any_word(n.type, kNoteTypes)) return true;
        if (any_word(n.klass, kNoteClasses)) return true;
        if (caseless(n.name, "aside")) return true;
    }
    return false;
}

Kind Anchor::kind() const {
    // A bare "#" names no target and counts as Away, as does "ch2.html#n1", which does not begin
    // with "#".
    if (href.size() < 2 || !href.starts_with('#')) return Kind::Away;
    // Without target nodes there is no note to show, so even a noteref becomes a Jump.
    const Kind inside = nodes.empty() ? Kind::Jump : Kind::Note;
    if (any_word(type, {"noteref", "doc-noteref"})) return inside;
    if (target_is_a_note() || in_sup) return inside;
    return Kind::Jump;
}

}  // namespace velmar_reader::links
