// JSON from outside (a peer's message, a record on the card, a service's
// answer) read with its nesting bounded: nlohmann's reader keeps its own
// stack, but whatever walks the tree afterwards (a copy, a comparison, the
// destructor of a caller's own walk, a dump) recurses once per level, so a
// text nested deeper than the caller's bound is refused as it is read,
// before any of it is built.
//
//     auto j = bounded_json::parse(text, 8);
//     if (!j) say(j.error().message);   // "nested more than 8 levels deep"
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvell_records::bounded_json {

struct Fault {
    bool too_deep = false;  // else the text is no JSON
    // "nested more than N levels deep", or the reader's own words without
    // nlohmann's "[json.exception...] " tag.
    std::string message;
};

// The text as JSON, its arrays and objects nested at most max_depth deep
// (a bare value is 0 deep, "[1]" is 1). `keep`, when given, is nlohmann's
// parse callback, deciding as the text is read what stays in the tree.
std::expected<nlohmann::json, Fault> parse(std::string_view text, std::size_t max_depth,
                                           const nlohmann::json::parser_callback_t& keep = nullptr);

}  // namespace orvell_records::bounded_json
