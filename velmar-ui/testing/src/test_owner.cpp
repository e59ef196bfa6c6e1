// The test owner: a display owner over an in-memory panel.
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "orvell_platform/files.h"
#include "velmar_ui/panel/display_server.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/testing/display_test_owner.h"

#include "orvell_formats/png.h"

namespace velmar_ui::display {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;

// Widens each RGB565 channel to 8 bits in fixed point, then weighs them. The weights 29, 150 and
// 77 add up to 256, so the final shift by 8 keeps white at 255. Pure red, 0xF800, gives r = 255
// and 77 * 255 >> 8 = 76.
std::vector<std::uint8_t> grey_of(std::span<const std::uint16_t> rgb565) {
    std::vector<std::uint8_t> out(rgb565.size());
    for (std::size_t i = 0; i < rgb565.size(); ++i) {
        const std::uint32_t p = rgb565[i];
        const std::uint32_t r = ((p >> 11) * 2156535u) >> 18;
        const std::uint32_t g = (((p >> 5) & 63u) * 4244475u) >> 20;
        const std::uint32_t b = ((p & 31u) * 2156535u) >> 18;
        out[i] = static_cast<std::uint8_t>((29 * b + 150 * g + 77 * r) >> 8);
    }
    return out;
}

// The picture is encoded in full before the path is touched, so an encoding error leaves an
// existing file as it was.
orvell_platform::Status write_grey_png(const std::filesystem::path& path, std::span<const std::uint8_t> grey,
                                       std::uint32_t width, std::uint32_t height) {
    auto bytes = orvell_formats::png::grey(grey, width, height);
    if (!bytes) return fail(bytes.error());
    orvell_platform::files::WriteOptions opts;
    opts.temp_suffix = {};
    opts.sync = false;
    if (auto w = orvell_platform::files::write_whole(path, *bytes, opts); !w) {
        return fail(w.error().with_context("cannot write " + path.string()));
    }
    return {};
}

// ---- MemoryPanel -----------------------------------------------------------

MemoryPanel::MemoryPanel(const std::uint16_t* surface, std::uint32_t width, std::uint32_t height)
    : surface_(surface), width_(width), height_(height), glass_(std::size_t{width} * height, 0xFFFF) {}

// Copies the region from the drawing surface to the glass, so pixels drawn but not yet updated
// stay out of pixels() and grey(). An injected failure is used up by one call and leaves the
// glass, the marker and the update list unchanged.
orvell_platform::Result<std::uint32_t> MemoryPanel::update(Region region, std::uint32_t waveform, std::uint32_t mode) {
    std::unique_lock lock(mutex_);
    if (update_failure_) {
        auto e = std::move(*update_failure_);
        update_failure_.reset();
        return fail(std::move(e));
    }
    // Summed in 64 bits: a left of 4294967295 plus a width of 2 would wrap to 1 in 32 bits and
    // pass the check.
    if (std::uint64_t{region.left} + region.width > width_ || std::uint64_t{region.top} + region.height > height_) {
        return fail(ErrorKind::InvalidInput, "the update " + std::to_string(region.left) + "," +
                                                 std::to_string(region.top) + " " + std::to_string(region.width) + "x" +
                                                 std::to_string(region.height) + " reaches past the " +
                                                 std::to_string(width_) + "x" + std::to_string(height_) + " panel");
    }
    for (std::uint32_t row = region.top; row < region.top + region.height; ++row) {
        // Surface and glass share one layout with no padding between rows. At width 1404, row 2
        // and left 10 start at pixel 2 * 1404 + 10 = 2818.
        const std::size_t at = std::size_t{row} * width_ + region.left;
        std::memcpy(&glass_[at], surface_ + at, std::size_t{region.width} * 2);
    }
    const std::uint32_t marker = next_marker_;
    // The count wraps to 1, not to 0.
    next_marker_ = next_marker_ == UINT32_MAX ? 1 : next_marker_ + 1;
    updates_.push_back({region, waveform, mode, marker});
    changed_.notify_all();
    // The update is already listed and announced here, and the wait gives up the mutex, so a
    // watcher can read it and call seen(). The third update waits until seen_ reaches 3. If the
    // guard time runs out, the marker is returned as usual.
    if (hold_) {
        const std::size_t mine = updates_.size();
        // The guard only keeps a stopped watcher from holding the panel for good.
        seen_changed_.wait_for(lock, std::chrono::seconds(30), [&] { return !hold_ || seen_ >= mine; });
    }
    return marker;
}

// Switching the hold off also wakes an update that is blocked in it. seen_ is not reset, so counts
// reported earlier still hold when it is switched on again.
void MemoryPanel::hold_until_seen(bool on) {
    std::lock_guard lock(mutex_);
    hold_ = on;
    seen_changed_.notify_all();
}

void MemoryPanel::seen(std::size_t n) {
    std::lock_guard lock(mutex_);
    // The larger count wins, so a late report of a smaller one cannot take back what was seen.
    seen_ = std::max(seen_, n);
    seen_changed_.notify_all();
}

// Answers at once and ignores the time limit. An injected failure comes first, then the busy
// answers: after stay_busy_for(2) the calls give false, false, true.
orvell_platform::Result<bool> MemoryPanel::wait_done(std::chrono::milliseconds) {
    std::lock_guard lock(mutex_);
    if (wait_failure_) {
        auto e = std::move(*wait_failure_);
        wait_failure_.reset();
        return fail(std::move(e));
    }
    if (busy_polls_ > 0) {
        --busy_polls_;
        return false;
    }
    return true;
}

bool MemoryPanel::is_parked() {
    std::lock_guard lock(mutex_);
    return parked_;
}

void MemoryPanel::raise() {
    std::lock_guard lock(mutex_);
    ++raised_;
}

std::pair<std::uint32_t, std::uint32_t> MemoryPanel::hold_counts() {
    std::lock_guard lock(mutex_);
    return {raised_, released_};
}

// Whatever the time passed in, all raises so far count as released: after three raises
// hold_counts() goes from a raised 3 to {3, 3}.
bool MemoryPanel::release_if_due(std::chrono::steady_clock::time_point) {
    std::lock_guard lock(mutex_);
    released_ = raised_;
    return true;
}

void MemoryPanel::snapshot(std::span<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    // Sizes are in bytes, two per pixel. A short buffer gets the start of the glass, and a longer
    // one keeps its old tail.
    std::memcpy(buffer.data(), glass_.data(), std::min(buffer.size(), glass_.size() * 2));
}

std::vector<std::uint16_t> MemoryPanel::pixels() const {
    std::lock_guard lock(mutex_);
    return glass_;
}

// pixels() takes the lock and hands back a copy, so the conversion runs without holding up
// updates.
std::vector<std::uint8_t> MemoryPanel::grey() const { return grey_of(pixels()); }

std::vector<Driven> MemoryPanel::updates() const {
    std::lock_guard lock(mutex_);
    return updates_;
}

std::size_t MemoryPanel::update_count() const {
    std::lock_guard lock(mutex_);
    return updates_.size();
}

void MemoryPanel::set_parked(bool parked) {
    std::lock_guard lock(mutex_);
    parked_ = parked;
}

void MemoryPanel::stay_busy_for(std::uint32_t polls) {
    std::lock_guard lock(mutex_);
    busy_polls_ = polls;
}

void MemoryPanel::fail_next_update(orvell_platform::Error error) {
    std::lock_guard lock(mutex_);
    // There is one slot: a second call before the next update replaces the first error.
    update_failure_ = std::move(error);
}

void MemoryPanel::fail_next_wait(orvell_platform::Error error) {
    std::lock_guard lock(mutex_);
    wait_failure_ = std::move(error);
}

// n is the total of updates recorded so far, not a number of new ones. A total already reached
// returns true at once, and false means the time ran out.
bool MemoryPanel::wait_for_updates(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return updates_.size() >= n; });
}

