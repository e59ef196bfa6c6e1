// Exporting a book's highlights and notes as Markdown into the notes folder.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chapter/chapter.h"
#include "orvell_platform/error.h"

namespace velmar_reader::app {

// What the export asks of the open book: the page a position lies on, and
// reading order between two positions.
class NotesBook {
public:
    virtual ~NotesBook() = default;
    virtual orvell_platform::Result<std::uint32_t> page_of(const std::string& position) = 0;
    // None when the engine cannot compare the two.
    virtual std::optional<std::strong_ordering> compare(const std::string& a, const std::string& b) = 0;
};

// Gathers the book's highlights and notes from its annotations file in the
// reader's data folder, places them, orders them and writes the export;
// the written file's path, or the error text.
orvell_platform::Result<std::filesystem::path> export_current_notes(NotesBook& book, std::string_view book_path,
                                                                    std::string_view title, std::string_view author,
                                                                    const std::vector<chapter::Entry>& chapters,
                                                                    std::uint32_t page_count,
                                                                    const std::filesystem::path& folder);

// The summary line of the all-books export.
std::string export_summary(std::uint32_t exported, std::uint32_t failed);

}  // namespace velmar_reader::app
