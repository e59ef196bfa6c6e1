/* The one whole-file writer of the C tools, with the rule the C++ programs
 * keep: the bytes go to a temporary of this write's own beside the target
 * (the target's name, ".~", the process number, "-", a count, ".new"),
 * created new (O_EXCL, never through a link), are synced, and the temporary
 * is renamed over the target, then the folder is synced.  Two writers of one
 * file never share a temporary, so the file is always one writer's whole
 * bytes; a failure leaves the old file and removes the temporary. */
#ifndef VELMAR_WHOLE_FILE_H
#define VELMAR_WHOLE_FILE_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

enum whole_file_step {
    WHOLE_FILE_TEMPORARY, /* making, writing or syncing the temporary */
    WHOLE_FILE_RENAME,    /* putting it in place */
};

/* Writes len bytes of data to path with exactly the permission bits mode.
 * Returns 0, or the errno value of the failure with *step (when given) set
 * to the step that failed; ENAMETOOLONG when the temporary's name does not
 * fit. */
int whole_file_write(const char* path, const char* data, size_t len, mode_t mode, enum whole_file_step* step);

/* Removes from folder the temporaries this writer makes that a process
 * killed before its rename left there: only those whose process is not
 * running and whose lock is free. Returns how many were removed. */
int whole_file_sweep(const char* folder);

#ifdef __cplusplus
}
#endif

#endif
