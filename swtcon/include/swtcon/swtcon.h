// The front end of the timing controller: what the panel back end holds.
//
// It opens the scan-out framebuffer, reads the waveform file, reads the
// panel's temperature from its power and thermal chip (an SY7636A under the
// kernel's hwmon class) to pick the temperature range, clears the panel with
// the initialisation waveform, starts the runtime, and then turns rectangles
// of the session's RGB565 surface into updates with the right table. All of
// its operations run on the caller's thread; the runtime's threads run
// alongside.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "swtcon/fb.h"
#include "swtcon/runtime.h"
#include "swtcon/waveform.h"
#include "swtcon/wbf.h"

namespace swtcon {

inline constexpr std::uint32_t kSurfaceWidth = 1404;
inline constexpr std::uint32_t kSurfaceHeight = 1872;
inline constexpr std::size_t kSurfaceBytes = std::size_t(kSurfaceWidth) * kSurfaceHeight * 2;  // 5,256,576

// How the panel's temperature is read and used.
struct TempPolicy {
    // Readings outside this inclusive range (degrees C) are refused.
    std::optional<std::pair<std::int32_t, std::int32_t>> window;
    std::filesystem::path hwmon;  // the hwmon class folder
    std::int32_t offset = 0;      // added to the reading before the range is picked
};

// The last temperature used; updated by the vsync thread's wake hook too.
struct TempStatus {
    std::atomic<std::int32_t> raw{0};
    std::atomic<std::int32_t> adjusted{0};
    std::atomic<std::uint32_t> index{0};
};

struct SwtconConfig {
    RuntimeConfig runtime;
    TempPolicy temp;
};

// The timing controller's errors are orvell_platform errors. Their kinds:
// the framebuffer's and the file's own errors pass through ("io: " before a
// file that cannot be read, "start: ", "temperature: ", "resume: " before a
// failure of that step); InvalidData for a waveform file or an init table
// that is not plausible ("init table: ..."); InvalidInput for an image of the
// wrong length; Unsupported for a mode with no waveform; TimedOut for a missed
// deadline ("deadline missed: ..."); WouldBlock when a flush or quiesce did
// not finish in its time ("flush timed out") and may be waited for again.
// A rectangle of the surface, inclusive, x along its 1404-pixel rows and y
// down its 1872 rows.
struct SurfaceRect {
    std::uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The update of a surface rectangle, table not yet set: the panel is scanned
// across the surface (panel row 1403 - x, panel column 1871 - y), whole
// groups of eight columns are taken, and each pixel's grey level is the top
// four bits of its 5-bit blue field. Coordinates past the surface are
// clamped to it.
Update image_update(std::span<const std::uint8_t> surface, SurfaceRect rect);

// The SY7636A's temp0 reading under the hwmon folder.
orvell_platform::Result<std::int32_t> read_panel_temperature(const std::filesystem::path& hwmon);
// The range a raw reading selects under the policy: refused for 0, outside
// the window, or below the first range; a reading above the last range uses
// the last one.
orvell_platform::Result<std::uint32_t> select_table(std::int32_t raw, const TempPolicy& policy,
                                                    std::span<const std::pair<std::uint8_t, std::uint8_t>> ranges);

// Clears the panel with the initialisation waveform of a temperature range
// (slot 0 undriven, slot 1 every pixel code 1, slot 2 code 2), leaving it
// blanked and slots 0 to 2 neutral.
orvell_platform::Result<void> run_init_waveform(Scanout& scanout, const Waveforms& waveforms, std::uint32_t temp_index);

class Swtcon {
public:
    // Opens the framebuffer (16 extra slots) and then as open_on.
    static orvell_platform::Result<Swtcon> open(const std::filesystem::path& framebuffer,
                                                const std::filesystem::path& waveform, SwtconConfig config);
    // The same on a given scan-out.
    static orvell_platform::Result<Swtcon> open_on(std::shared_ptr<Scanout> scanout,
                                                   const std::filesystem::path& waveform, SwtconConfig config,
                                                   RuntimeHooks hooks = RuntimeHooks::system());

    Swtcon(Swtcon&&) noexcept = default;
    Swtcon& operator=(Swtcon&&) noexcept = default;

    // The surface must be exactly kSurfaceBytes long; the rectangle inside it.
    orvell_platform::Result<void> submit_full(std::span<const std::uint8_t> surface, SurfaceRect rect, Mode mode);
    orvell_platform::Result<void> submit_partial(std::span<const std::uint8_t> surface, SurfaceRect rect, Mode mode);
    orvell_platform::Result<void> flush(std::chrono::milliseconds timeout);
    orvell_platform::Result<void> quiesce(std::chrono::milliseconds timeout);
    orvell_platform::Result<void> resume(bool run_init);

    std::uint32_t table_index() const noexcept { return status_->index.load(); }
    std::int32_t temperature() const noexcept { return status_->adjusted.load(); }
    std::int32_t raw_temperature() const noexcept { return status_->raw.load(); }
    // Phases of the mode's full table at the current temperature range.
    std::optional<std::uint32_t> phase_count(Mode mode) const;

    bool is_stopped() const noexcept { return runtime_->is_stopped(); }
    std::vector<GenRecord> gen_log() const { return runtime_->gen_log(); }
    void clear_gen_log() { runtime_->clear_gen_log(); }
    std::uint32_t missed_frames() const noexcept { return runtime_->missed_frames(); }
    std::optional<std::string> failure() const { return runtime_->failure(); }
    // Updates the last quiesce dropped without drawing them.
    std::uint32_t last_quiesce_dropped() const noexcept { return runtime_->last_quiesce_dropped(); }
    const Waveforms& waveforms() const noexcept { return *waveforms_; }

private:
    Swtcon() = default;
    orvell_platform::Result<void> submit(std::span<const std::uint8_t> surface, SurfaceRect rect, Mode mode, bool full);
    orvell_platform::Result<void> temperature_with_rails_up();
    void install_wake_hook();

    std::shared_ptr<Scanout> scanout_;
    std::shared_ptr<const Waveforms> waveforms_;
    std::shared_ptr<TempStatus> status_;
    std::shared_ptr<const TempPolicy> policy_;
    // Last, so that the threads stop before anything they use goes.
    std::optional<Runtime> runtime_;
};

}  // namespace swtcon
