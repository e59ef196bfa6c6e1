// The inflater: a deflate stream block by block (stored, fixed and
// dynamic), each coded block's symbols and matches written under the
// limit, in a fast loop for the common case and a careful one that says
// exactly what is wrong. It stands apart from the archive: the dictionary
// reader inflates its chunks with it, and a member's read (zip_read.cpp)
// calls it with the directory's size as the limit.
#include "orvell_formats/zip.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "zip_parts.h"

namespace orvell_formats::zip {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using namespace parts;

namespace {

constexpr std::uint64_t kReserveCap = 65536;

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

namespace parts {

Error inflate_error(std::string text) { return Error{ErrorKind::InvalidData, std::move(text)}; }

}  // namespace parts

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

}  // namespace orvell_formats::zip
