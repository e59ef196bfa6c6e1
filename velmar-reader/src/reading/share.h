// Handing the page the reader is on to the two outside readers of its
// progress: the book's KOReader sidecar and the progress-sync service.
#pragma once

#include <cstdint>
#include <filesystem>

#include "crengine/document.h"
#include "sync/sync.h"

namespace velmar_reader::app {

// Writes the sidecar (when asked) and starts a push of the current
// position. Without a position neither happens; without the engine's
// position format only the sidecar is skipped. Outcomes are logged.
void share_position(sync::Sync& sync, const crengine::document::Document& doc, const std::filesystem::path& book,
                    std::uint32_t page_count, bool write_sidecar);

}  // namespace velmar_reader::app
