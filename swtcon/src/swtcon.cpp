/*
 * Turns a caller's surface into panel updates and ties the waveform tables, the panel temperature
 * and the runtime together. Opening checks the waveform file, wakes the panel to read its
 * temperature, plays the init waveform for the table that selects, and only then starts the
 * runtime. The policy, the waveforms and the temperature status are shared with a hook that the
 * vsync thread calls after waking the panel; submit looks up its table with the index the hook
 * stored last. Opening and resuming drive the scanout directly, so the vsync thread must not be
 * running during those steps.
 */
#include "swtcon/swtcon.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "log_format.h"
#include "orvell_platform/error.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace swtcon {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

using detail::log_at;
using logging::Level;

namespace {

constexpr std::string_view kTarget = "swtcon::swtcon";
constexpr std::string_view kChipName = "sy7636a_temperature";
constexpr std::uint32_t kExtraSlots = 16;
// Upper bound on an init table's length; a longer one is refused before the panel is woken.
constexpr std::size_t kMaxInitPhases = 1024;
// Sysfs attributes are a page at most.
constexpr std::size_t kAttributeBytes = 4096;
// A waveform file is a few hundred kilobytes; the format's 24-bit offsets
// put everything a table can reach within 16 MiB of the start.
constexpr std::size_t kMaxWaveformBytes = 64u << 20;

std::unexpected<orvell_platform::Error> refuse(ErrorKind kind, std::string message) {
    return fail(kind, std::move(message));
}

// The texts of a refused decimal, as the system's other readers word them.
orvell_platform::Result<std::int32_t> parse_i32(std::string_view s) {
    if (s.empty()) return fail(ErrorKind::InvalidData, std::string("cannot parse integer from empty string"));
    std::string_view digits = s;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A sign with nothing after it ends up here too, since digits is then empty.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail(ErrorKind::InvalidData, std::string("invalid digit found in string"));
    std::int64_t v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v far from the 64-bit limit however long the text is.
        // 2147483648 is let through because it is valid with a minus sign; without one, the test
        // after the loop refuses it.
        if (v > std::int64_t(INT32_MAX) + 1)
            return fail(ErrorKind::InvalidData, std::string(negative ? "number too small to fit in target type"
                                                                     : "number too large to fit in target type"));
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return fail(ErrorKind::InvalidData, std::string("number too large to fit in target type"));
    return static_cast<std::int32_t>(v);
}

// Reads the temperature and stores what it selects; every failure is a
// sentence for the caller to wrap.
orvell_platform::Status read_and_select(const TempPolicy& policy, const Waveforms& waveforms, TempStatus& status) {
    auto raw = read_panel_temperature(policy.hwmon);
    if (!raw) return std::unexpected(raw.error());
    auto index = select_table(*raw, policy, waveforms.temp_ranges);
    if (!index) return std::unexpected(index.error());
    const std::int32_t adjusted = *raw + policy.offset;
    // Kept so that a reading which selects the same table again stays out of the log.
    const std::uint32_t before = status.index.load();
    status.raw.store(*raw);
    status.adjusted.store(adjusted);
    status.index.store(*index);
    if (*index != before) {
        const auto& range = waveforms.temp_ranges[*index];
        log_at(Level::Info, kTarget, "swtcon: sy7636a raw {} C, offset {} C, using temp_idx {} (range ({}, {}))", *raw,
               policy.offset, *index, range.first, range.second);
    }
    return {};
}

// Lets the vsync thread refresh the temperature after each wake. It shares ownership of the three
// objects instead of pointing at the Swtcon, which is moved when open_on returns it and would
// leave such a pointer dangling.
class TemperatureHook final : public WakeHook {
public:
    TemperatureHook(std::shared_ptr<const TempPolicy> policy, std::shared_ptr<const Waveforms> waveforms,
                    std::shared_ptr<TempStatus> status)
        : policy_(std::move(policy)), waveforms_(std::move(waveforms)), status_(std::move(status)) {}
    orvell_platform::Status refresh() override { return read_and_select(*policy_, *waveforms_, *status_); }

private:
    std::shared_ptr<const TempPolicy> policy_;
    std::shared_ptr<const Waveforms> waveforms_;
    std::shared_ptr<TempStatus> status_;
};

}  // namespace

