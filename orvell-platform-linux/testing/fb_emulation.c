/* The testbeds' framebuffer, loaded into a program by testdata/devices/run
 * ahead of the input fan-out and umockdev's preload.
 *
 * umockdev-run answers a device's ioctls from a recording, one fixed answer
 * a request: a rotation put would not change the geometry read after it,
 * and an update's region would never be read from the mapped memory onto a
 * glass. Here an open of "/dev/fb0" (while $ORVELL_FB_DIR names the
 * testbed's panel folder) opens that folder's memory file instead, which the
 * program maps as it maps the device; the framebuffer's own ioctls on that
 * descriptor are answered here, as the i.MX EPDC driver answers them:
 *
 *   FBIOGET_VSCREENINFO, FBIOGET_FSCREENINFO  the geometry the device
 *       reports in its current rotation (line length padded as its driver
 *       pads it);
 *   FBIOPUT_VSCREENINFO  a new rotation or depth, the geometry following it
 *       as the driver's check makes it follow;
 *   FBIOPAN_DISPLAY, FBIOBLANK  kept and recorded;
 *   MXCFB_SEND_UPDATE  the region checked against the screen, its pixels
 *       copied from memory onto the glass, the glass written as a PNG, then
 *       one line in the panel's log; only the record layout and call number
 *       of this device's kernel (the Kobo's 64-byte record, the reMarkable
 *       1's 72-byte one) are known, the other device's is an unknown call;
 *   MXCFB_WAIT_FOR_UPDATE_COMPLETE  every update is on the glass when its
 *       send returns, so a wait answers at once (marker 0 is refused, as the
 *       driver refuses it) and says whether the marker was ever sent.
 *
 * Every other request on the descriptor is recorded as unknown and fails
 * with ENOTTY. The panel's state (geometry, memory, glass, the count of
 * updates) lives in the folder, shared by every process that opens the
 * device: the session and the child it hands the panel to draw on the same
 * memory and the same glass, as on a device.
 *
 * The folder (testdata/devices/README.md, "The framebuffer"):
 *   facts           the device's framebuffer, key=value (written by run)
 *   state           the current geometry and counters
 *   memory          the framebuffer memory
 *   glass.grey      the glass, one grey byte a pixel, as the device is held
 *                   upright in portrait
 *   update-NNNNNN.png, glass.png  the glass after update N, and after the last
 *   panel.log       one line a call: what was asked and what it came to */
#undef _FILE_OFFSET_BITS
#undef _TIME_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#define TRACKED 4096

/* The EPDC calls of the two kernels (the records have fixed sizes, so the
 * numbers are the same on every build). */
#define SEND_UPDATE_KOBO 0x4040462EUL
#define WAIT_KOBO 0x4004462FUL
#define SEND_UPDATE_RM1 0x4048462EUL
#define WAIT_RM1 0xC008462FUL

enum kernel { KERNEL_KOBO = 0, KERNEL_REMARKABLE_1 = 1 };

#define MAGIC 0x4F464231u /* "OFB1" */
#define MARKERS 256

/* The panel's state, shared through the folder's state file. Only fixed
 * widths: the fixed screen information, whose fields are the C library's
 * longs, is made from it on every call. */
struct shared {
    uint32_t magic;
    uint32_t kernel;
    uint32_t scan_w, scan_h; /* the panel's own scan order (rotation 0) */
    uint32_t upright;        /* quarter turns clockwise from memory at rotation 0 to the upright picture */
    uint32_t xalign, yalign, screens;
    uint32_t dpi;
    uint32_t glass_w, glass_h;
    uint32_t updates;
    uint32_t blank;
    uint64_t memory_len;
    char id[16];
    struct fb_var_screeninfo var;
    uint32_t line_length;
    uint32_t marker_count;
    uint32_t markers[MARKERS]; /* the last markers sent, a ring */
};

static unsigned char tracked[TRACKED];
static struct shared* state; /* mapped once per process */
static int state_fd = -1;
static unsigned char* memory;
static unsigned char* glass;
static dev_t memory_dev;
static ino_t memory_ino;
static char folder[3072];

static void* next_symbol(const char* name) { return dlsym(RTLD_NEXT, name); }

/* Opens and closes past every other preload: the folder's files are this
 * library's own business. */
