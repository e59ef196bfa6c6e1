// The session's hold on the UI toolkit: the one toolkit host, whose one
// software window renders into the session's pixel buffer, and the instant
// the session started (the toolkit's durations count from it). The toolkit
// host fixes what the session needs of its platform: no event loop of its
// own (the session's loop drives it), a 500 ms double-click interval, a text
// cursor that does not blink, no clipboard and no opening of addresses.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_ui/toolkit/host.h"

namespace velmar_launcher::slate_session {

class SessionPlatform {
public:
    using Clock = std::chrono::steady_clock;

    // The host with its window over `pixels` (width x height RGB565, kept
    // by the caller for as long as the platform lives). One per process.
    static orvell_platform::Result<std::unique_ptr<SessionPlatform>> install(velmar_ui::frame::Pixels& pixels,
                                                                             std::uint32_t width, std::uint32_t height,
                                                                             Clock::time_point started);
    ~SessionPlatform();
    SessionPlatform(const SessionPlatform&) = delete;
    SessionPlatform& operator=(const SessionPlatform&) = delete;

    velmar_ui::toolkit::Host& host() { return *host_; }
    Clock::time_point started() const { return started_; }
    std::chrono::milliseconds since_start() const;

private:
    SessionPlatform() = default;
    std::unique_ptr<velmar_ui::toolkit::Host> host_;
    Clock::time_point started_;
};

}  // namespace velmar_launcher::slate_session
