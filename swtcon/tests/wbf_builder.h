// Builds waveform files from the format, for the tests: a header, a mode
// table, one temperature table per mode and run-length phase streams.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace swtcon::testing {

struct WbfBuilder {
    // Bits 2-3 of 01 select 1024 values a phase.
    std::uint8_t flags = 0x00;
    std::uint8_t end = 0xFF;
    std::uint8_t toggle = 0xFC;
    std::uint8_t max_mode = 7;
    std::vector<std::uint8_t> bounds{0, 3, 6, 9, 12, 15, 18, 21, 24, 27};
    // Decoded values of (mode, range); a missing pair gets an empty list.
    std::map<std::pair<int, int>, std::vector<std::uint8_t>> values;
    // Raw phase streams that replace the encoded values of (mode, range).
    std::map<std::pair<int, int>, std::vector<std::uint8_t>> streams;

    std::uint32_t phase_size() const { return ((flags >> 2) & 3) == 1 ? 1024 : 256; }
    std::size_t index(unsigned from, unsigned to) const {
        return phase_size() == 1024 ? 2 * from + 64 * to : from + 16 * to;
    }

    // Sets (mode, range) to `phases` phases whose transition from -> to has
    // the value f(phase, from, to). Entries the reader must skip (the odd
    // levels of the 32-level layout) get `filler`.
    void set(int mode, int range, unsigned phases, const std::function<unsigned(unsigned, unsigned, unsigned)>& f,
             std::uint8_t filler = 0) {
        const std::size_t c = phase_size();
        std::vector<std::uint8_t> v(phases * c, filler);
        for (unsigned p = 0; p < phases; ++p)
            for (unsigned from = 0; from < 16; ++from)
                for (unsigned to = 0; to < 16; ++to)
                    v[p * c + index(from, to)] = static_cast<std::uint8_t>(f(p, from, to));
        values[{mode, range}] = std::move(v);
    }

    // The stream of a value list: run-length mode throughout, runs of up to
    // 256 equal bytes.
    std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& v) const {
        if (v.size() % 4 != 0) std::abort();
        std::vector<std::uint8_t> packed;
        for (std::size_t i = 0; i < v.size(); i += 4)
            packed.push_back(static_cast<std::uint8_t>(v[i] | v[i + 1] << 2 | v[i + 2] << 4 | v[i + 3] << 6));
        std::vector<std::uint8_t> out;
        for (std::size_t i = 0; i < packed.size();) {
            const std::uint8_t b = packed[i];
            if (b == end || b == toggle) std::abort();  // not expressible in this file
            std::size_t run = 1;
            while (i + run < packed.size() && packed[i + run] == b && run < 256) ++run;
            out.push_back(b);
            out.push_back(static_cast<std::uint8_t>(run - 1));
            i += run;
        }
        out.push_back(end);
        return out;
    }

    std::vector<std::uint8_t> build() const {
        const std::size_t ranges = bounds.size();
        std::vector<std::uint8_t> f(0x30, 0);
        f.insert(f.end(), bounds.begin(), bounds.end());
        while (f.size() % 4) f.push_back(0);
        const std::size_t mode_table = f.size();
        f.resize(f.size() + 4 * (max_mode + 1));
        std::vector<std::size_t> temp_tables;
        for (int m = 0; m <= max_mode; ++m) {
            temp_tables.push_back(f.size());
            f.resize(f.size() + 4 * ranges);
        }
        auto put32 = [&f](std::size_t at, std::uint32_t v) {
            for (int k = 0; k < 4; ++k) f[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
        };
        for (int m = 0; m <= max_mode; ++m) {
            put32(mode_table + 4 * m, static_cast<std::uint32_t>(temp_tables[m]));
            for (std::size_t r = 0; r < ranges; ++r) {
                const std::pair<int, int> key{m, static_cast<int>(r)};
                auto it = values.find(key);
                auto raw = streams.find(key);
                const auto stream = raw != streams.end()
                                        ? raw->second
                                        : encode(it == values.end() ? std::vector<std::uint8_t>{} : it->second);
                put32(temp_tables[m] + 4 * r, static_cast<std::uint32_t>(f.size()));
                f.insert(f.end(), stream.begin(), stream.end());
            }
        }
        f[0x20] = static_cast<std::uint8_t>(mode_table);
        f[0x21] = static_cast<std::uint8_t>(mode_table >> 8);
        f[0x22] = static_cast<std::uint8_t>(mode_table >> 16);
        f[0x24] = flags;
        f[0x25] = max_mode;
        f[0x26] = static_cast<std::uint8_t>(ranges - 1);
        f[0x28] = end;
        f[0x29] = toggle;
        put32(4, static_cast<std::uint32_t>(f.size()));
        return f;
    }
};

// The value every test waveform uses: 0 to 2, never 3, so no packed byte
// can collide with the end or toggle byte.
inline unsigned test_value(unsigned mode, unsigned phase, unsigned from, unsigned to) {
    return (from + 2 * to + phase + mode) % 3;
}

// Phase counts of the modes in the standard test file: the initialisation
// waveform has 4 (0, 1, 2, 0), Du 9, Gc16 35, the rest a few.
inline unsigned standard_phases(int mode) {
    switch (mode) {
        case 0:
            return 4;
        case 1:
            return 9;
        case 2:
            return 35;
        case 3:
            return 12;
        default:
            return 5;
    }
}

// A file with every mode at every range of the default bounds.
inline WbfBuilder standard_wbf() {
    WbfBuilder b;
    for (int m = 0; m <= 7; ++m)
        for (std::size_t r = 0; r < b.bounds.size(); ++r)
            b.set(m, static_cast<int>(r), standard_phases(m),
                  [m](unsigned p, unsigned from, unsigned to) { return test_value(m, p, from, to); });
    return b;
}

}  // namespace swtcon::testing
