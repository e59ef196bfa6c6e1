// A book that is a ZIP of one book member (a zipped text, a zipped
// FictionBook; zip_members.cpp), read through the file the open opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book.h"
#include "opened_file.h"
#include "orvell_formats/zip.h"

namespace crengine_shim {

// The reader of the system's ZIP reader over the book's file, or over its
// bytes in memory.
orvell_formats::zip::ReadAt zip_reader(const OpenedFile& file);
orvell_formats::zip::ReadAt zip_reader(std::string_view bytes);
// Whether the system's ZIP reader reads the directory of the book's ZIP:
// one reader decides for every book that is a ZIP (EPUB, DOCX, a zipped
// text or FictionBook, CBZ, XPS), so a damaged directory is refused in the
// same sentence whatever reads the members after it, and no book is
// opened by one reader that another refused. False with "{file} is
// damaged: {why}" in book.refusal; directory, when given, takes what was
// read. bytes, when not empty, are the file's bytes read already, read
// again from memory, not from the file.
bool archive_reads(const std::string& path, const OpenedFile& file, Book& book,
                   std::optional<orvell_formats::zip::Archive>* directory = nullptr, std::string_view bytes = {});
// The book's ZIP, its directory read by the system's ZIP reader, each part
// of the file read once. names: the members' names in the archive's own
// order.
struct ZippedBook {
    std::optional<orvell_formats::zip::Archive> directory;
    std::vector<std::string> names;
};
// False with the reader's sentence in book.refusal (and error) when it does
// not read the archive's directory.
bool open_zipped_book(const std::string& path, const OpenedFile& file, ZippedBook& out, Book& book,
                      std::string& error);
// A book member read whole within the book's bound, its size judged first
// and its bytes checked against its size and CRC-32. False with
// book.refusal set when the member is past the bound or damaged.
bool read_book_member(const ZippedBook& zipped, const OpenedFile& file, const std::string& path,
                      const std::string& name, Book& book, std::string& out, std::string& error);

}  // namespace crengine_shim
