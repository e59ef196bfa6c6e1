/* The frames every MuPDF call of the layer runs in: mu_guarded, the one
 * fz_try/fz_catch of the shim, and the making of what a call answers (an
 * archive, a copy of a buffer, the sentence of an error). It stands below
 * every other room, and calls none of them, so that each can run its work
 * in a frame without a circle through the rest. */
#include "mu_internal.h"

#include <stdlib.h>
#include <string.h>

static void put_err(fz_context* ctx, char* err) {
    if (err) {
        const char* m = fz_caught_message(ctx);
        strncpy(err, m ? m : "unknown MuPDF error", MU_ERR_SIZE - 1);
        err[MU_ERR_SIZE - 1] = 0;
    }
}

void mu_put_text(char* err, const char* text) {
    if (err) {
        strncpy(err, text, MU_ERR_SIZE - 1);
        err[MU_ERR_SIZE - 1] = 0;
    }
}

/* What the last throw caught on this thread was: MuPDF's code of it. */
static _Thread_local int g_caught;

int mu_guarded(fz_context* ctx, mu_step body, mu_step done, void* args, char* err) {
    int rc = 0;
    fz_try(ctx) body(ctx, args);
    fz_always(ctx) {
        if (done) done(ctx, args);
    }
    fz_catch(ctx) {
        g_caught = fz_caught(ctx);
        put_err(ctx, err);
        rc = -1;
    }
    return rc;
}

int mu_failed_for_memory(void) { return g_caught == FZ_ERROR_MEMORY; }

void mu_make_body(fz_context* ctx, void* p) {
    make_call* c = p;
    if (c->d) use_doc_css(ctx, c->d);
    c->made = c->body(ctx, c->args);
}

void mu_make_done(fz_context* ctx, void* p) {
    make_call* c = p;
    if (c->done) c->done(ctx, c->args);
}

/* Opening an archive: a new mu_archive holding what body opens. */
int mu_open_archive(mu_engine* e, mu_make_step body, mu_step done, void* args, mu_archive** out, char* err) {
    *out = NULL;
    mu_archive* a = calloc(1, sizeof *a);
    if (!a) {
        mu_put_text(err, "out of memory");
        return -1;
    }
    make_call c = {NULL, body, done, args, NULL};
    if (mu_guarded(e->ctx, mu_make_body, mu_make_done, &c, err) != 0) {
        free(a);
        return -1;
    }
    a->arch = c.made;
    *out = a;
    return 0;
}

/* A buffer's bytes copied into malloc'd memory (at least one byte), for
 * answers the caller frees; throws when there is no memory. */
unsigned char* mu_copied(fz_context* ctx, fz_buffer* buf, size_t* len) {
    unsigned char* data;
    size_t n = fz_buffer_storage(ctx, buf, &data);
    unsigned char* out = malloc(n ? n : 1);
    if (!out) fz_throw(ctx, FZ_ERROR_GENERIC, "out of memory");
    if (n) memcpy(out, data, n);
    *len = n;
    return out;
}
