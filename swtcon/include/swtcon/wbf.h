// The panel's waveform file (".wbf"): the header fields the timing
// controller needs and the decoder of its run-length phase data.
//
// Everything is read from one in-memory copy of the file. Every offset and
// length taken from the file is checked against the file's size before it is
// used, so a truncated or hostile file is refused with an error and never
// read past its end.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "orvell_platform/error.h"

namespace swtcon {

// Every refusal of a waveform file is an InvalidData error whose sentence
// starts "wbf: " and says what is wrong: fewer bytes than the header, a size
// field that is not the file's length, a mode or temperature range beyond the
// highest number, phase data at or past the end, a table entry, bound or data
// stream that runs off the end, or phase data of an implausible length.

class Wbf {
public:
    // The header's smallest plausible size.
    static constexpr std::size_t kHeaderBytes = 49;
    // Longest phase list a table may decode to. Real panels use well under a
    // hundred phases; a stream decoding to more is refused instead of being
    // allowed to grow without bound.
    static constexpr std::size_t kMaxPhases = 4096;

    // Takes the file's bytes: refused when shorter than the header, then
    // when the size field differs from the length.
    static orvell_platform::Result<Wbf> check(std::vector<std::uint8_t> bytes);

    // Values per phase: 1024 when bits 2-3 of the flags read 01, else 256.
    std::uint32_t phase_size() const noexcept;
    std::uint8_t max_mode() const noexcept { return bytes_[0x25]; }
    std::uint8_t max_temp() const noexcept { return bytes_[0x26]; }
    std::uint8_t end_byte() const noexcept { return bytes_[0x28]; }
    std::uint8_t toggle_byte() const noexcept { return bytes_[0x29]; }
    std::uint32_t mode_table_offset() const noexcept;

    // Lower bound of range i in degrees C; the bound after the highest range
    // is 100. A bound whose byte lies past the end of the file reads 0
    // (temp_bounds() refuses such a file).
    std::uint8_t temp_bound(std::uint8_t i) const noexcept;
    // Every range's lower bound, checked against the file's length.
    orvell_platform::Result<std::vector<std::uint8_t>> temp_bounds() const;

    // The decoded drive values (0 to 3) of one mode at one temperature range.
    orvell_platform::Result<std::vector<std::uint8_t>> phases(std::uint8_t mode, std::uint8_t temp) const;

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

private:
    explicit Wbf(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::vector<std::uint8_t> bytes_;
};

}  // namespace swtcon
