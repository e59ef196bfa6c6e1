/* The link wraps of MuPDF calls, in one table: for each call the shim
 * stands in for (crengine/CMakeLists.txt, CRENGINE_MUPDF_WRAPS), a way to
 * make MuPDF call it from inside itself, and a count of the times its wrap
 * was reached. A wrap takes MuPDF's own calls only when MuPDF is linked
 * from its static archives; linked as a shared library, MuPDF calls its
 * own function past the wrap, and mu_wrap_in_force says so. */
#include <stdatomic.h>
#include <string.h>

#include "mu_internal.h"

static atomic_ulong reached[MU_WRAP_COUNT];

void mu_wrap_reached(mu_wrap which) { atomic_fetch_add(&reached[which], 1); }

/* MuPDF's EPUB reader opening an archive of a stream: an empty ZIP (its
 * end record alone), which has no container, so the open throws after the
 * archive is made. */
static void probe_zip_archive(fz_context* ctx, void* args) {
    (void)args;
    static const unsigned char empty_zip[22] = {'P', 'K', 5, 6};
    fz_stream* stm = fz_open_memory(ctx, empty_zip, sizeof empty_zip);
    fz_document* doc = NULL;
    fz_try(ctx) doc = fz_open_document_with_stream(ctx, "application/epub+zip", stm);
    fz_always(ctx) {
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) { /* the archive was opened or not; the count says which */ }
}

/* An HTML page laid out and counted, whatever becomes of it: the probes
 * below ask only whether MuPDF's calls on the way came through a wrap. */
static void count_html_page(fz_context* ctx, const char* page, size_t len) {
    fz_stream* stm = NULL;
    fz_document* doc = NULL;
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx) {
        stm = fz_open_memory(ctx, (const unsigned char*)page, len);
        doc = fz_open_document_with_stream(ctx, "text/html", stm);
        fz_count_pages(ctx, doc);
    }
    fz_always(ctx) {
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) { /* laid out or not */ }
}

/* MuPDF's HTML layout choosing a face for a paragraph in a generic family,
 * which it looks for among its built-in faces. */
static void probe_builtin_font(fz_context* ctx, void* args) {
    (void)args;
    static const char page[] = "<html><body><p style=\"font-family: serif\">x</p></body></html>";
    count_html_page(ctx, page, sizeof page - 1);
}

/* MuPDF's HTML reader loading the face a stylesheet's @font-face names,
 * from a file outside any archive (one that is not there: the wrap is
 * reached before the read fails, and MuPDF goes on without the face). */
static void probe_read_file(fz_context* ctx, void* args) {
    (void)args;
    static const char page[] =
        "<html><head><style>@font-face { font-family: probe; src: url(/nonexistent/orvell-probe-face.ttf) }"
        "</style></head><body><p style=\"font-family: probe\">x</p></body></html>";
    count_html_page(ctx, page, sizeof page - 1);
}

static const struct {
    const char* name;
    mu_wrap which;
    mu_step probe;
} wraps[] = {
    {"fz_open_zip_archive_with_stream", MU_WRAP_ZIP_ARCHIVE, probe_zip_archive},
    {"fz_lookup_builtin_font", MU_WRAP_BUILTIN_FONT, probe_builtin_font},
    {"fz_read_file", MU_WRAP_READ_FILE, probe_read_file},
};

int mu_wrap_in_force(mu_engine* e, const char* name, char* err) {
    for (size_t i = 0; i < sizeof wraps / sizeof wraps[0]; i++) {
        if (strcmp(wraps[i].name, name) != 0) continue;
        const unsigned long before = atomic_load(&reached[wraps[i].which]);
        if (mu_guarded(e->ctx, wraps[i].probe, NULL, NULL, err) != 0) return 0;
        if (atomic_load(&reached[wraps[i].which]) != before) return 1;
        mu_put_text(err, "MuPDF called its own function past the shim's wrap: the link wrap takes MuPDF's own "
                         "calls only when MuPDF is linked from its static archives");
        return 0;
    }
    mu_put_text(err, "the shim has no probe for this wrap (mu_wraps.c)");
    return -1;
}
