// The progress-sync offer at a book's open: the server's position and
// KOReader's sidecar, and an offer worth making put to the reader as the
// view's question.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "crengine/document.h"
#include "sync/sync.h"
#include "view/view.h"

namespace velmar_reader::app {

// The width a line of the question's text takes on the glass, in pixels.
using QuestionMeasure = std::function<double(std::string_view text)>;

// The question offering the other device's position, or none when the
// position is empty or does not resolve in this copy of the book.
std::optional<view::Question> ask_for(const crengine::document::Document& document, std::string_view position,
                                      std::string_view device, const QuestionMeasure& measure = {});

// The question's text with the device's name in it: the name shown with
// nothing hidden (view::outside), at most view::kNameMost characters, and,
// with a measure, cut further until the whole question fits the card's two
// lines, so its end always shows.
std::string question_text(std::uint32_t page, std::string_view device, const QuestionMeasure& measure = {});

// Pulls the server's position and reads KOReader's sidecar; an offer worth
// making becomes the view's question (KOReader's over the server's).
// The waiter, when given, watches the pull's helper (sync::Sync::pull).
void open_sync(sync::Sync& sync, const crengine::document::Document& document, const std::filesystem::path& book,
               std::uint32_t page_count, view::View& view, const sync::Sync::Waiter& waiter = {},
               const QuestionMeasure& measure = {});
// Sync at the book's open: says whom the position is shared as, when sync
// is usable, then open_sync.
void start_sync(sync::Sync& sync, const crengine::document::Document& document, const std::filesystem::path& book,
                std::uint32_t page_count, view::View& view, const sync::Sync::Waiter& waiter = {},
                const QuestionMeasure& measure = {});

}  // namespace velmar_reader::app