static int raw_open(const char* path, int flags, int mode) {
    return (int)syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC, mode);
}
static void raw_close(int fd) { (void)syscall(SYS_close, fd); }

static int path_in(char* out, size_t size, const char* name) {
    const int n = snprintf(out, size, "%s/%s", folder, name);
    return n > 0 && (size_t)n < size ? 0 : -1;
}

/* One line at the end of the panel's log, in one write. */
static void log_line(const char* fmt, ...) {
    char path[3200], line[1024];
    if (path_in(path, sizeof path, "panel.log") != 0) return;
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line - 1, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if ((size_t)n > sizeof line - 2) n = (int)sizeof line - 2;
    line[n++] = '\n';
    const int fd = raw_open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    (void)syscall(SYS_write, fd, line, (size_t)n);
    raw_close(fd);
}

static uint32_t align_up(uint32_t v, uint32_t a) { return a ? (v + a - 1) / a * a : v; }

/* The geometry of a rotation and depth as the EPDC driver's check makes
 * it: the visible size follows the rotation, the virtual one is padded. */
static void shape(struct shared* s, struct fb_var_screeninfo* v) {
    const int quarter = v->rotate & 1;
    v->xres = quarter ? s->scan_h : s->scan_w;
    v->yres = quarter ? s->scan_w : s->scan_h;
    v->xres_virtual = align_up(v->xres, s->xalign);
    v->yres_virtual = align_up(v->yres, s->yalign) * s->screens;
    if (v->xoffset + v->xres > v->xres_virtual) v->xoffset = 0;
    if (v->yoffset + v->yres > v->yres_virtual) v->yoffset = 0;
    memset(&v->red, 0, sizeof v->red);
    memset(&v->green, 0, sizeof v->green);
    memset(&v->blue, 0, sizeof v->blue);
    memset(&v->transp, 0, sizeof v->transp);
    switch (v->bits_per_pixel) {
        case 8:
            v->red.length = v->green.length = v->blue.length = 8;
            break;
        case 16:
            v->red = (struct fb_bitfield){11, 5, 0};
            v->green = (struct fb_bitfield){5, 6, 0};
            v->blue = (struct fb_bitfield){0, 5, 0};
            break;
        default:
            v->red = (struct fb_bitfield){16, 8, 0};
            v->green = (struct fb_bitfield){8, 8, 0};
            v->blue = (struct fb_bitfield){0, 8, 0};
            if (v->bits_per_pixel == 32) v->transp = (struct fb_bitfield){24, 8, 0};
            break;
    }
    /* Millimetres of the visible picture. */
    v->width = s->dpi ? v->xres * 254 / (s->dpi * 10) : 0;
    v->height = s->dpi ? v->yres * 254 / (s->dpi * 10) : 0;
    s->line_length = v->xres_virtual * (v->bits_per_pixel / 8);
}

/* The facts file: "key=value" lines, "#" comments. */
static int read_facts(struct shared* s, struct fb_var_screeninfo* v) {
    char path[3200];
    if (path_in(path, sizeof path, "facts") != 0) return -1;
    const int fd = raw_open(path, O_RDONLY, 0);
    if (fd < 0) return -1;
    char text[4096];
    ssize_t n = syscall(SYS_read, fd, text, sizeof text - 1);
    raw_close(fd);
    if (n <= 0) return -1;
    text[n] = '\0';
    s->xalign = 32;
    s->yalign = 128;
    s->screens = 2;
    char* rest = NULL;
    for (char* line = strtok_r(text, "\n", &rest); line; line = strtok_r(NULL, "\n", &rest)) {
        if (*line == '#') continue;
        char* eq = strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        const char* key = line;
        const char* value = eq + 1;
        if (strcmp(key, "kernel") == 0)
            s->kernel = strcmp(value, "remarkable1") == 0 ? KERNEL_REMARKABLE_1 : KERNEL_KOBO;
        else if (strcmp(key, "scan") == 0)
            sscanf(value, "%ux%u", &s->scan_w, &s->scan_h);
        else if (strcmp(key, "rotate") == 0)
            v->rotate = (uint32_t)atoi(value) & 3;
        else if (strcmp(key, "bpp") == 0)
            v->bits_per_pixel = (uint32_t)atoi(value);
        else if (strcmp(key, "grayscale") == 0)
            v->grayscale = (uint32_t)atoi(value);
        else if (strcmp(key, "xalign") == 0)
            s->xalign = (uint32_t)atoi(value);
        else if (strcmp(key, "yalign") == 0)
            s->yalign = (uint32_t)atoi(value);
        else if (strcmp(key, "screens") == 0)
            s->screens = (uint32_t)atoi(value);
        else if (strcmp(key, "dpi") == 0)
            s->dpi = (uint32_t)atoi(value);
        else if (strcmp(key, "upright") == 0)
            s->upright = (uint32_t)atoi(value) & 3;
        else if (strcmp(key, "id") == 0)
            snprintf(s->id, sizeof s->id, "%s", value);
    }
    if (!s->scan_w || !s->scan_h || !s->screens) return -1;
    if (v->bits_per_pixel != 8 && v->bits_per_pixel != 16 && v->bits_per_pixel != 24 && v->bits_per_pixel != 32)
        return -1;
    return 0;
}

