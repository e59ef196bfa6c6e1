#include "tar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvell_packages::tar {
namespace {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;

constexpr std::size_t kBlock = 512;
// Long names and extended headers are a few hundred bytes; anything this
// large is not an archive we wrote.
constexpr std::uint64_t kRecordLimit = 1 << 20;

std::unexpected<orvell_platform::Error> broken() { return fail(ErrorKind::InvalidData, "Invalid package archive"); }
std::unexpected<orvell_platform::Error> too_long() {
    return fail(ErrorKind::InvalidData, "Invalid package archive: a member runs past the end of the file");
}

std::string field(const unsigned char* p, std::size_t n) {
    std::size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

// An octal number field, or the GNU base-256 form (high bit of the first
// byte set) used for sizes of 8 GiB and more.
std::optional<std::uint64_t> number(const unsigned char* p, std::size_t n) {
    if (p[0] & 0x80) {
        if (p[0] & 0x40) return std::nullopt;  // negative
        std::uint64_t v = p[0] & 0x3f;
        for (std::size_t i = 1; i < n; ++i) {
            if (v >> 56) return std::nullopt;
            v = (v << 8) | p[i];
        }
        return v;
    }
    std::size_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    std::uint64_t v = 0;
    bool any = false;
    for (; i < n && p[i] >= '0' && p[i] <= '7'; ++i) {
        if (v >> 61) return std::nullopt;
        v = v * 8 + (p[i] - '0');
        any = true;
    }
    for (; i < n; ++i)
        if (p[i] != ' ' && p[i] != 0) return std::nullopt;
    if (!any) return std::nullopt;
    return v;
}

bool checksum_ok(const unsigned char* h) {
    const auto stored = number(h + 148, 8);
    if (!stored) return false;
    std::uint64_t unsigned_sum = 0;
    std::int64_t signed_sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const unsigned char b = (i >= 148 && i < 156) ? ' ' : h[i];
        unsigned_sum += b;
        signed_sum += static_cast<signed char>(b);
    }
    // Old archivers summed signed bytes; both are in use.
    return *stored == unsigned_sum || static_cast<std::int64_t>(*stored) == signed_sum;
}

// The records of a pax extended header: "LEN KEY=VALUE\n" each.
bool pax_records(const std::string& text, std::optional<std::string>& path, std::optional<std::uint64_t>& size) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t len = 0, i = at;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            len = len * 10 + static_cast<std::size_t>(text[i] - '0');
            if (len > text.size()) return false;
            ++i;
        }
        if (i == at || i >= text.size() || text[i] != ' ' || len < i - at + 2 || at + len > text.size() ||
            text[at + len - 1] != '\n')
            return false;
        const std::string record = text.substr(i + 1, at + len - 1 - (i + 1));
        const std::size_t eq = record.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = record.substr(0, eq), value = record.substr(eq + 1);
        if (key == "path") {
            path = value;
        } else if (key == "size") {
            std::uint64_t v = 0;
            if (value.empty()) return false;
            for (char c : value) {
                if (c < '0' || c > '9' || v > (UINT64_MAX - 9) / 10) return false;
                v = v * 10 + static_cast<std::uint64_t>(c - '0');
            }
            size = v;
        }
        at += len;
    }
    return true;
}

}  // namespace

Reader::Reader(int fd) : fd_(fd) {
    struct stat st {};
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && at <= st.st_size) {
        length_ = static_cast<std::uint64_t>(st.st_size);
        offset_ = static_cast<std::uint64_t>(at);
    }
}

orvell_platform::Status Reader::take_size(std::uint64_t size) {
    // What is left after the header; the padding after the data may be
    // missing at the very end, the data itself may not.
    if (size > *length_ - std::min(offset_, *length_)) return too_long();
    remaining_ = size;
    padding_ = (kBlock - size % kBlock) % kBlock;
    return {};
}

