// One book open in the engine's main view: pages, rendering, the cover,
// the picture boxes of a page and the engine's counters.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crengine/engine.h"
#include "crengine/error.h"
#include "crengine_shim.h"

namespace crengine::document {

// A place in the book as the engine's position text, opaque to callers.
class Position {
public:
    explicit Position(std::string text) : text_(std::move(text)) {}
    const std::string& as_str() const { return text_; }

private:
    std::string text_;
};

struct Grey {
    std::uint32_t width = 0, height = 0;
    std::vector<unsigned char> data;
    const std::vector<unsigned char>& pixels() const { return data; }
};

struct Rect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
    // "Rect { x: 1, y: 2, w: 3, h: 4 }"
    std::string debug() const;
};

class Document {
public:
    Document(Document&& other) noexcept : engine_(std::exchange(other.engine_, nullptr)) {}
    Document& operator=(Document&&) = delete;
    ~Document();

    error::Result<std::uint32_t> page_count() const;
    error::Result<std::uint32_t> current_page() const;
    error::Status go_to_page(std::uint32_t page);

    // Renders the current page into bytes, rows pitch bytes apart, at the
    // page size the main view last accepted.
    error::Status render_page(std::span<unsigned char> bytes, std::uint32_t pitch);
    // The cover fitted into width x height, cut to the size drawn; none
    // when the book names no cover.
    error::Result<std::optional<Grey>> cover(std::uint32_t width, std::uint32_t height);
    error::Result<std::vector<Rect>> page_image_rects();
    error::Result<RenderPhases> render_phases(bool reset);
    error::Result<NodeStorageTraffic> storage_traffic(bool reset);
    // Finishes the book's cache file; whether the book came from it.
    error::Result<bool> finish_cache();

    error::Status set_page_size(std::uint32_t width, std::uint32_t height) { return engine_->set_page_size(width, height); }
    error::Status set_font_face(std::string_view face, bool forced) { return engine_->set_font_face(face, forced); }
    error::Status set_font_size(std::uint32_t size) { return engine_->set_font_size(size); }
    error::Status set_font_weight(std::uint32_t weight) { return engine_->set_font_weight(weight); }
    error::Status set_font_gamma(std::uint32_t gamma) { return engine_->set_font_gamma(gamma); }
    error::Status set_line_spacing(std::uint32_t percent) { return engine_->set_line_spacing(percent); }
    error::Status set_margins(std::uint32_t l, std::uint32_t t, std::uint32_t r, std::uint32_t b)
    {
        return engine_->set_margins(l, t, r, b);
    }
    error::Status set_justify(engine::Justify j) { return engine_->set_justify(j); }

    // The second layout: swap it with the main one, or close it.
    error::Status swap_aside() { return engine_->swap_aside(); }
    void close_aside() { engine_->close_aside(); }

private:
    explicit Document(engine::Engine& engine) : engine_(&engine) {}
    const crengine_sys::view::View& view() const { return engine_->main_; }
    engine::Engine* engine_;
    friend class engine::Engine;
};

}  // namespace crengine::document
