// A book's cover as a picture: the best cover file on the device, decoded,
// optionally fitted into a slot on the panel's 16 grey levels, through the
// shared image cache. Every look-up answers none on any file or format
// failure; nothing is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velmar_launcher/imgcache.h"
#include "orvell_platform/storage.h"
#include "orvell_records/recents.h"

namespace velmar_launcher::cover_render {

// The picture fitted into exactly width x height: with keep, scaled to fit
// inside and centred on white; without, stretched. Area resampling, then the
// cover renderer's 16 grey levels.
orvell_formats::face::Grey fit(const orvell_formats::face::Grey& picture, std::uint32_t width, std::uint32_t height,
                               bool keep);
// fit in its two halves, for a caller that spreads a big fit over two
// parts: the resample, then the levels laid on the paper. The second of the
// first is fit's picture, byte for byte.
imgcache::HalfFit fit_resampled(const orvell_formats::face::Grey& picture, std::uint32_t width, std::uint32_t height,
                                bool keep);
orvell_formats::face::Grey fit_levelled(const imgcache::HalfFit& half);

// The slot size in pixels for a slot of logical size: (w - 2, h - 2) times
// the interface scale, rounded, at least 1.
std::pair<std::uint32_t, std::uint32_t> slot_pixels(double width, double height, double scale);

// A cover file fitted for a slot of logical width x height, through the
// cache (each size and mode of a file is its own entry). scale is the
// interface scale (the panel width / 1264 under the session, else 1).
// With kept_on_disk, the fit is also kept in a file beside the source
// (kept_fit_path) for the next start.
imgcache::Picture sized_cover(const std::filesystem::path& source, bool keep, double width, double height,
                              imgcache::ImageCache& cache, double scale, bool kept_on_disk = false);

// Where a cover's fit into w x h pixels (keeping its proportions or not) is
// kept beside it: "{cover's stem}.fit-{w}x{h}-{keep}".
std::filesystem::path kept_fit_path(const std::filesystem::path& source, std::uint32_t w, std::uint32_t h, bool keep);

}  // namespace velmar_launcher::cover_render

namespace velmar_launcher::recents {

using imgcache::Picture;
using orvell_records::recents::Recent;

// The interface scale of this device: its panel width / 1264 when its
// programs run under the session, else 1.
double interface_scale();

// Where covers are looked for. One per session, shared by its pages; the
// cache is only touched on the event-loop thread.
struct CoverSource {
    std::filesystem::path thumbs;              // the reader's "{digest}.thumb.pgm" folder
    std::optional<std::filesystem::path> art;  // the cover queue's folder
    std::shared_ptr<imgcache::ImageCache> cache = std::make_shared<imgcache::ImageCache>();
    bool sized = false;
    double scale = 1.0;  // the interface scale for sized look-ups
    // Fits of the cover queue's covers are kept beside them between starts
    // (for the slots a first frame shows).
    bool fits_kept = false;
    // The launcher's own library thumbnails ("{digest}.pgm").
    std::filesystem::path library_thumbs =
        std::filesystem::path(orvell_platform::kCardRoot) / "velmar-linux/launcher/library/thumb";

    static CoverSource with_dir(CoverSource source, std::filesystem::path folder);
};

// A book as the cover look-ups see it: its Home record and whether its
// thumbnail is kept with the launcher's own library.
struct BookRef {
    const Recent& record;
    bool launcher_thumb = false;
};

// The book's full picture: its cover file, its thumbnail, the record's own
// thumbnail, else none.
Picture cover_image(const CoverSource& source, BookRef book);

// The size of a full picture, which gives a cover's slot its proportions;
// 0 x 0 for none.
struct Shape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Shape&) const = default;
};
Shape shape_of(const Picture& full);
// The size of the picture cover_image would give, read from the headers of
// the same files where they say it (no picture decoded or kept), else from
// the picture itself.
Shape cover_shape(const CoverSource& source, BookRef book);
// A picture fitted for a slot (logical pixels), or none; falls back to the
// full picture only when the source is not sized.
Picture cover_or_placeholder(const CoverSource& source, BookRef book, bool keep, double width, double height);
// The picture of the book's Home card (a slot 62 high, 36 to 54 wide).
Picture card_cover(const CoverSource& source, BookRef book);
// The width of that card slot for a full picture (48 without one).
double card_slot_width(const Picture& full);
double card_slot_width(Shape full);

// A cover of the Home strips and carousel.
struct HomeCover {
    Picture picture;
    std::string progress;
    std::string title;
    double width = 256;
    bool has_picture = false;

    bool operator==(const HomeCover&) const = default;
};

// 2 x round(aspect x 339 x 0.5) with the aspect clamped to 0.55 .. 0.85;
// 256 without a usable picture.
double aspect_width(const Picture& full);
double aspect_width(Shape full);

// Appends the cards of the first `wanted` books: shapes[first + i] is the
// size of books[i]'s full picture. layout 1 is the carousel (fixed slots),
// any other the strips. The full picture is read only for a card whose
// fitted one cannot be made.
void home_cards(std::vector<HomeCover>& out, const std::vector<Recent>& books, const std::vector<Shape>& shapes,
                std::size_t wanted, std::size_t first, std::uint8_t layout, const CoverSource& source);

}  // namespace velmar_launcher::recents
