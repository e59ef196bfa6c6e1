#include "dozuvurez/model/transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dozuvurez/util/blocking.h"
#include "dozuvurez/util/log.h"
#include "orvell_platform/error.h"
#include "orvell_platform/text.h"

namespace dozuvurez::model::transfer {

namespace {
constexpr std::string_view kTarget = "dozuvurez::model::transfer";
}

ByteStreamPtr open_file_stream(const rt::Executor& ex, FileContent content) {
    if (auto* s = std::get_if<ByteStreamPtr>(&content.source)) {
        log::info(kTarget, "Reading file content via byte stream from application");
        return std::move(*s);
    }
    std::string path = std::get<std::string>(std::move(content.source));
    log::info(kTarget, "Reading file content from path: {}", orvell_platform::text::quoted(path));
    auto [tx, rx] = rt::channel<Bytes>(kChunksAhead);
    rt::spawn(ex, read_file_task(std::move(path), std::move(tx)));
    return std::make_unique<ChannelStream>(std::move(rx));
}

rt::Task<void> read_file_task(std::string path, rt::Sender<Bytes> tx) {
    struct Opened {
        int fd;
        int err;
    };
    auto job1 = [&path] {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        return Opened{fd, fd < 0 ? errno : 0};
    };
    Opened f = co_await rt::blocking(std::move(job1));
    if (f.fd < 0) {
        log::error(kTarget, "Failed to open {}: {}", orvell_platform::text::quoted(path),
                   orvell_platform::os_error_text(f.err));
        co_return;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{f.fd};

    std::uint64_t count = 0;
    for (;;) {
        struct Read {
            std::string data;
            int err = 0;
        };
        auto job2 = [fd = f.fd] {
            Read out;
            out.data.resize(kReadSize);
            for (;;) {
                ssize_t n = ::read(fd, out.data.data(), out.data.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    out.err = errno;
                    out.data.clear();
                } else {
                    out.data.resize(static_cast<std::size_t>(n));
                }
                return out;
            }
        };
        Read r = co_await rt::blocking(std::move(job2));
        if (r.err != 0) {
            log::error(kTarget, "Failed to read file content: {}", orvell_platform::os_error_text(r.err));
            break;
        }
        if (r.data.empty()) break;
        count += r.data.size();
        if (!co_await tx.send(make_bytes(std::move(r.data)))) break;
    }
    log::info(kTarget, "Finished reading file content ({} bytes)", count);
}

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

struct Parsed {
    std::optional<FileTime> time;
    const char* error = nullptr;
};

Parsed parse(std::string_view s) {
    int year, month, day, hour, minute, second;
    if (s.empty()) return {std::nullopt, "premature end of input"};
    if (!digits(s, 0, 4, year) || s.size() < 5 || s[4] != '-' || !digits(s, 5, 2, month) || s.size() < 8 ||
        s[7] != '-' || !digits(s, 8, 2, day))
        return {std::nullopt, "input contains invalid characters"};
    if (s.size() < 11) return {std::nullopt, "premature end of input"};
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return {std::nullopt, "input contains invalid characters"};
    if (!digits(s, 11, 2, hour) || s.size() < 14 || s[13] != ':' || !digits(s, 14, 2, minute) || s.size() < 17 ||
        s[16] != ':' || !digits(s, 17, 2, second))
        return {std::nullopt, "input contains invalid characters"};
    std::size_t i = 19;
    std::uint32_t nanos = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t start = i;
        std::uint32_t scale = 100000000;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            nanos += static_cast<std::uint32_t>(s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start) return {std::nullopt, "input contains invalid characters"};
    }
    if (i >= s.size()) return {std::nullopt, "premature end of input"};
    int offset_minutes = 0;
    if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
    } else if (s[i] == '+' || s[i] == '-') {
        int oh, om;
        if (!digits(s, i + 1, 2, oh) || s.size() < i + 4 || s[i + 3] != ':' || !digits(s, i + 4, 2, om))
            return {std::nullopt, "input contains invalid characters"};
        if (oh > 23 || om > 59) return {std::nullopt, "input is out of range"};
        offset_minutes = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
        i += 6;
    } else {
        return {std::nullopt, "input contains invalid characters"};
    }
    if (i != s.size()) return {std::nullopt, "trailing input"};
    static const int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > days_in[month - 1] + (month == 2 && leap(year) ? 1 : 0) ||
        hour > 23 || minute > 59 || second > 60)
        return {std::nullopt, "input is out of range"};
    std::int64_t secs = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                        hour * 3600 + minute * 60 + second - offset_minutes * 60;
    return {FileTime{secs, nanos}, nullptr};
}

}  // namespace

std::optional<FileTime> parse_file_time(std::string_view text) {
    Parsed p = parse(text);
    if (!p.time)
        log::warn(kTarget, "Could not parse file timestamp {}: {}", orvell_platform::text::quoted(text), p.error);
    return p.time;
}

}  // namespace dozuvurez::model::transfer
