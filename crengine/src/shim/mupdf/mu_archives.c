/* Archives: the ones MuPDF reads (a file, a MOBI's HTML, an entry read
 * under a bound), the cleaning of a member's name, and a ZIP written into
 * memory. No book is open here: only the engine's frames. */
#include "mu_internal.h"

#include <stdlib.h>
#include <string.h>

/* ---- archives ---- */

typedef struct archive_args {
    const char* path;
    const unsigned char* bytes;
    size_t len;
    fz_buffer* buf;
} archive_args;

/* Runs inside the frame that mu_open_archive sets up, so a throw from fz_open_archive is caught
   there. There is nothing to release afterwards, hence no done callback in mu_archive_open. */
static void* open_archive_file(fz_context* ctx, void* p) {
    archive_args* a = p;
    return fz_open_archive(ctx, a->path);
}

int mu_archive_open(mu_engine* e, const char* path, mu_archive** out, char* err) {
    archive_args a = {path, NULL, 0, NULL};
    return mu_open_archive(e, open_archive_file, NULL, &a, out, err);
}

/* Inside MuPDF's HTML layer, not among its public headers. */
fz_archive* fz_extract_html_from_mobi(fz_context* ctx, fz_buffer* mobi);

static void* open_mobi(fz_context* ctx, void* p) {
    archive_args* a = p;
    /* The bytes are copied, so the caller's may go away once mu_mobi_open returns. The buffer is
       kept in the args, not in a local, so that mobi_done can still reach it when the extraction
       throws. */
    a->buf = fz_new_buffer_from_copied_data(ctx, a->bytes, a->len);
    return fz_extract_html_from_mobi(ctx, a->buf);
}

static void mobi_done(fz_context* ctx, void* p) {
    archive_args* a = p;
    fz_drop_buffer(ctx, a->buf);
}

int mu_mobi_open(mu_engine* e, const unsigned char* bytes, size_t len, mu_archive** out, char* err) {
    archive_args a = {NULL, bytes, len, NULL};
    return mu_open_archive(e, open_mobi, mobi_done, &a, out, err);
}

/* Takes null. Needs the engine's context, so an archive has to be dropped before its engine is. */
void mu_archive_drop(mu_engine* e, mu_archive* a) {
    if (!a) return;
    fz_drop_archive(e->ctx, a->arch);
    free(a);
}

/* Shared by the count, name and read callbacks, each using only some of the fields. The callers
   fill it by position, so a field added or moved here means changing each of those initializers. */
typedef struct entry_args {
    mu_archive* a;
    int i;
    const char* name;
    int look_up;
    char* buf;
    size_t size;
    int* count;
    fz_buffer* read;
    unsigned char* bytes;
    size_t len;
} entry_args;

static void count_entries(fz_context* ctx, void* p) {
    entry_args* a = p;
    *a->count = fz_count_archive_entries(ctx, a->a->arch);
}

int mu_archive_count(mu_engine* e, mu_archive* a, int* count, char* err) {
    entry_args args = {a, 0, NULL, 0, NULL, 0, count, NULL, NULL, 0};
    return mu_guarded(e->ctx, count_entries, NULL, &args, err);
}

static void entry_name(fz_context* ctx, void* p) {
    entry_args* a = p;
    const char* name = fz_list_archive_entry(ctx, a->a->arch, a->i);
    /* A null name becomes a thrown error, so strncpy below never sees it and the caller gets a
       failure with the index in err. */
    if (!name) fz_throw(ctx, FZ_ERROR_GENERIC, "no entry %d", a->i);
    /* Copied because the listed name belongs to the archive. strncpy writes no end when the name
       fills the room, so the next line sets it: with size 8, "chapter1.html" comes out as
       "chapter". size must be at least 1, and a name that was cut will not find its entry in a
       later read. */
    strncpy(a->buf, name, a->size - 1);
    a->buf[a->size - 1] = 0;
}

int mu_archive_name(mu_engine* e, mu_archive* a, int i, char* buf, size_t size, char* err) {
    entry_args args = {a, i, NULL, 0, buf, size, NULL, NULL, NULL, 0};
    return mu_guarded(e->ctx, entry_name, NULL, &args, err);
}

