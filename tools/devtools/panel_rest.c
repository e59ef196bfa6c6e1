/* panel-rest: puts the reMarkable 2's display controller into a safe
 * resting state once the session's software timing controller no longer
 * drives it: the CPU governor given back, the resting frame slot checked
 * for drive commands, a pan there and a power-down. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "devtools.h"

/* The framebuffer is treated as a stack of equal slots, one 32-bit word per pixel. A slot is 1408
   * 260 * 4 = 1464320 bytes, and slot 16 starts at row 16 * 1408 = 22528. */
enum {
    SLOT_ROWS = 1408,
    ROW_WORDS = 260,
    SLOT_BYTES = SLOT_ROWS * ROW_WORDS * 4,
    REST_SLOT = 16,
    REST_Y = REST_SLOT * SLOT_ROWS,
};

static const char USAGE[] = "usage: panel-rest [--root DIR] [--fb PATH] [--dry-run] [--governor NAME]";

static void join(char* out, size_t size, const char* root, const char* path) {
    snprintf(out, size, "%s%s", root, path);
}

/* The first line of a file, trailing newlines, returns and blanks cut; -1 when it does not open. */
static int first_line(const char* path, char* out, size_t max) {
    FILE* f = fopen(path, "re");
    if (!f) return -1;
    /* fgets is given max + 1, so out must hold max + 1 bytes. An empty file yields an empty string
       and still returns 0, which is why the caller also tests line[0]. */
    if (!fgets(out, (int)max + 1, f)) out[0] = 0;
    fclose(f);
    size_t n = strlen(out);
    char* nl = strchr(out, '\n');
    if (nl) {
        *nl = 0;
        n = strlen(out);
    }
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' ')) out[--n] = 0;
    return 0;
}

/* Accepts only letters, digits, '-' and '_', and refuses an empty name, so "schedutil" passes
   while a name with a space or slash does not. */
