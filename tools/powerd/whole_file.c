#define _GNU_SOURCE
#include "whole_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned long whole_file_count;

static int write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        len -= (size_t)n;
    }
    return 0;
}

/* Best effort: some card file systems refuse a folder's fsync, and the
 * rename has been made either way. */
static void sync_folder_of(const char* path) {
    char dir[4096];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        snprintf(dir, sizeof dir, ".");
    } else if (slash == path) {
        snprintf(dir, sizeof dir, "/");
    } else {
        size_t n = (size_t)(slash - path);
        if (n >= sizeof dir) return;
        memcpy(dir, path, n);
        dir[n] = 0;
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

int whole_file_write(const char* path, const char* data, size_t len, mode_t mode, enum whole_file_step* step) {
    if (step) *step = WHOLE_FILE_TEMPORARY;
    char tmp[4096];
    int fd = -1;
    /* A name left by a dead process that had this number is passed over. */
    for (int attempt = 0; fd < 0; attempt++) {
        int n = snprintf(tmp, sizeof tmp, "%s.~%ld-%lu.new", path, (long)getpid(), whole_file_count++);
        if (n < 0 || (size_t)n >= sizeof tmp) return ENAMETOOLONG;
        fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) return errno;
    }
    /* Held while it is written; the kernel lets it go when this process
     * dies, which is what a later start's sweep asks. */
    (void)flock(fd, LOCK_EX | LOCK_NB);
    int err = fchmod(fd, mode) != 0 ? errno : 0;
    if (!err) err = write_all(fd, data, len);
    if (!err && fsync(fd) != 0 && errno != EINVAL) err = errno;
    if (close(fd) != 0 && !err) err = errno;
    if (err) {
        unlink(tmp);
        return err;
    }
    if (rename(tmp, path) != 0) {
        err = errno;
        if (step) *step = WHOLE_FILE_RENAME;
        unlink(tmp);
        return err;
    }
    sync_folder_of(path);
    return 0;
}

/* The process number in a name this writer makes, "{target}.~{pid}-{n}.new"
 * (or "{target}.{pid}-{n}.new", as it made them before the "~"); 0 for any
 * other name. */
static long temporary_pid(const char* name) {
    size_t len = strlen(name);
    if (len < 4 || strcmp(name + len - 4, ".new") != 0) return 0;
    size_t end = len - 4, dash = end;
    while (dash > 0 && name[dash - 1] >= '0' && name[dash - 1] <= '9') dash--;
    if (dash == end || dash == 0 || name[dash - 1] != '-') return 0;
    size_t start = --dash;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') start--;
    if (start == dash || dash - start > 9) return 0;
    size_t mark = start;
    if (mark > 0 && name[mark - 1] == '~') mark--;
    if (mark < 2 || name[mark - 1] != '.') return 0;
    return strtol(name + start, NULL, 10);
}

int whole_file_sweep(const char* folder) {
    DIR* d = opendir(folder && *folder ? folder : ".");
    if (!d) return 0;
    int removed = 0;
    struct dirent* e;
    while ((e = readdir(d)) != NULL) {
        long pid = temporary_pid(e->d_name);
        if (pid <= 0) continue;
        /* A writer that is running, here or (holding the lock) in another
         * process namespace, is left to finish. */
        if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlinkat(dirfd(d), e->d_name, 0) == 0)
            removed++;
        close(fd);
    }
    closedir(d);
    return removed;
}
