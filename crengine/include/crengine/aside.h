// The second layout of the open book: the engine's second view, with its
// own page size and typography, laid out while the first stays on screen
// and brought to the front with Document::swap_aside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "crengine/error.h"

namespace crengine::engine {
class Engine;
enum class Justify;
}  // namespace crengine::engine
namespace crengine::document {
class Document;
}  // namespace crengine::document

namespace crengine::aside {

class Aside {
public:
    error::Status open(const std::filesystem::path& path);
    error::Result<std::uint32_t> page_count();
    // Remembered as the second page size when accepted.
    error::Status set_page_size(std::uint32_t width, std::uint32_t height);
    error::Status set_dpi(std::uint32_t dpi);
    error::Status set_font_face(std::string_view face, bool forced);
    error::Status set_font_size(std::uint32_t size);
    error::Status set_font_weight(std::uint32_t weight);
    error::Status set_font_gamma(std::uint32_t hundredths);
    error::Status set_line_spacing(std::uint32_t percent);
    error::Status set_margins(std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom);
    error::Status set_justify(engine::Justify justify);
    error::Status set_embedded_styles(bool on);

    // Return code 0, or the error of the call on the second view.
    error::Status checked(const char* call, int code) const;

private:
    explicit Aside(engine::Engine& engine) : engine_(&engine) {}
    engine::Engine* engine_;
    friend class document::Document;
};

}  // namespace crengine::aside
