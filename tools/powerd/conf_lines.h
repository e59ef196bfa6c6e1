/* The line grammar of power.conf, shared by the power daemon and the
 * session's power page so that both read every file the same way.  C11 on
 * the C library alone: the daemon is built from nothing more.
 *
 * The text is split at "\n" only (a carriage return is white space, so a
 * "\r\n" file reads as an "\n" file and a lone "\r" stays inside its line),
 * after a leading UTF-8 byte-order mark.  A NUL ends its line.  A line of
 * 512 bytes or more is too long for any setting.  White space is space,
 * tab, line feed, vertical tab, form feed and carriage return.  A line that
 * is blank, or whose first other character is "#", is skipped.  Otherwise
 * the key is the text before the first "=" with trailing white space cut,
 * and the value the text after it, trimmed at both ends. */
#ifndef VELMAR_POWER_CONF_LINES_H
#define VELMAR_POWER_CONF_LINES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum power_conf_line_kind {
    POWER_CONF_SKIPPED,   /* blank or a comment */
    POWER_CONF_SETTING,   /* key and value set */
    POWER_CONF_TOO_LONG,  /* 512 bytes or more */
    POWER_CONF_NO_EQUALS, /* text (from its first non-blank byte) set */
    POWER_CONF_EMPTY_KEY,
};

#define POWER_CONF_LONGEST_LINE 511

struct power_conf_line {
    enum power_conf_line_kind kind;
    size_t begin, end; /* the line's bytes in the text, without its "\n" */
    size_t ending_end; /* just after its "\n" (end when there is none) */
    const char* text;  /* from its first non-blank byte, trailing blanks cut */
    size_t text_len;
    const char* key;
    size_t key_len;
    const char* value;
    size_t value_len;
    size_t equals; /* offset of the "=" in the text, for a setting */
};

/* Where the lines begin: after a byte-order mark, or 0. */
size_t power_conf_start(const char* text, size_t len);

/* The line at *pos (pos below len): fills out and moves *pos past it. */
void power_conf_next_line(const char* text, size_t len, size_t* pos, struct power_conf_line* out);

/* A base-10 integer within int: an optional "+" or "-", then digits, and
 * nothing else (the value is already trimmed).  0 on success. */
int power_conf_int(const char* value, size_t len, int* out);

int power_conf_is_space(char ch);

#ifdef __cplusplus
}
#endif

#endif
