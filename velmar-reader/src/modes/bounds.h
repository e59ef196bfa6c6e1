// The bound measurements: on a real book, the reader's second layout never
// makes a page tap wait longer than the tap bound.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"

namespace velmar_reader::app {

// The second layout of the open book, as the measurements drive it.
class SecondLayouts {
public:
    virtual ~SecondLayouts() = default;
    // Opens the second layout at that size: its page count.
    virtual orvell_platform::Result<std::uint32_t> open(std::uint32_t width, std::uint32_t height) = 0;
    // Lays the open second layout out again: its page count.
    virtual orvell_platform::Result<std::uint32_t> lay_out_again(std::uint32_t width, std::uint32_t height) = 0;
    virtual void close() = 0;
};

// The book file's size; 0 when it cannot be read.
std::uint64_t book_bytes(const std::filesystem::path& book);

// The parked wait and the idle slot with the second layout: 0 when the
// bound holds, 1 when it is broken or a step fails.
int resume_bound(SecondLayouts& layouts, std::string_view book, std::uint32_t width, std::uint32_t height);
// The idle slot with and without the size gate: 0 when the bound holds.
int tap_bound(SecondLayouts& layouts, std::string_view book, std::uint32_t width, std::uint32_t height);

}  // namespace velmar_reader::app
