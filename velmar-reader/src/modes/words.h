// The word index mode: every page's text with the position it starts at,
// handed to the shared word-index writer.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"

namespace velmar_reader::app {

// What the word index asks of the laid-out book (page numbers from 1;
// errors are the engine's texts).
class WordsBook {
public:
    virtual ~WordsBook() = default;
    virtual orvell_platform::Result<std::uint32_t> page_count() = 0;
    virtual orvell_platform::Status go_to_page(std::uint32_t page) = 0;
    virtual orvell_platform::Result<std::string> position() = 0;
    virtual orvell_platform::Result<std::string> range_text(const std::string& from, const std::string& to) = 0;
    virtual orvell_platform::Result<std::string> position_text(const std::string& at) = 0;
    // The place just past the book's last character.
    virtual orvell_platform::Result<std::string> end_position() = 0;
    // Whether the text runs on at a page's start, inside a word the page
    // before began (a word hyphenated across the two).
    virtual orvell_platform::Result<bool> runs_on(const std::string& at) = 0;
};

// Steps from the page count to the written index: the mode's status.
// `book` is BOOK as given, size and mtime its file's, opened the instant
// the book was opened.
int index_words(WordsBook& doc, std::string_view book, const std::filesystem::path& dir, std::uint64_t size,
                std::int64_t mtime, std::chrono::steady_clock::time_point opened);

}  // namespace velmar_reader::app
