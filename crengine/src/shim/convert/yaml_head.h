// The metadata block a Markdown book may open with, as pandoc reads it: a
// line of "---", then YAML lines, then a line of "---" or "...". It says
// what the book says of itself (its title, its authors, its language and
// its abstract); it is not part of the text, so it is neither drawn nor
// made a heading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace crengine_shim {

struct MarkdownHead {
    // Where the book's own text starts: 0 when it has no head.
    std::size_t body_from = 0;
    std::string title;
    std::string authors;  // "|" between two
    std::string language;
    std::string description;
};

// The head of a Markdown text. Only the block's top-level keys title,
// author (or authors), lang (or language) and abstract (or description)
// are read, each a plain or quoted scalar, a list of them ("- A" lines or
// "[A, B]"), a folded or literal block ("|" or ">"), or an author written
// as a mapping with a "name". A block that does not close within 64 KB,
// or whose first line is not "---" alone, is no head.
MarkdownHead read_markdown_head(std::string_view md);

}  // namespace crengine_shim
