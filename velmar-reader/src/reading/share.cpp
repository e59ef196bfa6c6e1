/*
 * Takes one position and page from the engine and hands that same pair first to the sidecar and
 * then to the sync push, so both report the same place.
 */
#include "reading/share.h"

#include <string>

#include "say.h"
#include "sync/sidecar.h"

namespace velmar_reader::app {

void share_position(sync::Sync& sync, const crengine::document::Document& doc, const std::filesystem::path& book,
                    std::uint32_t page_count, bool write_sidecar) {
    auto position = doc.position();
    if (!position) {
        say("sync: the engine would not say where we are (" + position.error().text() + ")");
        return;
    }
    // A failed page lookup becomes 0 and does not stop the share: the position is what must exist,
    // the number only goes with it.
    const std::uint32_t page = doc.current_page().value_or(0);
    if (write_sidecar) {
        if (auto version = doc.position_version(); !version)
            say("sync: no position format supplied by engine (" + version.error().text() + "); sidecar unchanged");
        else
            sync::sidecar_write(book, position->as_str(), page, page_count, *version);
    }
    if (sync.start_push(book, position->as_str(), page, page_count))
        say("sync: sending page " + std::to_string(page) + " of " + std::to_string(page_count) + ".");
}

}  // namespace velmar_reader::app