// Cuts the rectangle out of the surface and turns it into panel order: panel rows run against
// surface x, and panel columns against surface y. On a surface 100 wide, x 10 to 19 would become
// rows 80 to 89. The surface's length is not checked here; submit does that before calling.
Update image_update(std::span<const std::uint8_t> surface, SurfaceRect rect) {
    // Both corners are inclusive and are pulled inside the surface. The second is also held at or
    // after the first, so a reversed or outlying rectangle still yields at least one pixel and the
    // sizes below cannot wrap.
    const std::uint32_t x0 = std::min<std::uint32_t>(rect.x0, kSurfaceWidth - 1);
    const std::uint32_t x1 = std::clamp<std::uint32_t>(rect.x1, x0, kSurfaceWidth - 1);
    const std::uint32_t y0 = std::min<std::uint32_t>(rect.y0, kSurfaceHeight - 1);
    const std::uint32_t y1 = std::clamp<std::uint32_t>(rect.y1, y0, kSurfaceHeight - 1);

    Update u;
    u.row_first = static_cast<std::uint16_t>(kSurfaceWidth - 1 - x1);
    u.row_last = static_cast<std::uint16_t>(kSurfaceWidth - 1 - x0);
    // Columns are widened outwards to whole groups of 8: 13 to 21 becomes 8 to 23, a stride of 16.
    // The extra columns are filled from the surface as well. This relies on kSurfaceHeight being a
    // multiple of 8, or col_last could pass the last surface line and y below would wrap.
    u.col_first = static_cast<std::uint16_t>((kSurfaceHeight - 1 - y1) & ~7u);
    u.col_last = static_cast<std::uint16_t>((kSurfaceHeight - 1 - y0) | 7u);
    u.stride = std::uint32_t(u.col_last) - u.col_first + 1;
    const std::uint32_t rows = std::uint32_t(u.row_last) - u.row_first + 1;
    u.image.resize(std::size_t(rows) * u.stride);

    // Panel rows run along surface columns: work in 32 x 32 tiles so both
    // sides stay in the cache.
    constexpr std::uint32_t kTile = 32;
    for (std::uint32_t rt = u.row_first; rt <= u.row_last; rt += kTile) {
        const std::uint32_t r_end = std::min<std::uint32_t>(rt + kTile - 1, u.row_last);
        for (std::uint32_t ct = u.col_first; ct <= u.col_last; ct += kTile) {
            const std::uint32_t c_end = std::min<std::uint32_t>(ct + kTile - 1, u.col_last);
            // The column is the outer loop because it fixes the surface line; the inner loop then
            // walks along that line in memory.
            for (std::uint32_t c = ct; c <= c_end; ++c) {
                const std::size_t y = kSurfaceHeight - 1 - c;
                const std::uint8_t* surface_row = surface.data() + y * kSurfaceWidth * 2;
                for (std::uint32_t r = rt; r <= r_end; ++r) {
                    const std::size_t x = kSurfaceWidth - 1 - r;
                    // A pixel takes two bytes, and bits 1 to 4 of the first one become the level
                    // from 0 to 15: 0x1E gives 15 and 0x10 gives 8.
                    u.image[std::size_t(r - u.row_first) * u.stride + (c - u.col_first)] =
                        static_cast<std::uint8_t>((surface_row[2 * x] >> 1) & 15u);
                }
            }
        }
    }
    return u;
}

