// The engine's SVG renderer: every picture is checked before it is parsed,
// its referenced images are fetched from the book with every path and size
// bounded, and it is drawn with Qt SVG into the engine's 32-bit pixels
// within a time limit. A
// refused picture is left to the engine's own handling; nothing here stops
// the reader.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "crengine_shim.h"

namespace velmar_reader::svg {

// How long drawing one picture may take before it is given up.
inline constexpr std::chrono::milliseconds kDrawBudget{5000};

// Stores the fonts folder for SVG text and the drawing time, forgets what
// earlier books left, and installs render as the engine's SVG renderer.
void install(const std::filesystem::path& fonts_dir, std::chrono::milliseconds budget = kDrawBudget);

// The renderer the engine calls: 1 drawn (or sized), 0 refused. No
// exception leaves it.
int render(const unsigned char* data, int size, const char* name, void* context, orvell_svg_resource_reader reader,
           int* width, int* height, uint32_t* pixels, unsigned buf_size);

enum class Preflight { Reject, Plain, Text };
// Refuses DOCTYPEs, scripts, animation by "set"/"animate", filters and
// foreign objects, documents too large, deep or long in their values, and
// documents whose <use> elements expand (each a copy of what it refers to)
// to more than 20,000 elements, or into themselves.
Preflight preflight(std::string_view bytes);

// An href resolved against the picture's own path inside the book, or
// nothing when it leaves the book or is not a plain relative path.
std::optional<std::string> relative(std::string_view picture_path, std::string_view href);

}  // namespace velmar_reader::svg
