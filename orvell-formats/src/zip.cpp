#include "orvell_formats/zip.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <new>

#include "orvell_platform/fd.h"
#include "orvell_platform/text.h"

namespace orvell_formats::zip {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::UniqueFd;

namespace {

constexpr std::uint64_t kEndRecord = 22;
constexpr std::uint64_t kReserveCap = 65536;

std::string num(std::uint64_t v) { return std::to_string(v); }

Error bad(const std::string& shown, std::string tail) {
    return Error{ErrorKind::InvalidData, shown + ": " + std::move(tail)};
}

std::uint32_t u32le(std::string_view s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 | std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

std::uint16_t u16le(std::string_view s, std::size_t at) {
    return std::uint16_t(std::uint8_t(s[at]) | std::uint8_t(s[at + 1]) << 8);
}

std::uint64_t u64le(std::string_view s, std::size_t at) {
    return std::uint64_t(u32le(s, at)) | std::uint64_t(u32le(s, at + 4)) << 32;
}

// A sum of two 64-bit numbers as text, whatever their size (added digit
// by digit: the devices' compilers have no 128-bit integers).
std::string sum_text(std::uint64_t a, std::uint64_t b) {
    const std::string x = std::to_string(a), y = std::to_string(b);
    std::string out;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(x.size(), y.size()) || carry; ++i) {
        const int d =
            (i < x.size() ? x[x.size() - 1 - i] - '0' : 0) + (i < y.size() ? y[y.size() - 1 - i] - '0' : 0) + carry;
        out.insert(out.begin(), char('0' + d % 10));
        carry = d / 10;
    }
    return out;
}

// The zip64 extra field (header 0x0001) of a directory entry's extra bytes,
// or none.
std::optional<std::string_view> zip64_field(std::string_view extra) {
    for (std::size_t p = 0; p + 4 <= extra.size();) {
        const std::uint16_t id = u16le(extra, p), size = u16le(extra, p + 2);
        if (size > extra.size() - p - 4) return std::nullopt;
        if (id == 0x0001) return extra.substr(p + 4, size);
        p += 4 + std::size_t(size);
    }
    return std::nullopt;
}

bool signature(std::string_view s, std::size_t at, unsigned char a, unsigned char b) {
    return s.size() >= at + 4 && std::uint8_t(s[at]) == 0x50 && std::uint8_t(s[at + 1]) == 0x4B &&
           std::uint8_t(s[at + 2]) == a && std::uint8_t(s[at + 3]) == b;
}

Result<UniqueFd> open_file(const std::filesystem::path& path, const std::string& shown) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        int e = errno;
        return fail(Error{orvell_platform::kind_of_errno(e),
                          shown + ": cannot be opened: " + orvell_platform::os_error_text(e) + ".", e});
    }
    return fd;
}

Result<std::uint64_t> length_of(int fd, const std::string& shown) {
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        int e = errno;
        return fail(Error{orvell_platform::kind_of_errno(e),
                          shown + ": its length cannot be found: " + orvell_platform::os_error_text(e) + ".", e});
    }
    return static_cast<std::uint64_t>(end);
}

// The lengths and distances of RFC 1951, section 3.2.5.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

Error inflate_error(std::string text) { return Error{ErrorKind::InvalidData, std::move(text)}; }

Error too_long(std::uint64_t limit) {
    return inflate_error("the compressed data holds more than the " + num(limit) +
                         " bytes the archive declares for this member, so the catalogue and the data disagree.");
}

// Appends one byte under the limit. Returns 1 when appended, 0 when upto
// stops here, or the limit error.
inline Result<bool> put(std::string& out, char c, std::uint64_t limit, bool upto) {
    if (out.size() >= limit) {
        if (upto) return false;
        return fail(too_long(limit));
    }
    out.push_back(c);
    return true;
}

Result<bool> stored_block(BitReader& in, std::string& out, std::uint64_t limit, bool upto) {
    in.align();
    auto len = in.bits(16);
    if (!len) return fail(len.error());
    auto nlen = in.bits(16);
    if (!nlen) return fail(nlen.error());
    if ((*len ^ 0xFFFFu) != *nlen) {
        return fail(inflate_error("a stored block says it is " + num(*len) + " bytes long and its check field says " +
                                  num(*nlen) + ", and the two must be complements of each other."));
    }
    for (std::uint32_t i = 0; i < *len; ++i) {
        if (out.size() >= limit) {
            if (upto) return false;
            return fail(too_long(limit));
        }
        std::uint8_t b;
        if (!in.byte(b)) return fail(in.ran_out());
        out.push_back(static_cast<char>(b));
    }
    return true;
}