static int governor_name(const char* s) {
    if (!*s) return 0;
    for (; *s; s++)
        if (!((*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9') || *s == '-' ||
              *s == '_'))
            return 0;
    return 1;
}

/* 0 written, -1 not. */
static int give_governor_back(const char* root, const char* fallback) {
    char prev[1024], gov_path[1024], line[64];
    join(prev, sizeof prev, root, "/run/orvell-startup/governor-previous");
    join(gov_path, sizeof gov_path, root, "/sys/devices/system/cpu/cpufreq/policy0/scaling_governor");
    const char* governor = fallback;
    char chosen[64];
    /* A usable name recorded by the session wins over the one from the command line; a missing,
       empty or malformed record leaves the fallback in place. */
    if (first_line(prev, line, 63) == 0 && line[0]) {
        if (governor_name(line)) {
            snprintf(chosen, sizeof chosen, "%s", line);
            governor = chosen;
            printf("neutral: %s says the session took the clock from %s\n", prev, governor);
        } else {
            printf("neutral: %s holds %s, which is not a governor name; ignoring it\n", prev, line);
        }
    }
    int fd = open(gov_path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    size_t len = strlen(governor);
    ssize_t n = -1;
    if (fd >= 0) {
        do {
            n = write(fd, governor, len);
        } while (n < 0 && errno == EINTR);
        /* A short write sets no errno of its own, so EIO is put there for the message below. */
        if (n >= 0 && (size_t)n != len) errno = EIO;
        int e = errno;
        /* A failed close turns even a full write into a failure and reports its own errno.
           Otherwise the errno saved before the close is restored, so the message names the write's
           error. */
        if (close(fd) != 0 && n == (ssize_t)len) {
            n = -1;
        } else {
            errno = e;
        }
    }
    if (n < 0 || (size_t)n != len) {
        fprintf(stderr, "neutral: %s: %s\n", gov_path, strerror(errno));
        return -1;
    }
    printf("neutral: governor %s written to %s\n", governor, gov_path);
    /* The record goes only after the whole name was written; after a failure it stays, and a later
       run can still read it. */
    if (unlink(prev) == 0) printf("neutral: %s removed; the clock is the board's again\n", prev);
    return 0;
}

/* Reads a whole small file into out, which needs max + 1 bytes for the terminator. Trailing blanks
   and newlines are cut so that the caller can compare with strcmp, and an empty file counts as a
   failure. */
static int sysfs_fact(const char* root, const char* name, char* out, size_t max) {
    char path[1024];
    join(path, sizeof path, root, name);
    FILE* f = fopen(path, "re");
    if (!f) {
        fprintf(stderr, "neutral: %s: %s\n", path, strerror(errno));
        return -1;
    }
    size_t n = fread(out, 1, max, f);
    fclose(f);
    out[n] = 0;
    while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\n')) out[--n] = 0;
    if (!n) {
        fprintf(stderr, "neutral: %s: empty\n", path);
        return -1;
    }
    return 0;
}

/* Fills one row with control bits above bit 15, leaving the low 16 bits zero. In a body row, word
   0 becomes 0x410000, word 10 becomes 0x610000 and word 60 becomes 0x530000; with body 0, bit 20
   stays clear throughout. */
static void plain_row(uint32_t* row, int body) {
    for (int w = 0; w < ROW_WORDS; w++) {
        uint32_t v = (1u << 22) | (1u << 16);
        if (w >= 8 && w <= 18) v |= 1u << 21;
        if (w >= 55 && w <= 254) v |= 1u << 17;
        if (body && w >= 26 && w <= 259) v |= 1u << 20;
        row[w] = v;
    }
}

/* The resting slot's words: control lines only, no source-driver data. */
static void build_zero_pan(uint32_t* slot) {
    /* Row 0 has its own pattern: word 0 is 0x430000, word 30 gains bit 18 and is 0x470000, and
       word 50 also loses bit 17 and is 0x450000. */
    for (int w = 0; w < ROW_WORDS; w++) {
        uint32_t v = (1u << 22) | (1u << 17) | (1u << 16);
        if (w >= 20 && w <= 142) v |= 1u << 18;
        if (w >= 40 && w <= 102) v &= ~(1u << 17);
        slot[w] = v;
    }
    plain_row(slot + ROW_WORDS, 0);
    plain_row(slot + 2 * ROW_WORDS, 0);
    for (int r = 3; r < SLOT_ROWS; r++) plain_row(slot + (size_t)r * ROW_WORDS, 1);
}

/* Looks at the low 16 bits of words 26 to 259 in rows 3 to 1407, the same area where plain_row
   sets bit 20 for the body. A slot from build_zero_pan passes, since its low halves are all zero. */
static int carries_drive_commands(const uint32_t* slot) {
    for (int r = 3; r < SLOT_ROWS; r++)
        for (int w = 26; w < ROW_WORDS; w++)
            if (slot[(size_t)r * ROW_WORDS + w] & 0xFFFFu) return 1;
    return 0;
}

/* Exit status: 0 done or dry run, 2 bad usage, 3 facts unreadable or another framebuffer, 4
   blanked but the governor was not given back, 5 a device step or allocation failed. A 3 or 5
   hides a governor failure, because 4 is returned only at the end. */
int panel_rest_run(int argc, char** argv, const struct devtool_seam* seam) {
    const char* root = "";
    const char* fb = NULL;
    const char* governor = NULL;
    int dry = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--dry-run") == 0) {
            dry = 1;
        } else if (i + 1 < argc && strcmp(argv[i], "--root") == 0) {
            root = argv[++i];
        } else if (i + 1 < argc && strcmp(argv[i], "--fb") == 0) {
            fb = argv[++i];
        } else if (i + 1 < argc && strcmp(argv[i], "--governor") == 0) {
            governor = argv[++i];
        } else {
            fprintf(stderr, "%s\n", USAGE);
            return 2;
        }
    }
    /* Line buffering keeps these messages in order with those on stderr when stdout is a file or
       pipe. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    /* A governor that will not go back leaves the CPU at full clock: the
     * framebuffer steps still run, but the exit status says so. */
    int governor_failed = 0;
    /* This comes before the framebuffer checks, so the governor is given back even when they end
       the run. Without --governor the recorded name is not read either. */
    if (governor) {
        if (dry)
            printf("neutral: dry run, the governor would go to %s\n", governor);
        else if (give_governor_back(root, governor) != 0)
            governor_failed = 1;
    }

    char name[64], virt[64], bpp[16], stride[16];
    if (sysfs_fact(root, "/sys/class/graphics/fb0/name", name, 63) != 0 ||
        sysfs_fact(root, "/sys/class/graphics/fb0/virtual_size", virt, 63) != 0 ||
        sysfs_fact(root, "/sys/class/graphics/fb0/bits_per_pixel", bpp, 15) != 0 ||
        sysfs_fact(root, "/sys/class/graphics/fb0/stride", stride, 15) != 0)
        return 3;
    printf("neutral: fb0 is %s, virtual %s, %s bpp, stride %s\n", name, virt, bpp, stride);
    if (strcmp(name, "mxs-lcdif") != 0) {
        fprintf(stderr, "neutral: REFUSED, fb0 is not an mxs-lcdif framebuffer (it says %s)\n", name);
        return 3;
    }
    /* The three strings must match exactly: 260 words of 4 bytes make the stride of 1040, and 17
       slots of 1408 rows make 23936. A mismatch skips only the slot work, not the power-down. */
    int proved = !strcmp(virt, "260,23936") && !strcmp(bpp, "32") && !strcmp(stride, "1040");
    if (!proved)
        printf(
            "neutral: this is not the proved geometry (260,23936, 32 bpp, stride 1040), so slot 16 is left alone "
            "and not panned; the rails still come down\n");
    if (dry) {
        printf("neutral: dry run, device not opened\n");
        return 0;
    }
    char dev[1024];
    /* A path from --fb is used as given, without the root in front. */
    if (fb)
        snprintf(dev, sizeof dev, "%s", fb);
    else
        join(dev, sizeof dev, root, "/dev/fb0");
    int fd = open(dev, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "neutral: open %s: %s\n", dev, strerror(errno));
        return 5;
    }
    struct fb_var_screeninfo var;
    memset(&var, 0, sizeof var);
    if (seam->ioctl(seam->ctx, fd, FBIOGET_VSCREENINFO, &var) < 0) {
        fprintf(stderr, "neutral: FBIOGET_VSCREENINFO on %s: %s\n", dev, strerror(errno));
        close(fd);
        return 5;
    }
    printf("neutral: var %ux%u virtual %ux%u yoffset %u %u bpp\n", var.xres, var.yres, var.xres_virtual,
           var.yres_virtual, var.yoffset, var.bits_per_pixel);
    /* The driver's own answer must agree with sysfs before slot 16 is touched. Its last row is
       22528 + 1407 = 23935, so the virtual height must be at least 23936. */
    int geometry =
        var.xres == ROW_WORDS && var.yres == SLOT_ROWS && var.yres_virtual >= 23936 && var.bits_per_pixel == 32;
    if (!geometry)
        printf(
            "neutral: the var geometry is not %dx%d with %d slots at 32 bpp, so slot 16 is left alone and not "
            "panned\n",
            ROW_WORDS, SLOT_ROWS, 17);
    if (geometry && proved) {
        /* A slot is 357.5 pages of 4 KiB, but sixteen of them are exactly 5720, so this offset
           meets mmap's alignment rule; an odd slot number would not. MAP_SHARED makes the rewrite
           reach the framebuffer. */
        void* map = mmap(NULL, SLOT_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)REST_SLOT * SLOT_BYTES);
        if (map == MAP_FAILED) {
            fprintf(stderr, "neutral: mmap slot 16: %s\n", strerror(errno));
        } else {
            if (!carries_drive_commands(map)) {
                printf("neutral: slot 16 carries no drive commands\n");
            } else {
                printf("neutral: slot 16 carried drive commands, rewriting it with the zero pan buffer\n");
                uint32_t* zero = malloc(SLOT_BYTES);
                if (!zero) {
                    fprintf(stderr, "neutral: out of memory\n");
                    munmap(map, SLOT_BYTES);
                    close(fd);
                    return 5;
                }
                build_zero_pan(zero);
                memcpy(map, zero, SLOT_BYTES);
                free(zero);
            }
            munmap(map, SLOT_BYTES);
        }
        var.xoffset = 0;
        /* Only the offsets change; the other fields go back as the driver reported them. */
        var.yoffset = REST_Y;
        /* A refused pan is reported but does not stop the run, so the power-down below is still
           tried. */
        if (seam->ioctl(seam->ctx, fd, FBIOPAN_DISPLAY, &var) == 0)
            printf("neutral: panned to slot 16\n");
        else if (errno == EINVAL)
            printf("neutral: pan to slot 16 refused with EINVAL (already blanked)\n");
        else
            printf("neutral: pan to slot 16 failed: %s\n", strerror(errno));
    }
    /* FBIOBLANK takes the blank level as the argument itself, not through a pointer, hence the
       cast. It follows the pan, which may be refused once the display is blanked. */
    if (seam->ioctl(seam->ctx, fd, FBIOBLANK, (void*)(uintptr_t)FB_BLANK_POWERDOWN) < 0) {
        fprintf(stderr, "neutral: FBIOBLANK POWERDOWN failed: %s\n", strerror(errno));
        close(fd);
        return 5;
    }
    printf("neutral: blanked (FB_BLANK_POWERDOWN), controller stopped, rails released\n");
    close(fd);
    return governor_failed ? 4 : 0;
}
