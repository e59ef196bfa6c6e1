/* The characters of a fixed page's text block in the order they are read.
 * A PDF holds its glyphs in the order its writer drew them, and for
 * right-to-left text that is mostly the order they stand on the page, left
 * to right: LibreOffice's Arabic came out as "ءاعدتساىلإقيبطتلاجاتحي" for
 * "يحتاج التطبيق إلى استدعاء", its spaces lost and each Latin word a line of
 * its own. A block that holds right-to-left characters is read again here
 * by where its glyphs stand: rows by their baselines, each row left to
 * right with a space where the glyphs leave a gap, and then in logical
 * order by the bidirectional algorithm read backwards (ICU's inverse
 * reordering). Blocks of left-to-right text stay as MuPDF gave them. */
#pragma once

#include "mu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The block's characters chars[0, count) in logical order, in place;
 * with_breaks: the characters are the page's text (spaces kept, '\n' after
 * each line) rather than its glyphs (no white space). room: the array's
 * length, at least twice count. Answers the new count. */
int mu_logical_order(mu_char* chars, int count, int with_breaks, int room);

#ifdef __cplusplus
}
#endif
