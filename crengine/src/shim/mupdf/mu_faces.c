/* MuPDF's built-in faces, each asked for once. MuPDF's HTML layout looks
 * every element's font family up again: when the family and style are not
 * one of the book's own faces exactly (a generic family, a bold the family
 * lacks, a family the device does not have), it walks its whole table of
 * built-in faces comparing names without case, twice, before it falls back
 * to the next family. That walk was over a third of a book's first page.
 *
 * The table is MuPDF's own and never changes, so its answer for a name and
 * style is the same every time: it is kept here, by thread, and MuPDF gets
 * the very face it would have found. The link wraps MuPDF's look-up (the
 * build passes --wrap=fz_lookup_builtin_font, after checking that the MuPDF
 * it links is the one this was written for); mu_face_lookups says whether
 * the wrap is in force. */
#include <stdatomic.h>
#include <string.h>

#include "mu_internal.h"

const unsigned char* __real_fz_lookup_builtin_font(fz_context* ctx, const char* name, int bold, int italic,
                                                   int* len);
const unsigned char* __wrap_fz_lookup_builtin_font(fz_context* ctx, const char* name, int bold, int italic,
                                                   int* len);

/* Names longer than this are rare and asked for as they are. */
#define FACE_NAME_ROOM 64
/* Room for every family and style a book asks for: a book names a few
 * dozen at most; past that the look-up is MuPDF's own. */
#define FACE_SLOTS 512

typedef struct {
    char name[FACE_NAME_ROOM];
    unsigned char style; /* 1 + bold + 2 * italic; 0 is an empty slot */
    int len;
    const unsigned char* data;
} face_slot;

static _Thread_local face_slot g_slots[FACE_SLOTS];
static _Thread_local int g_used;

static atomic_ulong g_asked, g_looked_up;
static atomic_int g_remember = 1;

static unsigned hash_of(const char* name, size_t n, unsigned style) {
    unsigned h = 2166136261u ^ style;
    for (size_t i = 0; i < n; i++) h = (h ^ (unsigned char)name[i]) * 16777619u;
    return h;
}

const unsigned char* __wrap_fz_lookup_builtin_font(fz_context* ctx, const char* name, int bold, int italic,
                                                   int* len) {
    mu_wrap_reached(MU_WRAP_BUILTIN_FONT);
    atomic_fetch_add_explicit(&g_asked, 1, memory_order_relaxed);
    size_t n = name ? strlen(name) : FACE_NAME_ROOM;
    if (n >= FACE_NAME_ROOM || !atomic_load_explicit(&g_remember, memory_order_relaxed)) {
        atomic_fetch_add_explicit(&g_looked_up, 1, memory_order_relaxed);
        return __real_fz_lookup_builtin_font(ctx, name, bold, italic, len);
    }
    const unsigned char style = (unsigned char)(1 + (bold != 0) + 2 * (italic != 0));
    unsigned at = hash_of(name, n, style) % FACE_SLOTS;
    for (int probe = 0; probe < FACE_SLOTS; probe++, at = (at + 1) % FACE_SLOTS) {
        face_slot* s = &g_slots[at];
        if (!s->style) break;
        if (s->style == style && !memcmp(s->name, name, n + 1)) {
            if (len) *len = s->len;
            return s->data;
        }
    }
    atomic_fetch_add_explicit(&g_looked_up, 1, memory_order_relaxed);
    int found_len = 0;
    /* MuPDF's look-up throws nothing: a name it lacks is answered NULL. */
    const unsigned char* data = __real_fz_lookup_builtin_font(ctx, name, bold, italic, &found_len);
    if (len) *len = found_len;
    /* Kept only while the table has room to stay quick to probe. */
    if (g_used < FACE_SLOTS / 2 && !g_slots[at].style) {
        face_slot* s = &g_slots[at];
        memcpy(s->name, name, n + 1);
        s->style = style;
        s->len = found_len;
        s->data = data;
        g_used++;
    }
    return data;
}

void mu_face_lookups(unsigned long* asked, unsigned long* looked_up) {
    if (asked) *asked = atomic_load_explicit(&g_asked, memory_order_relaxed);
    if (looked_up) *looked_up = atomic_load_explicit(&g_looked_up, memory_order_relaxed);
}

void mu_remember_faces(int on) { atomic_store_explicit(&g_remember, on != 0, memory_order_relaxed); }

/* MuPDF reads a font file whole into a buffer of its own, for every
 * document (every chapter's copy of an EPUB) that names it: the faces of
 * the font manager are handed over from their mapping instead, the same
 * bytes, of which FreeType touches only the tables and glyphs it reads.
 * The link wraps MuPDF's fz_read_file (--wrap=fz_read_file); any other
 * file is MuPDF's to read. */
fz_buffer* __real_fz_read_file(fz_context* ctx, const char* filename);
fz_buffer* __wrap_fz_read_file(fz_context* ctx, const char* filename);

static mu_face_bytes_fn _Atomic g_face_bytes;
static void* _Atomic g_face_user;
static atomic_int g_map_faces = 1;
static atomic_ulong g_handed;

unsigned long mu_faces_handed(void) { return atomic_load(&g_handed); }
void mu_map_faces(int on) { atomic_store(&g_map_faces, on); }

void mu_engine_on_face_bytes(mu_engine* e, mu_face_bytes_fn face_bytes, void* user) {
    (void)e;
    g_face_user = user;
    g_face_bytes = face_bytes;
}

fz_buffer* __wrap_fz_read_file(fz_context* ctx, const char* filename) {
    mu_wrap_reached(MU_WRAP_READ_FILE);
    const mu_face_bytes_fn face_bytes = g_face_bytes;
    if (face_bytes && filename && atomic_load(&g_map_faces)) {
        size_t len = 0;
        const unsigned char* bytes = face_bytes(g_face_user, filename, &len);
        if (bytes) {
            fz_buffer* shared = fz_new_buffer_from_shared_data(ctx, bytes, len);
            atomic_fetch_add(&g_handed, 1);
            return shared;
        }
    }
    return __real_fz_read_file(ctx, filename);
}
