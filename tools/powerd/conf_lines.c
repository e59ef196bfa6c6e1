#include "conf_lines.h"

#include <limits.h>
#include <string.h>

int power_conf_is_space(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

size_t power_conf_start(const char* text, size_t len) {
    if (len >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB && (unsigned char)text[2] == 0xBF)
        return 3;
    return 0;
}

void power_conf_next_line(const char* text, size_t len, size_t* pos, struct power_conf_line* out) {
    memset(out, 0, sizeof *out);
    const char* start = text + *pos;
    const char* nl = memchr(start, '\n', len - *pos);
    size_t ll = nl ? (size_t)(nl - start) : len - *pos;
    out->begin = *pos;
    out->end = *pos + ll;
    out->ending_end = out->end + (nl ? 1 : 0);
    *pos = out->ending_end;
    if (ll > POWER_CONF_LONGEST_LINE) {
        out->kind = POWER_CONF_TOO_LONG;
        return;
    }
    /* A NUL inside a line ends it: what follows cannot be a setting. */
    const char* nul = memchr(start, '\0', ll);
    if (nul) ll = (size_t)(nul - start);
    size_t b = 0;
    while (b < ll && power_conf_is_space(start[b])) b++;
    while (ll > b && power_conf_is_space(start[ll - 1])) ll--;
    out->text = start + b;
    out->text_len = ll - b;
    if (out->text_len == 0 || out->text[0] == '#') {
        out->kind = POWER_CONF_SKIPPED;
        return;
    }
    const char* eq = memchr(out->text, '=', out->text_len);
    if (!eq) {
        out->kind = POWER_CONF_NO_EQUALS;
        return;
    }
    size_t kl = (size_t)(eq - out->text);
    while (kl > 0 && power_conf_is_space(out->text[kl - 1])) kl--;
    if (kl == 0) {
        out->kind = POWER_CONF_EMPTY_KEY;
        return;
    }
    const char* v = eq + 1;
    const char* vend = out->text + out->text_len;
    while (v < vend && power_conf_is_space(*v)) v++;
    out->kind = POWER_CONF_SETTING;
    out->key = out->text;
    out->key_len = kl;
    out->value = v;
    out->value_len = (size_t)(vend - v);
    out->equals = (size_t)(eq - text);
}

int power_conf_int(const char* value, size_t len, int* out) {
    size_t i = 0;
    int negative = 0;
    if (i < len && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    if (i == len) return -1;
    long long v = 0;
    for (; i < len; i++) {
        if (value[i] < '0' || value[i] > '9') return -1;
        v = v * 10 + (value[i] - '0');
        if (v > (long long)INT_MAX + 1) return -1;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return -1;
    *out = (int)v;
    return 0;
}
