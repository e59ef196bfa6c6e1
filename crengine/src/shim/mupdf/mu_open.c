/* Opening a book: from its path, its descriptor, its bytes or its pieces
 * (a stream of its own over memory and files), with the accelerator a cache
 * file kept; whether a PDF is locked; and the book's drop. The rest of the
 * layer starts from an open mu_doc. */
#include "mu_internal.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Opening a book: a new mu_doc with the styles it is opened with, and the
 * document body opens. */
static int open_doc(mu_engine* e, const char* user_css, int use_document_css, mu_make_step body, mu_step done,
                    void* args, mu_doc** out, char* err) {
    *out = NULL;
    mu_doc* d = calloc(1, sizeof *d);
    if (!d) {
        mu_put_text(err, "out of memory");
        return -1;
    }
    d->text.known_page = -1;
    d->read.in_render_page = -1;
    d->user_css = strdup(user_css ? user_css : "");
    d->use_document_css = use_document_css;
    if (!d->user_css) {
        free(d);
        mu_put_text(err, "out of memory");
        return -1;
    }
    make_call c = {d, body, done, args, NULL};
    if (mu_guarded(e->ctx, mu_make_body, mu_make_done, &c, err) != 0) {
        free(d->user_css);
        free(d);
        return -1;
    }
    d->doc = c.made;
    d->only_chapter = -1;
    *out = d;
    d->reflowable = mu_is_reflowable(e, d);
    return 0;
}
/* ---- opening ---- */

/* A stream over the pieces: each piece is handed out where it lies, so
 * MuPDF copies the bytes it reads once, as from a memory stream. */
typedef struct pieces_state {
    mu_piece* pieces;
    int64_t* starts; /* where each piece starts in the stream */
    int count;
    int64_t total;
    /* The file of the piece last read from a file, kept open while MuPDF
     * reads on in it (one at a time, however many files there are), and
     * what was read of it. */
    FILE* file;
    int file_piece;
    unsigned char* file_bytes;
} pieces_state;

enum { PIECE_READ = 64 << 10 };

