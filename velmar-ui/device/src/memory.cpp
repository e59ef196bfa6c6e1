/*
 * Works out from the text of /proc/meminfo how much memory is available, in the file's own kB. It
 * prefers MemAvailable, falls back to a sum of three older fields, and fails if that cannot be
 * formed either.
 */
#include "velmar_ui/device/memory.h"

#include <optional>

#include "orvell_platform/number.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::memory {

namespace {

// The value of the first line whose name (before the first ":") is exactly
// the field; that line decides even when its value does not read.
std::optional<std::uint64_t> field(std::string_view meminfo, std::string_view name) {
    while (!meminfo.empty()) {
        auto nl = meminfo.find('\n');
        std::string_view line = meminfo.substr(0, nl);
        // Moves on to the next line before any continue, so each pass shortens the text and the
        // loop ends; a last line without a newline is still read.
        meminfo = nl == std::string_view::npos ? std::string_view{} : meminfo.substr(nl + 1);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (orvell_platform::text::trim(line.substr(0, colon)) != name) continue;
        std::string_view rest = line.substr(colon + 1);
        std::size_t i = 0;
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t' && rest[j] != '\r') ++j;
        // Only the first word after the colon is parsed, which leaves the unit out: "MemFree:
        // 1024 kB" gives 1024.
        return orvell_platform::number::parse_unsigned<std::uint64_t>(rest.substr(i, j - i));
    }
    return std::nullopt;
}

// Stops at the largest value instead of wrapping, so huge inputs cannot turn into a small sum.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

orvell_platform::Result<std::uint64_t> available_kb(std::string_view meminfo) {
    // A MemAvailable that is there but does not parse also has no value here, and leads to the
    // fallback.
    if (auto available = field(meminfo, "MemAvailable")) return *available;
    auto free_kb = field(meminfo, "MemFree");
    auto buffers = field(meminfo, "Buffers");
    auto cached = field(meminfo, "Cached");
    // All three are needed, as a partial sum would pass for a real estimate: 1000, 200 and 300
    // give 1500.
    if (free_kb && buffers && cached) {
        orvell_platform_linux::log::say(
            orvell_platform_linux::log::prefix() +
            "this kernel's /proc/meminfo has no MemAvailable, so the residency floor is "
            "measured on MemFree + Buffers + Cached instead, which is a looser estimate of the same thing");
        return add(add(*free_kb, *buffers), *cached);
    }
    return orvell_platform::fail(orvell_platform::ErrorKind::InvalidData,
                                 "/proc/meminfo has neither MemAvailable nor MemFree, Buffers and Cached, so "
                                 "there is no number to hold a resident app against");
}

}  // namespace velmar_ui::memory