// ---- TestOwner -------------------------------------------------------------

orvell_platform::Result<std::unique_ptr<TestOwner>> TestOwner::start(const std::filesystem::path& socket_path) {
    return start(socket_path, Options{});
}

orvell_platform::Result<std::unique_ptr<TestOwner>> TestOwner::start(const std::filesystem::path& socket_path,
                                                                     Options options) {
    // Changes the environment of the whole process, and the variable stays set after the owner is
    // gone or if a later step fails.
    if (options.name_in_environment) ::setenv("ORVELL_DISPLAY_SOCKET", socket_path.c_str(), 1);
    std::unique_ptr<TestOwner> owner(new TestOwner());
    owner->socket_path_ = socket_path;
    // The test owner never takes part in a bench fault run.
    auto surface = Surface::create(options.width, options.height, std::nullopt);
    if (!surface) return fail(surface.error());
    owner->surface_ = std::make_unique<Surface>(std::move(*surface));
    // All bits set is white in RGB565, the same value the glass starts with, so surface and glass
    // agree before the first update.
    std::memset(owner->surface_->data(), 0xFF, owner->surface_->size());
    // The panel keeps a raw pointer to the pixels, so it is taken only after the surface has moved
    // to its final place on the heap.
    owner->panel_ = std::make_shared<MemoryPanel>(owner->surface_->pixels(), options.width, options.height);

    Server::Options server_options;
    server_options.shot_path = options.shot_path.empty() ? socket_path.parent_path() / "shot.pgm" : options.shot_path;
    server_options.bench = std::nullopt;
    server_options.hold_over = kDefaultHoldOver;
    auto server = Server::bind(socket_path, owner->panel_, *owner->surface_, options.width, options.height,
                               std::move(server_options));
    if (!server) return fail(server.error());
    owner->server_ = std::make_unique<Server>(std::move(*server));

    // Must exist before the thread starts, because serve() polls it from its first round.
    owner->wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!owner->wake_) return fail_errno(errno);
    // The thread holds a plain pointer. Returning the unique_ptr does not move the object, and the
    // destructor joins the thread before the members go.
    owner->thread_ = std::thread([o = owner.get()] { o->serve(); });
    return owner;
}

