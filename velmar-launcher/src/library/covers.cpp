/*
 * Finds the cover of a book and fits it to a slot on the screen. The first half scales a grey
 * picture, levels it and centres it on paper, and builds the cache key for each size and mode. The
 * second half looks for a cover in the artwork folder, then among the thumbnails, then in the
 * book's record, and works out slot sizes from its shape. Shapes are read from file headers where
 * possible, so that laying out cards need not load whole pictures.
 */
#include "velmar_launcher/covers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "orvell_platform/profile.h"
#include "orvell_formats/grey_picture.h"
#include "velmar_launcher/artwork.h"
#include "velmar_ui/services/cover_render.h"
#include "orvell_records/stats.h"

namespace velmar_launcher::cover_render {

namespace fs = std::filesystem;
using orvell_formats::face::Grey;

// First of the two steps of fit(). With keep the whole picture fits inside the slot: 600 by 800
// into 200 by 200 has scales 0.333 and 0.25, takes the smaller and becomes 150 by 200. Without
// keep it is stretched to the slot exactly.
imgcache::HalfFit fit_resampled(const Grey& picture, std::uint32_t width, std::uint32_t height, bool keep) {
    imgcache::HalfFit half;
    half.width = width;
    half.height = height;
    if (picture.width == 0 || picture.height == 0 || width == 0 || height == 0) return half;
    std::uint32_t iw = width, ih = height;
    if (keep) {
        const double sx = static_cast<double>(width) / picture.width;
        const double sy = static_cast<double>(height) / picture.height;
        double s = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::min(sx, sy);
        const auto side = [&](std::uint32_t n, std::uint32_t most) {
            const double v = std::round(static_cast<double>(n) * s);
            // A very thin picture keeps at least one pixel: 1000 by 1 into 100 by 100 scales its
            // height to 0.1, which rounds to 0 and is raised to 1. The negated test also catches a
            // NaN.
            if (!(v >= 1)) return std::uint32_t{1};
            return std::min(most, static_cast<std::uint32_t>(v));
        };
        iw = side(picture.width, width);
        ih = side(picture.height, height);
    }
    half.scaled = orvell_formats::face::resample(picture, iw, ih);
    return half;
}

Grey fit_levelled(const imgcache::HalfFit& half) {
    const std::uint32_t width = half.width, height = half.height;
    Grey canvas = Grey::paper(width, height);
    const std::uint32_t iw = half.scaled.width, ih = half.scaled.height;
    // A scaled picture larger than the slot would make the unsigned margins below wrap and the
    // copy run outside the canvas, so blank paper is returned.
    if (iw == 0 || ih == 0 || iw > width || ih > height) return canvas;
    // Input and output sizes are the same because the scaling has already been done; the levels
    // must match that size, or the row copies would read past their end.
    const auto levels = velmar_ui::cover_render::render(half.scaled.pixels, iw, ih, iw, ih);
    if (levels.size() != static_cast<std::size_t>(iw) * ih) return canvas;
    // Centres the picture, with an odd spare pixel going to the right or bottom. A 150 by 200
    // picture in a 200 by 200 slot starts at left 25, top 0.
    const std::uint32_t left = (width - iw) / 2, top = (height - ih) / 2;
    for (std::uint32_t y = 0; y < ih; ++y) {
        std::memcpy(&canvas.pixels[static_cast<std::size_t>(top + y) * width + left],
                    &levels[static_cast<std::size_t>(y) * iw], iw);
    }
    return canvas;
}

Grey fit(const Grey& picture, std::uint32_t width, std::uint32_t height, bool keep) {
    return fit_levelled(fit_resampled(picture, width, height, keep));
}

// Takes 2 layout units off each side before scaling, so a side of 62 at scale 2 gives 120 pixels.
// The result stays between 1 and 65535, and a NaN gives 1.
std::pair<std::uint32_t, std::uint32_t> slot_pixels(double width, double height, double scale) {
    const auto side = [&](double v) {
        const double r = std::round((v - 2.0) * scale);
        if (!(r >= 1.0)) return std::uint32_t{1};
        return static_cast<std::uint32_t>(std::min(r, 65535.0));
    };
    return {side(width), side(height)};
}

// ab.pgm at 200 by 300 with keep becomes ab.fit-200x300-true. The artwork sweep recognises the
// .fit- extension and swaps it for .pgm to find the cover, so the two must change together.
fs::path kept_fit_path(const fs::path& source, std::uint32_t w, std::uint32_t h, bool keep) {
    fs::path out = source;
    out.replace_extension("fit-" + std::to_string(w) + "x" + std::to_string(h) + "-" + (keep ? "true" : "false"));
    return out;
}

imgcache::Picture sized_cover(const fs::path& source, bool keep, double width, double height,
                              imgcache::ImageCache& cache, double scale, bool kept_on_disk) {
    const auto [w, h] = slot_pixels(width, height, scale);
    auto key = imgcache::ImageKey::for_file(source);
    if (!key) return nullptr;
    // Each size and mode of one file is its own entry.
    fs::path variant = source;
    variant.replace_extension("pgm-" + std::to_string(w) + "x" + std::to_string(h) + "-" + (keep ? "true" : "false") +
                              "-grey16-v1");
    // The key is made from the real file first and only its path is replaced, so the sizes and
    // modes of one source stay apart while the rest of the key still describes that source.
    key->path = std::move(variant);
    return cache.render(*key, {source, w, h, keep, kept_on_disk ? kept_fit_path(source, w, h, keep) : fs::path()});
}

}  // namespace velmar_launcher::cover_render

