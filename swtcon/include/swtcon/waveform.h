// The lookup tables built once from the waveform file, which the frame
// generator indexes at full speed: per mode and temperature range, for a
// pixel going from grey level F to grey level T, the drive values of eight
// consecutive phases packed into one 16-bit word.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "swtcon/wbf.h"

namespace swtcon {

// The driving modes a caller may ask for; mode n is mode number n + 1 of the
// waveform file (number 0 is the initialisation waveform).
enum class Mode : std::uint8_t { Du, Gc16, Gl16, Gc16Regal, Gl16Regal, A2, Du4 };
inline constexpr std::array<Mode, 7> kModes{Mode::Du,        Mode::Gc16, Mode::Gl16, Mode::Gc16Regal,
                                            Mode::Gl16Regal, Mode::A2,   Mode::Du4};
// "Du", "Gc16", "Gl16", "Gc16Regal", "Gl16Regal", "A2", "Du4".
std::string_view name(Mode mode) noexcept;

// The table of one mode at one temperature range. Entry g * 256 + 16 * F + T
// holds phases 8g to 8g + 7 of the transition F -> T, phase 8g + k in bits
// 2k and 2k + 1; bits of phases at or past the phase count are 0.
class Lut {
public:
    static constexpr std::size_t kGroupEntries = 256;

    explicit Lut(std::uint32_t phases);

    std::uint32_t phase_count() const noexcept { return phases_; }
    std::uint32_t group_count() const noexcept { return static_cast<std::uint32_t>(entries_.size() / kGroupEntries); }
    // The 256 entries of group g; asking past the last group is a
    // programming error.
    std::span<const std::uint16_t, kGroupEntries> group(std::uint32_t g) const;
    std::uint16_t entry(std::uint32_t g, unsigned from, unsigned to) const { return group(g)[16 * from + to]; }
    // Drive value (0 to 3) of one phase of the transition from -> to.
    unsigned value(std::uint32_t phase, unsigned from, unsigned to) const {
        return (entry(phase / 8, from, to) >> (2 * (phase % 8))) & 3u;
    }

    std::vector<std::uint16_t>& entries() noexcept { return entries_; }
    const std::vector<std::uint16_t>& entries() const noexcept { return entries_; }

private:
    std::uint32_t phases_;
    std::vector<std::uint16_t> entries_;
};

struct ModeTables {
    std::vector<std::shared_ptr<const Lut>> full;     // by temperature range
    std::vector<std::shared_ptr<const Lut>> partial;  // by temperature range
};

// One mode of the file the builder is asked for. With zero_diagonal the
// partial table leaves unchanged pixels (F = T) undriven.
struct ModeEntry {
    std::uint8_t mode;
    bool zero_diagonal;
};

// What the timing controller builds: the initialisation waveform, then the
// seven driving modes.
inline constexpr std::array<ModeEntry, 8> kModeEntries{{
    {0, false},  // initialisation
    {1, false},  // Du
    {2, true},   // Gc16
    {3, true},   // Gl16
    {4, true},   // Gc16Regal
    {5, true},   // Gl16Regal
    {6, false},  // A2
    {7, false},  // Du4
}};

struct Waveforms {
    // (low, high) in degrees C, one per range number.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> temp_ranges;
    // The initialisation waveform of each range: one value per phase.
    std::vector<std::vector<std::uint8_t>> init_tables;
    // One per ModeEntry given to build, in that order.
    std::vector<ModeTables> modes;

    static orvell_platform::Result<Waveforms> build(const Wbf& wbf, std::span<const ModeEntry> entries);
};

}  // namespace swtcon