void TestOwner::serve() {
    for (;;) {
        // Asked for anew each round, as the set of connections can change in pump().
        std::vector<int> fds = server_->poll_fds();
        std::vector<pollfd> polled;
        polled.push_back({wake_.get(), POLLIN, 0});
        for (int fd : fds) polled.push_back({fd, POLLIN, 0});
        // A stopped owner answers Fault to whatever comes and has no
        // deadlines left worth waking for.
        const bool halted = server_->stopping() || fb::panel_fault_seen();
        const int rc = ::poll(polled.data(), polled.size(), halted ? -1 : server_->timeout_ms());
        if (rc < 0 && errno != EINTR) return;
        // Checked before pump(), so a stop request ends the loop without serving another round.
        if (polled[0].revents & POLLIN) return;
        if (auto step = server_->pump(); !step) {
            std::lock_guard lock(mutex_);
            // Only the first error is kept, and the loop goes on serving after it.
            if (!pump_error_) pump_error_ = step.error();
        }
        connections_.store(server_->connection_count());
    }
}

// May be called more than once: after the join the thread is no longer joinable, so the
// destructor's call returns at once. It must not run on the serving thread, which cannot join
// itself.
void TestOwner::stop() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

TestOwner::~TestOwner() {
    // The thread uses server_, so it has to end before the server is destroyed.
    stop();
    server_.reset();  // removes the socket before the surface goes
}

orvell_platform::Status TestOwner::write_png(const std::filesystem::path& path) const {
    return write_grey_png(path, grey(), panel_->width(), panel_->height());
}

std::optional<orvell_platform::Error> TestOwner::pump_error() const {
    std::lock_guard lock(mutex_);
    return pump_error_;
}

}  // namespace velmar_ui::display
