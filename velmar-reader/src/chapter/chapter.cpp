/*
 * Finds the chapter that holds a page by searching the entries backwards for the last one placed
 * at or before it, then measures that chapter up to the next start or the book's end.
 */
#include "chapter/chapter.h"

namespace velmar_reader::chapter {

Located locate(const std::vector<Entry>& entries, std::uint32_t page, std::uint32_t page_count) {
    std::size_t at = entries.size();
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i].page >= 1 && entries[i].page <= page) {
            at = i;
            break;
        }
    }
    if (at == entries.size()) return {};
    const std::uint64_t start = entries[at].page;
    std::uint64_t end = static_cast<std::uint64_t>(page_count) + 1;
    for (std::size_t i = at + 1; i < entries.size(); ++i) {
        // Skips later entries with page 0. With starts 5, 0 and 9, page 7 is page 3 of 4.
        if (entries[i].page > start) {
            end = entries[i].page;
            break;
        }
    }
    // The length is 0 when the chapter starts beyond page_count + 1.
    return {entries[at].title, static_cast<std::uint32_t>(page - start + 1),
            static_cast<std::uint32_t>(end >= start ? end - start : 0)};
}

}  // namespace velmar_reader::chapter
