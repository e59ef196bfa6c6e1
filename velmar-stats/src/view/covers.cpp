/*
 * A list ordered by use holds the pictures and a map of iterators finds them; lookup changes both
 * together.
 */
#include "view/covers.h"

#include "velmar_ui/toolkit/grey_image.h"
#include "orvell_records/recents.h"

namespace velmar_stats {

std::optional<QImage> CoverCache::lookup(const std::string& digest) {
    if (auto it = covers_.find(digest); it != covers_.end()) {
        // Splicing relinks the node, so the iterator in the map stays valid.
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }
    auto grey = orvell_records::recents::thumb_at(thumbs_ / (digest + ".thumb.pgm"));
    if (!grey) return std::nullopt;
    QImage image = velmar_ui::grey::rgb_buffer(*grey);
    if (image.isNull()) return std::nullopt;
    order_.emplace_front(digest, image);
    covers_[digest] = order_.begin();
    if (order_.size() > kCovers) {
        // Erased before the pop, while the node still holds the key.
        covers_.erase(order_.back().first);
        order_.pop_back();
    }
    return image;
}

}  // namespace velmar_stats
