// Pictures: the book's cover, the one picture of a page, picture files
// fitted to a field, and where the pictures of the page lie.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "orvell_formats/coverfile.h"
#include "orvell_platform_linux/log.h"
#include "shim.h"

namespace crengine_shim {

namespace {

// Owns one block allocated with malloc. The address of p is handed to C calls as their
// out-parameter, and the destructor releases the block on early returns too; a p still null is
// harmless to free.
struct Malloced {
    unsigned char* p = nullptr;
    ~Malloced() { std::free(p); }
};

// The drawn size w x h, and the offset x, y of its top left corner within the field.
struct Fit {
    int w, h, x, y;
};

// Fits W x H into width x height, keeping the proportions, centred.
Fit fit_into(std::int64_t W, std::int64_t H, std::int64_t width, std::int64_t height) {
    std::int64_t dw, dh;
    // Compares H/W with height/width by cross-multiplying, so nothing is lost to division, and
    // 64-bit operands keep the products from overflowing. When the picture is the flatter of the
    // two, the width binds: 1000x500 into 600x800 compares 300000 with 800000 and gives 600x300 at
    // (0, 250). Otherwise the height binds. W and H must be at least 1, since one of them divides;
    // the callers refuse smaller sizes first.
    if (H * width < W * height) {
        dw = width;
        // Adding half the divisor rounds to the nearest pixel instead of down.
        dh = (H * width + W / 2) / W;
    } else {
        dh = height;
        dw = (W * height + H / 2) / H;
    }
    // A very thin picture can round to nothing: 5000x1 into 100x100 gives a height of 0, raised
    // here to 1. The clamp needs width and height of at least 1, which field_checks has
    // established.
    dw = std::clamp<std::int64_t>(dw, 1, width);
    dh = std::clamp<std::int64_t>(dh, 1, height);
    return {int(dw), int(dh), int((width - dw) / 2), int((height - dh) / 2)};
}

// Scales a grey picture to dw x dh and puts it at (x, y) of the field.
bool draw_into(const unsigned char* src, int sw, int sh, unsigned char* field, int pitch, int x, int y, int dw,
               int dh) {
    Malloced scaled;
    char err[MU_ERR_SIZE] = {0};
    // A failed scaling returns before the field is touched, so the caller's cleared background is
    // what remains.
    if (mu_scale_grey(engine().mu, src, sw, sh, dw, dh, &scaled.p, err) != 0) return false;
    // Rows are copied one at a time because the scaled picture is packed at dw bytes a row while
    // the field's rows lie pitch bytes apart. Nothing is clipped here: the caller must pass a
    // rectangle that lies inside the field.
    for (int r = 0; r < dh; ++r)
        std::memcpy(field + std::size_t(y + r) * std::size_t(pitch) + std::size_t(x), scaled.p + std::size_t(r) * dw,
                    std::size_t(dw));
    return true;
}

// Paints the field white, the background left around a fitted picture. Bytes between width and
// pitch in each row keep what they held.
void clear_field(unsigned char* buf, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y) std::memset(buf + std::size_t(y) * std::size_t(pitch), 255, std::size_t(width));
}

// Checks the caller's buffer before anything is drawn; a result other than 0 is the recorded
// error, which callers return as it is. The order matters: once width is positive and pitch is no
// narrower, the casts to unsigned below cannot meet a negative number.
int field_checks(cre_view* v, unsigned char* buf, size_t size, int width, int height, int pitch) {
    if (!buf) return record(v, CRE_ERR_ARG, "no buffer given");
    if (width < 1 || height < 1)
        return record(v, CRE_ERR_ARG, "the field is %dx%d and both sides must be positive", width, height);
    if (width > pitch) return record(v, CRE_ERR_ARG, "pitch %d is narrower than the field (%d)", pitch, width);
    // The last row counts with its full pitch as well: 600x800 at pitch 608 needs 486400 bytes,
    // even though the last 8 are never drawn on.
    unsigned long need = (unsigned long)pitch * (unsigned long)height;
    if (need > size) return record(v, CRE_ERR_ARG, "buffer is %lu bytes, %lu are needed", (unsigned long)size, need);
    return 0;
}

// Owns the two arrays that mu_page_facts_of may leave in f, so the refusals that follow that call
// can return without freeing them by hand.
struct Facts {
    mu_page_facts f{};
    ~Facts() {
        std::free(f.image_rects);
        std::free(f.first_image);
    }
};

}  // namespace

