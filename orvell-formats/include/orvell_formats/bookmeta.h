// Title, author and series of FictionBook 2 and Mobipocket books, and of
// any book from its file name, read straight from the bytes for the
// session's library (EPUB is in epub.h). Every reader returns a record and
// never fails: what it cannot find stays empty. Text is decoded as UTF-8
// with bad sequences replaced, whatever encoding a file declares.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_formats/epub.h"

namespace orvell_formats::bookmeta {

using BookMeta = epub::BookMeta;

// An FB2 file: title-info's book title, first author and first sequence.
BookMeta fb2(std::string_view bytes);
// A MOBI, AZW or AZW3 file: the PalmDB name, or EXTH's updated title (503),
// and EXTH's first author (100).
BookMeta mobi(std::string_view bytes);
// "Title - Author.ext", underscores read as spaces.
BookMeta from_file_name(std::string_view name);

// The head of a book file that fb2() and mobi() read, never the whole
// file (books of hundreds of megabytes meet devices with 512 MB): an FB2
// file up to the end of its description, a MOBI file's PalmDB header and
// first record up to the end of its EXTH block; at most kHeadLimit bytes
// either way, and less at the end of the file. The read's error otherwise.
inline constexpr std::size_t kHeadLimit = 4u << 20;
epub::Result<std::string> fb2_head(const std::filesystem::path& book);
epub::Result<std::string> mobi_head(const std::filesystem::path& book);

// ---- The FB2 scanner's pieces ----

struct OpenTag {
    std::size_t start;  // the "<"
    std::size_t end;    // just after the ">"
    bool empty;         // written as a self-closing tag

    bool operator==(const OpenTag&) const = default;
};

// The first opening tag of exactly that name (case-sensitive, no prefix).
std::optional<OpenTag> open_tag(std::string_view text, std::string_view name);
// The text between that tag and its "</name>"; empty for a self-closing tag.
std::optional<std::string> element_text(std::string_view text, std::string_view name);
// An attribute of a tag text, cleaned; the name must follow white space.
std::optional<std::string> attribute(std::string_view tag, std::string_view name);
// Markup removed, then entities replaced, then white space collapsed.
std::string clean_text(std::string_view text);

}  // namespace orvell_formats::bookmeta
