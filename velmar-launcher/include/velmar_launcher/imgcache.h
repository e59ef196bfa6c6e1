// Decoded cover pictures kept in memory, most recently used first, so that
// redrawing a page does not decode the same files again.
//
// A picture stays an 8-bit grey picture here and is shared, so a copy costs
// a reference count; the window layer turns it into a toolkit picture whose
// red, green and blue are the grey value when it shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <utility>

#include "velmar_ui/services/face.h"

namespace velmar_launcher::imgcache {

using Picture = std::shared_ptr<const orvell_formats::face::Grey>;

// Which file (and which variant of it) a picture came from. The file's size
// and time are part of it, so a rewritten file misses the cache.
struct ImageKey {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // whole seconds; 0 when unreadable or before 1970
    std::filesystem::path path;

    // None when the file cannot be examined.
    static std::optional<ImageKey> for_file(const std::filesystem::path& path);
    bool operator==(const ImageKey& other) const {
        return size == other.size && modified == other.modified && path.compare(other.path) == 0;
    }
};

// How render makes a picture on a miss: the PGM at source fitted into
// width x height (cover_render::fit), from the whole picture when the cache
// keeps it (loaded under the same size and time), else from the file.
struct RenderRequest {
    std::filesystem::path source;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool keep = false;
    // Where the fitted picture is kept between starts (a binary PGM beside
    // the source); empty for none. A kept file is taken when it is newer
    // than the source and of the asked size, else made again and replaced.
    std::filesystem::path kept_as = {};
};

// A fit halfway: its picture resampled to the size it takes inside the
// slot of width x height, its levels still to make (cover_render).
struct HalfFit {
    orvell_formats::face::Grey scaled;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class ImageCache {
public:
    static constexpr std::size_t kCapacity = 56;
    explicit ImageCache(std::size_t capacity = kCapacity) : capacity_(capacity) {}

    // The picture of a binary PGM file as it is; none when it cannot be read.
    Picture load(const ImageKey& key, const std::filesystem::path& path);
    // The fitted picture; none when the source cannot be read.
    Picture render(const ImageKey& key, const RenderRequest& how);
    // While set, a render that has to fit a picture stops after its
    // resample and gives none: the half is kept aside, and the next render
    // of the same key finishes from it, so that a caller spreads one big
    // fit over two parts. A render found in the cache or kept on disk is
    // given whole as ever.
    void set_halfway(bool halfway) noexcept { halfway_ = halfway; }

    std::size_t size() const noexcept { return entries_.size(); }
    // How many pictures were decoded since the cache was made.
    std::size_t decodes() const noexcept { return decodes_; }
    // How many times a file was read for one.
    std::size_t reads() const noexcept { return reads_; }
    // How many fitted pictures were taken from the files they were kept in.
    std::size_t kept_reads() const noexcept { return kept_reads_; }

private:
    template <class Make>
    Picture look_up(const ImageKey& key, Make&& make);
    // The entry under key, leaving the order alone; none when absent.
    Picture kept(const ImageKey& key) const;

    std::list<std::pair<ImageKey, Picture>> entries_;
    std::size_t capacity_;
    bool halfway_ = false;
    std::optional<std::pair<ImageKey, HalfFit>> aside_;
    std::size_t decodes_ = 0;
    std::size_t reads_ = 0;
    std::size_t kept_reads_ = 0;
};

}  // namespace velmar_launcher::imgcache