orvell_platform::Result<bool> Reader::block(unsigned char* out) {
    std::size_t got = 0;
    while (got < kBlock) {
        const ssize_t n = ::read(fd_, out + got, kBlock - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    offset_ += got;
    if (got == 0) return false;
    if (got < kBlock) return broken();
    return true;
}

orvell_platform::Status Reader::skip_rest() {
    const std::uint64_t skip = remaining_ + padding_;
    remaining_ = padding_ = 0;
    if (skip == 0) return {};
    // Forward only, and never further than the end of the file plus the
    // last member's padding: take_size checked the data against the file.
    const std::uint64_t to = offset_ + skip;
    if (to > *length_ + kBlock) return too_long();
    if (::lseek(fd_, static_cast<off_t>(to), SEEK_SET) < 0) return fail_errno(errno);
    offset_ = to;
    return {};
}

orvell_platform::Result<std::string> Reader::read_record(std::uint64_t size) {
    if (size > kRecordLimit) return broken();
    std::string text(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        auto n = read(text.data() + got, size - got);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return broken();
        got += *n;
    }
    if (auto s = skip_rest(); !s) return std::unexpected(s.error());
    return text;
}

orvell_platform::Result<std::optional<Member>> Reader::next() {
    if (ended_) return std::optional<Member>{};
    if (!length_) return fail(ErrorKind::InvalidData, "Invalid package archive: not a regular file");
    if (auto s = skip_rest(); !s) return std::unexpected(s.error());
    std::optional<std::string> long_name;
    std::optional<std::uint64_t> pax_size;
    for (;;) {
        unsigned char h[kBlock];
        auto got = block(h);
        if (!got) return std::unexpected(got.error());
        bool zero = true;
        if (*got)
            for (unsigned char b : h) zero = zero && b == 0;
        if (!*got || zero) {
            ended_ = true;
            // A name record with no member after it is a damaged archive.
            if (long_name || pax_size) return broken();
            return std::optional<Member>{};
        }
        if (!checksum_ok(h)) return broken();
        const auto size = number(h + 124, 12);
        if (!size) return broken();
        if (auto s = take_size(*size); !s) return std::unexpected(s.error());
        const char type = static_cast<char>(h[156]);

        switch (type) {
            case 'x': {
                auto text = read_record(*size);
                if (!text) return std::unexpected(text.error());
                std::optional<std::string> path;
                if (!pax_records(*text, path, pax_size)) return broken();
                if (path) long_name = path;
                continue;
            }
            case 'g':    // global defaults: times and owners only in practice
            case 'K': {  // GNU long link name: links are refused anyway
                if (auto s = skip_rest(); !s) return std::unexpected(s.error());
                continue;
            }
            case 'L': {
                auto text = read_record(*size);
                if (!text) return std::unexpected(text.error());
                // A pax path given before wins over nothing; the GNU record is
                // written right before its member.
                long_name = text->substr(0, text->find('\0'));
                continue;
            }
            default:
                break;
        }

        Member m;
        m.type = type;
        if (long_name) {
            m.name = *long_name;
        } else {
            m.name = field(h, 100);
            // Only the POSIX form keeps a name prefix; the GNU form has
            // other fields there.
            if (std::memcmp(h + 257, "ustar\0", 6) == 0) {
                const std::string prefix = field(h + 345, 155);
                if (!prefix.empty()) m.name = prefix + "/" + m.name;
            }
        }
        if (pax_size) {
            if (auto s = take_size(*pax_size); !s) return std::unexpected(s.error());
        }
        m.size = remaining_;
        return std::optional<Member>(std::move(m));
    }
}

orvell_platform::Result<std::size_t> Reader::read(char* buf, std::size_t n) {
    if (remaining_ < n) n = static_cast<std::size_t>(remaining_);
    while (n > 0) {
        const ssize_t got = ::read(fd_, buf, n);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (got == 0) {
            // The file ends inside the data: nothing more follows.
            remaining_ = padding_ = 0;
            ended_ = true;
            return std::size_t{0};
        }
        remaining_ -= static_cast<std::uint64_t>(got);
        offset_ += static_cast<std::uint64_t>(got);
        return static_cast<std::size_t>(got);
    }
    return std::size_t{0};
}

}  // namespace orvell_packages::tar