// Window position of the page's layout coordinates: the page is drawn at
// the margins, at one pixel a unit (fixed pages are fitted, see render).
Placement placement(cre_view* v) {
    Document& d = *v->document;
    // Negative margins count as 0, and the area left between the margins is held to at least 1
    // pixel a side, so the scale below stays positive.
    int l = std::max(0, v->margin_left), t = std::max(0, v->margin_top);
    int r = std::max(0, v->margin_right), b = std::max(0, v->margin_bottom);
    int aw = std::max(1, v->page_width - l - r), ah = std::max(1, v->page_height - t - b);
    Placement p{1, float(l), float(t)};
    if (!d.reflowable) {
        float pw = 0, ph = 0;
        char err[MU_ERR_SIZE] = {0};
        // If the bounds cannot be read or are empty, the page stays at scale 1 in the margins'
        // corner, and there is no division by zero.
        if (mu_page_bounds(engine().mu, d.mu, d.current_page, &pw, &ph, err) == 0 && pw > 0 && ph > 0) {
            // The smaller ratio lets the whole page fit, and the spare room is halved to centre
            // it. With 20-pixel margins in a 600x800 view the area is 560x760; a 280x190 page gets
            // scale 2, dx 20 and dy 20 + (760 - 380) / 2 = 210.
            p.scale = std::min(float(aw) / pw, float(ah) / ph);
            p.dx += (float(aw) - pw * p.scale) / 2;
            p.dy += (float(ah) - ph * p.scale) / 2;
        }
    }
    return p;
}

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

void orvell_picture_left_out(const char* why) {
    // Building the string or logging may throw, and no exception may leave through this C
    // interface; the message is then dropped.
    try {
        orvell_platform_linux::log::say(std::string("crengine: a picture of this page is left out: ") + why);
    } catch (...) {
    }
}

// Returns 1 when a picture of this size must not be drawn, 0 when it may. The reason goes to why,
// cut to room bytes; callers wanting just the verdict pass null and 0.
int orvell_picture_refused(long long width, long long height, char* why, size_t room) {
    try {
        // A negative side becomes 0, since a plain cast to unsigned would turn it into an enormous
        // one.
        const auto side = [](long long n) { return n < 0 ? std::uint64_t{0} : std::uint64_t(n); };
        auto refusal = orvell_formats::coverfile::too_large(side(width), side(height));
        if (!refusal) return 0;
        if (why && room > 0) std::snprintf(why, room, "%s", refusal->c_str());
        return 1;
    } catch (...) {
        // If the check itself throws, the picture counts as refused, with a message written
        // straight into the caller's buffer.
        if (why && room > 0) std::snprintf(why, room, "the picture is %lld by %lld pixels", width, height);
        return 1;
    }
}

