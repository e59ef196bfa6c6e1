// A picture file's pixel size from its header, before anything decodes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmar_reader::app {

// Width and height from a PNG, JPEG, GIF or BMP header; none for other
// formats or a header that does not read.
std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size(std::string_view head);

// Why the picture at path is too big to decode (more pixels than the cover
// reader's limit), or none. A picture whose header this does not know is
// left to the decoder.
std::optional<std::string> too_many_pixels(const std::filesystem::path& path);

}  // namespace velmar_reader::app