static int fill_file(const char* name, uint64_t len, int byte) {
    char path[3200];
    if (path_in(path, sizeof path, name) != 0) return -1;
    const int fd = raw_open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) return -1;
    int r = ftruncate(fd, (off_t)len);
    if (r == 0 && byte != 0) {
        unsigned char* m = mmap(NULL, (size_t)len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) {
            r = -1;
        } else {
            memset(m, byte, (size_t)len);
            munmap(m, (size_t)len);
        }
    }
    raw_close(fd);
    return r;
}

static void* map_file(const char* name, size_t len, dev_t* dev, ino_t* ino) {
    char path[3200];
    if (path_in(path, sizeof path, name) != 0) return NULL;
    const int fd = raw_open(path, O_RDWR, 0);
    if (fd < 0) return NULL;
    struct stat st;
    if (fstat(fd, &st) != 0 || (uint64_t)st.st_size < len) {
        raw_close(fd);
        return NULL;
    }
    if (dev) *dev = st.st_dev;
    if (ino) *ino = st.st_ino;
    void* m = mmap(NULL, len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    raw_close(fd);
    return m == MAP_FAILED ? NULL : m;
}

/* The panel's folder, made ready by the first process that opens the
 * device and mapped by every one. */
static int ready(void) {
    if (state) return 0;
    const char* dir = getenv("ORVELL_FB_DIR");
    if (!dir || !*dir || strlen(dir) >= sizeof folder - 64) return -1;
    snprintf(folder, sizeof folder, "%s", dir);
    char path[3200];
    if (path_in(path, sizeof path, "state") != 0) return -1;
    const int fd = raw_open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) return -1;
    flock(fd, LOCK_EX);
    struct stat st;
    int ok = fstat(fd, &st) == 0;
    if (ok && (size_t)st.st_size < sizeof(struct shared)) ok = ftruncate(fd, sizeof(struct shared)) == 0;
    struct shared* s = ok ? mmap(NULL, sizeof *s, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (s == MAP_FAILED) {
        flock(fd, LOCK_UN);
        raw_close(fd);
        return -1;
    }
    if (s->magic != MAGIC) {
        struct shared fresh;
        memset(&fresh, 0, sizeof fresh);
        snprintf(fresh.id, sizeof fresh.id, "mxc_epdc_fb");
        if (read_facts(&fresh, &fresh.var) != 0) {
            munmap(s, sizeof *s);
            flock(fd, LOCK_UN);
            raw_close(fd);
            return -1;
        }
        shape(&fresh, &fresh.var);
        /* Room for the largest layout a rotation or depth can ask for. */
        const uint64_t wide = (uint64_t)align_up(fresh.scan_w, fresh.xalign) * 4 *
                              align_up(fresh.scan_h, fresh.yalign) * fresh.screens;
        const uint64_t tall = (uint64_t)align_up(fresh.scan_h, fresh.xalign) * 4 *
                              align_up(fresh.scan_w, fresh.yalign) * fresh.screens;
        fresh.memory_len = wide > tall ? wide : tall;
        /* The glass as held upright: the memory at rotation 0 turned by
         * `upright` quarter turns. */
        fresh.glass_w = fresh.upright & 1 ? fresh.scan_h : fresh.scan_w;
        fresh.glass_h = fresh.upright & 1 ? fresh.scan_w : fresh.scan_h;
        /* A cleared e-ink panel is white; the memory holds what it holds. */
        if (fill_file("memory", fresh.memory_len, 0) != 0 ||
            fill_file("glass.grey", (uint64_t)fresh.glass_w * fresh.glass_h, 255) != 0) {
            munmap(s, sizeof *s);
            flock(fd, LOCK_UN);
            raw_close(fd);
            return -1;
        }
        fresh.magic = 0;
        memcpy(s, &fresh, sizeof fresh);
        s->magic = MAGIC;
        msync(s, sizeof *s, MS_SYNC);
    }
    flock(fd, LOCK_UN);
    memory = map_file("memory", (size_t)s->memory_len, &memory_dev, &memory_ino);
    glass = map_file("glass.grey", (size_t)s->glass_w * s->glass_h, NULL, NULL);
    if (!memory || !glass) {
        munmap(s, sizeof *s);
        raw_close(fd);
        return -1;
    }
    state_fd = fd;
    state = s;
    return 0;
}

static int is_device(const char* path) { return path && strcmp(path, "/dev/fb0") == 0; }

/* The device opened: the memory file, with the access the caller asked for. */
static int open_device(int flags) {
    if (ready() != 0) {
        errno = ENOENT;
        return -1;
    }
    char path[3200];
    if (path_in(path, sizeof path, "memory") != 0) {
        errno = ENOENT;
        return -1;
    }
    const int fd = (int)syscall(SYS_openat, AT_FDCWD, path, (flags & (O_ACCMODE | O_CLOEXEC | O_NONBLOCK)), 0);
    if (fd >= 0 && fd < TRACKED) tracked[fd] = 1;
    if (fd >= 0) log_line("open pid=%d fd=%d", (int)getpid(), fd);
    return fd;
}

/* A descriptor of the device: tracked here and still the memory file (a
 * descriptor closed past this library, and its number reused, is not). */
static int is_ours(int fd) {
    if (fd < 0 || fd >= TRACKED || !tracked[fd] || !state) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != memory_dev || st.st_ino != memory_ino) {
        tracked[fd] = 0;
        return 0;
    }
    return 1;
}

