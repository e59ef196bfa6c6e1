/* The engine: MuPDF's context, made with the two callbacks that carry no
 * pointer of their own and so reach the one engine of the process: the
 * fonts' fallback and the lock, which the bound on a reflowable book's
 * layout counts. Apart from the book's calls, as it outlives every book. */
#include "mu_internal.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The engine singleton for MuPDF's font callback, which carries no user
 * pointer of its own. One engine exists per process. */
static mu_engine* g_engine;

/* The bound on the work of one call on a reflowable book. MuPDF's HTML
 * layout never finishes on a word it must break and cannot (under
 * overflow-wrap: break-word, a right-to-left word wider than the line: its
 * split point comes out at the word's start, so the word goes to the next
 * line, which is as narrow, for ever), and nothing in that loop returns or
 * allocates. What it does take, on every word it measures, is the FreeType
 * lock, so the lock callback counts and, now and then, reads the thread's
 * CPU time: past the bound it throws, which unwinds MuPDF's layout to the
 * call's own frame, and the book is marked as one whose layout does not
 * finish with these styles. CPU time, not wall time, so a busy machine does
 * not stop a layout that would have finished; a base plus a share per byte
 * of the book, so a long book laid out whole on a slow device still has far
 * more than it needs (the 3 MB long book of the benchmarks is counted in
 * 6 to 8 s here). */
static double g_bound_base = 2.0, g_bound_per_byte = 20e-6;
static int g_armed, g_ran_over;
static unsigned g_ticks;
static double g_cpu_until;

static double thread_cpu_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

void mu_set_layout_bound(double base_seconds, double seconds_per_byte) {
    g_bound_base = base_seconds > 0 ? base_seconds : 2.0;
    g_bound_per_byte = seconds_per_byte >= 0 ? seconds_per_byte : 20e-6;
}

static void lock_noted(void* user, int lock) {
    (void)user;
    if (lock != FZ_LOCK_FREETYPE || !g_armed || (++g_ticks & 255) != 0) return;
    if (thread_cpu_seconds() < g_cpu_until) return;
    /* Once: the unwinding takes the lock again on its way out. */
    g_armed = 0;
    g_ran_over = 1;
    fz_throw(g_engine->ctx, FZ_ERROR_GENERIC, "MuPDF's layout of this book went on past its bound");
}

static void unlock_noted(void* user, int lock) { (void)user, (void)lock; }

static fz_locks_context g_locks = {NULL, lock_noted, unlock_noted};

void mu_arm(mu_doc* d) {
    if (!d || !d->reflowable || !g_engine) return;
    g_ticks = 0;
    g_ran_over = 0;
    g_cpu_until = thread_cpu_seconds() + g_bound_base + g_bound_per_byte * (double)d->bytes;
    g_armed = 1;
}

/* A count laid out chapter by chapter bounds each chapter by its own
 * bytes: a loop in one chapter of a long book is cut after that chapter's
 * share, not the whole book's. */
void mu_rearm_for_chapter(mu_doc* d, int chapter) {
    if (!g_armed || !d->chapter_bytes || chapter < 0 || chapter >= d->chapters) return;
    g_cpu_until = thread_cpu_seconds() + g_bound_base + g_bound_per_byte * (double)d->chapter_bytes[chapter];
}

void mu_set_chapter_bytes(mu_doc* d, const size_t* bytes, int count) {
    free(d->chapter_bytes);
    d->chapter_bytes = NULL;
    d->chapters = 0;
    if (!bytes || count <= 0) return;
    d->chapter_bytes = malloc((size_t)count * sizeof *bytes);
    if (!d->chapter_bytes) return;
    memcpy(d->chapter_bytes, bytes, (size_t)count * sizeof *bytes);
    d->chapters = count;
}

void mu_disarm(mu_doc* d) {
    g_armed = 0;
    if (g_ran_over && d) d->ran_over = 1;
    g_ran_over = 0;
}

int mu_ran_over(mu_doc* d) { return d && d->ran_over; }

static fz_font* load_fallback(fz_context* ctx, int script, int language, int serif, int bold, int italic) {
    (void)language;
    mu_engine* e = g_engine;
    if (!e || !e->fallback) return NULL;
    const char* path = e->fallback(e->user, script, serif, bold, italic);
    if (!path) return NULL;
    for (int i = 0; i < FALLBACK_CACHE; i++) {
        if (e->fallback_path[i] && !strcmp(e->fallback_path[i], path)) return fz_keep_font(ctx, e->fallback_font[i]);
    }
    /* Errors propagate to MuPDF's own caller, which treats a failed
     * fallback as no fallback. */
    fz_font* font = fz_new_font_from_file(ctx, NULL, path, 0, 0);
    for (int i = 0; i < FALLBACK_CACHE; i++) {
        if (!e->fallback_path[i]) {
            e->fallback_path[i] = strdup(path);
            e->fallback_font[i] = fz_keep_font(ctx, font);
            break;
        }
    }
    return font;
}

static fz_font* load_system(fz_context* ctx, const char* name, int bold, int italic, int exact) {
    (void)ctx, (void)name, (void)bold, (void)italic, (void)exact;
    return NULL;
}

/* ---- the engine ---- */

static void engine_start(fz_context* ctx, void* p) {
    (void)p;
    fz_register_document_handlers(ctx);
    fz_install_load_system_font_funcs(ctx, load_system, NULL, load_fallback);
    /* MuPDF's own warnings are not the reader's diagnostics. */
    fz_set_warning_callback(ctx, NULL, NULL);
    fz_set_error_callback(ctx, NULL, NULL);
}

static size_t g_store_limit = MU_STORE_DEFAULT;

void mu_set_store_limit(size_t bytes) { g_store_limit = bytes ? bytes : MU_STORE_DEFAULT; }

mu_engine* mu_engine_new(mu_fallback_fn fallback, void* user) {
    mu_engine* e = calloc(1, sizeof *e);
    if (!e) return NULL;
    e->ctx = fz_new_context(NULL, &g_locks, g_store_limit);
    if (!e->ctx) {
        free(e);
        return NULL;
    }
    e->fallback = fallback;
    e->user = user;
    if (mu_guarded(e->ctx, engine_start, NULL, NULL, NULL) != 0) {
        fz_drop_context(e->ctx);
        free(e);
        return NULL;
    }
    g_engine = e;
    return e;
}

void mu_engine_on_undrawn(mu_engine* e, mu_undrawn_fn undrawn) {
    if (e) e->undrawn = undrawn;
}

void mu_engine_drop(mu_engine* e) {
    if (!e) return;
    for (int i = 0; i < FALLBACK_CACHE; i++) {
        free(e->fallback_path[i]);
        fz_drop_font(e->ctx, e->fallback_font[i]);
    }
    fz_drop_context(e->ctx);
    mu_engine_on_face_bytes(e, NULL, NULL);
    if (g_engine == e) g_engine = NULL;
    free(e);
}
