// The small records of the power daemon the session reads: the power-off
// deadline ("pid deadline minutes"), the pid file, and the low-battery
// marker; and the clock's counter files read around a wake alarm, and the
// boot count.
#include <filesystem>
#include <fstream>

#include "fuzz.h"
#include "machinery/request_socket.h"
#include "machinery/boot_records.h"
#include "machinery/powerd_status.h"
#include "machinery/wake_alarm.h"
#include "velmar_launcher/power.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace pr = velmar_launcher::machinery;
    for (std::uint64_t now : {0ull, 1000ull, 18446744073709551615ull}) (void)pr::deadline_left(bytes, 4242, 60, now);
    (void)pr::parse_rtc_counter(bytes, true);
    (void)pr::parse_rtc_counter(bytes, false);

    const auto input = orvell_fuzz::as_file(bytes, "");
    const auto root = input.parent_path() / "root";
    std::error_code ec;
    std::filesystem::create_directories(root / "run", ec);
    std::filesystem::create_directories(root / "preferences", ec);
    for (const char* name : {"run/powerd.pid", "run/velmar-low-battery", "preferences/boot-count"})
        std::ofstream(root / name, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
    (void)pr::running_powerd(root);
    (void)velmar_launcher::power::read_low_battery(root / "run");
    (void)pr::read_boot_count(root);
}
