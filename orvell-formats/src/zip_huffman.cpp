// The bits and the Huffman codes of a deflate stream: the bit reader's
// slow paths, a canonical code built from its lengths (with the lookup
// table that decodes a short code in one step), and a long code decoded a
// bit at a time. The inflater (zip_inflate.cpp) decodes with them; the
// one-step decode itself is inline in the public header.
#include "orvell_formats/zip.h"

#include <array>
#include <string>
#include <vector>

#include "zip_parts.h"

namespace orvell_formats::zip {

using orvell_platform::fail;
using namespace parts;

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

}  // namespace orvell_formats::zip
