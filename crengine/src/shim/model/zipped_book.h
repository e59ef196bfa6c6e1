// A book that is a ZIP of one book member (a zipped text, a zipped
// FictionBook; zip_members.cpp), read through the file the open opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "book.h"
#include "opened_file.h"
#include "orvell_formats/zip.h"

namespace crengine_shim {

// The reader of the system's ZIP reader over the book's file, or over its
// bytes in memory.
orvell_formats::zip::ReadAt zip_reader(const OpenedFile& file);
orvell_formats::zip::ReadAt zip_reader(std::string_view bytes);
// The book's ZIP: its directory by the system's ZIP reader where that reads
// it, each part of the file read once; else by MuPDF's reader of archives,
// given the descriptor's own name (never the book's). names: the members'
// names in the archive's own order.
struct ZippedBook {
    std::optional<orvell_formats::zip::Archive> directory;
    MuArchive archive;
    std::vector<std::string> names;
};
// False with MuPDF's sentence when neither reader reads the archive.
bool open_zipped_book(mu_engine* mu, const std::string& path, const OpenedFile& file, ZippedBook& out,
                      std::string& error);
// A book member read whole within the book's bound, by the system's ZIP
// reader where it read the directory, its size judged first and its bytes
// checked against its size and CRC-32; else by MuPDF's as it inflates.
// False with book.refusal set when the member is past the bound or
// damaged, with MuPDF's sentence in error otherwise.
bool read_book_member(const ZippedBook& zipped, const OpenedFile& file, const std::string& path,
                      const std::string& name, Book& book, std::string& out, std::string& error);

}  // namespace crengine_shim
