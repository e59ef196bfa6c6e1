#include "opened_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace crengine_shim {

std::string OpenedFile::own_name() const { return "/proc/self/fd/" + std::to_string(fd_); }

long OpenedFile::read_at(std::uint64_t at, std::size_t n, char* out) const {
    if (at >= size_) return 0;
    n = std::size_t(std::min<std::uint64_t>(n, size_ - at));
    std::size_t got = 0;
    const std::uint64_t end_to = end_at_ + end_.size();
    while (got < n) {
        const std::uint64_t pos = at + got;
        if (pos < start_.size()) {
            const std::size_t k = std::min<std::size_t>(n - got, std::size_t(start_.size() - pos));
            std::memcpy(out + got, start_.data() + pos, k);
            got += k;
            continue;
        }
        if (!end_.empty() && pos >= end_at_ && pos < end_to) {
            const std::size_t k = std::size_t(std::min<std::uint64_t>(n - got, end_to - pos));
            std::memcpy(out + got, end_.data() + (pos - end_at_), k);
            got += k;
            continue;
        }
        // Read up to where the kept end begins.
        std::uint64_t stop = at + n;
        if (!end_.empty() && end_at_ > pos) stop = std::min(stop, end_at_);
        const ssize_t r = ::pread(fd_, out + got, std::size_t(stop - pos), off_t(pos));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += std::size_t(r);
    }
    return long(got);
}

bool OpenedFile::read_exactly(std::uint64_t at, std::size_t n, std::string& out) const {
    bool ok = false;
    // The room the operation is given is not the count asked for on every
    // library (GCC 12's gives the capacity: 30 bytes for 16 to 29), so the
    // count is n's, not the room's.
    out.resize_and_overwrite(n, [&](char* p, std::size_t) {
        const long got = read_at(at, n, p);
        ok = got == long(n);
        return got > 0 ? std::size_t(got) : 0;
    });
    return ok;
}

bool OpenedFile::read_whole(std::string& out) const {
    // (A file larger than a string holds, on the devices' 32-bit sizes, is
    // not read cut short.)
    if (size_ > out.max_size()) return false;
    return read_exactly(0, std::size_t(size_), out);
}

void OpenedFile::keep(std::uint64_t at, std::string bytes) const {
    if (at == 0 && bytes.size() > start_.size()) {
        start_ = std::move(bytes);
    } else if (at > 0 && at + bytes.size() == size_ && (end_.empty() || at < end_at_)) {
        end_at_ = at;
        end_ = std::move(bytes);
    }
}

}  // namespace crengine_shim
