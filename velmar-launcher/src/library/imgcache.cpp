#include "velmar_launcher/imgcache.h"

#include <sys/stat.h>

#include "orvell_platform/files.h"
#include "velmar_launcher/covers.h"
#include "orvell_records/recents.h"

namespace velmar_launcher::imgcache {

namespace fs = std::filesystem;

std::optional<ImageKey> ImageKey::for_file(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    ImageKey key;
    key.size = static_cast<std::uint64_t>(st.st_size);
    key.modified = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
    key.path = path;
    return key;
}

template <class Make>
Picture ImageCache::look_up(const ImageKey& key, Make&& make) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second;
        }
    }
    std::optional<orvell_formats::face::Grey> grey = make();
    if (!grey) return nullptr;
    ++decodes_;
    Picture picture = std::make_shared<const orvell_formats::face::Grey>(std::move(*grey));
    if (capacity_ > 0) {
        entries_.emplace_front(key, picture);
        while (entries_.size() > capacity_) entries_.pop_back();
    }
    return picture;
}

Picture ImageCache::kept(const ImageKey& key) const {
    for (const auto& [k, picture] : entries_)
        if (k == key) return picture;
    return nullptr;
}

Picture ImageCache::load(const ImageKey& key, const fs::path& path) {
    return look_up(key, [&] {
        ++reads_;
        return orvell_records::recents::thumb_at(path);
    });
}

Picture ImageCache::render(const ImageKey& key, const RenderRequest& how) {
    return look_up(key, [&]() -> std::optional<orvell_formats::face::Grey> {
        // The whole picture is often kept already (it gives a cover its
        // proportions): each fitted size is made from it rather than from
        // another read and decode of the file, whose buffers, freed, would
        // stay in the heap beside it.
        ImageKey whole = key;
        whole.path = how.source;
        if (const Picture picture = kept(whole)) return cover_render::fit(*picture, how.width, how.height, how.keep);
        ++reads_;
        auto bytes = orvell_platform::files::read_whole(how.source);
        if (!bytes) return std::nullopt;
        auto grey = orvell_formats::face::read_pgm(*bytes);
        if (!grey) return std::nullopt;
        return cover_render::fit(*grey, how.width, how.height, how.keep);
    });
}

}  // namespace velmar_launcher::imgcache
