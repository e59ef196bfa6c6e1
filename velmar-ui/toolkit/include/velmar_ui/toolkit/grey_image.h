// A grey picture as an image of the UI toolkit, for the screens that show
// thumbnails. Header-only so that the display library itself stays free of
// the toolkit; include it only where Qt is linked.
#pragma once

#include <QImage>

#include <cstdint>
#include <cstring>
#include <span>

#include "orvell_formats/grey_picture.h"
#include "velmar_ui/panel/grey.h"

namespace velmar_ui::grey {

// A new RGB888 image of width x height that owns its pixel buffer (no cache
// key): the bytes of rgb_bytes. A 0 x 0 picture gives an empty image.
inline QImage rgb_buffer(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return QImage();
    std::vector<std::uint8_t> rgb = rgb_bytes(grey, width, height);
    auto* owned = new std::uint8_t[rgb.size()];
    std::memcpy(owned, rgb.data(), rgb.size());
    return QImage(
        owned, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(width) * 3,
        QImage::Format_RGB888, [](void* p) { delete[] static_cast<std::uint8_t*>(p); }, owned);
}

// A grey picture (a book's thumbnail, a face) as a toolkit image.
inline QImage rgb_buffer(const orvell_formats::face::Grey& picture) {
    return rgb_buffer(std::span<const std::uint8_t>(picture.pixels.data(), picture.pixels.size()), picture.width,
                      picture.height);
}

}  // namespace velmar_ui::grey
