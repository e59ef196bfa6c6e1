/*
 * Feeds waveform files made in memory through the reader, from raw bytes to finished lookup
 * tables. A builder lays out the bytes, Wbf::check takes them on length and size field, and then
 * phases() decodes one stream or Waveforms::build turns the streams into Luts. Bad offsets and
 * streams come to light in that second step, so the tests for them expect check to pass and the
 * later call to fail. The standard file's values follow a formula, which lets a test recompute
 * what a table must hold. Each test makes its own file, so their order does not matter.
 */
#include "swtcon/wbf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <tuple>

#include "swtcon/waveform.h"
#include "wbf_builder.h"

namespace swtcon {
namespace {

using testing::standard_phases;
using testing::standard_wbf;
using testing::test_value;
using testing::WbfBuilder;

// The size goes in at bytes 4 to 7, low byte first, so length must be at least 8. Everything else
// stays zero.
std::vector<std::uint8_t> header_only(std::size_t length, std::uint32_t size_field) {
    std::vector<std::uint8_t> f(length, 0);
    for (int k = 0; k < 4; ++k) f[4 + k] = static_cast<std::uint8_t>(size_field >> (8 * k));
    return f;
}

// A file with one mode (0) and one range whose phase stream is given raw.
Wbf raw_stream_file(std::vector<std::uint8_t> stream, std::uint8_t end = 0x11, std::uint8_t toggle = 0x22) {
    WbfBuilder b;
    b.max_mode = 0;
    b.bounds = {0};
    b.end = end;
    b.toggle = toggle;
    // A raw stream bypasses encode(), which aborts on the end and toggle bytes. As the file's one
    // stream it is also the last thing in it.
    b.streams[{0, 0}] = std::move(stream);
    return *Wbf::check(b.build());
}

TEST(Wbf, RefusesShortFilesAndWrongSizeFields) {
    // The size field agrees with the length here, so the length alone causes the refusal: 48 bytes
    // are the header (0x30), and a file must be longer than that.
    auto small = Wbf::check(header_only(48, 48));
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().text(), "wbf: file smaller than header");

    auto mismatch = Wbf::check(header_only(49, 50));
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().text(), "wbf: size header 50 != actual 49");

    EXPECT_TRUE(Wbf::check(header_only(49, 49)));
}

