#pragma once

#include <mupdf/fitz.h>

/* A device that hands every call to two: the page is run once for its
 * pixels and its characters together. */
typedef struct tee_device {
    fz_device super;
    fz_device* one;
    fz_device* two;
    /* The second's calls taken back from the first's space (moved): the
     * page run in pixels for the first, its characters read in the page's
     * own units by the second. */
    int moved;
    fz_matrix back;
} tee_device;

/* A tee of one and two: neither is dropped with it. */
fz_device* mu_new_tee(fz_context* ctx, fz_device* one, fz_device* two);