// Draws the cover centred on white. The buffer stays as it was until the cover has been decoded,
// so the refusals before that leave the caller's pixels alone.
int cre_cover_image(cre_view* v, unsigned char* buf, size_t size, int width, int height, int pitch, int* drawn_width,
                    int* drawn_height) {
    return guarded(v, "cre_cover_image", Needs::Document, [&] {
        if (int rc = field_checks(v, buf, size, width, height, pitch); rc != 0) return rc;
        const Book& book = v->document->book;
        const std::string& cover = cover_bytes(book);
        // Asked before the test for missing bytes, so that a cover named but refused is reported
        // with its reason and not as a book without one.
        if (book.names_cover && !book.cover_refusal.empty())
            return record(v, CRE_ERR_FORMAT, "the book's cover is not drawn: %s", book.cover_refusal.c_str());
        if (!book.names_cover || cover.empty()) return record(v, CRE_ERR_NO_COVER, "this book names no cover image");
        // The picture's own header is asked first (a PNG's or a JPEG's),
        // before MuPDF reads anything of it.
        if (auto said = orvell_formats::coverfile::dimensions(cover))
            if (auto refusal = orvell_formats::coverfile::too_large(said->first, said->second))
                return record(v, CRE_ERR_FORMAT, "the book's cover is not drawn: %s", refusal->c_str());
        const auto* bytes = reinterpret_cast<const unsigned char*>(cover.data());
        int W = 0, H = 0;
        char err[MU_ERR_SIZE] = {0};
        if (mu_image_size(engine().mu, bytes, cover.size(), &W, &H, err) != 0)
            return record(v, CRE_ERR_FORMAT, "the book names a cover image the engine would not decode");
        if (W < 1 || H < 1) return record(v, CRE_ERR_FORMAT, "the cover image says it is %dx%d", W, H);
        char why[MU_ERR_SIZE] = {0};
        // The size is checked again, now as MuPDF reads it, because the header check above passes
        // over a picture whose dimensions it cannot tell. This comes before the decoding, which is
        // where the full pixels are produced.
        if (orvell_picture_refused(W, H, why, sizeof why))
            return record(v, CRE_ERR_FORMAT, "the book's cover is not drawn: %s", why);
        Malloced grey;
        int gw = 0, gh = 0;
        if (mu_decode_grey(engine().mu, bytes, cover.size(), &grey.p, &gw, &gh, err) != 0)
            return record(v, CRE_ERR_FORMAT, "the book names a cover image the engine would not decode");
        // The proportions come from the stated W x H, while the scaling below reads the pixels at
        // their decoded size, gw x gh.
        Fit f = fit_into(W, H, width, height);
        clear_field(buf, width, height, pitch);
        if (!draw_into(grey.p, gw, gh, buf, pitch, f.x, f.y, f.w, f.h))
            return record(v, CRE_ERR_INTERNAL, "cre_cover_image threw");
        if (drawn_width) *drawn_width = f.w;
        if (drawn_height) *drawn_height = f.h;
        return 0;
    });
}

// Draws the picture of a page that consists of one picture and no text, fitted as a cover is.
// Other pages give CRE_ERR_NOT_ONE_IMAGE, which tells them apart from a sole picture that could
// not be decoded, CRE_ERR_FORMAT.
int cre_page_sole_image(cre_view* v, unsigned char* buf, size_t size, int width, int height, int pitch,
                        int* drawn_width, int* drawn_height) {
    return guarded(v, "cre_page_sole_image", Needs::Document, [&] {
        if (int rc = field_checks(v, buf, size, width, height, pitch); rc != 0) return rc;
        if (int rc = check_render(v, "cre_page_sole_image"); rc != 0) return rc;
        Document& d = *v->document;
        if (d.page_count <= 0) return record(v, CRE_ERR_NOT_ONE_IMAGE, "this page has no document range");
        Facts facts;
        char err[MU_ERR_SIZE] = {0};
        if (mu_page_facts_of(engine().mu, d.mu, d.current_page, 1, &facts.f, err) != 0)
            return record(v, CRE_ERR_INTERNAL, "cre_page_sole_image threw");
        if (facts.f.carries_text) return record(v, CRE_ERR_NOT_ONE_IMAGE, "this page carries text");
        if (facts.f.images != 1) return record(v, CRE_ERR_NOT_ONE_IMAGE, "this page carries %d images", facts.f.images);
        if (!facts.f.first_image)
            return record(v, CRE_ERR_FORMAT, "the one image on this page is one the engine would not decode");
        // These sides serve both as the proportions and as the dimensions of the decoded pixel
        // block, so no second decoding is needed.
        int W = facts.f.first_w, H = facts.f.first_h;
        if (W < 1 || H < 1) return record(v, CRE_ERR_FORMAT, "the image on this page says it is %dx%d", W, H);
        Fit f = fit_into(W, H, width, height);
        clear_field(buf, width, height, pitch);
        if (!draw_into(facts.f.first_image, W, H, buf, pitch, f.x, f.y, f.w, f.h))
            return record(v, CRE_ERR_INTERNAL, "cre_page_sole_image threw");
        if (drawn_width) *drawn_width = f.w;
        if (drawn_height) *drawn_height = f.h;
        return 0;
    });
}

