// The generator thread: it takes the queued updates one at a time and
// writes each one's phases into the ring's slots ahead of the vsync
// thread, eight phases of a row at once (a transpose of 2-bit drive
// codes), with helper threads for the rows of a large update.
#include <algorithm>
#include <thread>
#include <utility>

#include "runtime_shared.h"

namespace swtcon {

using detail::log_at;
using logging::Level;
using namespace runtime_parts;

namespace {

#if defined(__SIZEOF_INT128__)
using u128 = unsigned __int128;
#else
// The devices' 32-bit compiler has no 128-bit integer: the matrix below is
// kept in two 64-bit halves with the few operations its transpose needs.
struct u128 {
    std::uint64_t lo = 0, hi = 0;
    constexpr u128() = default;
    constexpr u128(std::uint64_t v) : lo(v) {}
    constexpr u128(std::uint64_t l, std::uint64_t h) : lo(l), hi(h) {}
    friend constexpr u128 operator^(u128 a, u128 b) { return {a.lo ^ b.lo, a.hi ^ b.hi}; }
    friend constexpr u128 operator&(u128 a, u128 b) { return {a.lo & b.lo, a.hi & b.hi}; }
    friend constexpr u128 operator|(u128 a, u128 b) { return {a.lo | b.lo, a.hi | b.hi}; }
    constexpr u128& operator^=(u128 b) { return *this = *this ^ b; }
    constexpr u128& operator|=(u128 b) { return *this = *this | b; }
    // Shifting a 64-bit value by 64 or more is undefined, so those cases are taken apart first; n
    // = 0 is one of them, as it would shift lo by 64 in the last line. With n = 56, the top 56
    // bits of lo move into hi, by lo >> 8.
    friend constexpr u128 operator<<(u128 a, unsigned n) {
        if (n == 0) return a;
        if (n >= 128) return {};
        if (n >= 64) return {0, a.lo << (n - 64)};
        return {a.lo << n, (a.hi << n) | (a.lo >> (64 - n))};
    }
    friend constexpr u128 operator>>(u128 a, unsigned n) {
        if (n == 0) return a;
        if (n >= 128) return {};
        if (n >= 64) return {a.hi >> (n - 64), 0};
        return {(a.lo >> n) | (a.hi << (64 - n)), a.hi >> n};
    }
    explicit constexpr operator std::uint16_t() const { return static_cast<std::uint16_t>(lo); }
};
#endif

constexpr u128 both_halves(std::uint64_t v) { return (u128(v) << 64) | v; }

// Transposes an 8 x 8 matrix of 2-bit elements, row r in bits 16r to 16r+15
// and element c of a row in bits 2c and 2c+1: three exchanges of ever
// smaller blocks (4 x 4, 2 x 2, single elements).
inline u128 transpose_2bit_8x8(u128 x) {
    const u128 m1 = u128(0xFF00FF00FF00FF00ull);
    const u128 m2 = both_halves(0x00000000F0F0F0F0ull);
    const u128 m3 = both_halves(0x0000CCCC0000CCCCull);
    // Each exchange works by XOR: t holds the bits in which the two blocks differ, at the lower
    // place, and is applied to both. Row 0, column 4 lies at bits 8-9 and row 4, column 0 at bits
    // 64-65, so they are 56 apart; the next two distances are 32 - 4 = 28 and 16 - 2 = 14.
    u128 t = ((x >> 56) ^ x) & m1;
    x ^= t ^ (t << 56);
    t = ((x >> 28) ^ x) & m2;
    x ^= t ^ (t << 28);
    t = ((x >> 14) ^ x) & m3;
    x ^= t ^ (t << 14);
    return x;
}

}  // namespace

// Writes n phases of rows first to last, one phase to each target slot. An entry of group holds
// eight 2-bit phases for one pair of old and new level, so offset + n must not pass 8. col_first
// must be a multiple of 8, since c0 / 8 selects the word, and pixels are read in whole eights, up
// to c0 + 7. Whole lines are copied out, so columns outside the update get the template.
void write_phase_rows(const Update& u, const std::uint8_t* shown, const Line& row_template, std::uint32_t row_base,
                      std::uint32_t first, std::uint32_t last, std::uint32_t* const* targets,
                      const std::uint16_t* group, std::uint32_t offset, std::uint32_t n) {
    Line lines[8];
    for (std::uint32_t r = first; r <= last; ++r) {
        for (std::uint32_t k = 0; k < n; ++k) lines[k] = row_template;
        const std::uint8_t* old_levels = shown + std::size_t(r) * kPanelCols;
        const std::uint8_t* new_levels = u.image.data() + std::size_t(r - u.row_first) * u.stride;
        for (std::uint32_t c0 = u.col_first; c0 <= u.col_last; c0 += 8) {
            // Eight pixels' eight-phase words, pixel i as row 7 - i, so the
            // transposed rows come out with the lowest column in bits 15-14.
            u128 x = 0;
            for (unsigned i = 0; i < 8; ++i) {
                // shown keeps a level times 17, so its high four bits are the level: 9 is stored
                // as 153, or 0x99. A pixel going from 15 to 0 uses entry 16 * 15 + 0 = 240.
                const unsigned from = old_levels[c0 + i] >> 4;
                const unsigned to = new_levels[c0 - u.col_first + i] & 15u;
                x |= u128(group[16 * from + to]) << (16 * (7 - i));
            }
            x = transpose_2bit_8x8(x);
            const std::uint32_t word = kFirstDataWord + c0 / 8;
            for (std::uint32_t k = 0; k < n; ++k)
                lines[k][word] = row_template[word] | static_cast<std::uint16_t>(x >> (16 * (offset + k)));
        }
        for (std::uint32_t k = 0; k < n; ++k)
            std::memcpy(targets[k] + std::size_t(row_base + r) * kWordsPerLine, lines[k].data(), sizeof(Line));
    }
}

void Runtime::Shared::fill_rows(const Update& u, std::uint32_t first, std::uint32_t last, std::uint32_t* const* targets,
                                const std::uint16_t* group, std::uint32_t offset, std::uint32_t n) const {
    write_phase_rows(u, shown.data(), row_template, config.row_base, first, last, targets, group, offset, n);
}

// Returns only when all the rows are written, so the caller can publish the slots straight after.
// The helpers use u, targets and group in place, and the joins at the end keep those alive for
// them.
void Runtime::Shared::fill(const Update& u, std::uint32_t* const* targets, const std::uint16_t* group,
                           std::uint32_t offset, std::uint32_t n) {
    const std::uint32_t rows = std::uint32_t(u.row_last) - u.row_first + 1;
    const std::uint32_t t = config.generator_threads;
    if (t < 2 || rows < 2 * t) {
        fill_rows(u, u.row_first, u.row_last, targets, group, offset, n);
        return;
    }
    const std::uint32_t part = rows / t;
    std::vector<std::thread> workers;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> own = {{u.row_first, u.row_first + part - 1}};
    for (std::uint32_t w = 1; w < t; ++w) {
        const std::uint32_t first = u.row_first + w * part;
        // The last part takes the remainder of the division: 10 rows from row 0 on 4 threads are
        // split into 0-1, 2-3, 4-5 and 6-9.
        const std::uint32_t last = w + 1 == t ? u.row_last : first + part - 1;
        auto spawned =
            hooks.spawn(fmt::format("swtcon-gen-worker-{}", w), [this, &u, targets, group, offset, n, first, last] {
                take_priority(config.generator_priority, "generator worker");
                fill_rows(u, first, last, targets, group, offset, n);
            });
        if (spawned) {
            workers.push_back(std::move(*spawned));
        } else {
            // The rows still have to be written: the generator takes them on.
            log_at(Level::Warn, kTarget, "swtcon: spawn generator worker: {}; the generator fills rows {} to {} itself",
                   spawned.error().text(), first, last);
            own.emplace_back(first, last);
        }
    }
    for (auto [first, last] : own) fill_rows(u, first, last, targets, group, offset, n);
    for (auto& w : workers) w.join();
}

void Runtime::Shared::generator_main() {
    take_priority(config.generator_priority, "generator");
    for (;;) {
        Update u;
        {
            std::unique_lock lock(work_mutex);
            // The locks nest as work_mutex, then queue_mutex. submit releases queue_mutex before
            // it wakes the generator, so it does not hold them the other way round.
            auto has_work = [&] {
                std::lock_guard q(queue_mutex);
                return !queue.empty();
            };
            work_signal.wait(lock, [&] { return stop_generator.load() || has_work(); });
            if (stop_generator.load()) return;
            std::lock_guard q(queue_mutex);
            u = std::move(queue.front());
            queue.pop_front();
            // Set in the same hold of queue_mutex as the removal, so that under this lock a
            // just-taken update shows either in the queue or as a busy generator.
            generator_busy.store(true);
        }
        const std::uint32_t phases = u.table->phase_count();
        if (phases == 0) {
            settled.store(generated.load());
        } else {
            std::uint32_t done = 0;
            while (done < phases) {
                // A batch stays within one group of eight phases: given room, 20 phases go out as
                // 8, 8 and 4.
                const std::uint32_t offset = done % 8;
                const std::uint32_t want = std::min(phases - done, 8 - offset);
                std::uint32_t n = 0;
                {
                    std::unique_lock lock(work_mutex);
                    for (;;) {
                        // Leaving here abandons the update part-way: completed stays behind
                        // submitted, shown keeps the old levels, and quiesce counts the update as
                        // dropped.
                        if (stop_generator.load() || failed.load()) {
                            generator_busy.store(false);
                            return;
                        }
                        const std::int32_t l = lead();
                        // The generator keeps at most 15 slots ahead. At a lead of 7 a batch of 8
                        // just fits. At 10 it does not, and the generator waits, unless the lead
                        // is below prefetch and idle is set: then it writes 5 phases now, and the
                        // next pass starts at offset 5 and wants 3.
                        const std::int32_t room = 15 - l;
                        if (room >= static_cast<std::int32_t>(want)) {
                            n = want;
                            break;
                        }
                        if (room > 0 && l < static_cast<std::int32_t>(config.prefetch) && idle.load()) {
                            n = static_cast<std::uint32_t>(room);
                            break;
                        }
                        work_signal.wait(lock);
                    }
                }
                const std::uint32_t g = generated.load();
                std::uint32_t* targets[8];
                for (std::uint32_t i = 0; i < n; ++i) targets[i] = scanout->slot((g + 1 + i) % kRingSlots);

                const auto t0 = Clock::now();
                fill(u, targets, u.table->group(done / 8).data(), offset, n);
                // The rows are marked before generated moves on, so the marks are in place when
                // the slot counts as ready.
                for (std::uint32_t i = 0; i < n; ++i) {
                    std::uint8_t* marks = dirty.data() + std::size_t((g + 1 + i) % kRingSlots) * kPanelRows;
                    std::memset(marks + u.row_first, 1, std::size_t(u.row_last) - u.row_first + 1);
                }
                const auto t1 = Clock::now();

                if (done + n == phases) {
                    // With the last batch, settled is set before generated: from g = 40 and n = 4,
                    // a thread that sees generated at 44 already finds settled at 44.
                    generator_busy.store(false);
                    settled.store(g + n);
                }
                generated.store(g + n);
                wake_vsync();
                {
                    GenRecord rec;
                    rec.phases = n;
                    rec.micros =
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(micros_between(t0, t1), UINT32_MAX));
                    rec.slots_ahead = lead();
                    std::lock_guard lock(log_mutex);
                    gen_log.push_back(rec);
                }
                done += n;
            }
        }
        // Needed again for an update without phases, which skips the loop but still changes shown
        // and counts as completed.
        generator_busy.store(false);
        // The new levels replace the old ones only after the last batch, since each batch reads
        // the old ones from shown. Level 15 is stored as 255, which fits the byte exactly.
        for (std::uint32_t r = u.row_first; r <= u.row_last; ++r) {
            std::uint8_t* row = shown.data() + std::size_t(r) * kPanelCols;
            const std::uint8_t* levels = u.image.data() + std::size_t(r - u.row_first) * u.stride;
            for (std::uint32_t c = u.col_first; c <= u.col_last; ++c)
                row[c] = static_cast<std::uint8_t>((levels[c - u.col_first] & 15u) * 17u);
        }
        completed.fetch_add(1);
    }
}

}  // namespace swtcon
