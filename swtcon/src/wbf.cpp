/*
 * Reads a wbf waveform file held in memory and decodes the drive values of one mode and
 * temperature. check admits a buffer only if it covers the header and its recorded size matches.
 * phases then follows two levels of offsets, from the mode table through a temperature table to
 * the data, and expands the packed bytes. A table entry or data offset that leads outside the file
 * comes back as an InvalidData error.
 */
#include "swtcon/wbf.h"

#include <fmt/format.h>

#include <utility>

namespace swtcon {
namespace {

std::unexpected<orvell_platform::Error> refuse(std::string message) {
    return orvell_platform::fail(orvell_platform::ErrorKind::InvalidData, std::move(message));
}

// Puts the bytes together lowest first, so the result does not depend on the host's byte order. It
// tests no bounds: the caller must make sure that four bytes exist at `at`.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// The low 24 bits of the 32-bit entry at `at`, or an error naming what the
// entry is when it does not lie wholly inside the file.
orvell_platform::Result<std::uint32_t> entry24(const std::vector<std::uint8_t>& b, std::uint64_t at, const char* what) {
    // `at` is 64 bits wide, so a table offset plus an index cannot wrap round and slip past this
    // test. An entry ending on the file's last byte still passes.
    if (at + 4 > b.size())
        return refuse(fmt::format("wbf: {} at 0x{:x} runs past the end of the file (size 0x{:x})", what, at, b.size()));
    return le32(b, static_cast<std::size_t>(at)) & 0xFFFFFFu;
}

}  // namespace

orvell_platform::Result<Wbf> Wbf::check(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < kHeaderBytes) return refuse("wbf: file smaller than header");
    // The match must be exact, so a truncated file and one with trailing bytes are both refused.
    const std::uint32_t declared = le32(bytes, 4);
    if (declared != bytes.size())
        return refuse(fmt::format("wbf: size header {} != actual {}", declared, bytes.size()));
    return Wbf(std::move(bytes));
}

// Bits 2 and 3 of byte 0x24 choose the layout: 0x04 gives 1 and so 1024 values per phase (32 x 32
// levels), while the other patterns give 256 (16 x 16).
std::uint32_t Wbf::phase_size() const noexcept { return ((bytes_[0x24] >> 2) & 3) == 1 ? 1024 : 256; }

std::uint32_t Wbf::mode_table_offset() const noexcept {
    return std::uint32_t(bytes_[0x20]) | std::uint32_t(bytes_[0x21]) << 8 | std::uint32_t(bytes_[0x22]) << 16;
}

// Unlike temp_bounds this cannot report an error: an index above max_temp() yields 100, and a
// bound beyond the end of the file reads as 0.
std::uint8_t Wbf::temp_bound(std::uint8_t i) const noexcept {
    if (i > max_temp()) return 100;
    const std::size_t at = 0x30u + i;
    return at < bytes_.size() ? bytes_[at] : 0;
}

orvell_platform::Result<std::vector<std::uint8_t>> Wbf::temp_bounds() const {
    std::vector<std::uint8_t> out;
    for (unsigned i = 0; i <= max_temp(); ++i) {
        const std::size_t at = 0x30u + i;
        if (at >= bytes_.size())
            return refuse(
                fmt::format("wbf: temperature bound {} at 0x{:x} lies past the end of the file "
                            "(size 0x{:x})",
                            i, at, bytes_.size()));
        out.push_back(bytes_[at]);
    }
    return out;
}

orvell_platform::Result<std::vector<std::uint8_t>> Wbf::phases(std::uint8_t mode, std::uint8_t temp) const {
    if (mode > max_mode()) return refuse(fmt::format("wbf: mode {} > max {}", mode, max_mode()));
    if (temp > max_temp()) return refuse(fmt::format("wbf: temp {} > max {}", temp, max_temp()));

    auto temp_table = entry24(bytes_, std::uint64_t(mode_table_offset()) + 4u * mode, "mode table entry");
    if (!temp_table) return std::unexpected(temp_table.error());
    auto data = entry24(bytes_, std::uint64_t(*temp_table) + 4u * temp, "temperature table entry");
    if (!data) return std::unexpected(data.error());
    if (*data >= bytes_.size()) return refuse(fmt::format("wbf: offset 0x{:x} >= size 0x{:x}", *data, bytes_.size()));

    const std::uint8_t end = end_byte();
    const std::uint8_t toggle = toggle_byte();
    const std::size_t limit = kMaxPhases * phase_size();
    auto past_end = [&] {
        return refuse(
            fmt::format("wbf: phase data of mode {} temp {} at 0x{:x} runs past the end of the file "
                        "(size 0x{:x}) before its end byte",
                        mode, temp, *data, bytes_.size()));
    };

    std::vector<std::uint8_t> values;
    // Run-length mode is on at the start of every data block, and each toggle byte flips it
    // without producing values.
    bool run_length = true;
    std::size_t i = *data;
    for (;;) {
        if (i >= bytes_.size()) return past_end();
        const std::uint8_t b = bytes_[i++];
        if (b == end) break;
        if (b == toggle) {
            run_length = !run_length;
            continue;
        }
        std::size_t count = 1;
        // The second byte counts the extra repeats, so 0 means once. It is consumed here without
        // being compared, so a count equal to the end or toggle byte is still a count.
        if (run_length) {
            if (i >= bytes_.size()) return past_end();
            count = std::size_t(bytes_[i++]) + 1;
        }
        // Tested before anything is appended, so the output never grows past kMaxPhases phases.
        if (values.size() + 4 * count > limit)
            return refuse(fmt::format("wbf: phase data of mode {} temp {} decodes to more than {} phases", mode, temp,
                                      kMaxPhases));
        // A byte holds four values, lowest bits first: 0x1B gives 3, 2, 1, 0, and with a count
        // byte of 2 those four come three times, 12 values.
        for (std::size_t k = 0; k < count; ++k) {
            values.push_back(b & 3);
            values.push_back((b >> 2) & 3);
            values.push_back((b >> 4) & 3);
            values.push_back(b >> 6);
        }
    }
    return values;
}

}  // namespace swtcon
