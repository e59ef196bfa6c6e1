// Opening a book the way every mode that shows a page does: reader.conf and
// the book's stored typography, the settings for the page size, the engine
// started over them, the typography applied, the book opened and laid out.
// The reading mode and the page preview differ only in their words.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "book/settings.h"
#include "crengine/document.h"
#include "crengine/engine.h"
#include "velmar_ui/services/conf.h"
#include "orvell_records/typography.h"

namespace velmar_reader::app {

struct OpenedBook {
    velmar_ui::conf::Conf conf;
    orvell_records::typography::Typography typography;  // the book's, a missing face dropped
    orvell_records::typography::Resolved resolved;
    book::Settings settings;
    // The document points at the engine: this record never moves (it is
    // handed out behind a unique_ptr).
    crengine::engine::Engine engine;
    std::optional<crengine::document::Document> doc;
    std::uint32_t pages = 0;      // 0 until counted (an open at the first page)
    std::uint64_t layout_ms = 0;  // the open and the page count
};

// What the caller's lines say where the two modes differ.
struct OpenWords {
    // After "cannot read reader.conf: ...": what follows from it.
    std::string conf_fallback;
    // "Opening" or "Rendering": the verb of "... on Publisher Default."
    std::string on_publisher;
    // Opened at its first page only, so a page can be shown before the
    // whole book is counted: the rest is counted by the caller (the reading
    // mode's loop in steps, count_more), and its pages taken then
    // (take_page_count).
    bool first_page = false;
};

// Width x height is the page the book is laid out for. Every failure is
// logged here; the status is then 1 and there is no book.
struct OpenResult {
    std::unique_ptr<OpenedBook> book;
    int status = 0;
};
OpenResult open_with_engine(const std::string& book_path, std::uint32_t width, std::uint32_t height,
                            const OpenWords& words);

// Takes the book's page count, once it is laid out whole (at the open, or
// at the end of the count of a book opened at its first page): 1 with the
// failure's line (logged here) when it has no pages.
int take_page_count(OpenedBook& book, const std::string& book_path);

}  // namespace velmar_reader::app
