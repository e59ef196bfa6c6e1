// What a file named as a text book (FictionBook, HTML, Markdown, plain
// text) really holds, read before MuPDF or a converter is given it: a file
// that is empty, holds bytes that are not text, or is a file of another
// kind under that name would "open" as a blank page, and MuPDF takes
// anything for HTML. A short book that is text (one line, a few words of
// Markdown) is a book.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace crengine_shim {

// Whether the name says a text book: .fb2, .htm, .html, .xhtml, .xht, .md,
// .markdown or .txt (any case).
bool named_as_text_book(std::string_view path);
// Whether the name says a picture MuPDF opens as a page of its own.
bool named_as_picture(std::string_view path);

// Why the bytes (the file's first 64 KB, or all of it) of a file named
// path, whose size is size, are not a book of the kind its name says: a
// phrase that ends the sentence "... is not a book this reader can show:
// {phrase}" ("it is empty", "it holds no text", "its bytes are not text",
// "it is a PDF document", "it holds no FictionBook"); nothing when it may be
// one.
std::optional<std::string> not_a_text_book(std::string_view path, std::string_view head, std::uint64_t size);

}  // namespace crengine_shim