static void read_entry(fz_context* ctx, void* p) {
    entry_args* a = p;
    if (a->look_up && !fz_has_archive_entry(ctx, a->a->arch, a->name))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no entry %s", a->name);
    a->read = fz_read_archive_entry(ctx, a->a->arch, a->name);
    /* The caller gets a copy of its own to free, since the buffer MuPDF returned is dropped in
       read_done. */
    a->bytes = mu_copied(ctx, a->read, &a->len);
}

static void read_done(fz_context* ctx, void* p) {
    entry_args* a = p;
    fz_drop_buffer(ctx, a->read);
}

/* Both outputs are set on either path: a failed read leaves null and 0, so a caller may free the
   result without looking at the code first. */
static int archive_read(mu_engine* e, mu_archive* a, const char* name, int look_up, unsigned char** bytes, size_t* len,
                        char* err) {
    entry_args args = {a, 0, name, look_up, NULL, 0, NULL, NULL, NULL, 0};
    int rc = mu_guarded(e->ctx, read_entry, read_done, &args, err);
    *bytes = rc ? NULL : args.bytes;
    *len = rc ? 0 : args.len;
    return rc;
}

int mu_archive_read(mu_engine* e, mu_archive* a, const char* name, unsigned char** bytes, size_t* len, char* err) {
    return archive_read(e, a, name, 1, bytes, len, err);
}

int mu_archive_read_listed(mu_engine* e, mu_archive* a, const char* name, unsigned char** bytes, size_t* len,
                           char* err) {
    return archive_read(e, a, name, 0, bytes, len, err);
}

typedef struct within_args {
    mu_archive* a;
    const char* name;
    int look_up;
    /* The largest entry accepted, in bytes. The buffer may reach one byte more, which is how an
       entry that is too long shows itself. */
    size_t most;
    fz_stream* stm;
    /* Grown with realloc, outside MuPDF's allocator, so whoever ends up with it releases it with
       free. */
    unsigned char* bytes;
    size_t len;
    int past;
} within_args;

/* Read a piece at a time from the entry's stream, never holding more than
 * most + 1 bytes: MuPDF's own read of an entry takes the size its directory
 * claims for it first. */
static void read_within(fz_context* ctx, void* p) {
    within_args* a = p;
    if (a->look_up && !fz_has_archive_entry(ctx, a->a->arch, a->name))
        fz_throw(ctx, FZ_ERROR_GENERIC, "no entry %s", a->name);
    a->stm = fz_open_archive_entry(ctx, a->a->arch, a->name);
    size_t room = 0;
    for (;;) {
        if (a->len == room) {
            /* The buffer is full at most + 1 bytes, so the entry is over the bound. One of exactly
               most bytes never gets here: it leaves the last byte of room empty, and the next read
               answers 0. */
            if (room > a->most) {
                a->past = 1;
                fz_throw(ctx, FZ_ERROR_GENERIC, "%s comes to more than %zu bytes", a->name, a->most);
            }
            size_t next = room ? room * 2 : 65536;
            /* Doubles from 64 KB, capped at most + 1. With most at 100000 the room goes 65536,
               then 100001 in place of 131072. The second test catches a doubling that wrapped
               round. */
            if (next > a->most + 1 || next < room) next = a->most + 1;
            unsigned char* grown = realloc(a->bytes, next ? next : 1);
            /* a->bytes still holds the old block when realloc fails, and mu_archive_read_within
               frees it. past stays 0, so this failure is told apart from an entry over the bound. */
            if (!grown) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
            a->bytes = grown;
            room = next;
        }
        size_t n = fz_read(ctx, a->stm, a->bytes + a->len, room - a->len);
        if (n == 0) break;
        a->len += n;
    }
}

static void within_done(fz_context* ctx, void* p) {
    within_args* a = p;
    fz_drop_stream(ctx, a->stm);
}

int mu_archive_read_within(mu_engine* e, mu_archive* a, const char* name, int look_up, size_t most,
                           unsigned char** bytes, size_t* len, int* past, char* err) {
    within_args args = {a, name, look_up, most, NULL, NULL, 0, 0};
    int rc = mu_guarded(e->ctx, read_within, within_done, &args, err);
    /* What was read before the failure is thrown away, so no caller sees part of an entry. past is
       handed on all the same, to say whether the bound was the reason. */
    if (rc) {
        free(args.bytes);
        args.bytes = NULL;
        args.len = 0;
    } else if (!args.bytes) {
        args.bytes = malloc(1);
        if (!args.bytes) {
            mu_put_text(err, "out of memory");
            rc = -1;
        }
    }
    *bytes = args.bytes;
    *len = args.len;
    *past = args.past;
    return rc;
}