static void untrack(int fd) {
    if (fd >= 0 && fd < TRACKED) tracked[fd] = 0;
}

static int mode_of(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0; }

/* An open of anything else: its descriptor is no longer the device's. */
static int other(int fd) {
    if (fd >= 0) untrack(fd);
    return fd;
}

int open(const char* path, int flags, ...) {
    if (is_device(path) && getenv("ORVELL_FB_DIR")) return open_device(flags);
    static int (*real)(const char*, int, ...);
    if (!real) real = (int (*)(const char*, int, ...))next_symbol("open");
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    return other(real(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
    if (is_device(path) && getenv("ORVELL_FB_DIR")) return open_device(flags);
    static int (*real)(const char*, int, ...);
    if (!real) real = (int (*)(const char*, int, ...))next_symbol("open64");
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    return other(real(path, flags, mode));
}

int openat(int dirfd, const char* path, int flags, ...) {
    if (is_device(path) && getenv("ORVELL_FB_DIR")) return open_device(flags);
    static int (*real)(int, const char*, int, ...);
    if (!real) real = (int (*)(int, const char*, int, ...))next_symbol("openat");
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    return other(real(dirfd, path, flags, mode));
}

int openat64(int dirfd, const char* path, int flags, ...) {
    if (is_device(path) && getenv("ORVELL_FB_DIR")) return open_device(flags);
    static int (*real)(int, const char*, int, ...);
    if (!real) real = (int (*)(int, const char*, int, ...))next_symbol("openat64");
    va_list ap;
    va_start(ap, flags);
    const int mode = mode_of(flags, ap);
    va_end(ap);
    return other(real(dirfd, path, flags, mode));
}

int __open_2(const char* path, int flags) {
    if (is_device(path) && getenv("ORVELL_FB_DIR")) return open_device(flags);
    static int (*real)(const char*, int);
    if (!real) real = (int (*)(const char*, int))next_symbol("__open_2");
    return other(real(path, flags));
}

int __open64_2(const char* path, int flags) {
    if (is_device(path) && getenv("ORVELL_FB_DIR")) return open_device(flags);
    static int (*real)(const char*, int);
    if (!real) real = (int (*)(const char*, int))next_symbol("__open64_2");
    return other(real(path, flags));
}

int close(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))next_symbol("close");
    untrack(fd);
    return real(fd);
}