namespace velmar_launcher::recents {

namespace fs = std::filesystem;

namespace {

bool is_regular(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string digest_of(const Recent& r) {
    return r.digest.empty() ? orvell_records::store::digest_of(r.path) : r.digest;
}

fs::path thumb_file(const CoverSource& source, BookRef book) {
    if (book.launcher_thumb) return source.library_thumbs / (digest_of(book.record) + ".pgm");
    return source.thumbs / (digest_of(book.record) + ".thumb.pgm");
}

Picture load(const CoverSource& source, const fs::path& file) {
    auto key = imgcache::ImageKey::for_file(file);
    if (!key) return nullptr;
    return source.cache->load(*key, file);
}

// Width over height, held between 0.55 and 0.85 so that odd covers do not upset the layout; a
// square one counts as 0.85. Callers rule out a zero height first.
double clamped_aspect(Shape s) { return std::clamp(static_cast<double>(s.width) / s.height, 0.55, 0.85); }

// A cover file's size as reading it whole would find it, from its first
// bytes and its length: a first frame asks it of every cover it shows,
// whose fitted pictures are kept, and a whole picture is most of a
// megabyte read, copied and faulted in. Nothing where the file is not
// there; a file its header cannot speak for is read whole.
std::optional<Shape> file_shape(const CoverSource& source, const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    constexpr std::size_t kHead = 4096;
    // A larger file is one a whole read refuses (its default bound).
    constexpr std::uint64_t kWholeMost = 64u << 20;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (S_ISREG(st.st_mode) && size <= kWholeMost) {
        std::string head(kHead, '\0');
        std::size_t got = 0;
        if (const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            while (got < kHead) {
                const ssize_t n = ::read(fd, head.data() + got, kHead - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
        head.resize(got);
        const auto header = orvell_formats::face::pgm_header(head);
        // The header is believed only if it lies wholly within the bytes read and the file is long
        // enough for its pixels. The size test stands before the subtraction, which is unsigned
        // and would wrap.
        if (header && header->pixels_at <= head.size() && size >= header->pixels_at &&
            size - header->pixels_at >= static_cast<std::uint64_t>(header->width) * header->height)
            return Shape{header->width, header->height};
    }
    if (const Picture p = load(source, file)) return shape_of(p);
    return std::nullopt;
}

}  // namespace

Shape shape_of(const Picture& full) {
    if (!full || full->width == 0 || full->height == 0) return {};
    return {full->width, full->height};
}

// Tries the same places in the same order as cover_image(), so that the slot is measured for the
// picture that will be shown. Keep the two in step.
Shape cover_shape(const CoverSource& source, BookRef book) {
    if (source.art) {
        if (auto file = artwork::art_path(*source.art, book.record.path)) {
            if (auto s = file_shape(source, *file)) return *s;
        }
    }
    if (!source.thumbs.empty()) {
        if (auto s = file_shape(source, thumb_file(source, book))) return *s;
    }
    if (book.record.thumb) return {book.record.thumb->width, book.record.thumb->height};
    return {};
}

double interface_scale() {
    const auto* profile = orvell_platform::current();
    if (!profile) return 1.0;
    return orvell_platform::layout_scale_of(profile, profile->panel_width);
}

CoverSource CoverSource::with_dir(CoverSource source, fs::path folder) {
    source.art = std::move(folder);
    return source;
}

Picture cover_image(const CoverSource& source, BookRef book) {
    if (source.art) {
        if (auto file = artwork::art_path(*source.art, book.record.path)) {
            if (auto p = load(source, *file)) return p;
        }
    }
    if (!source.thumbs.empty()) {
        if (auto p = load(source, thumb_file(source, book))) return p;
    }
    if (book.record.thumb) return std::make_shared<const orvell_formats::face::Grey>(*book.record.thumb);
    return nullptr;
}

Picture cover_or_placeholder(const CoverSource& source, BookRef book, bool keep, double width, double height) {
    if (!source.sized) return cover_image(source, book);
    std::optional<fs::path> file;
    if (source.art) {
        // An artwork name exists for any readable book, whether or not its cover has been
        // extracted, so the file itself is checked before it is preferred to the thumbnail.
        if (auto art = artwork::art_path(*source.art, book.record.path); art && is_regular(*art)) file = std::move(art);
    }
    // Only the cover queue's own covers: their folder is swept with them.
    const bool kept_on_disk = file && source.fits_kept;
    if (!file) file = thumb_file(source, book);
    return cover_render::sized_cover(*file, keep, width, height, *source.cache, source.scale, kept_on_disk);
}

double card_slot_width(Shape full) {
    if (full.width == 0 || full.height == 0) return 48;
    // Rounding half the width keeps the slot even, and the added 2 is what slot_pixels() takes off
    // again. A 600 by 800 cover gives 0.75 times 30, which is 22.5, rounds to 23 and yields 48,
    // the same as for no cover.
    return 2 * std::round(clamped_aspect(full) * 30) + 2;
}

double card_slot_width(const Picture& full) { return card_slot_width(shape_of(full)); }

Picture card_cover(const CoverSource& source, BookRef book) {
    if (auto fitted = cover_or_placeholder(source, book, false, card_slot_width(cover_shape(source, book)), 62))
        return fitted;
    return cover_image(source, book);
}

double aspect_width(Shape full) {
    if (full.width == 0 || full.height == 0) return 256;
    // A 600 by 800 cover gives 0.75 * 339 * 0.5 = 127.125, so 127 and a width of 254.
    return 2 * std::round(clamped_aspect(full) * 339 * 0.5);
}

double aspect_width(const Picture& full) { return aspect_width(shape_of(full)); }

// Appends to out without clearing it. first is the place in shapes of the first book here; a book
// beyond the end of shapes gets the width used without a cover.
void home_cards(std::vector<HomeCover>& out, const std::vector<Recent>& books, const std::vector<Shape>& shapes,
                std::size_t wanted, std::size_t first, std::uint8_t layout, const CoverSource& source) {
    static constexpr double kCarousel[3][2] = {{264, 350}, {239, 317}, {210, 279}};
    for (std::size_t i = 0; i < books.size() && i < wanted; ++i) {
        const std::size_t at = first + i;
        const double width = aspect_width(at < shapes.size() ? shapes[at] : Shape{});
        double sw = width, sh = 339;
        // The first three cards of this layout are fitted to fixed sizes, yet card.width below
        // still follows the cover's own shape.
        if (layout == 1 && i < 3) {
            sw = kCarousel[i][0];
            sh = kCarousel[i][1];
        }
        Picture picture = cover_or_placeholder(source, {books[i]}, layout != 0, sw, sh);
        if (!picture) picture = cover_image(source, {books[i]});
        HomeCover card;
        card.has_picture = picture != nullptr;
        card.picture = std::move(picture);
        card.width = width;
        card.title = books[i].title;
        card.progress = orvell_records::stats::progress_label(books[i]);
        out.push_back(std::move(card));
    }
}

}  // namespace velmar_launcher::recents
