// Chapter starts for page arithmetic: which chapter holds a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmar_reader::chapter {

// One contents entry as a chapter start; page 0 when the engine cannot
// place it.
struct Entry {
    std::string title;
    std::uint32_t page = 0;
    bool operator==(const Entry&) const = default;
};

// The chapter of a page: its title, the page's number within it (from 1)
// and its length in pages; empty title and zeros before the first chapter.
struct Located {
    std::string title;
    std::uint32_t page = 0;
    std::uint32_t pages = 0;
    bool operator==(const Located&) const = default;
};

Located locate(const std::vector<Entry>& entries, std::uint32_t page, std::uint32_t page_count);

}  // namespace velmar_reader::chapter