int mu_open_found(const char* path, uint64_t dev, uint64_t ino) {
    if (!path || path[0] != '/') return -1;
    /* The first folder is opened by its absolute name (so it is the one a
     * program run with another root laid over its own, as under qemu, is
     * shown), each one after it beneath the one before. */
    int at = AT_FDCWD;
    char name[NAME_MAX + 2];
    const char* part = path;
    for (;;) {
        while (*part == '/') part++;
        const char* end = strchr(part, '/');
        const size_t len = end ? (size_t)(end - part) : strlen(part);
        int ok = len > 0 && len <= NAME_MAX;
        if (ok) {
            const size_t lead = at == AT_FDCWD ? 1 : 0;
            name[0] = '/';
            memcpy(name + lead, part, len);
            name[lead + len] = '\0';
        }
        if (!end) break;
        /* A folder swapped for a link (out of the root, or anywhere) is not
         * gone through, nor anything else waited on. */
        const int next = ok ? openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
        if (at != AT_FDCWD) close(at);
        if (next < 0) return -1;
        at = next;
        part = end;
    }
    int fd = -1;
    if (*part && strlen(part) <= NAME_MAX)
        fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (at != AT_FDCWD) close(at);
    struct stat st;
    if (fd >= 0 &&
        (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_dev != dev || (uint64_t)st.st_ino != ino)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

/* The next bytes of a file piece from offset within it, into the state's
 * buffer. A file that cannot be read as it was found (gone, become shorter,
 * or something else put in its place: a FIFO, a link) reads as zero bytes,
 * so that the member is damaged and the rest of the copy still reads:
 * MuPDF takes a failed read for the end of the whole stream, and then finds
 * no directory in it. */
static size_t read_file_piece(fz_context* ctx, pieces_state* s, int piece, int64_t offset) {
    const mu_piece* p = &s->pieces[piece];
    if (s->file_piece != piece) {
        if (s->file) fclose(s->file);
        s->file = NULL;
        s->file_piece = piece;
        /* Never waiting on a FIFO put in its place, nor reading through a
         * link: the one file the piece was made from, or nothing. */
        int fd = mu_open_found(p->path, p->dev, p->ino);
        if (fd >= 0) s->file = fdopen(fd, "rb");
        if (!s->file) {
            if (fd >= 0) close(fd);
            fz_warn(ctx, "%s is no longer the file the page named", p->path);
        }
    }
    if (!s->file_bytes) s->file_bytes = fz_malloc(ctx, PIECE_READ);
    size_t want = (size_t)((int64_t)p->len - offset);
    if (want > PIECE_READ) want = PIECE_READ;
    size_t n = 0;
    if (s->file && fseeko(s->file, (off_t)offset, SEEK_SET) == 0) n = fread(s->file_bytes, 1, want, s->file);
    if (n < want) memset(s->file_bytes + n, 0, want - n);
    return want;
}

static int pieces_next(fz_context* ctx, fz_stream* stm, size_t max) {
    (void)max;
    pieces_state* s = stm->state;
    int64_t at = stm->pos;
    if (at >= s->total) return EOF;
    /* The piece holding at: the last one that starts at or before it. */
    int lo = 0, hi = s->count - 1;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (s->starts[mid] <= at)
            lo = mid;
        else
            hi = mid - 1;
    }
    while (lo < s->count && s->starts[lo] + (int64_t)s->pieces[lo].len <= at) lo++;
    if (lo >= s->count) return EOF;
    const mu_piece* p = &s->pieces[lo];
    if (p->path) {
        size_t n = read_file_piece(ctx, s, lo, at - s->starts[lo]);
        stm->rp = s->file_bytes;
        stm->wp = s->file_bytes + n;
        stm->pos = at + (int64_t)n;
        return *stm->rp++;
    }
    stm->rp = (unsigned char*)p->bytes + (at - s->starts[lo]);
    stm->wp = (unsigned char*)p->bytes + p->len;
    stm->pos = s->starts[lo] + (int64_t)p->len;
    return *stm->rp++;
}

static void pieces_seek(fz_context* ctx, fz_stream* stm, int64_t offset, int whence) {
    (void)ctx;
    pieces_state* s = stm->state;
    int64_t at = offset;
    if (whence == SEEK_CUR)
        at = stm->pos - (stm->wp - stm->rp) + offset;
    else if (whence == SEEK_END)
        at = s->total + offset;
    if (at < 0) at = 0;
    if (at > s->total) at = s->total;
    stm->pos = at;
    stm->rp = stm->wp = NULL;
}

static void pieces_drop(fz_context* ctx, void* state) {
    pieces_state* s = state;
    if (s->file) fclose(s->file);
    fz_free(ctx, s->file_bytes);
    fz_free(ctx, s->pieces);
    fz_free(ctx, s->starts);
    fz_free(ctx, s);
}

typedef struct open_args {
    const char* path;
    const char* magic;
    const unsigned char* bytes;
    size_t len;
    const unsigned char* accel;
    size_t accel_len;
    fz_stream* stm;
    fz_stream* acc;
    pieces_state* state; /* until the stream owns it */
} open_args;

static void drop_open_streams(fz_context* ctx, void* p) {
    open_args* a = p;
    if (a->state) pieces_drop(ctx, a->state);
    a->state = NULL;
    fz_drop_stream(ctx, a->acc);
    fz_drop_stream(ctx, a->stm);
}

static void* open_file_or_bytes(fz_context* ctx, void* p) {
    open_args* a = p;
    if (!a->bytes) return fz_open_document(ctx, a->path);
    a->stm = fz_open_memory(ctx, a->bytes, a->len);
    return fz_open_document_with_stream(ctx, a->magic, a->stm);
}

int mu_open(mu_engine* e, const char* path, const char* magic, const unsigned char* bytes, size_t len,
            const char* user_css, int use_document_css, mu_doc** out, char* err) {
    open_args a = {path, magic, bytes, len, NULL, 0, NULL, NULL, NULL};
    int rc = open_doc(e, user_css, use_document_css, open_file_or_bytes, drop_open_streams, &a, out, err);
    if (rc == 0) {
        struct stat st;
        (*out)->bytes = bytes ? len : (path && stat(path, &st) == 0 ? (size_t)st.st_size : 0);
    }
    return rc;
}

/* A FILE of its own over the book's descriptor (its offset shared, which
 * the shim's own reads of the book, by offset, never use). */
static FILE* file_of(int fd) {
    int copy = dup(fd);
    if (copy < 0) return NULL;
    FILE* f = fdopen(copy, "rb");
    if (!f) close(copy);
    return f;
}

typedef struct file_args {
    open_args open;
    FILE* file;
    const mu_member* members;
    int member_count;
    mu_copy* copy; /* the members, while MuPDF opens the book */
} file_args;

static void* open_book_file(fz_context* ctx, void* p) {
    file_args* a = p;
    a->open.stm = fz_open_file_ptr_no_close(ctx, a->file);
    /* MuPDF's ZIP reader walks its whole directory for every file it looks
     * up (each page of a comic): the directory the shim read, looked up by
     * hash, stands in for it. Linked without the wrap, MuPDF reads its own. */
    if (a->members && a->member_count > 0) {
        a->copy = mu_copy_of_members(ctx, a->open.stm, a->members, a->member_count);
        mu_copy_offer(a->open.stm, a->copy);
    }
    /* The handler is the one its name picks, as fz_open_document picks it. */
    return fz_open_document_with_stream(ctx, a->open.path, a->open.stm);
}

static void drop_file_streams(fz_context* ctx, void* p) {
    file_args* a = p;
    mu_copy_offer(NULL, NULL);
    mu_copy_drop(ctx, a->copy);
    a->copy = NULL;
    drop_open_streams(ctx, &a->open);
}

int mu_open_file(mu_engine* e, const char* path, int fd, const mu_member* members, int member_count,
                 const char* user_css, int use_document_css, mu_doc** out, char* err) {
    file_args a = {{path, NULL, NULL, 0, NULL, 0, NULL, NULL, NULL}, file_of(fd), members, member_count, NULL};
    if (!a.file) {
        mu_put_text(err, "cannot read the book");
        return -1;
    }
    int rc = open_doc(e, user_css, use_document_css, open_book_file, drop_file_streams, &a, out, err);
    if (rc != 0) {
        fclose(a.file);
        return rc;
    }
    struct stat st;
    (*out)->file = a.file;
    (*out)->bytes = fstat(fd, &st) == 0 ? (size_t)st.st_size : 0;
    return 0;
}

typedef struct lock_args {
    FILE* file;
    fz_stream* stm;
    fz_document* doc;
    int locked;
    char* method;
} lock_args;

static void look_for_lock(fz_context* ctx, void* p) {
    lock_args* a = p;
    /* Read as the PDF it says it is, whatever its name: MuPDF's other
     * handlers (its MOBI reader among them) are not for the shim to run. */
    a->stm = fz_open_file_ptr_no_close(ctx, a->file);
    a->doc = fz_open_document_with_stream(ctx, "application/pdf", a->stm);
    a->locked = fz_needs_password(ctx, a->doc) != 0;
    if (a->locked && fz_lookup_metadata(ctx, a->doc, FZ_META_ENCRYPTION, a->method, MU_ERR_SIZE) <= 0) a->method[0] = 0;
}

static void lock_done(fz_context* ctx, void* p) {
    lock_args* a = p;
    fz_drop_document(ctx, a->doc);
    fz_drop_stream(ctx, a->stm);
}

int mu_locked(mu_engine* e, int fd, char* method, char* err) {
    lock_args a = {file_of(fd), NULL, NULL, 0, method};
    method[0] = 0;
    if (!a.file) {
        mu_put_text(err, "cannot read the book");
        return -1;
    }
    const int rc = mu_guarded(e->ctx, look_for_lock, lock_done, &a, err);
    fclose(a.file);
    return rc != 0 ? -1 : a.locked;
}

static void* open_archive_of_bytes(fz_context* ctx, void* p) {
    open_args* a = p;
    a->stm = fz_open_memory(ctx, a->bytes, a->len);
    return fz_open_archive_with_stream(ctx, a->stm);
}

int mu_archive_open_memory(mu_engine* e, const unsigned char* bytes, size_t len, mu_archive** out, char* err) {
    open_args a = {NULL, NULL, bytes, len, NULL, 0, NULL, NULL, NULL};
    return mu_open_archive(e, open_archive_of_bytes, drop_open_streams, &a, out, err);
}

static void* open_accelerated(fz_context* ctx, void* p) {
    open_args* a = p;
    a->stm = fz_open_memory(ctx, a->bytes, a->len);
    a->acc = fz_open_memory(ctx, a->accel, a->accel_len);
    return fz_open_accelerated_document_with_stream(ctx, a->magic, a->stm, a->acc);
}

int mu_open_accelerated(mu_engine* e, const char* magic, const unsigned char* bytes, size_t len,
                        const unsigned char* accel, size_t accel_len, const char* user_css, int use_document_css,
                        mu_doc** out, char* err) {
    open_args a = {NULL, magic, bytes, len, accel, accel_len, NULL, NULL, NULL};
    int rc = open_doc(e, user_css, use_document_css, open_accelerated, drop_open_streams, &a, out, err);
    if (rc == 0) (*out)->bytes = len;
    return rc;
}

typedef struct pieces_args {
    open_args open;
    const mu_piece* pieces;
    int count;
    const mu_member* members;
    int member_count;
    mu_copy* copy; /* an EPUB's copy read in parts */
} pieces_args;

static void* open_pieces(fz_context* ctx, void* p) {
    pieces_args* a = p;
    int count = a->count;
    a->open.state = fz_malloc_struct(ctx, pieces_state);
    pieces_state* state = a->open.state;
    state->pieces = fz_malloc_array(ctx, count > 0 ? count : 1, mu_piece);
    state->starts = fz_malloc_array(ctx, count > 0 ? count : 1, int64_t);
    state->count = count;
    state->file_piece = -1;
    for (int i = 0; i < count; i++) {
        state->pieces[i] = a->pieces[i];
        state->starts[i] = state->total;
        state->total += (int64_t)a->pieces[i].len;
    }
    a->open.state = NULL;
    a->open.stm = fz_new_stream(ctx, state, pieces_next, pieces_drop);
    a->open.stm->seek = pieces_seek;
    /* An EPUB's copy goes to MuPDF in parts, opened as they are asked for:
     * its first now, so that a copy MuPDF will not open fails here. */
    if (!strcmp(a->open.magic, "application/epub+zip") && (a->copy = mu_copy_read(ctx, a->open.stm, a->members, a->member_count)) != NULL) {
        const int chapters = mu_copy_chapters(a->copy);
        return mu_copy_open_part(ctx, a->copy, 0, chapters < PART_CHAPTERS ? chapters : PART_CHAPTERS);
    }
    if (a->open.accel) {
        a->open.acc = fz_open_memory(ctx, a->open.accel, a->open.accel_len);
        return fz_open_accelerated_document_with_stream(ctx, a->open.magic, a->open.stm, a->open.acc);
    }
    return fz_open_document_with_stream(ctx, a->open.magic, a->open.stm);
}

/* The pages of every chapter, for the layout they were counted under, as
 * the accelerator of a book in parts (write_accelerator) keeps them. */
#define PARTS_ACCEL_MAGIC "VLPC"
#define PARTS_ACCEL_HEAD 32

static uint32_t le32_at(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static float float_at(const unsigned char* p) {
    uint32_t bits = le32_at(p);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

/* A cache file's accelerator for a book in parts, kept when it is whole:
 * one count of pages for each of the book's chapters. */
static void take_parts_accelerator(mu_doc* d, const unsigned char* b, size_t len) {
    const int chapters = mu_copy_chapters(d->parts.copy);
    if (!b || len < PARTS_ACCEL_HEAD || memcmp(b, PARTS_ACCEL_MAGIC, 4) || le32_at(b + 4) != 1) return;
    if (le32_at(b + 28) != (uint32_t)chapters || len != PARTS_ACCEL_HEAD + 4 * (size_t)chapters) return;
    int* pages = malloc(sizeof(int) * (size_t)(chapters ? chapters : 1));
    if (!pages) return;
    long long total = 0;
    for (int c = 0; c < chapters; c++) {
        const uint32_t n = le32_at(b + PARTS_ACCEL_HEAD + 4 * (size_t)c);
        total += n;
        if (n > INT_MAX || total > INT_MAX) {
            free(pages);
            return;
        }
        pages[c] = (int)n;
    }
    d->parts.accel = pages;
    d->parts.aw = float_at(b + 8);
    d->parts.ah = float_at(b + 12);
    d->parts.aem = float_at(b + 16);
    d->parts.acss = le32_at(b + 20);
    d->parts.adoc = (int)le32_at(b + 24);
}

int mu_open_pieces(mu_engine* e, const char* magic, const mu_piece* pieces, int count, const mu_member* members,
                   int member_count, const unsigned char* accel, size_t accel_len, const char* user_css,
                   int use_document_css, mu_doc** out, char* err) {
    pieces_args a = {{NULL, magic, NULL, 0, accel, accel_len, NULL, NULL, NULL}, pieces, count, members, member_count,
                     NULL};
    int rc = open_doc(e, user_css, use_document_css, open_pieces, drop_open_streams, &a, out, err);
    if (rc != 0) {
        mu_copy_drop(e->ctx, a.copy);
        return rc;
    }
    mu_doc* d = *out;
    for (int i = 0; i < count; i++) d->bytes += pieces[i].len;
    if (a.copy) {
        const int chapters = mu_copy_chapters(a.copy);
        const int parts = (chapters + PART_CHAPTERS - 1) / PART_CHAPTERS;
        d->parts.copy = a.copy;
        d->parts.count = parts;
        d->parts.doc = calloc((size_t)parts, sizeof *d->parts.doc);
        d->parts.laid = calloc((size_t)parts, sizeof *d->parts.laid);
        d->parts.used = calloc((size_t)parts, sizeof *d->parts.used);
        if (!d->parts.doc || !d->parts.laid || !d->parts.used) {
            fz_drop_document(e->ctx, d->doc);
            d->doc = NULL;
            mu_book_drop_parts(e->ctx, d);
            mu_doc_drop(e, d);
            *out = NULL;
            mu_put_text(err, "out of memory");
            return -1;
        }
        d->parts.doc[0] = d->doc;
        d->doc = NULL;
        d->reflowable = 1;
        take_parts_accelerator(d, accel, accel_len);
    }
    return 0;
}

typedef struct accel_args {
    fz_buffer* buf;
    fz_output* out;
    unsigned char* bytes;
    size_t len;
} accel_args;

static void put_le32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

/* A book in parts keeps its own accelerator: the layout, the styles' sum
 * and each chapter's pages, as MuPDF's keeps them for one document. */
static void write_parts_accelerator(fz_context* ctx, mu_doc* d, accel_args* a) {
    mu_book_know_starts(ctx, d, INT_MAX);
    const int chapters = d->starts_chapters;
    const size_t len = PARTS_ACCEL_HEAD + 4 * (size_t)chapters;
    unsigned char* out = malloc(len);
    if (!out) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
    float layout[3] = {d->parts.w, d->parts.h, d->parts.em};
    memcpy(out, PARTS_ACCEL_MAGIC, 4);
    put_le32(out + 4, 1);
    for (int i = 0; i < 3; i++) {
        uint32_t bits;
        memcpy(&bits, &layout[i], sizeof bits);
        put_le32(out + 8 + 4 * i, bits);
    }
    put_le32(out + 20, mu_book_css_sum(d));
    put_le32(out + 24, (uint32_t)d->use_document_css);
    put_le32(out + 28, (uint32_t)chapters);
    for (int c = 0; c < chapters; c++)
        put_le32(out + PARTS_ACCEL_HEAD + 4 * (size_t)c, (uint32_t)(d->starts[c + 1] - d->starts[c]));
    a->bytes = out;
    a->len = len;
}

static void write_accelerator(fz_context* ctx, mu_doc* d, void* p) {
    accel_args* a = p;
    if (d->parts.copy) {
        write_parts_accelerator(ctx, d, a);
        return;
    }
    if (!fz_document_supports_accelerator(ctx, d->doc)) fz_throw(ctx, FZ_ERROR_GENERIC, "no accelerator");
    a->buf = fz_new_buffer(ctx, 1024);
    a->out = fz_new_output_with_buffer(ctx, a->buf);
    /* MuPDF's HTML documents close and drop the output themselves. */
    fz_output* given = a->out;
    a->out = NULL;
    fz_output_accelerator(ctx, d->doc, given);
    a->bytes = mu_copied(ctx, a->buf, &a->len);
}

int mu_accelerator(mu_engine* e, mu_doc* d, unsigned char** bytes, size_t* len, char* err) {
    accel_args a = {NULL, NULL, NULL, 0};
    int rc = mu_on_book(e, d, write_accelerator, &a, err);
    fz_drop_output(e->ctx, a.out);
    fz_drop_buffer(e->ctx, a.buf);
    if (rc) {
        free(a.bytes);
        a.bytes = NULL;
        a.len = 0;
    }
    *bytes = a.bytes;
    *len = a.len;
    return rc;
}

int mu_doc_drop_a_part(mu_engine* e, mu_doc* d) {
    for (int p = 0; d && d->parts.doc && p < d->parts.count; p++)
        if (d->parts.doc[p]) {
            fz_drop_document(e->ctx, d->parts.doc[p]);
            d->parts.doc[p] = NULL;
            return 1;
        }
    return 0;
}

void mu_doc_drop(mu_engine* e, mu_doc* d) {
    if (!d) return;
    free(d->chapter_bytes);
    free(d->drawn.rects);
    free(d->text.chars);
    free(d->read.chars);
    free(d->read.text);
    free(d->starts);
    /* (Before its document, which the page holds.) */
    fz_drop_page(e->ctx, d->kept_page.pg);
    mu_book_drop_parts(e->ctx, d);
    fz_drop_document(e->ctx, d->doc);
    if (d->file) fclose(d->file);
    free(d->user_css);
    free(d);
}