/* Decoding comes first so that escaped dots count as path parts too: "OPS/%2E%2E/a%20b.html"
   becomes "OPS/../a b.html", then "a b.html". The name is overwritten, so it must be in writable
   memory. */
void mu_clean_name(char* name) { fz_cleanname(fz_urldecode(name)); }

/* ---- a ZIP written into memory ---- */

struct mu_zip {
    /* Where the writer's output lands. The pointer mu_zip_finish gives out leads into this buffer,
       not to a copy. */
    fz_buffer* buf;
    fz_zip_writer* zip;
    /* Set once the writer has been closed, so that finishing again does not close it twice. */
    int finished;
};

typedef struct zip_args {
    mu_zip* z;
    fz_output* o;
    const char* name;
    const unsigned char* bytes;
    size_t len;
    fz_buffer* b;
    const unsigned char** out;
    size_t* out_len;
} zip_args;

static void zip_new(fz_context* ctx, void* p) {
    zip_args* a = p;
    /* 1 MB is only the starting room; the buffer grows as entries are written. */
    a->z->buf = fz_new_buffer(ctx, 1 << 20);
    a->o = fz_new_output_with_buffer(ctx, a->z->buf);
    fz_output* taken = a->o;
    a->o = NULL; /* the writer owns it from here, even when it fails */
    a->z->zip = fz_new_zip_writer_with_output(ctx, taken);
}

/* *out is null until everything has been made, so a failure leaves the caller nothing to drop. */
int mu_zip_new(mu_engine* e, mu_zip** out, char* err) {
    *out = NULL;
    mu_zip* z = calloc(1, sizeof *z);
    if (!z) {
        mu_put_text(err, "out of memory");
        return -1;
    }
    zip_args a = {z, NULL, NULL, NULL, 0, NULL, NULL, NULL};
    if (mu_guarded(e->ctx, zip_new, NULL, &a, err) != 0) {
        fz_drop_output(e->ctx, a.o);
        fz_drop_buffer(e->ctx, z->buf);
        free(z);
        return -1;
    }
    *out = z;
    return 0;
}

static void zip_add(fz_context* ctx, void* p) {
    zip_args* a = p;
    /* Wraps the caller's bytes without copying them. They need to last only for this call, as the
       entry is written into the ZIP's own buffer before zip_add_done drops the wrapper. */
    a->b = fz_new_buffer_from_shared_data(ctx, a->bytes, a->len);
    fz_write_zip_entry(ctx, a->z->zip, a->name, a->b, 0);
}

static void zip_add_done(fz_context* ctx, void* p) {
    zip_args* a = p;
    fz_drop_buffer(ctx, a->b);
}

int mu_zip_add(mu_engine* e, mu_zip* z, const char* name, const unsigned char* bytes, size_t len, char* err) {
    zip_args a = {z, NULL, name, bytes, len, NULL, NULL, NULL};
    return mu_guarded(e->ctx, zip_add, zip_add_done, &a, err);
}

static void zip_finish(fz_context* ctx, void* p) {
    zip_args* a = p;
    /* Closing writes the ZIP's directory, without which the buffer is no complete archive. The
       flag is set only after the close returned, and a later call just answers the same bytes
       again. */
    if (!a->z->finished) {
        fz_close_zip_writer(ctx, a->z->zip);
        a->z->finished = 1;
    }
    unsigned char* data;
    *a->out_len = fz_buffer_storage(ctx, a->z->buf, &data);
    *a->out = data;
}

int mu_zip_finish(mu_engine* e, mu_zip* z, const unsigned char** bytes, size_t* len, char* err) {
    zip_args a = {z, NULL, NULL, NULL, 0, NULL, bytes, len};
    return mu_guarded(e->ctx, zip_finish, NULL, &a, err);
}

/* Takes null, and a ZIP that was never finished. Bytes got from mu_zip_finish die here, so copy or
   write them out before. */
void mu_zip_drop(mu_engine* e, mu_zip* z) {
    if (!z) return;
    fz_drop_zip_writer(e->ctx, z->zip);
    fz_drop_buffer(e->ctx, z->buf);
    free(z);
}