Result<bool> fixed_block(BitReader& in, std::string& out, std::uint64_t limit, bool upto) {
    std::vector<std::uint8_t> lit(288);
    std::fill(lit.begin(), lit.begin() + 144, 8);
    std::fill(lit.begin() + 144, lit.begin() + 256, 9);
    std::fill(lit.begin() + 256, lit.begin() + 280, 7);
    std::fill(lit.begin() + 280, lit.end(), 8);
    auto literal = Code::build(lit, "the fixed literal code");
    if (!literal) return fail(literal.error());
    auto distance = Code::build(std::vector<std::uint8_t>(30, 5), "the fixed distance code");
    if (!distance) return fail(distance.error());
    return coded_block(in, out, *literal, *distance, limit, upto);
}

Result<bool> dynamic_block(BitReader& in, std::string& out, std::uint64_t limit, bool upto) {
    auto hlit = in.bits(5);
    if (!hlit) return fail(hlit.error());
    auto hdist = in.bits(5);
    if (!hdist) return fail(hdist.error());
    auto hclen = in.bits(4);
    if (!hclen) return fail(hclen.error());
    const std::size_t nlit = *hlit + 257, ndist = *hdist + 1, nclen = *hclen + 4;
    if (nlit > 286 || ndist > 30) {
        return fail(inflate_error("a dynamic block declares " + num(nlit) + " literal codes and " + num(ndist) +
                                  " distance codes, and deflate allows at most 286 and 30."));
    }
    std::vector<std::uint8_t> cl(19, 0);
    for (std::size_t i = 0; i < nclen; ++i) {
        auto v = in.bits(3);
        if (!v) return fail(v.error());
        cl[kLengthOrder[i]] = static_cast<std::uint8_t>(*v);
    }
    auto clcode = Code::build(cl, "the code-length alphabet");
    if (!clcode) return fail(clcode.error());

    const std::size_t total = nlit + ndist;
    std::vector<std::uint8_t> lengths(total, 0);
    std::size_t at = 0;
    while (at < total) {
        auto sym = clcode->decode(in, clcode->name);
        if (!sym) return fail(sym.error());
        if (*sym < 16) {
            lengths[at++] = static_cast<std::uint8_t>(*sym);
            continue;
        }
        std::uint8_t value = 0;
        std::uint32_t repeat = 0;
        if (*sym == 16) {
            if (at == 0) {
                return fail(inflate_error(
                    "a dynamic block starts its code lengths with a repeat, and there is nothing before it to repeat."));
            }
            value = lengths[at - 1];
            auto r = in.bits(2);
            if (!r) return fail(r.error());
            repeat = 3 + *r;
        } else if (*sym == 17) {
            auto r = in.bits(3);
            if (!r) return fail(r.error());
            repeat = 3 + *r;
        } else {
            auto r = in.bits(7);
            if (!r) return fail(r.error());
            repeat = 11 + *r;
        }
        if (at + repeat > total) {
            return fail(inflate_error("a dynamic block repeats a code length " + num(repeat) + " times, which runs " +
                                      num(at + repeat - total) + " past the end of the table it declared."));
        }
        std::fill(lengths.begin() + at, lengths.begin() + at + repeat, value);
        at += repeat;
    }
    if (lengths[256] == 0) {
        return fail(
            inflate_error("a dynamic block gives no code to the end-of-block symbol, so the block could never end."));
    }
    auto literal = Code::build(std::vector<std::uint8_t>(lengths.begin(), lengths.begin() + nlit),
                               "a dynamic block's literal code");
    if (!literal) return fail(literal.error());
    auto distance = Code::build(std::vector<std::uint8_t>(lengths.begin() + nlit, lengths.end()),
                                "a dynamic block's distance code");
    if (!distance) return fail(distance.error());
    return coded_block(in, out, *literal, *distance, limit, upto);
}

std::uint32_t crc_table_entry(std::uint32_t c) {
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    return c;
}

struct CrcTable {
    std::uint32_t t[256];
    CrcTable() {
        for (std::uint32_t i = 0; i < 256; ++i) t[i] = crc_table_entry(i);
    }
};

}  // namespace

// ---- bits and codes -------------------------------------------------------

Error BitReader::ran_out() const {
    return inflate_error("the compressed data ends after " + num(in_.size()) +
                         " bytes, before the stream said it was finished.");
}

