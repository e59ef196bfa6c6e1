// What a tapped link is: a note (shown on the note card), a jump inside
// the book, or an address outside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crengine/document.h"

namespace velmar_reader::links {

struct Node {
    std::string position, name, type, klass;
    bool operator==(const Node&) const = default;
};

enum class Kind : std::uint8_t { Note = 0, Jump = 1, Away = 2 };
// "note", "jump", "away": the words of the reader's log lines.
std::string_view word(Kind kind) noexcept;

struct Anchor {
    std::string href;
    std::string type;
    // The target and its ancestors up to the body, innermost first.
    std::vector<Node> nodes;
    bool in_sup = false;

    static Anchor of(const crengine::document::Link& link);
    bool target_is_a_note() const;
    Kind kind() const;
    bool operator==(const Anchor&) const = default;
};

// Whether a white-space-separated piece of the text is one of the words
// (ASCII letters compared without case).
bool any_word(std::string_view text, const std::vector<std::string_view>& words);

}  // namespace velmar_reader::links
