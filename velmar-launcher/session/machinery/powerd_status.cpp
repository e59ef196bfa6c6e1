/*
 * Answers how long the power daemon will wait before powering off. The configured minutes, the
 * running daemon's process number and its deadline record are read in turn, and deadline_left
 * accepts the record only when it agrees with the other two. Anything absent or contradictory
 * gives none.
 */
#include "machinery/powerd_status.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "machinery/sys_files.h"
#include "machinery/wake_alarm.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "velmar_launcher/power.h"

namespace velmar_launcher::machinery {

namespace fs = std::filesystem;
using orvell_platform::number::parse_unsigned;

std::optional<std::uint32_t> running_powerd(const fs::path& root) {
    auto text = read_trimmed(root / "run/powerd.pid");
    if (!text) return std::nullopt;
    auto pid = parse_unsigned<std::uint32_t>(*text);
    if (!pid || *pid == 0) return std::nullopt;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec);
    // A process number can be reused after the daemon dies, so the executable is compared too. The
    // kernel reports a resolved absolute path, so root must be one as well.
    if (ec || exe != root / "bin/velmar-powerd") return std::nullopt;
    return *pid;
}

std::optional<std::uint64_t> powerd_deadline(const fs::path& root) {
    auto conf = orvell_platform::files::read_whole(root / "preferences/power.conf", 1 << 20);
    if (!conf) return std::nullopt;
    const auto settings = velmar_launcher::power::PowerSettings::parse(*conf);
    if (!settings.power_off_minutes || *settings.power_off_minutes == 0) return std::nullopt;
    const std::uint64_t minutes = *settings.power_off_minutes;
    const auto pid = running_powerd(root);
    if (!pid) return std::nullopt;
    auto text = read_trimmed(root / "run/power-sleep.lock.deadline");
    auto now = boot_clock();
    if (!text || !now) return std::nullopt;
    return deadline_left(*text, *pid, minutes, *now);
}

std::optional<std::uint64_t> deadline_left(std::string_view record, std::uint32_t pid, std::uint64_t minutes,
                                           std::uint64_t now) {
    std::istringstream in{std::string(record)};
    std::vector<std::string> fields;
    // Reading stops at a fourth field, which is enough to refuse a longer record.
    for (std::string f; fields.size() <= 3 && in >> f;) fields.push_back(f);
    if (fields.size() != 3) return std::nullopt;
    auto field_pid = parse_unsigned<std::uint64_t>(fields[0]);
    auto deadline = parse_unsigned<std::uint64_t>(fields[1]);
    auto field_minutes = parse_unsigned<std::uint64_t>(fields[2]);
    if (!field_pid || !deadline || !field_minutes) return std::nullopt;
    if (*field_pid != pid || *field_minutes != minutes || *deadline == 0) return std::nullopt;
    const std::uint64_t left = *deadline > now ? *deadline - now : 0;
    // A deadline already passed gives 1, not 0. With 10 minutes in force and now at 1000, a
    // deadline of 1600 gives 600; 1601 gives 601, more than the timer could have set, and is
    // refused.
    const std::uint64_t answer = std::max<std::uint64_t>(left, 1);
    if (answer > minutes * 60 || left >= 86401) return std::nullopt;
    return answer;
}

}  // namespace velmar_launcher::machinery
