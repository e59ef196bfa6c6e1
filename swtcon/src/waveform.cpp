/*
 * Turns the drive values that a Wbf decodes into lookup tables that answer a level transition with
 * eight phases at once. Waveforms::build reads the temperature bounds first, then mode 0 for the
 * init tables, then the requested modes, keeping a full and a partial Lut for each temperature
 * range. The first decoding error ends the build and is handed back, so a caller gets complete
 * tables or none.
 */
#include "swtcon/waveform.h"

#include <cstdio>
#include <cstdlib>

namespace swtcon {

std::string_view name(Mode mode) noexcept {
    switch (mode) {
        case Mode::Du:
            return "Du";
        case Mode::Gc16:
            return "Gc16";
        case Mode::Gl16:
            return "Gl16";
        case Mode::Gc16Regal:
            return "Gc16Regal";
        case Mode::Gl16Regal:
            return "Gl16Regal";
        case Mode::A2:
            return "A2";
        case Mode::Du4:
            return "Du4";
    }
    return "?";
}

// Eight phases share a group and a part-filled last group is rounded up: 9 phases give (9 + 7) / 8
// = 2 groups. The words start at zero, which build relies on because it ORs the codes in.
Lut::Lut(std::uint32_t phases) : phases_(phases), entries_(std::size_t((phases + 7) / 8) * kGroupEntries, 0) {}

// A group past the table aborts instead of returning an error, so callers must keep g below
// group_count(). The span views the Lut's own storage and must not outlive it.
std::span<const std::uint16_t, Lut::kGroupEntries> Lut::group(std::uint32_t g) const {
    if (g >= group_count()) {
        std::fprintf(stderr, "swtcon: waveform group %u asked of a table of %u phases\n", g, phases_);
        std::abort();
    }
    return std::span<const std::uint16_t, kGroupEntries>(entries_.data() + std::size_t(g) * kGroupEntries,
                                                         kGroupEntries);
}

orvell_platform::Result<Waveforms> Waveforms::build(const Wbf& wbf, std::span<const ModeEntry> entries) {
    Waveforms out;
    auto bounds = wbf.temp_bounds();
    if (!bounds) return std::unexpected(bounds.error());
    // max_temp() is the highest index, hence the + 1. A range runs up to the next bound and the
    // last one up to 100: bounds 0, 20, 30 give 0-20, 20-30 and 30-100.
    const unsigned ranges = unsigned(wbf.max_temp()) + 1;
    for (unsigned i = 0; i < ranges; ++i)
        out.temp_ranges.emplace_back((*bounds)[i], i + 1 < ranges ? (*bounds)[i + 1] : std::uint8_t{100});

    const std::uint32_t size = wbf.phase_size();
    // Where the transition F -> T sits inside one phase; the 32-level layout
    // is read at its even levels only.
    auto index = [size](unsigned from, unsigned to) -> std::size_t {
        // For 3 -> 5 this gives 6 + 320 = 326 in the 1024 layout and 3 + 80 = 83 in the 256
        // layout.
        return size == 1024 ? 2 * from + 64 * to : from + 16 * to;
    };

    for (unsigned r = 0; r < ranges; ++r) {
        auto values = wbf.phases(0, static_cast<std::uint8_t>(r));
        if (!values) return std::unexpected(values.error());
        // Every pixel is driven alike, so the 0 -> 0 entry of each phase is
        // the phase's value.
        std::vector<std::uint8_t> init;
        const std::size_t n = values->size() / size;
        for (std::size_t k = 0; k < n; ++k) init.push_back((*values)[k * size]);
        out.init_tables.push_back(std::move(init));
    }

    for (const ModeEntry& entry : entries) {
        ModeTables tables;
        for (unsigned r = 0; r < ranges; ++r) {
            auto values = wbf.phases(entry.mode, static_cast<std::uint8_t>(r));
            if (!values) return std::unexpected(values.error());
            const auto d = static_cast<std::uint32_t>(values->size() / size);
            auto full = std::make_shared<Lut>(d);
            auto& e = full->entries();
            for (std::uint32_t p = 0; p < d; ++p) {
                const std::uint8_t* phase = values->data() + std::size_t(p) * size;
                // Phase p owns two bits in the words of its group: phase 10 goes to group 1 at
                // shift 4, since 10 % 8 = 2.
                const unsigned shift = 2 * (p % 8);
                std::uint16_t* group = e.data() + std::size_t(p / 8) * Lut::kGroupEntries;
                // The table puts the old level in the larger stride, the reverse of the decoded
                // phase, where the new level has it.
                for (unsigned from = 0; from < 16; ++from)
                    for (unsigned to = 0; to < 16; ++to)
                        group[16 * from + to] |= static_cast<std::uint16_t>((phase[index(from, to)] & 3u) << shift);
            }
            // A deep copy, made before full is moved away below, so that clearing the diagonal
            // leaves full untouched. Entries with equal levels sit 17 words apart (16 * level +
            // level).
            auto partial = std::make_shared<Lut>(*full);
            if (entry.zero_diagonal) {
                auto& pe = partial->entries();
                for (std::size_t g = 0; g < pe.size() / Lut::kGroupEntries; ++g)
                    for (unsigned level = 0; level < 16; ++level) pe[g * Lut::kGroupEntries + 17 * level] = 0;
            }
            tables.full.push_back(std::move(full));
            tables.partial.push_back(std::move(partial));
        }
        out.modes.push_back(std::move(tables));
    }
    return out;
}

}  // namespace swtcon
