// The library's grey pictures (a cover) as the window holds them: shared
// with the window rather than copied. The library's pictures never change
// once made, so the image reads the picture's own pixels and keeps the
// picture alive, rather than copying a cover's megabyte at every write.
#pragma once

#include <cstddef>

#include <QImage>

#include "velmar_launcher/imgcache.h"

namespace velmar_launcher::features {

// No picture, or one whose pixels fall short of its size, is no image.
inline QImage cover_picture(const imgcache::Picture& grey) {
    if (!grey || grey->width == 0 || grey->height == 0 ||
        grey->pixels.size() < static_cast<std::size_t>(grey->width) * grey->height) {
        return {};
    }
    auto* kept = new imgcache::Picture(grey);
    return QImage(
        grey->pixels.data(), static_cast<int>(grey->width), static_cast<int>(grey->height),
        static_cast<qsizetype>(grey->width), QImage::Format_Grayscale8,
        [](void* p) { delete static_cast<imgcache::Picture*>(p); }, kept);
}

}  // namespace velmar_launcher::features