// Finds the sensor by the chip name in each entry's name file, because the numbers of hwmon
// directories can differ from one boot to the next.
orvell_platform::Result<std::int32_t> read_panel_temperature(const std::filesystem::path& hwmon) {
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    std::filesystem::directory_iterator it(hwmon, ec);
    if (ec) return std::unexpected(orvell_platform::Error::from_errno(ec.value(), hwmon.string()));
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(orvell_platform::Error::from_errno(ec.value(), hwmon.string()));
        entries.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the same entry win each time if two carry the
    // name.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        auto name = orvell_platform::files::read_whole(entry / "name", kAttributeBytes);
        // An entry whose name cannot be read is passed over. Once the name matches, though, a bad
        // temp0 is an error and the search does not go on to another entry.
        if (!name || orvell_platform::text::trim(*name) != kChipName) continue;
        const auto file = entry / "temp0";
        auto text = orvell_platform::files::read_whole(file, kAttributeBytes);
        if (!text) return std::unexpected(text.error().with_context(file.string()));
        const std::string_view trimmed = orvell_platform::text::trim(*text);
        auto value = parse_i32(trimmed);
        if (!value)
            return fail(ErrorKind::InvalidData, fmt::format("{}: {} ({})", file.string(), value.error().text(),
                                                            orvell_platform::text::quoted(trimmed)));
        return *value;
    }
    return fail(ErrorKind::NotFound, fmt::format("no hwmon named {} under {}", kChipName, hwmon.string()));
}

// Picks the last range that starts at or below the adjusted temperature, so ranges must be sorted
// by their first value. With ranges starting at 0, 5 and 10, a raw 8 and an offset of -1 give 7
// and index 1. The upper ends are not tested: 60 would select index 2, while -1 lies below the
// first range and is refused.
orvell_platform::Result<std::uint32_t> select_table(std::int32_t raw, const TempPolicy& policy,
                                                    std::span<const std::pair<std::uint8_t, std::uint8_t>> ranges) {
    // Tested on the raw value, before the offset could hide it. A real 0 C is therefore refused
    // too.
    if (raw == 0)
        return fail(ErrorKind::InvalidData,
                    std::string("sy7636a temp0 read 0 with the rails up; refusing to pick a table"));
    // Both ends of the window are allowed, and it applies to the raw reading, not the adjusted
    // one.
    if (policy.window && (raw < policy.window->first || raw > policy.window->second))
        return fail(ErrorKind::InvalidData,
                    fmt::format("sy7636a temp0 read {} C with the rails up, outside the {} to {} C window; "
                                "refusing to pick a table",
                                raw, policy.window->first, policy.window->second));
    // Added in 64 bits so that an extreme offset cannot overflow.
    const std::int64_t adjusted = std::int64_t(raw) + policy.offset;
    std::optional<std::uint32_t> index;
    for (std::uint32_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].first > adjusted) break;
        index = i;
    }
    if (!index)
        return fail(ErrorKind::InvalidData,
                    fmt::format("{} C is outside the wbf's {} temperature ranges", adjusted, ranges.size()));
    return *index;
}

// Plays the init table by panning between three whole-frame patterns, one slot per phase. It
// borrows ring slots 0 to 2 and drives the scanout itself, so it must run while the runtime does
// not.
orvell_platform::Result<void> run_init_waveform(Scanout& scanout, const Waveforms& waveforms,
                                                std::uint32_t temp_index) {
    if (temp_index >= waveforms.init_tables.size())
        return refuse(ErrorKind::InvalidData, fmt::format("init table: no init table for temp_idx {}", temp_index));
    const std::vector<std::uint8_t>* init = &waveforms.init_tables[temp_index];
    if (init->empty()) return refuse(ErrorKind::InvalidData, "init table: empty init table");
    if (init->size() > kMaxInitPhases)
        return refuse(ErrorKind::InvalidData, fmt::format("init table: {} init phases is not plausible", init->size()));
    // The whole table is checked before any slot is written or the rails come up, so a bad phase
    // in the middle cannot stop the sequence halfway.
    for (std::size_t i = 0; i < init->size(); ++i) {
        const unsigned v = (*init)[i] & 15u;
        if (v > 2)
            return refuse(ErrorKind::InvalidData,
                          fmt::format("init table: init phase {} pans to slot {} (only 0, 1, 2 are init slots)", i, v));
    }

    fill_frame(scanout.slot(0), 0);
    fill_frame(scanout.slot(1), 0x5555);
    fill_frame(scanout.slot(2), 0xAAAA);

    // The unblank already shows phase 0, which is why the loop below starts at 1. After the first
    // failure the remaining phases are skipped.
    orvell_platform::Status driven = scanout.unblank((*init)[0] & 15u);
    if (driven) driven = scanout.pan(kNeutralSlot);
    for (std::size_t i = 1; driven && i < init->size(); ++i) driven = scanout.pan((*init)[i] & 15u);
    if (driven) driven = scanout.pan(kNeutralSlot);
    (void)scanout.pan(kNeutralSlot);
    // Done whether or not the phases succeeded, so that a failed pan does not leave the rails up.
    orvell_platform::Status blanked = scanout.blank();

    // Slots 0 to 2 are ring slots again from here on: they must hold the
    // neutral frame whatever happened above, or the first phases of a later
    // run would drive every pixel outside its update.
    for (std::uint32_t n = 0; n < 3; ++n) fill_frame(scanout.slot(n), 0);
    // If both went wrong, the drive error is reported, since it came first.
    if (!driven) return std::unexpected(driven.error());
    if (!blanked) return std::unexpected(blanked.error());
    return {};
}