static int copied(int from, int to) {
    if (to >= 0 && to < TRACKED) tracked[to] = from >= 0 && from < TRACKED && tracked[from];
    return to;
}

int dup(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))next_symbol("dup");
    return copied(fd, real(fd));
}

int dup2(int fd, int to) {
    static int (*real)(int, int);
    if (!real) real = (int (*)(int, int))next_symbol("dup2");
    return copied(fd, real(fd, to));
}

int dup3(int fd, int to, int flags) {
    static int (*real)(int, int, int);
    if (!real) real = (int (*)(int, int, int))next_symbol("dup3");
    return copied(fd, real(fd, to, flags));
}

/* ---- the glass ------------------------------------------------------ */

/* The grey of a memory pixel, as the EPDC reads it. */
static unsigned grey_at(const unsigned char* p, uint32_t bpp) {
    unsigned r, g, b;
    switch (bpp) {
        case 8:
            return p[0];
        case 16: {
            const unsigned v = (unsigned)p[0] | ((unsigned)p[1] << 8);
            r = ((v >> 11) & 31) * 255 / 31;
            g = ((v >> 5) & 63) * 255 / 63;
            b = (v & 31) * 255 / 31;
            break;
        }
        default: /* 24 and 32: blue, green, red in that byte order */
            b = p[0];
            g = p[1];
            r = p[2];
            break;
    }
    return (29 * b + 150 * g + 77 * r) >> 8;
}

/* The glass's pixel of a memory pixel: memory turned `t` quarter turns
 * clockwise, memory being w x h. */
static void to_glass(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t t, uint32_t* gx, uint32_t* gy) {
    switch (t & 3) {
        case 0:
            *gx = x, *gy = y;
            break;
        case 1:
            *gx = h - 1 - y, *gy = x;
            break;
        case 2:
            *gx = w - 1 - x, *gy = h - 1 - y;
            break;
        default:
            *gx = y, *gy = w - 1 - x;
            break;
    }
}

static void be32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

static int put_chunk(int fd, const char* type, const unsigned char* data, uint32_t len) {
    unsigned char head[8], tail[4];
    be32(head, len);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (len) crc = crc32(crc, data, len);
    be32(tail, (uint32_t)crc);
    if (write(fd, head, 8) != 8) return -1;
    for (uint32_t done = 0; done < len;) {
        const ssize_t n = write(fd, data + done, len - done);
        if (n <= 0) return -1;
        done += (uint32_t)n;
    }
    return write(fd, tail, 4) == 4 ? 0 : -1;
}

/* The glass as an 8-bit grey PNG at `path`, written under a temporary name
 * and renamed into place. */
