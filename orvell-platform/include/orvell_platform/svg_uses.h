// What an SVG picture's <use> elements expand to. Drawing replaces each
// <use> by a copy of the element it refers to, so a few hundred elements of
// <use> over groups of <use> (each level multiplying the one below) draw as
// billions, and a <use> inside what it refers to never ends. Every reader
// of SVG in the system (the reader's renderer, the engine's own) counts the
// same way before it draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvell_platform::svg_uses {

// The most elements a picture may draw.
inline constexpr std::uint64_t kMaxExpanded = 20000;

// One element of the picture, in document order: its parent's index (the
// root's is kNoParent), its id, and the id a <use> refers to ("#id" without
// the "#"; empty for other elements and other references).
inline constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
struct Element {
    std::size_t parent = kNoParent;
    std::string id;
    std::string use;
};

// How many elements drawing the first element (the root) visits, every
// element of the document counted once (definitions included) and each
// <use> with a copy of what it refers to; counting stops a little past
// limit. Nothing when a <use> ends up inside its own copy. The first
// element of an id is the one referred to.
std::optional<std::uint64_t> expanded(const std::vector<Element>& elements, std::uint64_t limit = kMaxExpanded);

}  // namespace orvell_platform::svg_uses
