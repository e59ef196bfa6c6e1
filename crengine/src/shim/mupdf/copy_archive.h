/* The prepared copy of an EPUB as MuPDF reads it: its ZIP directory in a
 * table looked up by hash, and the book in parts of PART_CHAPTERS chapters,
 * each an EPUB document of its own over that one table (copy_archive.c
 * says why). C, called only from mu_book.c and mu_open.c, inside their
 * frames: what throws here throws to the caller's fz_try. */
#ifndef CRENGINE_SHIM_COPY_ARCHIVE_H
#define CRENGINE_SHIM_COPY_ARCHIVE_H

#include <mupdf/fitz.h>

#include "mu.h"

/* Chapters in one part. MuPDF walks a part's spine from its first chapter
 * for every page it counts or loads, and its package's manifest from the
 * first item for every item of the spine when it opens: a part's walks are
 * at most this long, whatever the book's length. The manifest's walks
 * grow as the square of a part's chapters and are paid before the first
 * page: at 512, a book of 350 chapters spent a twelfth of its first page's
 * instructions in them (13.0 M of 160 M); at 128, 1.9 M. The parts open at once
 * (OPEN_PARTS, mu_book.c) hold eight times as many, so that a book of up
 * to 1,024 chapters stays parsed, as in one document, from the count to
 * the pages read after it (two parts of 256 had a book of 600 chapters
 * parse each twice). */
#define PART_CHAPTERS 128

typedef struct mu_copy mu_copy;

/* The copy in stm (the shim's own ZIP of the book) read for MuPDF: its
 * members as the shim wrote them (its directory, not read back out of
 * it) and the book's spine, as MuPDF's EPUB reader would read it from
 * them. NULL when it is not a copy this reads (no members, a locked book,
 * no package or no chapter): MuPDF then reads it as it is, and says what
 * is wrong. Keeps stm. */
mu_copy* mu_copy_read(fz_context* ctx, fz_stream* stm, const mu_member* members, int count);
void mu_copy_drop(fz_context* ctx, mu_copy* copy);
/* The members alone of a ZIP in stm (no spine: a comic's pictures), for
 * MuPDF's reader of the book to look its files up in. Keeps stm. */
mu_copy* mu_copy_of_members(fz_context* ctx, fz_stream* stm, const mu_member* members, int count);
/* Offers copy's members as the archive of the next ZIP MuPDF opens over
 * stm on this thread, until offered again (NULL, NULL to take it back);
 * mu_copy_offer_taken tells whether MuPDF opened it so. */
void mu_copy_offer(fz_stream* stm, mu_copy* copy);
int mu_copy_offer_taken(void);
/* Chapters of the book, as MuPDF numbers them (its spine's items). */
int mu_copy_chapters(const mu_copy* copy);
/* The first chapter that is the same file as chapter (a spine may name a
 * file more than once): laid out alike, it has as many pages. */
int mu_copy_first_of_file(const mu_copy* copy, int chapter);
/* The part of chapters first to first + count - 1, as an EPUB document of
 * its own: its chapter k is the book's chapter first + k. */
fz_document* mu_copy_open_part(fz_context* ctx, mu_copy* copy, int first, int count);

#endif