static int write_png(const char* path) {
    const uint32_t w = state->glass_w, h = state->glass_h;
    const size_t raw_len = (size_t)h * (w + 1);
    unsigned char* raw = malloc(raw_len);
    uLongf packed_len = compressBound((uLong)raw_len);
    unsigned char* packed = malloc(packed_len);
    if (!raw || !packed) {
        free(raw);
        free(packed);
        return -1;
    }
    for (uint32_t y = 0; y < h; ++y) {
        raw[(size_t)y * (w + 1)] = 0; /* no filter */
        memcpy(raw + (size_t)y * (w + 1) + 1, glass + (size_t)y * w, w);
    }
    int r = compress2(packed, &packed_len, raw, (uLong)raw_len, 1) == Z_OK ? 0 : -1;
    free(raw);
    char temp[3300];
    snprintf(temp, sizeof temp, "%s.new", path);
    const int fd = r == 0 ? raw_open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    if (fd < 0) {
        free(packed);
        return -1;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char ihdr[13];
    be32(ihdr, w);
    be32(ihdr + 4, h);
    ihdr[8] = 8;  /* bits */
    ihdr[9] = 0;  /* grey */
    ihdr[10] = 0; /* deflate */
    ihdr[11] = 0; /* adaptive filtering, each row "none" */
    ihdr[12] = 0; /* not interlaced */
    r = write(fd, signature, 8) == 8 ? 0 : -1;
    if (r == 0) r = put_chunk(fd, "IHDR", ihdr, 13);
    if (r == 0) r = put_chunk(fd, "IDAT", packed, (uint32_t)packed_len);
    if (r == 0) r = put_chunk(fd, "IEND", NULL, 0);
    raw_close(fd);
    free(packed);
    if (r == 0) r = rename(temp, path);
    if (r != 0) unlink(temp);
    return r;
}

/* ---- the calls -------------------------------------------------------- */

static void fill_fix(struct fb_fix_screeninfo* f) {
    memset(f, 0, sizeof *f);
    snprintf(f->id, sizeof f->id, "%s", state->id);
    f->smem_start = 0x80000000UL;
    f->smem_len = (uint32_t)(state->line_length * state->var.yres_virtual);
    f->type = FB_TYPE_PACKED_PIXELS;
    f->visual = state->var.bits_per_pixel == 8 ? FB_VISUAL_STATIC_PSEUDOCOLOR : FB_VISUAL_TRUECOLOR;
    f->xpanstep = 1;
    f->ypanstep = 1;
    f->line_length = state->line_length;
}

static int fail(int e) {
    errno = e;
    return -1;
}

static int put_var(struct fb_var_screeninfo* asked) {
    struct fb_var_screeninfo v = state->var;
    if (asked->rotate > 3) {
        log_line("put pid=%d refused=rotate rotate=%u", (int)getpid(), asked->rotate);
        return fail(EINVAL);
    }
    const uint32_t bpp = asked->bits_per_pixel;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        log_line("put pid=%d refused=bpp bpp=%u", (int)getpid(), bpp);
        return fail(EINVAL);
    }
    v.rotate = asked->rotate;
    v.bits_per_pixel = bpp;
    v.grayscale = asked->grayscale;
    v.xoffset = asked->xoffset;
    v.yoffset = asked->yoffset;
    v.activate = asked->activate;
    struct shared probe = *state;
    shape(&probe, &v);
    if ((uint64_t)probe.line_length * v.yres_virtual > state->memory_len) return fail(EINVAL);
    *asked = v;
    if ((asked->activate & FB_ACTIVATE_MASK) == FB_ACTIVATE_TEST) return 0;
    state->var = v;
    state->line_length = probe.line_length;
    log_line("put pid=%d rotate=%u xres=%u yres=%u bpp=%u line_length=%u", (int)getpid(), v.rotate, v.xres, v.yres,
             v.bits_per_pixel, state->line_length);
    return 0;
}

static int send_update(const unsigned char* rec) {
    uint32_t f[9];
    memcpy(f, rec, sizeof f);
    const uint32_t top = f[0], left = f[1], width = f[2], height = f[3];
    const uint32_t waveform = f[4], mode = f[5], marker = f[6], temp = f[7], flags = f[8];
    const struct fb_var_screeninfo* v = &state->var;
    const char* refused = NULL;
    if (mode > 1)
        refused = "mode";
    else if (width == 0 || height == 0 || left >= v->xres || top >= v->yres || width > v->xres - left ||
             height > v->yres - top)
        refused = "region";
    if (refused) {
        log_line("refused pid=%d reason=%s left=%u top=%u width=%u height=%u waveform=%u mode=%u marker=%u",
                 (int)getpid(), refused, left, top, width, height, waveform, mode, marker);
        return fail(EINVAL);
    }
    /* The memory's visible picture, as the rotation and pan lay it out. */
    const uint32_t bytes = v->bits_per_pixel / 8;
    const uint32_t turn = (state->upright + 4 - (v->rotate & 3)) & 3;
    const size_t base = (size_t)v->yoffset * state->line_length + (size_t)v->xoffset * bytes;
    for (uint32_t y = top; y < top + height; ++y) {
        const unsigned char* row = memory + base + (size_t)y * state->line_length;
        for (uint32_t x = left; x < left + width; ++x) {
            unsigned g = grey_at(row + (size_t)x * bytes, v->bits_per_pixel);
            /* The panel shows sixteen greys; the direct waveform only black
             * and white. */
            g = waveform == 1 ? (g >= 128 ? 255 : 0) : (g + 8) / 17 * 17;
            uint32_t gx, gy;
            to_glass(x, y, v->xres, v->yres, turn, &gx, &gy);
            if (gx < state->glass_w && gy < state->glass_h) glass[(size_t)gy * state->glass_w + gx] = (unsigned char)g;
        }
    }
    const uint32_t n = ++state->updates;
    state->markers[state->marker_count++ % MARKERS] = marker;
    char name[64], numbered[3200], latest[3200];
    snprintf(name, sizeof name, "update-%06u.png", n);
    int written = path_in(numbered, sizeof numbered, name) == 0 && write_png(numbered) == 0;
    if (written && path_in(latest, sizeof latest, "glass.png") == 0) {
        char temp[3300];
        snprintf(temp, sizeof temp, "%s.link", latest);
        unlink(temp);
        written = link(numbered, temp) == 0 && rename(temp, latest) == 0;
    }
    log_line("update n=%u pid=%d left=%u top=%u width=%u height=%u waveform=%u mode=%u marker=%u temp=%u flags=%u "
             "rotate=%u png=%s",
             n, (int)getpid(), left, top, width, height, waveform, mode, marker, temp, flags, v->rotate,
             written ? name : "none");
    return 0;
}