Result<std::uint32_t> BitReader::bits(int n) {
    while (count_ < n) {
        if (pos_ >= in_.size()) return fail(ran_out());
        buffer_ |= std::uint64_t(std::uint8_t(in_[pos_++])) << count_;
        count_ += 8;
    }
    const auto v = static_cast<std::uint32_t>(buffer_ & ((1u << n) - 1));
    buffer_ >>= n;
    count_ -= n;
    return v;
}

Result<Code> Code::build(const std::vector<std::uint8_t>& lengths, std::string name) {
    Code code;
    code.name = std::move(name);
    for (std::uint8_t len : lengths) {
        if (len) ++code.counts[len];
    }
    long left = 1;
    for (int n = 1; n < 16; ++n) {
        left = 2 * left - code.counts[n];
        if (left < 0) {
            return fail(inflate_error(code.name + " has more codes of " + num(n) + " bits than " + num(n) +
                                      " bits can hold, so it cannot be decoded."));
        }
    }
    std::array<std::uint16_t, 16> offs{};
    for (int n = 1; n < 15; ++n) offs[n + 1] = offs[n] + code.counts[n];
    std::size_t used = 0;
    for (int n = 1; n < 16; ++n) used += code.counts[n];
    code.symbols.assign(used, 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s]) code.symbols[offs[lengths[s]]++] = static_cast<std::uint16_t>(s);
    }
    // The lookup table: each short code, bit-reversed as it arrives in the
    // stream, fills every entry whose low bits it matches.
    code.fast.assign(std::size_t{1} << kFastBits, 0);
    int next = 0;
    std::size_t index = 0;
    for (int n = 1; n <= kFastBits; ++n) {
        for (int i = 0; i < code.counts[n]; ++i, ++next, ++index) {
            int reversed = 0;
            for (int b = 0; b < n; ++b) reversed |= ((next >> b) & 1) << (n - 1 - b);
            const auto entry = static_cast<std::uint16_t>(code.symbols[index] << 4 | n);
            for (int fill = reversed; fill < (1 << kFastBits); fill += 1 << n)
                code.fast[static_cast<std::size_t>(fill)] = entry;
        }
        next <<= 1;
    }
    return code;
}

