// The bridge behind the eight C functions: the per-thread display slot, the
// process-wide steps of initialisation, the pending lifecycle signals, and
// the containment of faults at the C boundary.
//
// Each function answers as its C function does (0 or a marker, -1 after one
// "orvell-koreader: " line). The profile is a parameter here so that tests
// can run every board in one process; the C functions pass
// orvell_platform::current().
#pragma once

#include <cstdint>
#include <string_view>

#include "orvell_platform/profile.h"

namespace orvell_koreader {

inline constexpr std::string_view kUnsupportedDevice = "Unsupported device";
inline constexpr std::string_view kNotSupervised = "This adapter is for supervised reMarkables";
inline constexpr std::string_view kNotBound = "Could not bind app lifetime to its supervisor";
inline constexpr std::string_view kNoHandler = "Cannot install lifecycle handler";
inline constexpr std::string_view kParked = "Display is parked";
inline constexpr std::string_view kInvalid = "Invalid pixel buffer or damage rectangle";
inline constexpr std::string_view kNotAccepted = "Display did not accept the update";
inline constexpr std::string_view kPanelFault = "Display owner reported a panel fault";
inline constexpr std::string_view kPanic = "SDK panic contained at FFI boundary";

// The pending-signal bits.
inline constexpr std::uint32_t kSigUsr1 = 1;
inline constexpr std::uint32_t kSigUsr2 = 2;
inline constexpr std::uint32_t kSigTerm = 4;

// Writes "orvell-koreader: " + message + "\n" to standard error in one
// write, without allocating (it also reports an allocation that failed).
void say(std::string_view message) noexcept;

// Checks the board, binds the process's life to its parent, installs the
// signal handlers and opens the display into this thread's slot.
std::int32_t init(const orvell_platform::DeviceProfile* profile);
// Opens the display again into this thread's slot (the last step of init).
std::int32_t resume(const orvell_platform::DeviceProfile* profile);
// Drops this thread's display; the slot is parked.
void close() noexcept;

// The logical panel size; 0 while this thread's slot is parked.
std::int32_t width();
std::int32_t height();

std::int32_t update(const std::uint16_t* pixels, std::uint32_t length, std::uint32_t x, std::uint32_t y,
                    std::uint32_t w, std::uint32_t h, std::int32_t flag);
std::int32_t wait(std::uint32_t marker);

// The pending bits, cleared in the same atomic step.
std::uint32_t take_signals() noexcept;

// Runs body; any C++ exception it lets out becomes the panic line and the
// fallback answer, so that nothing unwinds into KOReader's C frames.
template <class R, class F>
R contained(R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        say(kPanic);
        return fallback;
    }
}

}  // namespace orvell_koreader