static int wait_update(uint32_t marker) {
    if (marker == 0) {
        log_line("wait pid=%d marker=0 refused=marker", (int)getpid());
        return fail(EINVAL);
    }
    int sent = 0;
    const uint32_t kept = state->marker_count < MARKERS ? state->marker_count : MARKERS;
    for (uint32_t i = 0; i < kept && !sent; ++i) sent = state->markers[i] == marker;
    log_line("wait pid=%d marker=%u sent=%s", (int)getpid(), marker, sent ? "yes" : "no");
    return 0;
}

/* The threads of one process share the state file's lock, which keeps
 * other processes out; this keeps them out of each other's way. */
static pthread_mutex_t calls_lock = PTHREAD_MUTEX_INITIALIZER;

static int fb_ioctl(unsigned long request, void* arg) {
    pthread_mutex_lock(&calls_lock);
    flock(state_fd, LOCK_EX);
    int r = 0;
    const int remarkable = state->kernel == KERNEL_REMARKABLE_1;
    switch (request) {
        case FBIOGET_VSCREENINFO:
            memcpy(arg, &state->var, sizeof state->var);
            break;
        case FBIOGET_FSCREENINFO:
            fill_fix(arg);
            break;
        case FBIOPUT_VSCREENINFO:
            r = put_var(arg);
            break;
        case FBIOPAN_DISPLAY: {
            const struct fb_var_screeninfo* asked = arg;
            if (asked->yoffset + state->var.yres > state->var.yres_virtual ||
                asked->xoffset + state->var.xres > state->var.xres_virtual) {
                r = fail(EINVAL);
            } else {
                state->var.xoffset = asked->xoffset;
                state->var.yoffset = asked->yoffset;
            }
            log_line("pan pid=%d xoffset=%u yoffset=%u%s", (int)getpid(), asked->xoffset, asked->yoffset,
                     r == 0 ? "" : " refused=range");
            break;
        }
        case FBIOBLANK:
            state->blank = (uint32_t)(uintptr_t)arg;
            log_line("blank pid=%d level=%u", (int)getpid(), state->blank);
            break;
        default:
            if (request == (remarkable ? SEND_UPDATE_RM1 : SEND_UPDATE_KOBO)) {
                r = send_update(arg);
            } else if (request == (remarkable ? WAIT_RM1 : WAIT_KOBO)) {
                uint32_t marker;
                memcpy(&marker, arg, sizeof marker);
                r = wait_update(marker);
                /* The reMarkable 1's record comes back with its collision
                 * test: no collision. */
                if (r == 0 && remarkable) memset((unsigned char*)arg + 4, 0, 4);
            } else {
                log_line("unknown pid=%d request=0x%lx", (int)getpid(), request);
                r = fail(ENOTTY);
            }
            break;
    }
    const int saved = errno;
    flock(state_fd, LOCK_UN);
    pthread_mutex_unlock(&calls_lock);
    errno = saved;
    return r;
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (is_ours(fd)) return fb_ioctl(request, arg);
    static int (*real)(int, unsigned long, ...);
    if (!real) real = (int (*)(int, unsigned long, ...))next_symbol("ioctl");
    return real(fd, request, arg);
}

#if __SIZEOF_LONG__ == 4
/* A 32-bit program built with a 64-bit time_t calls this name for ioctl. */
int __ioctl_time64(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (is_ours(fd)) return fb_ioctl(request, arg);
    static int (*real)(int, unsigned long, ...);
    if (!real) real = (int (*)(int, unsigned long, ...))next_symbol("__ioctl_time64");
    return real(fd, request, arg);
}
#endif