// Fits a PNG or JPEG file into a field whose rows are packed, width bytes apart. It needs a view
// but no open document, so it enters the view and catches exceptions itself instead of going
// through guarded.
int cre_fit_image(cre_view* v, const char* path, unsigned char* buf, size_t size, int width, int height) {
    if (!v) return record(nullptr, CRE_ERR_ARG, "no view");
    enter(v);
    try {
        // The limit of 4096 a side is tested before the multiplication, which keeps the product at
        // 16777216 or less.
        if (!buf || !path || width < 1 || width > 4096 || height < 1 || height > 4096 ||
            (unsigned long)width * (unsigned long)height > size)
            return record(v, CRE_ERR_ARG, "invalid image output");
        std::ifstream in(path, std::ios::binary);
        if (!in) return record(v, CRE_ERR_FORMAT, "cannot open image");
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8)) return record(v, CRE_ERR_FORMAT, "incomplete image header");
        static const unsigned char png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
        const bool is_png = std::memcmp(head, png, 8) == 0;
        // A JPEG opens with the marker FF D8, and the next marker starts with FF again.
        const bool is_jpeg = head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
        if (!is_png && !is_jpeg) return record(v, CRE_ERR_FORMAT, "unsupported image format");
        in.seekg(0, std::ios::end);
        std::string bytes(std::size_t(in.tellg()), '\0');
        in.seekg(0);
        if (!in.read(bytes.data(), std::streamsize(bytes.size())))
            return record(v, CRE_ERR_FORMAT, "cannot decode image");
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        int W = 0, H = 0;
        char err[MU_ERR_SIZE] = {0};
        if (mu_image_size(engine().mu, data, bytes.size(), &W, &H, err) != 0)
            return record(v, CRE_ERR_FORMAT, "cannot decode image");
        if (orvell_picture_refused(W, H, nullptr, 0)) return record(v, CRE_ERR_FORMAT, "image exceeds 20 megapixels");
        // Truncates where fit_into rounds: 1000x669 into 300x300 has scale 0.3 and gives a height
        // of 200, not 201. A side never falls below 1.
        auto drawn = [&](int w0, int h0, int& dw, int& dh) {
            double s = std::min(double(width) / w0, double(height) / h0);
            dw = std::max(1, int(w0 * s));
            dh = std::max(1, int(h0 * s));
        };
        int dw = 0, dh = 0;
        drawn(W, H, dw, dh);
        // Cleared before the pixels are decoded, so a failure from here on leaves a white field or
        // part of one, not the old contents.
        clear_field(buf, width, height, width);
        if (is_jpeg) {
            int jw = 0, jh = 0, orient = 1;
            Malloced block;
            block.p = orvell_jpeg_scaled(path, width, height, &jw, &jh, &orient);
            // No block and a negative jw means broken data. No block with any other jw falls
            // through to the general decoder below.
            if (!block.p && jw < 0) return record(v, CRE_ERR_FORMAT, "invalid JPEG data");
            if (block.p) {
                // Exif orientations 5 to 8 swap the sides, so the fit is worked out again:
                // 4000x3000 in a 600x800 field becomes 600x800 instead of 600x450. draw_into turns
                // nothing, so the block must already be upright.
                if (orient >= 5) drawn(H, W, dw, dh);
                // The decoded block is 0x00RRGGBB; the page is grey.
                std::unique_ptr<unsigned char[]> grey(new unsigned char[std::size_t(jw) * std::size_t(jh)]);
                for (std::size_t i = 0, n = std::size_t(jw) * std::size_t(jh); i < n; ++i) {
                    const unsigned char* p = block.p + i * 4;
                    // In little-endian memory p[0] is blue, p[1] green and p[2] red. The weights
                    // add up to 1000 and the 500 rounds, so white stays 255 and pure red becomes
                    // 76.
                    grey[i] = (unsigned char)((p[2] * 299 + p[1] * 587 + p[0] * 114 + 500) / 1000);
                }
                if (!draw_into(grey.get(), jw, jh, buf, width, (width - dw) / 2, (height - dh) / 2, dw, dh))
                    return record(v, CRE_ERR_FORMAT, "incomplete image data");
                return 0;
            }
        }
        Malloced grey;
        int gw = 0, gh = 0;
        // The decoded size must match the stated one, as dw and dh were worked out from W x H.
        if (mu_decode_grey(engine().mu, data, bytes.size(), &grey.p, &gw, &gh, err) != 0 || gw != W || gh != H)
            return record(v, CRE_ERR_FORMAT, "incomplete image data");
        if (!draw_into(grey.p, gw, gh, buf, width, (width - dw) / 2, (height - dh) / 2, dw, dh))
            return record(v, CRE_ERR_FORMAT, "incomplete image data");
        return 0;
    } catch (...) {
        return record(v, CRE_ERR_INTERNAL, "image decoding failed");
    }
}

