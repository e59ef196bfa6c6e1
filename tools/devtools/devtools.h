/* The small device tools: touch-trace, panel-rest, power-ask,
 * display-probe and key-probe.  Each is its logic as a function and a
 * main that passes the real calls; the framebuffer and evdev requests go
 * through `devtool_seam`, whose test side records what was asked. */
#ifndef VELMAR_DEVTOOLS_H
#define VELMAR_DEVTOOLS_H

#ifdef __cplusplus
extern "C" {
#endif

struct devtool_seam {
    /* ioctl(2) on the open framebuffer or input node: 0 or more, or -1 with errno */
    int (*ioctl)(void* ctx, int fd, unsigned long request, void* arg);
    void* ctx;
};

/* The real calls. */
extern const struct devtool_seam devtool_real_seam;

int touch_trace_run(int argc, char** argv);
int panel_rest_run(int argc, char** argv, const struct devtool_seam* seam);
/* model_path: "/proc/device-tree/model"; client_template: the private
 * directory's mkdtemp template; dev_root: the root used when
 * ORVELL_REMARKABLE_ROOT is unset or empty. */
int power_ask_run(int argc, char** argv, const char* model_path, const char* client_template, const char* dev_root);
/* root: prefix of "/proc/device-tree/model", "/dev/fb0" and "/dev/input/eventN" ("" on the device). */
int display_probe_run(const char* root, const struct devtool_seam* seam);
int key_probe_run(const char* root, const struct devtool_seam* seam);

#ifdef __cplusplus
}
#endif

#endif