orvell_platform::Result<Swtcon> Swtcon::open(const std::filesystem::path& framebuffer,
                                             const std::filesystem::path& waveform, SwtconConfig config) {
    auto fb = Fb::open(framebuffer, kExtraSlots);
    if (!fb) return std::unexpected(fb.error());
    return open_on(std::move(*fb), waveform, std::move(config));
}

// The waveform file is read and checked before the panel is touched, so a bad file is refused
// without raising the rails.
orvell_platform::Result<Swtcon> Swtcon::open_on(std::shared_ptr<Scanout> scanout, const std::filesystem::path& waveform,
                                                SwtconConfig config, RuntimeHooks hooks) {
    auto bytes = orvell_platform::files::read_whole(waveform, kMaxWaveformBytes);
    if (!bytes) return std::unexpected(bytes.error().with_context("io"));
    auto wbf = Wbf::check(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    if (!wbf) return std::unexpected(wbf.error());
    auto built = Waveforms::build(*wbf, kModeEntries);
    if (!built) return std::unexpected(built.error());

    Swtcon s;
    s.scanout_ = std::move(scanout);
    s.waveforms_ = std::make_shared<const Waveforms>(std::move(*built));
    s.status_ = std::make_shared<TempStatus>();
    s.policy_ = std::make_shared<const TempPolicy>(std::move(config.temp));

    // Has to come first: it stores the table index that the init waveform is chosen by.
    if (auto t = s.temperature_with_rails_up(); !t) return std::unexpected(t.error());
    // Must finish before the runtime starts, because both pan the same scanout and write to the
    // same ring slots.
    if (auto r = run_init_waveform(*s.scanout_, *s.waveforms_, s.status_->index.load()); !r)
        return std::unexpected(r.error());
    auto runtime = Runtime::start(s.scanout_, config.runtime, std::move(hooks));
    if (!runtime) return std::unexpected(runtime.error().with_context("start"));
    s.runtime_.emplace(std::move(*runtime));
    // No update can be submitted until open_on has returned, so the hook is in place before the
    // first one wakes the panel.
    s.install_wake_hook();
    return s;
}

void Swtcon::install_wake_hook() {
    runtime_->set_source(std::make_shared<TemperatureHook>(policy_, waveforms_, status_));
}

// Raises the rails on the neutral slot just long enough for one reading. The blank is tried even
// when the reading failed, and the reading's error is the one reported if both fail.
orvell_platform::Result<void> Swtcon::temperature_with_rails_up() {
    if (auto r = scanout_->unblank(kNeutralSlot); !r) return std::unexpected(r.error());
    auto read = read_and_select(*policy_, *waveforms_, *status_);
    auto blanked = scanout_->blank();
    if (!read) return std::unexpected(read.error().with_context("temperature"));
    if (!blanked) return std::unexpected(blanked.error());
    return {};
}

// Counts the phases of the full table at the current temperature, so the answer can change after a
// wake. It is empty when the waveform has no table for the mode or the temperature.
std::optional<std::uint32_t> Swtcon::phase_count(Mode mode) const {
    // Entry 0 of modes is skipped: a Mode of value 0 uses entry 1. submit applies the same shift.
    const std::size_t m = static_cast<std::size_t>(mode) + 1;
    const std::uint32_t t = table_index();
    if (m >= waveforms_->modes.size() || t >= waveforms_->modes[m].full.size()) return std::nullopt;
    return waveforms_->modes[m].full[t]->phase_count();
}

// Queues one update and returns without waiting for it to be shown. The pixels are copied into the
// update, so the caller may reuse the surface at once.
orvell_platform::Result<void> Swtcon::submit(std::span<const std::uint8_t> surface, SurfaceRect rect, Mode mode,
                                             bool full) {
    // image_update reads the surface through a bare pointer, so a shorter buffer must be stopped
    // here.
    if (surface.size() != kSurfaceBytes)
        return refuse(ErrorKind::InvalidInput,
                      fmt::format("image buffer length mismatch: expected {}, got {}", kSurfaceBytes, surface.size()));
    if (auto f = runtime_->failure()) return refuse(ErrorKind::TimedOut, "deadline missed: " + *f);
    const std::size_t m = static_cast<std::size_t>(mode) + 1;
    // Read once, so that the check and the lookup use the same index even if the wake hook changes
    // it in between. The update keeps the table chosen here, whatever a later wake selects.
    const std::uint32_t t = table_index();
    const auto& modes = waveforms_->modes;
    if (m >= modes.size() || t >= modes[m].full.size())
        return refuse(ErrorKind::Unsupported, fmt::format("no waveform for mode_idx={} temp_idx={}", m, t));
    Update u = image_update(surface, rect);
    // The check above bounds t by full alone, so partial must have as many entries.
    u.table = full ? modes[m].full[t] : modes[m].partial[t];
    runtime_->submit(std::move(u));
    return {};
}

orvell_platform::Result<void> Swtcon::submit_full(std::span<const std::uint8_t> surface, SurfaceRect rect, Mode mode) {
    return submit(surface, rect, mode, true);
}

orvell_platform::Result<void> Swtcon::submit_partial(std::span<const std::uint8_t> surface, SurfaceRect rect,
                                                     Mode mode) {
    return submit(surface, rect, mode, false);
}

// A false wait has two meanings, which are told apart here: TimedOut when the runtime has failed,
// and WouldBlock when the timeout merely ran out first.
orvell_platform::Result<void> Swtcon::flush(std::chrono::milliseconds timeout) {
    if (runtime_->wait_drained(timeout)) return {};
    if (auto f = runtime_->failure()) return refuse(ErrorKind::TimedOut, "deadline missed: " + *f);
    return refuse(ErrorKind::WouldBlock, "flush timed out");
}

// Reports in the same way as flush, down to the wording of the timeout.
orvell_platform::Result<void> Swtcon::quiesce(std::chrono::milliseconds timeout) {
    if (runtime_->quiesce(timeout)) return {};
    if (auto f = runtime_->failure()) return refuse(ErrorKind::TimedOut, "deadline missed: " + *f);
    return refuse(ErrorKind::WouldBlock, "flush timed out");
}

// Expects a quiesced runtime, because the first steps drive the scanout directly. The temperature
// is read again before anything else, as the panel may have warmed or cooled since, and the init
// waveform needs the fresh index.
orvell_platform::Result<void> Swtcon::resume(bool run_init) {
    if (auto t = temperature_with_rails_up(); !t) return std::unexpected(t.error());
    if (run_init) {
        if (auto r = run_init_waveform(*scanout_, *waveforms_, table_index()); !r) return std::unexpected(r.error());
        // The init waveform has changed what is on the panel, so the recorded image no longer
        // matches. Without run_init the record is kept, which is right only if the panel still
        // shows it.
        runtime_->reset_shown_state();
    }
    if (auto r = runtime_->restart(); !r) return std::unexpected(r.error().with_context("resume"));
    // Set again after the restart, so that the next wake refreshes the temperature whatever became
    // of the earlier hook.
    install_wake_hook();
    return {};
}

}  // namespace swtcon
