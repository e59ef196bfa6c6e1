/* The reMarkable 1 probes: display-probe makes sure the framebuffer is in
 * the portrait 16-bit mode the system draws in; key-probe tells whether the
 * left hardware key is held.  Each answers through its exit status. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <linux/input.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "devtools.h"
#include "orvell_platform/device_table.h"

static int real_ioctl(void* ctx, int fd, unsigned long request, void* arg) {
    (void)ctx;
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

const struct devtool_seam devtool_real_seam = {real_ioctl, NULL};

/* This device's entry in the device table, or NULL. */
static const struct orvell_device* device_under(const char* root) {
    char path[1024];
    snprintf(path, sizeof path, "%s/proc/device-tree/model", root);
    return orvell_device_from_file(path);
}

static int portrait(const struct fb_var_screeninfo* v) {
    return v->xres == 1404 && v->yres == 1872 && v->bits_per_pixel == 16 && v->rotate == 1 && v->xoffset == 0 &&
           v->yoffset == 0;
}

int display_probe_run(const char* root, const struct devtool_seam* seam) {
    /* Only the reMarkable 1 kernel's EPDC framebuffer is put in this mode. */
    const struct orvell_device* d = device_under(root);
    if (!d || d->panel_kind != ORVELL_PANEL_REMARKABLE_EPDC) return 1;
    char dev[1024];
    snprintf(dev, sizeof dev, "%s/dev/fb0", root);
    int fd = open(dev, O_RDWR | O_CLOEXEC);
    if (fd < 0) return 1;
    struct fb_var_screeninfo v;
    memset(&v, 0, sizeof v);
    if (seam->ioctl(seam->ctx, fd, FBIOGET_VSCREENINFO, &v) < 0) {
        perror("read display");
        close(fd);
        return 1;
    }
    fprintf(stderr, "Orvell display: %ux%u, %u bpp, rotation %u\n", v.xres, v.yres, v.bits_per_pixel, v.rotate);
    if (portrait(&v)) {
        close(fd);
        return 0;
    }
    if (!((v.xres == 1404 && v.yres == 1872) || (v.xres == 1872 && v.yres == 1404))) {
        close(fd);
        return 1;
    }
    v.xres = 1404;
    v.yres = 1872;
    v.xres_virtual = 1408;
    v.yres_virtual = 3840;
    v.xoffset = v.yoffset = 0;
    v.bits_per_pixel = 16;
    v.grayscale = 0;
    v.activate = FB_ACTIVATE_NOW;
    v.rotate = 1;
    if (seam->ioctl(seam->ctx, fd, FBIOPUT_VSCREENINFO, &v) < 0) {
        perror("configure display");
        close(fd);
        return 1;
    }
    memset(&v, 0, sizeof v);
    if (seam->ioctl(seam->ctx, fd, FBIOGET_VSCREENINFO, &v) < 0) {
        perror("read display");
        close(fd);
        return 1;
    }
    fprintf(stderr, "Orvell portrait: %ux%u, %u bpp, rotation %u\n", v.xres, v.yres, v.bits_per_pixel, v.rotate);
    close(fd);
    return portrait(&v) ? 0 : 1;
}

int key_probe_run(const char* root, const struct devtool_seam* seam) {
    /* The held key is one of the reMarkable 1's page buttons. */
    const struct orvell_device* d = device_under(root);
    if (!d || d->page_buttons != ORVELL_PAGE_BUTTONS_REMARKABLE_1) return 2;
    for (int n = 0; n < 32; n++) {
        char path[1024];
        snprintf(path, sizeof path, "%s/dev/input/event%d", root, n);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char name[129];
        memset(name, 0, sizeof name);
        if (seam->ioctl(seam->ctx, fd, EVIOCGNAME(128), name) < 0 || strcmp(name, "gpio-keys") != 0) {
            close(fd);
            continue;
        }
        unsigned char keys[96];
        memset(keys, 0, sizeof keys);
        int r = seam->ioctl(seam->ctx, fd, EVIOCGKEY(sizeof keys), keys);
        close(fd);
        if (r < 0) return 2;
        return (keys[KEY_LEFT / 8] >> (KEY_LEFT % 8)) & 1 ? 0 : 1;
    }
    return 2;
}