Result<std::uint16_t> Code::decode_slowly(BitReader& in, std::string_view name) const {
    // Canonical decoding a bit at a time: codes of each length are
    // consecutive numbers, so one subtraction per length finds the symbol.
    int code = 0, first = 0, index = 0;
    std::uint64_t buffer = in.buffer_;
    int left = in.count_;
    for (int len = 1; len < 16; ++len) {
        if (left == 0) {
            if (in.pos_ >= in.in_.size()) {
                in.buffer_ = 0;
                in.count_ = 0;
                return fail(in.ran_out());
            }
            buffer = std::uint8_t(in.in_[in.pos_++]);
            left = 8;
        }
        code |= static_cast<int>(buffer & 1);
        buffer >>= 1;
        --left;
        const int count = counts[len];
        if (code - first < count) {
            in.buffer_ = buffer;
            in.count_ = left;
            return symbols[static_cast<std::size_t>(index + code - first)];
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    in.buffer_ = buffer;
    in.count_ = left;
    return fail(inflate_error("the stream holds 15 bits that are not any code in " + std::string(name) + "."));
}

namespace {

// A code longer than the lookup table's bits, read from the low bits of a
// buffer that holds at least 15 of them; false when they are no code.
inline bool long_code(const Code& c, std::uint64_t bits, int& length, unsigned& symbol) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
        code |= static_cast<int>(bits & 1);
        bits >>= 1;
        const int count = c.counts[len];
        if (code - first < count) {
            length = len;
            symbol = c.symbols[static_cast<std::size_t>(index + code - first)];
            return true;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return false;
}

}  // namespace

Result<bool> coded_block(BitReader& in, std::string& out, const Code& literal, const Code& distance,
                         std::uint64_t limit, bool upto) {
    // The common case runs on local copies of the bit buffer: while at least
    // 16 input bytes and one longest match of output room are left, each
    // symbol needs one refill and one table look-up per code. Anything out of
    // the ordinary (a long code, a bad symbol or distance, the ends of input
    // or output) goes back to the careful loop below from the symbol's start,
    // which says exactly what is wrong.
    for (;;) {
        {
            const auto* const base = reinterpret_cast<const unsigned char*>(in.in_.data());
            const auto* next = base + in.pos_;
            const auto* const end = base + in.in_.size();
            std::uint64_t buf = in.buffer_;
            int cnt = in.count_;
            constexpr std::uint32_t mask = (1u << Code::kFastBits) - 1;
            // Room for the longest match plus the 8-byte copies' overrun.
            constexpr std::size_t kSlack = 258 + 8;
            const std::uint16_t* lit = literal.fast.data();
            const std::uint16_t* dst = distance.fast.data();
            // The output is written through a pointer into spare room made by
            // resizing ahead (never past the limit); the size is put right after.
            std::size_t n = out.size();
            std::size_t cap = n;
            char* o = out.data();
            auto grow = [&]() -> bool {
                if (cap >= limit) return false;
                const std::uint64_t want = std::max<std::uint64_t>({cap * 2, n + kSlack, n + 65536, out.capacity()});
                cap = static_cast<std::size_t>(std::min<std::uint64_t>(want, limit));
                out.resize(cap);
                o = out.data();
                return cap - n >= kSlack;
            };
            bool ended = false;
            while (end - next >= 16 && limit > n && limit - n >= kSlack) {
                if (cap - n < kSlack && !grow()) break;
                if (cnt <= 56) {
                    if constexpr (std::endian::native == std::endian::little) {
                        // Eight bytes at once; only the whole bytes that fit count.
                        std::uint64_t v;
                        std::memcpy(&v, next, 8);
                        buf |= v << cnt;
                        next += (63 - cnt) >> 3;
                        cnt |= 56;
                    } else {
                        while (cnt <= 56) {
                            buf |= std::uint64_t(*next++) << cnt;
                            cnt += 8;
                        }
                    }
                }
                const std::uint64_t at_buf = buf;
                const int at_cnt = cnt;
                const std::uint16_t e = lit[buf & mask];
                int len = e & 15;
                unsigned sym = e >> 4;
                if (len == 0 && !long_code(literal, buf, len, sym)) break;
                buf >>= len;
                cnt -= len;
                if (sym < 256) {
                    o[n++] = static_cast<char>(sym);
                    continue;
                }
                if (sym == 256) {
                    ended = true;
                    break;
                }
                if (sym > 285) {
                    buf = at_buf;
                    cnt = at_cnt;
                    break;
                }
                const unsigned ls = sym - 257;
                const int lx = kLengthExtra[ls];
                const std::size_t length = kLengthBase[ls] + static_cast<std::size_t>(buf & ((1u << lx) - 1));
                buf >>= lx;
                cnt -= lx;
                const std::uint16_t d = dst[buf & mask];
                int dlen = d & 15;
                unsigned dsym = d >> 4;
                if ((dlen == 0 && !long_code(distance, buf, dlen, dsym)) || dsym > 29) {
                    buf = at_buf;
                    cnt = at_cnt;
                    break;
                }
                buf >>= dlen;
                cnt -= dlen;
                const int dx = kDistExtra[dsym];
                const std::size_t dist = kDistBase[dsym] + static_cast<std::size_t>(buf & ((1u << dx) - 1));
                buf >>= dx;
                cnt -= dx;
                if (dist > n || n + length > limit) {
                    buf = at_buf;
                    cnt = at_cnt;
                    break;
                }
                char* to = o + n;
                const char* from = to - dist;
                if (dist >= 8) {
                    // Each 8-byte step reads only bytes already written.
                    for (std::size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
                } else {
                    for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
                }
                n += length;
            }
            out.resize(n);
            // Back to the reader's own state; whole bytes read ahead stay in it.
            in.buffer_ = buf;
            in.count_ = cnt;
            in.pos_ = static_cast<std::size_t>(next - base);
            if (ended) return true;
        }
        // One symbol the careful way, then back to the fast loop.
        {
            auto sym = literal.decode(in, "the literal code");
            if (!sym) return fail(sym.error());
            if (*sym < 256) {
                auto p = put(out, static_cast<char>(*sym), limit, upto);
                if (!p || !*p) return p;
                continue;
            }
            if (*sym == 256) return true;
            if (*sym > 285) {
                return fail(inflate_error("a block decodes to literal symbol " + num(*sym) +
                                          ", and deflate defines symbols up to 285."));
            }
            const int ls = *sym - 257;
            auto extra = in.bits(kLengthExtra[ls]);
            if (!extra) return fail(extra.error());
            const std::uint32_t length = kLengthBase[ls] + *extra;
            auto dsym = distance.decode(in, "the distance code");
            if (!dsym) return fail(dsym.error());
            if (*dsym > 29) {
                // Only a fixed block's code has these two, and deflate never uses them.
                return fail(inflate_error("a block decodes to distance symbol " + num(*dsym) +
                                          ", and deflate defines symbols up to 29."));
            }
            auto dextra = in.bits(kDistExtra[*dsym]);
            if (!dextra) return fail(dextra.error());
            const std::uint64_t dist = kDistBase[*dsym] + *dextra;
            if (dist == 0 || dist > out.size()) {
                return fail(inflate_error("a match reaches " + num(dist) + " bytes back into output that is only " +
                                          num(out.size()) + " bytes long, so the stream is damaged."));
            }
            // The match, copied forward byte by byte so that it may overlap
            // itself; a match that passes the limit stops there.
            const std::uint64_t room = limit > out.size() ? limit - out.size() : 0;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(length, room));
            const std::size_t start = out.size();
            out.resize(start + take);
            char* p = out.data() + start;
            const char* from = p - dist;
            for (std::size_t i = 0; i < take; ++i) p[i] = from[i];
            if (take < length) {
                if (upto) return false;
                return fail(too_long(limit));
            }
        }
    }
}

Result<std::string> inflate_bounded(std::string_view data, std::uint64_t limit, bool upto) {
    std::string out;
    try {
        // Room for a typical ratio up front (a declared size alone is never
        // trusted with a large allocation); the rest grows by doubling.
        const std::uint64_t guess = std::max<std::uint64_t>(kReserveCap, std::uint64_t{data.size()} * 4);
        out.reserve(static_cast<std::size_t>(std::min(limit, guess)));
        BitReader in(data);
        for (;;) {
            if (upto && (out.size() >= limit || in.exhausted())) return out;
            auto final_bit = in.bits(1);
            if (!final_bit) return fail(final_bit.error());
            auto type = in.bits(2);
            if (!type) return fail(type.error());
            Result<bool> whole = true;
            switch (*type) {
                case 0:
                    whole = stored_block(in, out, limit, upto);
                    break;
                case 1:
                    whole = fixed_block(in, out, limit, upto);
                    break;
                case 2:
                    whole = dynamic_block(in, out, limit, upto);
                    break;
                default:
                    return fail(
                        inflate_error("a block says its type is 3, which deflate reserves and never uses, so "
                                      "this is not a deflate stream or it has been damaged."));
            }
            if (!whole) return fail(whole.error());
            if (!*whole || *final_bit) return out;
        }
    } catch (const std::bad_alloc&) {
        return fail(Error{ErrorKind::Other, "the inflated data does not fit in this device's memory."});
    }
}

Result<std::string> inflate_upto(std::string_view data, std::uint64_t limit) {
    return inflate_bounded(data, limit, true);
}

std::uint32_t crc32(std::string_view data, std::uint32_t crc) noexcept {
    static const CrcTable table;
    crc = ~crc;
    for (char ch : data) crc = table.t[(crc ^ std::uint8_t(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// ---- archive --------------------------------------------------------------

Result<std::string> read_at(int fd, const std::string& shown, std::uint64_t offset, std::size_t n) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        int e = errno;
        return fail(
            Error{orvell_platform::kind_of_errno(e),
                  shown + ": cannot seek to byte " + num(offset) + ": " + orvell_platform::os_error_text(e) + ".", e});
    }
    std::string buf(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buf.data() + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            return fail(Error{orvell_platform::kind_of_errno(e),
                              shown + ": cannot read " + num(n) + " bytes from byte " + num(offset) + ": " +
                                  orvell_platform::os_error_text(e) + ".",
                              e});
        }
        if (r == 0) {
            return fail(Error{ErrorKind::UnexpectedEof, shown + ": cannot read " + num(n) + " bytes from byte " +
                                                            num(offset) + ": the file ends before them."});
        }
        got += static_cast<std::size_t>(r);
    }
    return buf;
}

Result<std::uint16_t> u16_at(std::string_view record, std::size_t at, const std::string& shown) {
    if (at + 2 > record.size()) return fail(bad(shown, "a record ends before one of its fields does."));
    return u16le(record, at);
}

Error zip64(const std::string& shown, std::string_view what, std::string_view missing) {
    return Error{ErrorKind::InvalidData, shown + ": " + std::string(what) + " carries the zip64 marker, and " +
                                             std::string(missing) + ", so the archive is damaged."};
}

Result<Entry> central_entry(std::string_view dir, std::size_t& pos, std::size_t number, const std::string& shown) {
    // The lengths of the entry before may carry pos past the end of the
    // directory; the subtraction alone would wrap.
    if (pos > dir.size() || dir.size() - pos < 46) {
        return fail(bad(shown, "its central directory ends in the middle of entry " + num(number) +
                                   ", so the catalogue is truncated."));
    }
    std::string_view rec = dir.substr(pos);
    if (!signature(rec, 0, 0x01, 0x02)) {
        return fail(bad(shown, "entry " + num(number) +
                                   " of its central directory does not start with a central directory header, so the "
                                   "catalogue is damaged."));
    }
    const std::uint16_t flags = u16le(rec, 8);
    Entry e;
    e.flags = flags;
    e.method = u16le(rec, 10);
    e.crc32 = u32le(rec, 16);
    const std::uint32_t csize = u32le(rec, 20), usize = u32le(rec, 24);
    const std::uint16_t name_len = u16le(rec, 28), extra_len = u16le(rec, 30), comment_len = u16le(rec, 32);
    const std::uint16_t disk = u16le(rec, 34);
    const std::uint32_t offset = u32le(rec, 42);
    if (rec.size() - 46 < name_len) {
        return fail(bad(shown, "entry " + num(number) + " of its central directory says its name is " + num(name_len) +
                                   " bytes long and the catalogue ends before that name does."));
    }
    e.name = orvell_platform::text::lossy_utf8(rec.substr(46, name_len));
    e.compressed_size = csize;
    e.size = usize;
    e.offset = offset;
    // Each field that is all ones defers to the zip64 extra field, which
    // holds them in this order and no others.
    if (csize == 0xFFFFFFFFu || usize == 0xFFFFFFFFu || offset == 0xFFFFFFFFu || disk == 0xFFFF) {
        const std::string what = "the catalogue entry for " + e.name;
        if (rec.size() - 46 - name_len < extra_len) {
            return fail(zip64(shown, what, "its extra field runs past the end of the catalogue"));
        }
        const auto field = zip64_field(rec.substr(46 + name_len, extra_len));
        if (!field) return fail(zip64(shown, what, "it has no zip64 extra field"));
        std::size_t at = 0;
        auto next = [&](std::uint64_t& v, std::size_t bytes) {
            if (field->size() - at < bytes) return false;
            v = bytes == 8 ? u64le(*field, at) : u32le(*field, at);
            at += bytes;
            return true;
        };
        std::uint64_t disk64 = disk;  // read past; the end record says whether the archive is split
        if ((usize == 0xFFFFFFFFu && !next(e.size, 8)) || (csize == 0xFFFFFFFFu && !next(e.compressed_size, 8)) ||
            (offset == 0xFFFFFFFFu && !next(e.offset, 8)) || (disk == 0xFFFF && !next(disk64, 4))) {
            return fail(zip64(shown, what, "its zip64 extra field is too short to hold what it defers to"));
        }
    }
    if (flags & 1) {
        return fail(Error{ErrorKind::Unsupported,
                          shown + ": the member " + e.name + " is encrypted, and this reader does not decrypt."});
    }
    pos += 46 + std::size_t(name_len) + extra_len + comment_len;
    return e;
}

Result<EndRecord> end_record(std::uint64_t length, const ReadAt& read, const std::string& shown) {
    if (length < kEndRecord) {
        return fail(bad(shown, "it is " + num(length) + " bytes long, which is too short to be a zip file at all."));
    }
    const std::uint64_t tail_len = std::min(length, kEndSearch);
    auto tail_bytes = read(length - tail_len, static_cast<std::size_t>(tail_len));
    if (!tail_bytes) return fail(tail_bytes.error());
    const std::string_view tail = *tail_bytes;
    // The record must end exactly at the end of the file: a signature inside
    // a comment, or one followed by stray bytes, is not the record.
    std::size_t at = 0;
    bool found = false;
    for (std::size_t i = tail.size() - kEndRecord + 1; i-- > 0;) {
        if (signature(tail, i, 0x05, 0x06) && i + kEndRecord + u16le(tail, i + 20) == tail.size()) {
            at = i;
            found = true;
            break;
        }
    }
    if (!found) {
        return fail(bad(shown, "there is no end of central directory record in its last " + num(tail.size()) +
                                   " bytes, so it is either not a zip file or it has been truncated."));
    }
    std::string_view rec = tail.substr(at, kEndRecord);
    EndRecord out;
    out.at = length - tail.size() + at;
    std::uint64_t this_disk = u16le(rec, 4), dir_disk = u16le(rec, 6);
    std::uint64_t here = u16le(rec, 8), total = u16le(rec, 10);
    out.directory_size = u32le(rec, 12);
    out.directory_offset = u32le(rec, 16);
    // A field that is all ones defers to the zip64 end record, which the
    // locator just before this record points to; fields that are not keep
    // their own values (as MuPDF reads them).
    if (this_disk == 0xFFFF || dir_disk == 0xFFFF || here == 0xFFFF || total == 0xFFFF ||
        out.directory_size == 0xFFFFFFFFu || out.directory_offset == 0xFFFFFFFFu) {
        constexpr const char* kWhat = "its end of central directory record";
        if (out.at < 20) return fail(zip64(shown, kWhat, "no zip64 locator stands before it"));
        auto locator = read(out.at - 20, 20);
        if (!locator) return fail(locator.error());
        if (!signature(*locator, 0, 0x06, 0x07)) return fail(zip64(shown, kWhat, "no zip64 locator stands before it"));
        const std::uint64_t record_at = u64le(*locator, 8), disks = u32le(*locator, 16);
        if (u32le(*locator, 4) != 0 || disks > 1) {
            return fail(Error{ErrorKind::Unsupported,
                              shown + ": it says it is one of " + num(disks) +
                                  " disks of an archive split across several, and a split archive cannot be read "
                                  "from one file."});
        }
        if (record_at > out.at - 20 || out.at - 20 - record_at < 56) {
            return fail(zip64(shown, kWhat,
                              "its locator puts the zip64 end record at byte " + num(record_at) +
                                  ", where no such record fits before the locator"));
        }
        auto z = read(record_at, 56);
        if (!z) return fail(z.error());
        if (!signature(*z, 0, 0x06, 0x06)) {
            return fail(zip64(shown, kWhat, "there is no zip64 end record at byte " + num(record_at)));
        }
        if (this_disk == 0xFFFF) this_disk = u32le(*z, 16);
        if (dir_disk == 0xFFFF) dir_disk = u32le(*z, 20);
        if (here == 0xFFFF) here = u64le(*z, 24);
        if (total == 0xFFFF) total = u64le(*z, 32);
        if (out.directory_size == 0xFFFFFFFFu) out.directory_size = u64le(*z, 40);
        if (out.directory_offset == 0xFFFFFFFFu) out.directory_offset = u64le(*z, 48);
        out.zip64_at = record_at;
    }
    if (this_disk != 0 || dir_disk != 0) {
        return fail(
            Error{ErrorKind::Unsupported,
                  shown + ": it says it is disk " + sum_text(this_disk, 1) +
                      " of an archive split across several, and a split archive cannot be read from one file."});
    }
    if (here != total) {
        return fail(bad(shown, "its end of central directory record says the catalogue holds " + num(here) +
                                   " entries in one place and " + num(total) +
                                   " in the other, so the two counts disagree."));
    }
    out.entries = total;
    if (out.directory_offset > length || out.directory_size > length - out.directory_offset) {
        return fail(bad(shown, "it puts its central directory at byte " + num(out.directory_offset) +
                                   " and says it runs to byte " + sum_text(out.directory_offset, out.directory_size) +
                                   ", which is past the end of a file of " + num(length) + " bytes."));
    }
    if (out.directory_size > kLargestDirectory) {
        return fail(bad(shown, "its central directory is " + num(out.directory_size) + " bytes long, more than the " +
                                   num(kLargestDirectory) + " bytes this reader takes of one."));
    }
    return out;
}

Result<Archive> Archive::open(const std::filesystem::path& path) {
    auto fd = open_file(path, path.string());
    if (!fd) return fail(fd.error());
    return open(fd->get(), path);
}

Result<Archive> Archive::open(int in, const std::filesystem::path& path) {
    const std::string shown = path.string();
    auto length = length_of(in, shown);
    if (!length) return fail(length.error());
    return open(*length, [&](std::uint64_t at, std::size_t n) { return read_at(in, shown, at, n); }, path);
}

Result<Archive> Archive::open(std::uint64_t length, const ReadAt& reader, const std::filesystem::path& path) {
    const std::string shown = path.string();
    // The directory usually lies in the tail read for the end record, or
    // begins before it: what was read once is not read again.
    std::vector<std::pair<std::uint64_t, std::string>> pieces;
    auto read = [&](std::uint64_t at, std::size_t n) -> Result<std::string> {
        for (const auto& [from, bytes] : pieces) {
            if (at >= from && at - from <= bytes.size() && n <= bytes.size() - (at - from))
                return bytes.substr(static_cast<std::size_t>(at - from), n);
        }
        for (const auto& [from, bytes] : pieces) {
            if (at < from && at + n > from && at + n - from <= bytes.size()) {
                auto before = reader(at, static_cast<std::size_t>(from - at));
                if (!before) break;  // read whole, for the sentence of the whole read
                *before += bytes.substr(0, static_cast<std::size_t>(at + n - from));
                return before;
            }
        }
        auto got = reader(at, n);
        if (got) pieces.emplace_back(at, *got);
        return got;
    };
    auto end = end_record(length, read, shown);
    if (!end) return fail(end.error());
    auto dir = read(end->directory_offset, static_cast<std::size_t>(end->directory_size));
    if (!dir) return fail(dir.error());
    pieces.clear();
    Archive archive;
    // Each entry takes at least 46 bytes of the directory already read.
    archive.entries_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(end->entries, dir->size() / 46)));
    std::size_t pos = 0;
    for (std::uint64_t n = 1; n <= end->entries; ++n) {
        auto entry = central_entry(*dir, pos, static_cast<std::size_t>(n), shown);
        if (!entry) return fail(entry.error());
        archive.entries_.push_back(std::move(*entry));
    }
    return archive;
}

const Entry* Archive::find(std::string_view name) const noexcept {
    for (const Entry& e : entries_) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

Result<std::string> Archive::read(const std::filesystem::path& path, const Entry& entry) {
    auto fd = open_file(path, path.string());
    if (!fd) return fail(fd.error());
    return read(fd->get(), path, entry);
}

Result<std::string> Archive::read(int in, const std::filesystem::path& path, const Entry& entry) {
    const std::string shown = path.string();
    auto length = length_of(in, shown);
    if (!length) return fail(length.error());
    return read(*length, [&](std::uint64_t at, std::size_t n) { return read_at(in, shown, at, n); }, path, entry);
}

Result<std::string> Archive::read(std::uint64_t length, const ReadAt& read_at, const std::filesystem::path& path,
                                  const Entry& entry) {
    const std::string shown = path.string();
    auto header = read_at(entry.offset, 30);
    if (!header) return fail(header.error());
    if (!signature(*header, 0, 0x03, 0x04)) {
        return fail(bad(shown, "the member " + entry.name + " should start at byte " + num(entry.offset) +
                                   ", and what is there is not a local file header, so the archive does not agree "
                                   "with its own catalogue."));
    }
    const std::uint64_t start = entry.offset + 30 + u16le(*header, 26) + u16le(*header, 28);
    if (start + entry.compressed_size > length) {
        return fail(bad(shown, "the member " + entry.name + " says its " + num(entry.compressed_size) +
                                   " bytes of data start at byte " + num(start) +
                                   ", which runs past the end of a file of " + num(length) + " bytes."));
    }
    auto too_big = [&](std::uint64_t n, const char* what) {
        return Error{ErrorKind::Other, shown + ": the member " + entry.name + " claims " + num(n) + what +
                                           ", which is more than this device can hold in memory."};
    };
    if (entry.compressed_size > 0xFFFFFFFFu) return fail(too_big(entry.compressed_size, " compressed bytes"));
    Result<std::string> raw;
    try {
        raw = read_at(start, static_cast<std::size_t>(entry.compressed_size));
    } catch (const std::bad_alloc&) {
        return fail(too_big(entry.compressed_size, " compressed bytes"));
    }
    if (!raw) return fail(raw.error());
    if (entry.size > 0xFFFFFFFFu) return fail(too_big(entry.size, " bytes when uncompressed"));

    auto disagree = [&](std::uint64_t actual) {
        return Error{ErrorKind::InvalidData, shown + ": the member " + entry.name + " was declared as " +
                                                 num(entry.size) + " bytes and came to " + num(actual) +
                                                 ", so the archive and its contents disagree."};
    };
    std::string data;
    if (entry.method == 0) {
        if (raw->size() != entry.size) return fail(disagree(raw->size()));
        data = std::move(*raw);
    } else if (entry.method == 8) {
        auto inflated = inflate_bounded(*raw, entry.size, false);
        if (!inflated) {
            return fail(Error{inflated.error().kind,
                              shown + ": the member " + entry.name + " will not inflate: " + inflated.error().message});
        }
        if (inflated->size() != entry.size) return fail(disagree(inflated->size()));
        data = std::move(*inflated);
    } else {
        return fail(Error{ErrorKind::Unsupported,
                          shown + ": the member " + entry.name + " is stored with compression method " +
                              num(entry.method) +
                              ", and this reader understands only method 0 (stored) and method 8 (deflated)."});
    }
    // A damaged book must not yield silently wrong text or a broken picture.
    if (const std::uint32_t got = crc32(data); got != entry.crc32) {
        char tail[96];
        std::snprintf(tail, sizeof tail, " has CRC-32 %08x where the catalogue says %08x, so the member is damaged.",
                      got, entry.crc32);
        return fail(bad(shown, "the member " + entry.name + tail));
    }
    return data;
}

}  // namespace orvell_formats::zip
