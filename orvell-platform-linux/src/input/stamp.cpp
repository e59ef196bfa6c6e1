/*
 * Gives each input record its time: the kernel's stamp where it is plausible, else the time of the
 * read.
 */
#include "orvell_platform_linux/input/stamp.h"

#include <linux/input.h>
#include <sys/ioctl.h>
#include <time.h>

namespace orvell_platform_linux::input {

bool ask_monotonic_stamps(int fd) {
    int clock = CLOCK_MONOTONIC;
    return ::ioctl(fd, EVIOCSCLOCKID, &clock) == 0;
}

Instant stamp_of(std::int64_t seconds, std::int64_t microseconds, Instant read, std::optional<Instant>& last) {
    const Instant kernel{std::chrono::duration_cast<Instant::duration>(std::chrono::seconds(seconds) +
                                                                       std::chrono::microseconds(microseconds))};
    // A stamp ahead of the read, as wall-clock time would be, is not used.
    Instant at = kernel <= read && read - kernel <= kStampTrust ? kernel : read;
    if (last && at < *last) at = *last;
    last = at;
    return at;
}

}  // namespace orvell_platform_linux::input
