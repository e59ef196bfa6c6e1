// The small XML text operations that the EPUB cover search and the book
// metadata readers share. XML is never parsed into a tree here: tags are the
// text between "<" and ">", attributes are read from the tag text, and
// entities are replaced in attribute values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmar_ui::epub {

// The text with the five predefined entities and numeric character
// references replaced, left to right in one pass; anything else from "&" to
// ";" (and a "&" with no ";" after it) stays as it is.
std::string unentity(std::string_view text);

// The raw value (entities not replaced) of the attribute name in the text of
// one tag, quoted with " or '. A prefixed form (data-name, ns:name) is not the
// attribute; an unquoted value gives nothing.
std::optional<std::string> attribute(std::string_view tag, std::string_view name);

// The text of the first start or empty-element tag whose element name,
// namespace prefix ignored, equals name without regard to ASCII case.
// Quotes are not considered: the first ">" ends a tag.
std::optional<std::string_view> find_tag(std::string_view text, std::string_view name);

// The name test of find_tag: the tag text up to the first white space or
// "/", after its last ":", equal to name in length and ASCII-folded bytes.
bool name_matches(std::string_view tag, std::string_view name);

}  // namespace velmar_ui::epub
