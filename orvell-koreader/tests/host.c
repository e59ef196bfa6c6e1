/* A small C host of orvell-koreader: it dlopens the library, as KOReader's
 * ffi.load does, and calls its functions as commands read from standard
 * input tell it, one a line, answering each with one line on standard
 * output. tests/host.lua speaks the same lines from LuaJIT; this one also
 * runs in the sanitizer build, where LuaJIT cannot load the library.
 *
 *   host LIBRARY
 *
 *   pid                         -> pid PID PPID
 *   init | resume               -> init RC | resume RC
 *   close                       -> close
 *   size                        -> size WIDTH HEIGHT
 *   draw SEED FLAG X Y W H      -> update RC   (the known frame of SEED)
 *   raw LENGTH X Y W H FLAG PTR -> update RC   (PTR: frame, null or odd)
 *   wait MARKER                 -> wait RC
 *   signals                     -> signals BITS
 *   echo WORD                   -> echo WORD
 *   quit                        (exit 0)
 *
 * A read of standard input that fails or finds its end says why on
 * standard error and exits 3.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "orvell_koreader.h"

static struct {
    __typeof__(orvell_ko_init)* init;
    __typeof__(orvell_ko_width)* width;
    __typeof__(orvell_ko_height)* height;
    __typeof__(orvell_ko_update)* update;
    __typeof__(orvell_ko_wait)* wait;
    __typeof__(orvell_ko_signals)* signals;
    __typeof__(orvell_ko_resume)* resume;
    __typeof__(orvell_ko_close)* close;
} ko;

static uint16_t* frame;
static size_t frame_len;

static void* need(void* lib, const char* name) {
    void* f = dlsym(lib, name);
    if (!f) {
        fprintf(stderr, "host: %s is not in the library\n", name);
        exit(2);
    }
    return f;
}

/* Room for n pixels, one more so that an odd address still has n. */
static void ensure(size_t n) {
    if (n <= frame_len) return;
    free(frame);
    frame = calloc(n + 1, sizeof *frame);
    if (!frame) {
        fprintf(stderr, "host: out of memory\n");
        exit(2);
    }
    frame_len = n;
}

static void fill(uint32_t seed, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            frame[(size_t)y * w + x] = (uint16_t)((x * 3u + y * 1409u + seed * 7919u) & 0xFFFFu);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: host LIBRARY\n");
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "host: %s\n", dlerror());
        return 2;
    }
    ko.init = need(lib, "orvell_ko_init");
    ko.width = need(lib, "orvell_ko_width");
    ko.height = need(lib, "orvell_ko_height");
    ko.update = need(lib, "orvell_ko_update");
    ko.wait = need(lib, "orvell_ko_wait");
    ko.signals = need(lib, "orvell_ko_signals");
    ko.resume = need(lib, "orvell_ko_resume");
    ko.close = need(lib, "orvell_ko_close");
    setvbuf(stdout, NULL, _IOLBF, 0);

    char line[256];
    for (;;) {
        errno = 0;
        if (!fgets(line, sizeof line, stdin)) {
            fprintf(stderr, "host: stdin: %s\n", ferror(stdin) ? strerror(errno) : "end of input");
            return 3;
        }
        char word[32] = "", arg[64] = "";
        if (sscanf(line, "%31s", word) != 1) continue;
        if (!strcmp(word, "pid")) {
            printf("pid %d %d\n", (int)getpid(), (int)getppid());
        } else if (!strcmp(word, "init")) {
            printf("init %" PRId32 "\n", ko.init());
        } else if (!strcmp(word, "resume")) {
            printf("resume %" PRId32 "\n", ko.resume());
        } else if (!strcmp(word, "close")) {
            ko.close();
            printf("close\n");
        } else if (!strcmp(word, "size")) {
            printf("size %" PRId32 " %" PRId32 "\n", ko.width(), ko.height());
        } else if (!strcmp(word, "draw")) {
            uint32_t seed, x, y, w, h;
            int32_t flag;
            if (sscanf(line, "%*s %" SCNu32 " %" SCNd32 " %" SCNu32 " %" SCNu32 " %" SCNu32 " %" SCNu32, &seed, &flag,
                       &x, &y, &w, &h) != 6) {
                printf("bad %s", line);
                continue;
            }
            const uint32_t width = (uint32_t)ko.width(), height = (uint32_t)ko.height();
            const size_t n = (size_t)width * height;
            ensure(n ? n : 1);
            fill(seed, width, height);
            printf("update %" PRId32 "\n", ko.update(frame, (uint32_t)n, x, y, w, h, flag));
        } else if (!strcmp(word, "raw")) {
            uint32_t length, x, y, w, h;
            int32_t flag;
            char ptr[16];
            if (sscanf(line, "%*s %" SCNu32 " %" SCNu32 " %" SCNu32 " %" SCNu32 " %" SCNu32 " %" SCNd32 " %15s",
                       &length, &x, &y, &w, &h, &flag, ptr) != 7) {
                printf("bad %s", line);
                continue;
            }
            ensure(length ? length : 1);
            const uint16_t* p = frame;
            if (!strcmp(ptr, "null")) p = NULL;
            if (!strcmp(ptr, "odd")) p = (const uint16_t*)((const char*)frame + 1);
            printf("update %" PRId32 "\n", ko.update(p, length, x, y, w, h, flag));
        } else if (!strcmp(word, "wait")) {
            uint32_t marker;
            if (sscanf(line, "%*s %" SCNu32, &marker) != 1) {
                printf("bad %s", line);
                continue;
            }
            printf("wait %" PRId32 "\n", ko.wait(marker));
        } else if (!strcmp(word, "signals")) {
            printf("signals %" PRIu32 "\n", ko.signals());
        } else if (!strcmp(word, "echo")) {
            sscanf(line, "%*s %63s", arg);
            printf("echo %s\n", arg);
        } else if (!strcmp(word, "quit")) {
            free(frame);
            return 0;
        } else {
            printf("unknown %s", line);
        }
    }
}
