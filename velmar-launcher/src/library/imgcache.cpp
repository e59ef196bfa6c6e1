#include "velmar_launcher/imgcache.h"

#include <sys/stat.h>

#include "orvell_platform/files.h"
#include "velmar_launcher/log.h"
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

namespace {

bool older(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// The fitted picture kept at how.kept_as, when it was made from the source
// as it is now (written after it) and has the asked size. Anything else is
// left for the caller to replace.
std::optional<orvell_formats::face::Grey> kept_fit(const RenderRequest& how) {
    struct stat kept {}, source {};
    if (::stat(how.kept_as.c_str(), &kept) != 0 || !S_ISREG(kept.st_mode)) return std::nullopt;
    if (::stat(how.source.c_str(), &source) != 0 || older(kept.st_mtim, source.st_mtim)) return std::nullopt;
    const std::uint64_t expected = static_cast<std::uint64_t>(how.width) * how.height + 64;
    if (static_cast<std::uint64_t>(kept.st_size) > expected) return std::nullopt;
    auto bytes = orvell_platform::files::read_whole(how.kept_as, expected);
    if (!bytes) return std::nullopt;
    auto grey = orvell_formats::face::read_pgm(*bytes);
    if (!grey || grey->width != how.width || grey->height != how.height) return std::nullopt;
    return std::move(*grey);
}

void keep_fit(const RenderRequest& how, const orvell_formats::face::Grey& fitted) {
    // Not synced: a file a crash left short is refused when read and made
    // again, and a sync would hold the first frame on a slow card.
    if (auto written = orvell_platform::files::write_whole(how.kept_as, fitted.pgm(), {.sync = false}); !written)
        velmar_launcher::say("covers: cannot write " + how.kept_as.string() + ": " + written.error().text());
}

}  // namespace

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
        const bool keeps = !how.kept_as.empty();
        // A fit made at an earlier start is taken before the whole
        // picture is read and fitted again.
        if (keeps) {
            if (auto fitted = kept_fit(how)) {
                ++kept_reads_;
                return fitted;
            }
        }
        std::optional<orvell_formats::face::Grey> fitted;
        if (aside_ && aside_->first == key && !halfway_) {
            fitted = cover_render::fit_levelled(aside_->second);
        } else {
            std::optional<imgcache::HalfFit> half;
            if (const Picture picture = kept(whole)) {
                half = cover_render::fit_resampled(*picture, how.width, how.height, how.keep);
            } else {
                ++reads_;
                auto bytes = orvell_platform::files::read_whole(how.source);
                if (!bytes) return std::nullopt;
                auto grey = orvell_formats::face::read_pgm(*bytes);
                if (!grey) return std::nullopt;
                half = cover_render::fit_resampled(*grey, how.width, how.height, how.keep);
            }
            if (halfway_) {
                aside_.emplace(key, std::move(*half));
                return std::nullopt;
            }
            fitted = cover_render::fit_levelled(*half);
        }
        aside_.reset();
        if (keeps) keep_fit(how, *fitted);
        return fitted;
    });
}

}  // namespace velmar_launcher::imgcache
