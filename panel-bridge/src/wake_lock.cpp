/*
 * Each take or release opens its kernel file afresh, writes one text and closes it, so no
 * descriptor is kept between calls.
 */
#include "wake_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace panel_bridge {

namespace {

std::optional<std::string> folder_from_env() {
    const char* v = std::getenv("ORVELL_KERNEL_WAKE_LOCK");
    // An empty value counts as unset; otherwise the path would become /wake_lock at the root.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

}  // namespace

BridgeWakeLock::BridgeWakeLock() : folder_(folder_from_env()) {}

// The number is nanoseconds, 30 s; the name must match release()'s, by which the kernel finds the
// lock.
void BridgeWakeLock::take() const { write_to("/wake_lock", "orvell-panel-bridge 30000000000"); }

void BridgeWakeLock::release() const { write_to("/wake_unlock", "orvell-panel-bridge"); }

// A lock that cannot be written is no reason to stop showing frames.
void BridgeWakeLock::write_to(const char* file, const std::string& text) const {
    if (!folder_) return;
    const std::string path = *folder_ + file;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        // A short write resumes at done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace panel_bridge