// Writes x, y, width and height for each visible picture, in window pixels and clipped to the
// view. Pictures beyond room are dropped without an error, and count tells how many were written.
int cre_page_image_rects(cre_view* v, int* rects, int room, int* count) {
    return guarded(v, "cre_page_image_rects", Needs::Document, [&] {
        if (!rects || !count) return record(v, CRE_ERR_ARG, "no output given");
        if (room < 0) return record(v, CRE_ERR_ARG, "a room of %d rectangles is not a room", room);
        *count = 0;
        // With no room the answer is 0 rectangles, given before the page is checked at all.
        if (room == 0) return 0;
        if (int rc = check_first_page(v, "cre_page_image_rects"); rc != 0) return rc;
        Document& d = *v->document;
        if (d.page_count <= 0) return 0;
        // Asked at every page turn: the pictures alone, not the page's text.
        struct Boxes {
            mu_rect* rects = nullptr;
            int count = 0;
            ~Boxes() { std::free(rects); }
        } boxes;
        char err[MU_ERR_SIZE] = {0};
        // In the render's pixels: the boxes the render of this page kept,
        // so a turn runs the page once.
        Placement p = placement(v);
        if (mu_page_image_rects_at(engine().mu, d.mu, d.current_page, p.scale, p.dx, p.dy, &boxes.rects, &boxes.count,
                                   err) != 0)
            return record(v, CRE_ERR_INTERNAL, "cre_page_image_rects threw");
        const int pw = v->page_width, ph = v->page_height;
        int written = 0;
        for (int i = 0; i < boxes.count && written < room; ++i) {
            const mu_rect& r = boxes.rects[i];
            if (r.x1 <= r.x0 || r.y1 <= r.y0) continue;
            // Both edges are truncated and the width is their difference, so neighbours sharing an
            // edge still meet: 10.6 to 20.4 becomes 10 to 20. A sliver from 10.2 to 10.9 comes out
            // 0 wide and is skipped.
            int x = int(r.x0), y = int(r.y0);
            int right = int(r.x1), bottom = int(r.y1);
            int w = right - x, h = bottom - y;
            if (w <= 0 || h <= 0) continue;
            // Cuts off what lies left of the window: from -30 to 50 leaves x 0 and width 50. A
            // picture wholly outside gets a width of 0 or less here, which the last check drops.
            if (x < 0) {
                w = right;
                x = 0;
            }
            if (y < 0) {
                h = bottom;
                y = 0;
            }
            if (y >= ph || x >= pw) continue;
            // At x 580 in a 600-pixel view, a width of 50 is cut to 20.
            if (x + w > pw) w = pw - x;
            if (y + h > ph) h = ph - y;
            if (w <= 0 || h <= 0) continue;
            int* out = rects + std::size_t(written) * 4;
            out[0] = x;
            out[1] = y;
            out[2] = w;
            out[3] = h;
            ++written;
        }
        *count = written;
        return 0;
    });
}

}  // extern "C"
