/* boot-glass: the reMarkable 2's boot-time touch check.  A finger held on
 * the glass while the boot scripts run means the stock system starts; a
 * clear glass lets Orvell start; with a chooser given, a finger hands the
 * question to boot-chooser, which this program becomes through exec.
 *
 * The logic is a function over `boot_glass_seam`, so the tests can put a
 * tree of their own under it (model file, /dev/input), answer the evdev
 * requests and watch the sleeps and the exec; the main passes the real
 * calls. */
#ifndef BOOT_GLASS_H
#define BOOT_GLASS_H

#ifdef __cplusplus
extern "C" {
#endif

struct boot_glass_seam {
    /* Prefix of "/proc/device-tree/model" and "/dev/input" ("" on the device). */
    const char* root;
    /* ioctl(2) on an input node: 0 or more, or -1 with errno. */
    int (*ioctl)(void* ctx, int fd, unsigned long request, void* arg);
    /* Waits between two searches for the touch node. */
    void (*sleep_ms)(void* ctx, int ms);
    /* execv(2): returns only when the program could not be started. */
    int (*exec)(void* ctx, const char* path, char* const argv[]);
    void* ctx;
};

/* The real calls, on the real paths. */
extern const struct boot_glass_seam boot_glass_real_seam;

/* The whole program: its exit status (0 stock, 1 Orvell may start, 2 not a
 * reMarkable 2, bad usage or no usable node), unless the chooser was
 * started in its place. */
int boot_glass_run(int argc, char** argv, const struct boot_glass_seam* seam);

#ifdef __cplusplus
}
#endif

#endif
