/*
 * Looks a cover up in the map first and reads its .thumb.pgm on a miss; both failure returns come
 * before the emplace, so a failed read leaves no entry.
 */
#include "covers.h"

#include "velmar_ui/grey_image.h"
#include "orvell_records/recents.h"

namespace velmar_stats {

std::optional<QImage> CoverCache::lookup(const std::string& digest) {
    if (auto it = covers_.find(digest); it != covers_.end()) return it->second;
    auto grey = velmar_ui::recents::thumb_at(thumbs_ / (digest + ".thumb.pgm"));
    if (!grey) return std::nullopt;
    QImage image = velmar_ui::grey::rgb_buffer(*grey);
    if (image.isNull()) return std::nullopt;
    covers_.emplace(digest, image);
    return image;
}

}  // namespace velmar_stats
