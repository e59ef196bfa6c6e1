// What the open (book.cpp) asks of the laying out in pieces
// (book_cut.cpp), which the book's other callers never see.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "book.h"

namespace crengine_shim {

// The book's longest chapter (its name, a piece's by its chapter's, empty
// for a book that is one file) and its bytes of text.
std::pair<std::string, std::uint64_t> longest_chapter(const OpenedFile& file, const Book& book);
// Every chapter of the book longer than a piece laid out in pieces. False
// with a sentence in error when a chapter to cut will not read.
bool lay_out_in_pieces(Book& book, std::string& error);

}  // namespace crengine_shim
