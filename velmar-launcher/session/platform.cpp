/*
 * Creates the toolkit host and lends it the caller's pixel buffer as its frame. A failure in
 * either step returns that step's error and no platform.
 */
#include "platform.h"

namespace velmar_launcher::slate_session {

namespace tk = velmar_ui::toolkit;

orvell_platform::Result<std::unique_ptr<SessionPlatform>> SessionPlatform::install(velmar_ui::frame::Pixels& pixels,
                                                                                   std::uint32_t width,
                                                                                   std::uint32_t height,
                                                                                   Clock::time_point started) {
    std::unique_ptr<SessionPlatform> p(new SessionPlatform());
    p->started_ = started;
    tk::HostOptions options;
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
    options.log_tag = "slate-session";
    auto host = tk::Host::create(options);
    if (!host) return orvell_platform::fail(host.error());
    p->host_ = std::move(*host);
    if (auto attached = p->host_->attach_frame(
            {pixels.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width)});
        !attached) {
        // Returning here destroys `p` with `host_` already set, so the destructor calls
        // `detach_frame` even after a failed attach.
        return orvell_platform::fail(attached.error());
    }
    return p;
}

SessionPlatform::~SessionPlatform() {
    // `host_` is still null when `Host::create` failed, because the object is made before its
    // host.
    if (host_) host_->detach_frame();
}

std::chrono::milliseconds SessionPlatform::since_start() const {
    // The cast drops the fraction: 1.9 ms after the start counts as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
}

}  // namespace velmar_launcher::slate_session
