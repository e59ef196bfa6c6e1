// The second layout of the open book (the engine's aside view, laid out for
// the other page shape), and putting the reader at its stored place.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "crengine/document.h"
#include "orvell_platform/error.h"
#include "orvell_records/store.h"
#include "orvell_records/typography.h"

namespace velmar_reader::book {

// Opens the second layout at width x height with the typography; its page
// count, or the sentence of the first step that failed.
orvell_platform::Result<std::uint32_t> open_aside(crengine::document::Document& doc, std::string_view book,
                                                  const orvell_records::typography::Resolved& typography,
                                                  std::optional<std::uint32_t> fixed_px, bool header, bool footer,
                                                  std::uint32_t width, std::uint32_t height);
// Lays the open second layout out again at width x height.
orvell_platform::Result<std::uint32_t> lay_out_aside(crengine::document::Document& doc,
                                                     const orvell_records::typography::Resolved& typography,
                                                     std::optional<std::uint32_t> fixed_px, bool header, bool footer,
                                                     std::uint32_t width, std::uint32_t height);

// Goes to the book's stored position: whether the engine is there now.
bool restore(crengine::document::Document& doc, std::string_view book);

// The reading record kept beside a position.
struct Record {
    bool bars = false;
    std::optional<orvell_records::store::u128> relayout_ms;
};
// Stores the current position with the record given, or the stored one.
void remember(crengine::document::Document& doc, std::string_view book, const std::optional<Record>& record);

}  // namespace velmar_reader::book
