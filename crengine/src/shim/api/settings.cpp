// Settings of a view and of the engine, and the stylesheet the shim
// assembles from them.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "orvell_platform/files.h"
#include "shim.h"

namespace crengine_shim {

namespace {

// Takes the settings of a view and of the engine, and writes some of them out as CSS. A setter
// tests its value before storing it, so a refused call leaves the old setting, and then asks for a
// new render if a book is open and the layout depends on it. Some values also go to the engine,
// which has one of each whichever view set it. The stylesheet is put together from the view's
// fields on each call, so it follows the settings as they stand then.
bool dir_exists(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string with_slash(std::string s) {
    // An empty string would become "/", the root; cre_set_data_dir refuses an empty name before it
    // gets here.
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

bool has_document(const cre_view* v) { return v->document != nullptr; }

}  // namespace

// Rules marked !important, to win over the book's ordinary ones. The result is empty when no face
// is forced and justify is -1.
std::string forced_stylesheet_lines(const cre_view* v) {
    std::string css;
    if (v->face_forced && !v->font_face.empty()) {
        std::string face;
        // Quotes and backslashes are dropped, since either could end or alter the quoted CSS
        // string: My "Serif" becomes My Serif.
        for (char c : v->font_face)
            if (c != '"' && c != '\\') face += c;
        css += "\nbody, p { font-family: \"" + face + "\" !important; }\n";
    }
    // Mode -1 matches neither branch and writes nothing, so the alignment of the book's own styles
    // stands.
    if (v->justify == 0)
        css += "\nbody, p:-velmar-prose, li:-velmar-prose { text-align: left !important; }\n";
    else if (v->justify == 1)
        // MuPDF sets every line of a justified paragraph from the left, the
        // last one too, so right-to-left prose is set from its start side
        // ("left" there) rather than ending at the wrong side.
        css +=
            "\nbody, p:-velmar-prose, li:-velmar-prose { text-align: justify !important; }\n"
            "p.velmar-rtl, li.velmar-rtl { text-align: left !important; }\n";
    return css;
}

std::string assemble_stylesheet(const cre_view* v) {
    // The order matters: between rules of equal weight the later one wins, so the format's sheet
    // can override the first line, and the forced lines come last.
    return "html { page-break-inside: auto; }\n" + v->format_stylesheet + forced_stylesheet_lines(v);
}

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

int cre_set_page_size(cre_view* v, int width, int height) {
    return guarded(
        v, "cre_set_page_size", Needs::View,
        [&] {
            if (width <= 0 || height <= 0)
                return record(v, CRE_ERR_ARG, "page size %dx%d is not a page", width, height);
            // Both sides are stored before the render is asked for. cre_render_page then accepts
            // only a buffer of exactly this width and height.
            v->page_width = width;
            v->page_height = height;
            if (has_document(v)) request_render(v);
            return 0;
        },
        true);
}

int cre_set_dpi(cre_view* v, int dpi) {
    return guarded(
        v, "cre_set_dpi", Needs::View,
        [&] {
            if (dpi <= 0) return record(v, CRE_ERR_ARG, "dpi %d is not a dpi", dpi);
            v->dpi = dpi;
            // The engine holds a single dpi, so with several views the last one set is what it
            // has.
            engine().render_dpi = dpi;
            if (has_document(v)) request_render(v);
            return 0;
        },
        true);
}

int cre_set_font_face(cre_view* v, const char* face, int forced) {
    return guarded(v, "cre_set_font_face", Needs::View, [&] {
        if (!face || !*face) return record(v, CRE_ERR_ARG, "no font face given");
        v->font_face = face;
        // Without force the name is only handed to prefer_face; forced_stylesheet_lines writes no
        // font rule for it.
        v->face_forced = forced ? 1 : 0;
        prefer_face(v->font_face);
        if (has_document(v)) request_render(v);
        return 0;
    });
}

int cre_set_font_size(cre_view* v, int size) {
    return guarded(v, "cre_set_font_size", Needs::View, [&] {
        if (size <= 0) return record(v, CRE_ERR_ARG, "font size %d is not a size", size);
        v->font_size = size;
        if (has_document(v)) {
            // The document's limits always span 6 to 72 and widen to take in the size asked for: 4
            // gives 4 to 72, 12 gives 6 to 72, and 90 gives 6 to 90.
            v->document->min_font_size = size < 6 ? size : 6;
            v->document->max_font_size = size > 72 ? size : 72;
            request_render(v);
        }
        return 0;
    });
}

int cre_set_line_spacing(cre_view* v, int percent) {
    return guarded(v, "cre_set_line_spacing", Needs::View, [&] {
        if (percent <= 0) return record(v, CRE_ERR_ARG, "line spacing %d%% is not a spacing", percent);
        v->line_spacing = percent;
        if (has_document(v)) request_render(v);
        return 0;
    });
}

int cre_set_margins(cre_view* v, int left, int top, int right, int bottom) {
    return guarded(v, "cre_set_margins", Needs::View, [&] {
        if (left < 0 || top < 0 || right < 0 || bottom < 0)
            return record(v, CRE_ERR_ARG, "a margin cannot be negative (%d %d %d %d)", left, top, right, bottom);
        v->margin_left = left;
        v->margin_top = top;
        v->margin_right = right;
        v->margin_bottom = bottom;
        if (has_document(v)) request_render(v);
        return 0;
    });
}

int cre_set_justify(cre_view* v, int mode) {
    return guarded(v, "cre_set_justify", Needs::View, [&] {
        // Any negative mode is kept as -1 and any positive one as 1, the values
        // forced_stylesheet_lines tests for.
        v->justify = mode < 0 ? -1 : mode == 0 ? 0 : 1;
        if (has_document(v)) request_render(v);
        return 0;
    });
}

int cre_set_embedded_styles(cre_view* v, int on) {
    return guarded(v, "cre_set_embedded_styles", Needs::View, [&] {
        v->embedded_styles = on ? 1 : 0;
        if (has_document(v)) {
            // The open document has its own copy of the flag, so it is changed along with the
            // view's, before the render is asked for.
            v->document->embedded_styles = on != 0;
            request_render(v);
        }
        return 0;
    });
}

int cre_set_font_weight(cre_view* v, int weight) {
    return guarded(v, "cre_set_font_weight", Needs::View, [&] {
        if (weight < 1 || weight > 999) return record(v, CRE_ERR_ARG, "base weight %d is outside 1 to 999", weight);
        v->font_weight = weight;
        // Held by the engine as well as the view, so it is not one book's alone.
        engine().base_weight = weight;
        if (has_document(v)) request_render(v);
        return 0;
    });
}

int cre_set_font_gamma(cre_view* v, int gamma) {
    return guarded(v, "cre_set_font_gamma", Needs::View, [&] {
        if (gamma < 30 || gamma > 400) return record(v, CRE_ERR_ARG, "gamma %d hundredths is outside 30 to 400", gamma);
        // Tested before anything is stored, so a call made too early leaves both the view's gamma
        // and the engine's as they were.
        if (!font_manager_running()) return record(v, CRE_ERR_STATE, "no font manager: call cre_create first");
        v->font_gamma = gamma;
        // Hundredths become a factor: 180 gives 1.8. cre_render_page reads it at each drawing and
        // leaves the pixels alone at exactly 1.0.
        engine().gamma = gamma / 100.0;
        // Gamma acts on the drawn page; the layout stays as it is.
        return 0;
    });
}

int cre_set_document_cache(cre_view* v, int on) {
    return guarded(v, "cre_set_document_cache", Needs::View, [&] {
        // Only noted here: a book already open is neither changed nor laid out again.
        v->document_cache_allowed = on ? 1 : 0;
        return 0;
    });
}

int cre_set_storage_mb(cre_view* v, int mb) {
    return guarded(v, "cre_set_storage_mb", Needs::View, [&] {
        if (mb < 1 || mb > 2047)
            return record(v, CRE_ERR_ARG, "a node storage budget of %d MB is outside the engine's own %d to %d", mb, 1,
                          2047);
        // At the upper limit this is 2047 * 1048576 = 2146435072 bytes, just below 2^31. The
        // budget is not kept in the view.
        set_node_storage_size(std::uint32_t(mb) * 1048576u);
        return 0;
    });
}

int cre_set_data_dir(cre_view* v, const char* dir) {
    return guarded(
        v, "cre_set_data_dir", Needs::View,
        [&] {
            if (!dir || !*dir) return record(v, CRE_ERR_ARG, "no data directory given");
            if (!dir_exists(dir)) return record(v, CRE_ERR_IO, "no such data directory: %s", dir);
            // With the slash added, /data and /data/ give the same hyph path, so the comparison
            // below sees one directory.
            std::string base = with_slash(dir);
            std::string hyph = base + "hyph/";
            if (!dir_exists(hyph)) return record(v, CRE_ERR_IO, "the data directory has no hyph/: %s", dir);
            Engine& e = engine();
            // Naming the directory in use again does not read the dictionaries a second time.
            if (hyph != e.hyph_dir) {
                if (!hyph_init(hyph))
                    return record(v, CRE_ERR_IO, "no hyphenation dictionary read from %s", hyph.c_str());
                // Noted only after a successful read, so a directory that failed is tried again on
                // the next call.
                e.hyph_dir = hyph;
            }
            // Reached only when every step has succeeded; a failure leaves the view's earlier
            // directory in place.
            v->data_dir = base;
            return 0;
        },
        true);
}

int cre_set_hyphenation_language(cre_view* v, const char* tag) {
    return guarded(v, "cre_set_hyphenation_language", Needs::View, [&] {
        if (!tag || !*tag) return record(v, CRE_ERR_ARG, "no language tag given");
        if (!hyph_dictionaries_present())
            return record(v, CRE_ERR_STATE, "no hyphenation dictionaries: call cre_set_data_dir first");
        // Activation comes before the tag is stored, so the view never names a language whose
        // dictionary was refused.
        int r = hyph_activate(tag);
        if (r == -1) return record(v, CRE_ERR_NOTFOUND, "no hyphenation dictionary for %s", tag);
        if (r == -2) return record(v, CRE_ERR_INTERNAL, "the dictionary for %s would not activate", tag);
        v->hyphenation_language = tag;
        if (has_document(v)) request_render(v);
        return 0;
    });
}

int cre_set_hyphenation_by_book(cre_view* v, int on) {
    return guarded(v, "cre_set_hyphenation_by_book", Needs::View, [&] {
        // Stored without asking for a render, unlike the language itself.
        v->hyphenation_by_book = on ? 1 : 0;
        return 0;
    });
}

}  // extern "C"