TEST(Wbf, DecodesRunLengthAndLiteralBytes) {
    // 0x1B in run-length mode with a count byte of 2: three times 3, 2, 1, 0.
    auto runs = raw_stream_file({0x1B, 0x02, 0x11}).phases(0, 0);
    ASSERT_TRUE(runs);
    // Each packed byte holds four 2-bit values, lowest bits first: 0x1B is 00 01 10 11 in binary
    // and so reads 3, 2, 1, 0.
    EXPECT_EQ(*runs, (std::vector<std::uint8_t>{3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0}));

    // The toggle byte turns run-length mode off: 0xE4 then counts once.
    auto literal = raw_stream_file({0x22, 0xE4, 0x11}).phases(0, 0);
    ASSERT_TRUE(literal);
    EXPECT_EQ(*literal, (std::vector<std::uint8_t>{0, 1, 2, 3}));

    // An end byte alone is a valid stream of no phases, not an error. The builder writes just that
    // for a (mode, range) without values.
    auto empty = raw_stream_file({0x11}).phases(0, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(Wbf, RefusesModesAndRangesPastTheHighest) {
    Wbf w = *Wbf::check(standard_wbf().build());
    EXPECT_EQ(w.phases(8, 0).error().text(), "wbf: mode 8 > max 7");
    EXPECT_EQ(w.phases(0, 10).error().text(), "wbf: temp 10 > max 9");
}

TEST(Wbf, TemperatureBoundsEndAtOneHundred) {
    WbfBuilder b = standard_wbf();
    auto bytes = b.build();
    // Whatever follows the last bound in the file is not a bound.
    bytes[0x30 + 10] = 77;
    // The ten bounds fill 0x30 to 0x39, so the changed byte at 0x3A is padding before the mode
    // table at 0x3C.
    Wbf w = *Wbf::check(bytes);
    EXPECT_EQ(w.temp_bound(0), 0);
    EXPECT_EQ(w.temp_bound(9), 27);
    // One past the last bound gives the fixed 100, not the stored 77. Each range runs from its
    // bound to the next, so the last one needs this as its upper end.
    EXPECT_EQ(w.temp_bound(10), 100);
    auto built = Waveforms::build(w, kModeEntries);
    ASSERT_TRUE(built) << built.error().text();
    ASSERT_EQ(built->temp_ranges.size(), 10u);
    EXPECT_EQ(built->temp_ranges[0], (std::pair<std::uint8_t, std::uint8_t>{0, 3}));
    EXPECT_EQ(built->temp_ranges[9], (std::pair<std::uint8_t, std::uint8_t>{27, 100}));
}

TEST(Wbf, PhaseSizeFollowsFlagBitsTwoAndThree) {
    // 0x0C sets both bits (value 3) and must still mean 256, so testing bit 2 alone would not do.
    // The third number is the place of 1 -> 2 within a phase: 2 * 1 + 64 * 2 = 130 with 1024
    // values, 1 + 16 * 2 = 33 with 256.
    for (auto [flags, size, at] :
         {std::tuple{0x04, 1024u, 2u + 128u}, {0x0C, 256u, 1u + 32u}, {0x00, 256u, 1u + 32u}}) {
        WbfBuilder b;
        b.flags = static_cast<std::uint8_t>(flags);
        b.max_mode = 0;
        b.bounds = {0};
        // One phase whose 1 -> 2 transition is 2 and everything else 1 (the
        // odd levels of the 32-level layout too).
        b.set(
            0, 0, 1, [](unsigned, unsigned from, unsigned to) { return from == 1 && to == 2 ? 2u : 1u; }, 1);
        Wbf w = *Wbf::check(b.build());
        EXPECT_EQ(w.phase_size(), size) << "flags " << flags;
        auto v = w.phases(0, 0);
        ASSERT_TRUE(v);
        ASSERT_EQ(v->size(), size);
        EXPECT_EQ((*v)[at], 2) << "flags " << flags;

        const ModeEntry entry{0, false};
        auto built = Waveforms::build(w, std::span(&entry, 1));
        ASSERT_TRUE(built);
        EXPECT_EQ(built->modes[0].full[0]->value(0, 1, 2), 2u);
        // The opposite transition has another value, so a reader that swaps from and to fails
        // here.
        EXPECT_EQ(built->modes[0].full[0]->value(0, 2, 1), 1u);
    }
}

TEST(Waveforms, SyntheticFileGivesTheExpectedLut) {
    Wbf w = *Wbf::check(standard_wbf().build());
    auto built = Waveforms::build(w, kModeEntries);
    ASSERT_TRUE(built) << built.error().text();
    ASSERT_EQ(built->modes.size(), 8u);

    for (std::size_t m = 0; m < 8; ++m) {
        const Lut& lut = *built->modes[m].full[7];
        ASSERT_EQ(lut.phase_count(), standard_phases(static_cast<int>(m)));
        // A group holds eight phases, rounded up: 4 phases take one group, 9 take two and 35 take
        // five.
        ASSERT_EQ(lut.group_count(), (lut.phase_count() + 7) / 8);
        for (unsigned p = 0; p < lut.phase_count(); ++p)
            for (unsigned from = 0; from < 16; ++from)
                for (unsigned to = 0; to < 16; ++to)
                    ASSERT_EQ(lut.value(p, from, to), test_value(static_cast<unsigned>(m), p, from, to))
                        << "mode " << m << " phase " << p << " " << from << "->" << to;
    }

    // Du has 9 phases: the second group carries phase 8 in bits 0-1 only.
    const Lut& du = *built->modes[1].full[0];
    for (unsigned from = 0; from < 16; ++from)
        for (unsigned to = 0; to < 16; ++to) EXPECT_EQ(du.entry(1, from, to), test_value(1, 8, from, to));

    // The initialisation waveform is the 0 -> 0 value of each phase.
    EXPECT_EQ(built->init_tables[0], (std::vector<std::uint8_t>{0, 1, 2, 0}));
}

TEST(Waveforms, PartialTablesOfGreyModesLeaveUnchangedPixelsUndriven) {
    Wbf w = *Wbf::check(standard_wbf().build());
    auto built = Waveforms::build(w, kModeEntries);
    ASSERT_TRUE(built);
    const Lut& gc16_full = *built->modes[2].full[3];
    const Lut& gc16_partial = *built->modes[2].partial[3];
    // Shows that the zeros of the partial table are not simply copied: the full table has (5 + 2 *
    // 5 + 0 + 2) % 3 = 2 for 5 -> 5 in phase 0.
    bool full_drives_5_to_5 = false;
    for (std::uint32_t g = 0; g < gc16_full.group_count(); ++g) {
        EXPECT_EQ(gc16_partial.entry(g, 5, 5), 0u);
        EXPECT_EQ(gc16_partial.entry(g, 15, 15), 0u);
        EXPECT_EQ(gc16_partial.entry(g, 5, 6), gc16_full.entry(g, 5, 6));
        full_drives_5_to_5 |= gc16_full.entry(g, 5, 5) != 0;
    }
    EXPECT_TRUE(full_drives_5_to_5);
    // Du is not a grey mode: its partial table is the full one.
    EXPECT_EQ(built->modes[1].partial[3]->entries(), built->modes[1].full[3]->entries());
}

TEST(Wbf, HostileOffsetsAndStreamsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> mutate;
        orvell_platform::ErrorKind kind;
        std::string message_start;
    };
    const WbfBuilder base = standard_wbf();
    const std::vector<std::uint8_t> good = base.build();
    // Offsets in the file are 24 bits wide, low byte first.
    const std::size_t mode_table = good[0x20] | good[0x21] << 8 | good[0x22] << 16;
    auto put24 = [](std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
        f[at] = static_cast<std::uint8_t>(v);
        f[at + 1] = static_cast<std::uint8_t>(v >> 8);
        f[at + 2] = static_cast<std::uint8_t>(v >> 16);
    };
    // The first case leaves two bytes for the first mode entry, too few for a 24-bit offset.
    // Streams are written mode by mode and range by range, so the file's last byte ends the stream
    // of mode 7, range 9.
    const std::vector<Case> cases = {
        {"mode table past the end", [&](auto& f) { put24(f, 0x20, static_cast<std::uint32_t>(f.size() - 2)); },
         orvell_platform::ErrorKind::InvalidData, "wbf: mode table entry at 0x"},
        {"temperature table past the end", [&](auto& f) { put24(f, mode_table, 0xFFFFF0); },
         orvell_platform::ErrorKind::InvalidData, "wbf: temperature table entry at 0x"},
        {"phase data at the end",
         [&](auto& f) {
             const std::size_t temp_table = f[mode_table] | f[mode_table + 1] << 8 | f[mode_table + 2] << 16;
             // An offset equal to the size is the lowest one that must be refused.
             put24(f, temp_table, static_cast<std::uint32_t>(f.size()));
         },
         orvell_platform::ErrorKind::InvalidData, "wbf: offset 0x"},
        {"stream without its end byte", [&](auto& f) { f.back() = 0x00; }, orvell_platform::ErrorKind::InvalidData,
         "wbf: phase data of mode 7 temp 9"},
        {"more bounds than bytes",
         [&](auto& f) {
             f = header_only(0x40, 0x40);
             // The byte at 0x26 is the highest range index, so 0x20 claims 33 bounds from 0x30 on.
             // The file ends at 0x40, which makes bound 16 the first one outside.
             f[0x26] = 0x20;
         },
         orvell_platform::ErrorKind::InvalidData,
         "wbf: temperature bound 16 at 0x40 lies past the end of the file (size 0x40)"},
    };
    for (const Case& c : cases) {
        auto f = good;
        c.mutate(f);
        auto w = Wbf::check(f);
        // The mutations keep the size field in step with the length, so check must still accept
        // the file.
        ASSERT_TRUE(w) << c.what;
        auto built = Waveforms::build(*w, kModeEntries);
        ASSERT_FALSE(built) << c.what;
        EXPECT_EQ(built.error().kind, c.kind) << c.what;
        // rfind from position 0 can match only at the start, which makes this a prefix test. The
        // rest of the message may hold offsets that depend on the file's length.
        EXPECT_EQ(built.error().text().rfind(c.message_start, 0), 0u) << c.what << ": " << built.error().text();
    }

    // The offset message gives both numbers in lower-case hexadecimal.
    auto f = good;
    const std::size_t temp_table = f[mode_table] | f[mode_table + 1] << 8 | f[mode_table + 2] << 16;
    put24(f, temp_table, static_cast<std::uint32_t>(f.size() + 0xab));
    char expected[80];
    std::snprintf(expected, sizeof expected, "wbf: offset 0x%zx >= size 0x%zx", f.size() + 0xab, f.size());
    EXPECT_EQ(Wbf::check(f)->phases(0, 0).error().text(), expected);
}

TEST(Wbf, StreamsEndingInsideARunOrDecodingWithoutBoundAreRefused) {
    // The count byte of a run is missing: the stream is the file's last byte.
    WbfBuilder b;
    b.max_mode = 0;
    b.bounds = {0};
    // Streams start in run-length mode, so 0x05 calls for a count byte.
    b.streams[{0, 0}] = {0x05};
    auto cut = Wbf::check(b.build())->phases(0, 0);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, orvell_platform::ErrorKind::InvalidData);

    // A few hundred bytes of long runs would decode to gigabytes in a
    // hostile file; the decoder stops at its phase limit.
    std::vector<std::uint8_t> flood;
    // Each pair is 256 packed bytes, or 1024 values, or 4 phases of 256. 1024 pairs reach 4096
    // phases exactly, and the next one passes the limit.
    for (int i = 0; i < 2000; ++i) flood.insert(flood.end(), {0x01, 0xFF});
    flood.push_back(0x11);
    auto big = raw_stream_file(flood).phases(0, 0);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, orvell_platform::ErrorKind::InvalidData);
    EXPECT_EQ(big.error().text(), "wbf: phase data of mode 0 temp 0 decodes to more than 4096 phases");
}

