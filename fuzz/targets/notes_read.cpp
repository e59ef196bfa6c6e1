// A note from the notes folder (the app's own, the reader's export, or any
// Markdown file dropped there) as the list and the read view read it:
// title, preview, the reading text, layout at a wide and a narrow width,
// every page, and a tick on each line that reads as a task.
#include <cstdlib>

#include "fuzz.h"
#include "game/notesread.h"
#include "game/notestore.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace nr = velmar_notes::notesread;
    namespace ns = velmar_notes::notestore;
    (void)ns::title_of(bytes, "note.md");
    (void)ns::preview_of(bytes);
    (void)ns::set_title(bytes, "A title");
    const std::string reading = ns::reading_text(bytes);
    for (float width : {1136.0f, 40.0f}) {
        const nr::Layout layout = nr::layout(reading, width);
        const auto starts = nr::paginate(layout, 1313);
        std::size_t runs = 0;
        for (std::size_t p = 0; p < starts.size(); ++p) runs += nr::page_items(layout, starts, p).runs.size();
        std::size_t laid = 0;
        for (const auto& line : layout.lines) laid += line.runs.size();
        // Every run is on exactly one page.
        if (runs != laid) std::abort();
    }
    for (const auto& block : nr::parse_blocks(bytes)) {
        if (block.kind != nr::BlockKind::Task) continue;
        auto ticked = nr::toggle_task(bytes, block.line);
        if (!ticked) std::abort();  // a task line always ticks
        auto back = nr::toggle_task(*ticked, block.line);
        if (!back || !nr::toggle_task(*back, block.line)) std::abort();
        break;
    }
}
