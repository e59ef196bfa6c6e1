// Drawing the page shown into the caller's buffer: white where nothing is
// drawn, the page placed inside the margins, the engine's gamma applied;
// and, for a page MuPDF would not draw, why, in a reader's words. Apart
// from the page calls, since drawing changes for its own reasons (a
// panel's tones, a picture's decoding) and they do not.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "orvell_platform_linux/log.h"
#include "shim.h"

using namespace crengine_shim;

namespace {

// Why a page MuPDF would not draw could not be drawn, in a reader's
// words: its decoded pixels would not fit (MuPDF ran out of memory, or
// refused the size before it tried), or its bytes are damaged.
const char* undrawable_why(const char* err) {
    std::string e(err);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    bool large = mu_failed_for_memory() != 0;
    for (const char* word : {"too large", "too wide", "too big", "overflow", "out of range", "out of memory", "malloc"})
        large = large || e.find(word) != std::string::npos;
    return large ? "it is too large to decode" : "it is damaged";
}

}  // namespace

extern "C" {

int cre_render_page(cre_view* v, unsigned char* buf, size_t size, int width, int height, int pitch) {
    return guarded(v, "cre_render_page", Needs::Document, [&] {
        if (!buf) return record(v, CRE_ERR_ARG, "no buffer given");
        if (width != v->page_width || height != v->page_height)
            return record(v, CRE_ERR_ARG, "buffer is %dx%d, the page size is %dx%d", width, height, v->page_width,
                          v->page_height);
        if (width > pitch) return record(v, CRE_ERR_ARG, "pitch %d is narrower than the page (%d)", pitch, width);
        unsigned long need = (unsigned long)pitch * (unsigned long)height;
        if (need > size)
            return record(v, CRE_ERR_ARG, "buffer is %lu bytes, %lu are needed", (unsigned long)size, need);
        if (int rc = check_first_page(v, "cre_render_page"); rc != 0) return rc;
        Document& d = *v->document;
        for (int y = 0; y < height; ++y)
            std::memset(buf + std::size_t(y) * std::size_t(pitch), 255, std::size_t(width));
        if (d.page_count <= 0) return 0;
        // Inside the margins; a fixed page fitted there. The picture boxes
        // use the same placement, so they are the ones this render keeps.
        const Placement p = placement(v);
        char err[MU_ERR_SIZE] = {0};
        // A page whose characters are matched already (turned back to,
        // drawn again) is drawn without reading them once more.
        const bool known = d.book.format != Format::Fixed && nav_of(d).has_drawn(d.current_page);
        mu_text_known(d.mu, known ? d.current_page : -1);
        if (mu_render(engine().mu, d.mu, d.current_page, p.scale, p.dx, p.dy, buf, width, height, pitch, err) != 0) {
            orvell_platform_linux::log::say("crengine: page " + std::to_string(d.current_page + 1) + " of " + d.path +
                                            " would not draw: " + err);
            // The book's own bytes are at fault, not the call: the caller
            // shows the page as one that could not be drawn, with why.
            return record(v, CRE_ERR_FORMAT, "%s", undrawable_why(err));
        }
        const double gamma = engine().gamma;
        if (gamma != 1.0) {
            unsigned char lut[256];
            for (int i = 0; i < 256; ++i) lut[i] = (unsigned char)std::lround(255.0 * std::pow(i / 255.0, gamma));
            for (int y = 0; y < height; ++y) {
                unsigned char* row = buf + std::size_t(y) * std::size_t(pitch);
                for (int x = 0; x < width; ++x) row[x] = lut[row[x]];
            }
        }
        // What a page shown draws as boxes is said even where nothing else
        // asks for its characters (a preview): the render read them in the
        // same run and said so; a render that kept none has them read.
        if (d.book.format != Format::Fixed && !known && !mu_render_kept_text(d.mu))
            (void)nav_of(d).drawn(engine().mu, d.mu, d.current_page);
        return 0;
    });
}

}  // extern "C"