TEST(Wbf, DamagedFilesNeverReadPastTheirEnd) {
    // Every cut of a good file (with its size field made to agree) and many
    // random corruptions either build or are refused; run under the
    // sanitizers this also shows no byte past the end is ever read.
    const std::vector<std::uint8_t> good = standard_wbf().build();
    auto try_build = [](std::vector<std::uint8_t> f) {
        // Without a matching size field check would refuse each cut at once and the decoding
        // behind it would go untested. Below 8 bytes there is no room for the field.
        if (f.size() >= 8) {
            const auto n = static_cast<std::uint32_t>(f.size());
            for (int k = 0; k < 4; ++k) f[4 + k] = static_cast<std::uint8_t>(n >> (8 * k));
        }
        auto w = Wbf::check(std::move(f));
        if (w) (void)Waveforms::build(*w, kModeEntries);
    };
    // The step grows with the length: 0 to 8 one by one, then 10, 12 and so on, about an eighth
    // further each time.
    for (std::size_t len = 0; len < good.size(); len += 1 + len / 8)
        try_build(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len)));

    // The fixed seed gives the same corruptions on every run, so a failing round can be repeated.
    std::mt19937 rng(6);
    for (int round = 0; round < 200; ++round) {
        auto f = good;
        // The first 0x60 bytes are the header, the bounds, the mode table and the first
        // temperature entry, where a changed byte can redirect the reader. The fifth change may
        // fall anywhere.
        for (int k = 0; k < 4; ++k) f[rng() % 0x60] = static_cast<std::uint8_t>(rng());
        f[rng() % f.size()] = static_cast<std::uint8_t>(rng());
        try_build(std::move(f));
    }
    // Neither outcome is checked: the test passes if every call returns.
    SUCCEED();
}

}  // namespace
}  // namespace swtcon
