/*
 * Small text records under the root's preferences folder are read, removed and written here, and
 * the settle time comes from the environment. Reading falls back to a default, while clearing and
 * marking report their failures to the caller.
 */
#include "machinery/boot_records.h"

#include <cstdint>
#include <ctime>
#include <string>

#include "machinery/sys_files.h"
#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"

namespace velmar_launcher::machinery {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::Status;
using orvell_platform::number::parse_unsigned;

std::uint32_t read_boot_count(const fs::path& root) {
    auto text = read_trimmed(root / "preferences/boot-count");
    if (!text) return 0;
    return parse_unsigned<std::uint32_t>(*text).value_or(0);
}

Status clear_boot_count(const fs::path& root) {
    // Removing a file that is not there sets no error, so clearing an absent count succeeds.
    std::error_code ec;
    fs::remove(root / "preferences/boot-count", ec);
    if (ec) return orvell_platform::fail_errno(ec.value());
    return {};
}

Status mark_session_live(const fs::path& root) {
    const std::time_t now = std::time(nullptr);
    // std::time also reports its own failure as -1, which ends here too.
    if (now < 0) return orvell_platform::fail(Error::other("the wall clock is before the epoch"));
    if (auto r = orvell_platform::files::make_dirs(root / "preferences"); !r) return r;
    return orvell_platform::files::write_whole(root / "preferences/session-up", std::to_string(now) + "\n");
}

std::chrono::seconds settle_time() {
    auto v = orvell_platform::env::bytes("ORVELL_SESSION_SETTLE_SECONDS");
    if (!v) return std::chrono::seconds(120);
    auto n = parse_unsigned<std::uint64_t>(*v);
    // A count above INT64_MAX would turn negative in the cast below, so it gets the default, as
    // text that is no number does.
    if (!n || *n > static_cast<std::uint64_t>(INT64_MAX)) return std::chrono::seconds(120);
    return std::chrono::seconds(static_cast<std::int64_t>(*n));
}

}  // namespace velmar_launcher::machinery
