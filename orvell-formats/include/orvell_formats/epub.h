// The small XML text operations that the EPUB cover search and the book
// metadata readers share. XML is never parsed into a tree here: tags are the
// text between "<" and ">", attributes are read from the tag text, and
// entities are replaced in attribute values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"

namespace orvell_formats::epub {

using orvell_platform::Result;

// The text with the five predefined entities and numeric character
// references replaced, left to right in one pass; anything else from "&" to
// ";" (and a "&" with no ";" after it) stays as it is.
std::string unentity(std::string_view text);

// What one entity stands for, from its name between "&" and ";": one of the
// five predefined entities, or a numeric character reference (decimal, or
// hexadecimal after "x" or "X", one "+" allowed before the digits) to a
// Unicode scalar value. Nothing for any other name.
std::optional<std::string> entity(std::string_view name);

// White space between the parts of a tag: space, tab, line feed, carriage
// return and form feed.
bool xml_space(char c);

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

// ---- The container ----

// Where an EPUB names its package document.
inline constexpr std::string_view kContainerPath = "META-INF/container.xml";

// The package document's path, as the container's first rootfile names it
// (its full-path attribute, entities replaced); nothing when the first
// rootfile names none or there is no rootfile. Every reader of an EPUB's
// container finds the package by this one rule: the metadata and cover
// readers here and the document engine.
std::optional<std::string> package_path(std::string_view container);

// ---- Book metadata from the package document ----

// What the library shows of a book; every reader of book metadata (here and
// in bookmeta.h) returns one. Empty texts where the book does not say.
struct BookMeta {
    std::optional<std::uint32_t> series_index;
    std::string title;
    std::string author;  // for an EPUB, the creator
    std::string series;

    bool operator==(const BookMeta&) const = default;
};

// The package document named by META-INF/container.xml, decoded as UTF-8
// with bad sequences replaced; the ZIP reader's error, or "there is no
// META-INF/container.xml in it, so it is not an EPUB", "... names no
// package document", "... names {path}, which is not in the archive".
Result<std::string> package_document(const std::filesystem::path& book);

// Title, creator and series (calibre's metas, else the EPUB 3 collection)
// of a package document, each reduced to its words. Never fails.
BookMeta metadata_of(std::string_view package);
Result<BookMeta> metadata(const std::filesystem::path& book);
// The description as plain text; empty when there is none.
Result<std::string> description(const std::filesystem::path& book);
// The package's version attribute, "2.0" when it has none.
Result<std::string> version(const std::filesystem::path& book);

// The inner text of the first element of that name (prefix ignored, ASCII
// case folded) up to the next "</", entities replaced; self-closing tags are
// passed over.
std::optional<std::string> element_text(std::string_view text, std::string_view name);
// The content of the first "<meta" whose attribute equals the value.
std::optional<std::string> meta_content(std::string_view text, std::string_view attribute, std::string_view value);
// An EPUB 3 property: its content attribute, else its element text.
std::optional<std::string> meta_property(std::string_view text, std::string_view property);
// Markup dropped and white space collapsed.
std::string plain_text(std::string_view text);

}  // namespace orvell_formats::epub
